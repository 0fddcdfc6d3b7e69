# Run after a test program is linked, or by CTest when the program is newer
# than its list (see TestSuites.cmake): lists the suites of vex_program and
# writes one test for each into vex_tests_file. A listing allocates next to
# nothing and is no test, so it skips the leak check at exit, a good part
# of a sanitized program's start and stop; the caller's ASAN_OPTIONS are
# put back afterwards (CTest runs the tests from the same environment).
unset(asan_options)
if(DEFINED ENV{ASAN_OPTIONS})
  set(asan_options "$ENV{ASAN_OPTIONS}")
endif()
set(ENV{ASAN_OPTIONS} "detect_leaks=0")
execute_process(
  COMMAND "${vex_program}" --gtest_list_tests
  WORKING_DIRECTORY "${vex_working_directory}"
  TIMEOUT ${vex_timeout}
  OUTPUT_VARIABLE listing
  ERROR_VARIABLE errors
  RESULT_VARIABLE result)
if(DEFINED asan_options)
  set(ENV{ASAN_OPTIONS} "${asan_options}")
else()
  unset(ENV{ASAN_OPTIONS})
endif()
if(NOT result EQUAL 0)
  message(FATAL_ERROR "Listing the tests of ${vex_program} failed (${result}):\n${listing}\n${errors}")
endif()

# Suite lines start in the first column and end with a dot, perhaps followed
# by a comment on a typed suite's parameter; test lines are indented. A
# DISABLED_ suite is run only by another test, which names it.
string(REPLACE ";" "\\;" listing "${listing}")
string(REPLACE "\n" ";" lines "${listing}")
set(environment "")
foreach(entry IN LISTS vex_environment)
  string(APPEND environment " [==[${entry}]==]")
endforeach()
set(content "")
foreach(line IN LISTS lines)
  if(line MATCHES "^([^ #][^ ]*)\\.( |$)" AND NOT line MATCHES "^DISABLED_")
    string(REGEX REPLACE "\\..*" "" suite "${line}")
    string(APPEND content
      "add_test([==[${suite}]==] [==[${vex_program}]==] [==[--gtest_filter=${suite}.*]==])\n"
      "set_tests_properties([==[${suite}]==] PROPERTIES WORKING_DIRECTORY [==[${vex_working_directory}]==]"
      " ENVIRONMENT${environment})\n")
  endif()
endforeach()
file(WRITE "${vex_tests_file}" "${content}")
