# One CTest test per GoogleTest suite of a test program: the program runs
# once per suite (--gtest_filter=<suite>.*) instead of once per test. Most of
# a sanitized test process's time is its start-up (loading and relocating
# the sanitized engine library, the leak check at exit), so a process per
# test spent most of the suite's time starting programs. The suites are
# listed into <program>_suites.cmake right after the program is linked, so
# the listing runs in the build's parallel jobs; CTest lists a program
# again only when the program is newer than its list (a build that skipped
# the step).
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
  string(REPLACE ";" "$<SEMICOLON>" environment "${arg_ENVIRONMENT}")
  add_custom_command(TARGET ${target} POST_BUILD
    COMMAND ${CMAKE_COMMAND}
            "-Dvex_program=$<TARGET_FILE:${target}>"
            "-Dvex_tests_file=${tests_file}"
            "-Dvex_working_directory=${arg_WORKING_DIRECTORY}"
            "-Dvex_environment=${environment}"
            "-Dvex_timeout=${arg_DISCOVERY_TIMEOUT}"
            -P "${_VEX_SUITES_LISTER}"
    COMMENT "Listing the test suites of ${target}"
    VERBATIM)
endfunction()
