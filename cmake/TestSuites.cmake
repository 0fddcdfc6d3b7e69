# How CTest runs a test program. Most of a sanitized test process's time is
# its start-up (loading and relocating the sanitized engine library, about
# 0.6 s of CPU, 40 % of it the kernel's page faults) and the leak check at
# exit, so a program runs as one CTest test, all its suites in one process
# (vex_add_test_program). A program with long suites (display, host and
# engine start-up tests) runs a process per long suite instead
# (vex_add_test_suites), so that CTest spreads them over the cores.
#
# A long suite is one VEX_TEST_COSTS gives seconds: it is a CTest test of
# its own, the program run with --gtest_filter=<suite>.*; the program's
# other suites are one test named after the program, run together in one
# process. The suites are listed into
# <program>_suites.cmake right after the program is linked, so the listing
# runs in the build's parallel jobs; CTest lists a program again only when
# the program is newer than its list (a build that skipped the step).
#
# A suite whose tests are long each (VEX_TEST_SPLIT_SUITES) runs a process
# per test instead, named <suite>.<test>, so that its tests too are spread
# over the cores.
#
# Either way tests share their process, as they do when the program is run
# by hand: a test must leave no state behind that another relies on.
#
# CTest starts the tests it knows to be longest first, by the times it
# measured in the runs before. A tree that has run nothing yet (CI's clean
# clone) knows none, and would start them in the order they are declared,
# leaving the long host and display suites, declared last, to run alone at
# the end: VEX_TEST_COSTS gives those tests their rough seconds, so they go
# first there too (besides the order, it decides which suites run alone).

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
set(vex_split_suites [==[${VEX_TEST_SPLIT_SUITES}]==])
set(vex_costs [==[${VEX_TEST_COSTS}]==])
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
  string(REPLACE ";" "$<SEMICOLON>" split_suites "${VEX_TEST_SPLIT_SUITES}")
  string(REPLACE ";" "$<SEMICOLON>" costs "${VEX_TEST_COSTS}")
  add_custom_command(TARGET ${target} POST_BUILD
    COMMAND ${CMAKE_COMMAND}
            "-Dvex_program=$<TARGET_FILE:${target}>"
            "-Dvex_tests_file=${tests_file}"
            "-Dvex_working_directory=${arg_WORKING_DIRECTORY}"
            "-Dvex_environment=${environment}"
            "-Dvex_timeout=${arg_DISCOVERY_TIMEOUT}"
            "-Dvex_split_suites=${split_suites}"
            "-Dvex_costs=${costs}"
            -P "${_VEX_SUITES_LISTER}"
    COMMENT "Listing the test suites of ${target}"
    VERBATIM)
endfunction()

# One CTest test named after the program, running all its tests.
function(vex_add_test_program target)
  cmake_parse_arguments(arg "" "WORKING_DIRECTORY" "ENVIRONMENT" ${ARGN})
  add_test(NAME ${target} COMMAND ${target} WORKING_DIRECTORY "${arg_WORKING_DIRECTORY}")
  set_tests_properties(${target} PROPERTIES ENVIRONMENT "${arg_ENVIRONMENT}")
  foreach(entry IN LISTS VEX_TEST_COSTS)
    if(entry MATCHES "^${target}=(.*)$")
      set_tests_properties(${target} PROPERTIES COST ${CMAKE_MATCH_1})
    endif()
  endforeach()
endfunction()
