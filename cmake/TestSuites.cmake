# One CTest test per GoogleTest suite of a test program: the program runs
# once per suite (--gtest_filter=<suite>.*) instead of once per test. Most of
# a sanitized test process's time is its start-up (loading and relocating
# the sanitized engine library, the leak check at exit), so a process per
# test spent most of the suite's time starting programs. The suites are
# listed when CTest runs, from the program last built (as GoogleTest's own
# PRE_TEST discovery does), into <program>_suites.cmake.
#
# Tests of one suite share their process, as they do when the program is
# run by hand: a test must leave no state behind that another relies on.

set(_VEX_SUITES_LISTER "${CMAKE_CURRENT_LIST_DIR}/TestSuitesList.cmake")

function(vex_add_test_suites target)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "WORKING_DIRECTORY;DISCOVERY_TIMEOUT" "ENVIRONMENT")
  if(NOT arg_DISCOVERY_TIMEOUT)
    set(arg_DISCOVERY_TIMEOUT 120)
  endif()
  set(include_file "${CMAKE_CURRENT_BINARY_DIR}/${target}_suites_include.cmake")
  set(tests_file "${CMAKE_CURRENT_BINARY_DIR}/${target}_suites.cmake")
  file(GENERATE OUTPUT "${include_file}" CONTENT
"set(vex_program [==[$<TARGET_FILE:${target}>]==])
set(vex_tests_file [==[${tests_file}]==])
set(vex_working_directory [==[${arg_WORKING_DIRECTORY}]==])
set(vex_environment [==[${arg_ENVIRONMENT}]==])
set(vex_timeout ${arg_DISCOVERY_TIMEOUT})
if(EXISTS \"\${vex_program}\")
  if(NOT EXISTS \"\${vex_tests_file}\" OR \"\${vex_program}\" IS_NEWER_THAN \"\${vex_tests_file}\")
    include([==[${_VEX_SUITES_LISTER}]==])
  endif()
  include(\"\${vex_tests_file}\")
else()
  add_test(${target}_NOT_BUILT ${target}_NOT_BUILT)
endif()
")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES "${include_file}")
endfunction()
