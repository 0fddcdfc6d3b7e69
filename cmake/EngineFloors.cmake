# The engine's floors as libraries of the build.
#
# The table of floors is the one in scripts/check-layers.sh (read here, so
# the include check and the build never disagree): each engine folder is one
# object library, engine_<folder>, that stands on the folders its row names.
# vex_link_floors() links every floor's objects into the one shared engine,
# and, with VEX_FLOOR_CHECK, links each floor a second time on its own as a
# shared object with --no-undefined, against its own floor's check object,
# the floors below it and the outside libraries alone: a call from a floor
# to a function of a floor above it (or beside it) leaves a symbol undefined
# there, and the build stops.
#
# Why object libraries: the engine keeps exactly the objects it had (every
# exported function stays exported, no archive member is dropped for want of
# a reference, no --whole-archive), each floor compiles with its own include
# path and usage requirements, and the check links reuse the very objects
# the engine links, so the check costs links, not compiles.

# Before including it: VEX_ENGINE_COMPILE_OPTIONS (each floor's compile
# options) and VEX_FLOOR_LIBRARIES (the outside libraries every floor uses);
# the shared library target `engine` must exist.

# The libFuzzer tree leaves it out: Clang links no sanitizer runtime into a
# shared object, so every floor would miss the runtime's symbols there (the
# test, release and bench trees check the floors).
if(VEX_FUZZ)
  set(vex_floor_check_default OFF)
else()
  set(vex_floor_check_default ON)
endif()
option(VEX_FLOOR_CHECK "Link each engine floor on its own with --no-undefined (a call up a floor fails the build)"
       ${vex_floor_check_default})

file(READ ${CMAKE_CURRENT_LIST_DIR}/../scripts/check-layers.sh vex_layers_script)
string(REGEX MATCH "\nservices=\"([^\"]*)\"" vex_match "${vex_layers_script}")
set(vex_services "${CMAKE_MATCH_1}")
string(REGEX MATCH "\ntable=\"([^\"]*)\"" vex_match "${vex_layers_script}")
string(REPLACE "$services" "${vex_services}" vex_table "${CMAKE_MATCH_1}")
string(REPLACE "\n" ";" vex_table "${vex_table}")

set(VEX_FLOORS)
foreach(vex_row IN LISTS vex_table)
  string(STRIP "${vex_row}" vex_row)
  if(vex_row STREQUAL "" OR vex_row MATCHES "^platform/")
    continue()
  endif()
  separate_arguments(vex_words UNIX_COMMAND "${vex_row}")
  list(POP_FRONT vex_words vex_floor)
  list(APPEND VEX_FLOORS ${vex_floor})
  set(VEX_FLOOR_${vex_floor}_STANDS_ON ${vex_words})

  add_library(engine_${vex_floor} OBJECT)
  target_include_directories(engine_${vex_floor} PUBLIC ${CMAKE_SOURCE_DIR}/engine ${CMAKE_SOURCE_DIR})
  target_link_libraries(engine_${vex_floor} PUBLIC ${VEX_FLOOR_LIBRARIES})
  # Linking one object library to another passes its usage requirements
  # only (its objects join nothing): what a floor may use, said once.
  foreach(vex_below IN LISTS vex_words)
    target_link_libraries(engine_${vex_floor} PUBLIC engine_${vex_below})
  endforeach()
  target_compile_options(engine_${vex_floor} PRIVATE ${VEX_ENGINE_COMPILE_OPTIONS})
  if(VEX_UNITY_BUILD)
    set_target_properties(engine_${vex_floor} PROPERTIES UNITY_BUILD ON
                          UNITY_BUILD_BATCH_SIZE ${VEX_UNITY_BATCH_SIZE})
  endif()
endforeach()
if(NOT VEX_FLOORS)
  message(FATAL_ERROR "no floor table found in scripts/check-layers.sh")
endif()

# Every floor's objects into the engine; every floor alone, with its check.
function(vex_link_floors)
  set(outside)
  foreach(floor IN LISTS VEX_FLOORS)
    target_sources(engine PRIVATE $<TARGET_OBJECTS:engine_${floor}>)
    get_target_property(uses engine_${floor} INTERFACE_LINK_LIBRARIES)
    if(NOT uses)
      continue()
    endif()
    foreach(use IN LISTS uses)
      if(NOT use MATCHES "^engine_")
        list(APPEND outside ${use})
      endif()
    endforeach()
  endforeach()
  list(REMOVE_DUPLICATES outside)
  target_link_libraries(engine PRIVATE ${outside})

  if(NOT VEX_FLOOR_CHECK)
    return()
  endif()
  foreach(floor IN LISTS VEX_FLOORS)
    add_library(engine_${floor}_alone SHARED $<TARGET_OBJECTS:engine_${floor}>)
    set_target_properties(engine_${floor}_alone PROPERTIES
                          LIBRARY_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/floors)
    target_link_options(engine_${floor}_alone PRIVATE -Wl,--no-undefined)
    foreach(below IN LISTS VEX_FLOOR_${floor}_STANDS_ON)
      target_link_libraries(engine_${floor}_alone PRIVATE engine_${below}_alone)
    endforeach()
    target_link_libraries(engine_${floor}_alone PRIVATE ${outside})
  endforeach()
endfunction()
