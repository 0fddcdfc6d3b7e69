# Run after a test program is linked, or by CTest when the program is newer
# than its list (see TestSuites.cmake): lists the suites of vex_program and
# writes its tests into vex_tests_file: one for each long suite (one that
# VEX_TEST_COSTS gives seconds), one for each test of a split suite, and
# one named after the program for all its other suites together (a sanitized
# process's start and stop, about half a second of a core, is most of a
# short suite's time). A listing allocates next to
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
# by a comment on a typed suite's parameter; test lines are indented, perhaps
# followed by a comment on their parameter. A DISABLED_ suite is run only by
# another test, which names it; a DISABLED_ test of a split suite is left
# out as GoogleTest leaves it out.
string(REPLACE ";" "\\;" listing "${listing}")
string(REPLACE "\n" ";" lines "${listing}")
set(environment "")
foreach(entry IN LISTS vex_environment)
  string(APPEND environment " [==[${entry}]==]")
endforeach()

# The seconds VEX_TEST_COSTS gives a test, or "" where it names none.
function(vex_cost_of name out)
  set(cost "")
  foreach(cost_entry IN LISTS vex_costs)
    if(cost_entry MATCHES "^(.*)=([0-9.]+)$" AND CMAKE_MATCH_1 STREQUAL "${name}")
      set(cost "${CMAKE_MATCH_2}")
    endif()
  endforeach()
  set(${out} "${cost}" PARENT_SCOPE)
endfunction()

# One test: its name, the filter it runs and, where VEX_TEST_COSTS knows it,
# its cost.
macro(vex_write_test name filter)
  string(APPEND content
    "add_test([==[${name}]==] [==[${vex_program}]==] [==[--gtest_filter=${filter}]==])\n"
    "set_tests_properties([==[${name}]==] PROPERTIES WORKING_DIRECTORY [==[${vex_working_directory}]==]"
    " ENVIRONMENT${environment})\n")
  vex_cost_of("${name}" test_cost)
  if(NOT test_cost STREQUAL "")
    string(APPEND content "set_tests_properties([==[${name}]==] PROPERTIES COST ${test_cost})\n")
  endif()
endmacro()

set(content "")
set(suite "")
set(split OFF)
set(together "")
foreach(line IN LISTS lines)
  if(line MATCHES "^([^ #][^ ]*)\\.( |$)")
    string(REGEX REPLACE "\\..*" "" suite "${line}")
    list(FIND vex_split_suites "${suite}" split_at)
    if(suite MATCHES "^DISABLED_")
      set(suite "")
    elseif(split_at GREATER -1)
      set(split ON)
    else()
      set(split OFF)
      # A suite VEX_TEST_COSTS gives seconds is long: it runs alone.
      vex_cost_of("${suite}" suite_cost)
      if(NOT suite_cost STREQUAL "")
        vex_write_test("${suite}" "${suite}.*")
      else()
        list(APPEND together "${suite}.*")
      endif()
    endif()
  elseif(split AND NOT suite STREQUAL "" AND line MATCHES "^  ([^ #]+)")
    set(test "${CMAKE_MATCH_1}")
    if(NOT test MATCHES "^DISABLED_")
      vex_write_test("${suite}.${test}" "${suite}.${test}")
    endif()
  endif()
endforeach()
if(together)
  get_filename_component(program_name "${vex_program}" NAME)
  list(JOIN together ":" filter)
  vex_write_test("${program_name}" "${filter}")
endif()
file(WRITE "${vex_tests_file}" "${content}")
