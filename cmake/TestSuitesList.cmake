# Run by CTest (see TestSuites.cmake): lists the suites of vex_program and
# writes one test for each into vex_tests_file.
execute_process(
  COMMAND "${vex_program}" --gtest_list_tests
  WORKING_DIRECTORY "${vex_working_directory}"
  TIMEOUT ${vex_timeout}
  OUTPUT_VARIABLE listing
  ERROR_VARIABLE errors
  RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "Listing the tests of ${vex_program} failed (${result}):\n${listing}\n${errors}")
endif()

# Suite lines start in the first column and end with a dot, perhaps followed
# by a comment on a typed suite's parameter; test lines are indented.
string(REPLACE ";" "\\;" listing "${listing}")
string(REPLACE "\n" ";" lines "${listing}")
set(environment "")
foreach(entry IN LISTS vex_environment)
  string(APPEND environment " [==[${entry}]==]")
endforeach()
set(content "")
foreach(line IN LISTS lines)
  if(line MATCHES "^([^ #][^ ]*)\\.( |$)")
    set(suite "${CMAKE_MATCH_1}")
    string(APPEND content
      "add_test([==[${suite}]==] [==[${vex_program}]==] [==[--gtest_filter=${suite}.*]==])\n"
      "set_tests_properties([==[${suite}]==] PROPERTIES WORKING_DIRECTORY [==[${vex_working_directory}]==]"
      " ENVIRONMENT${environment})\n")
  endif()
endforeach()
file(WRITE "${vex_tests_file}" "${content}")
