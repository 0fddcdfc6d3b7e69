#!/usr/bin/env bash
# The build's floor check (cmake/EngineFloors.cmake) on a small engine of
# its own: one function in every floor's folder, each calling the one of the
# floor below it. That engine builds; a call planted up a floor, or across
# to a floor beside it, fails the build, which names the function the floor
# cannot reach. Prints "N passed, N failed".
set -u
source_dir="$1"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
passed=0 failed=0
floors="core render audio input net physicskit world scene pathfinding physics worldsound ui netgame
        worldlib system"

cat > "$work/CMakeLists.txt" <<CMAKE
cmake_minimum_required(VERSION 3.25)
project(FloorCheck CXX)
set(CMAKE_POSITION_INDEPENDENT_CODE ON)
set(VEX_ENGINE_COMPILE_OPTIONS "")
set(VEX_FLOOR_LIBRARIES "")
add_library(engine SHARED)
include($source_dir/cmake/EngineFloors.cmake)
foreach(floor IN LISTS VEX_FLOORS)
  target_sources(engine_\${floor} PRIVATE \${CMAKE_SOURCE_DIR}/engine/\${floor}/Floor.cpp)
endforeach()
vex_link_floors()
CMAKE

# Each floor's function calls the one below it (render, the world and the
# game layers on the core or the world; the system on everything). The
# build folder is kept from case to case: a source is written only when its
# text changes, so each build compiles and links again what the case
# changed (the planted source, and the one the case before planted in).
clean_tree() {
  local floor text
  for floor in $floors; do
    mkdir -p "$work/engine/$floor"
    text="int Floor_$floor() { return 1; }"
    case "$floor" in
      render) text+=$'\nint Floor_core(); int Render() { return Floor_core(); }' ;;
      world) text+=$'\nint Floor_render(); int World() { return Floor_render(); }' ;;
      scene) text+=$'\nint Floor_world(); int Scene() { return Floor_world(); }' ;;
      system) text+=$'\nint Floor_ui(); int System() { return Floor_ui(); }' ;;
    esac
    put "$work/engine/$floor/Floor.cpp" "$text"
  done
}

# put <file> <text>: the file holds the text (and a newline), written only
# when it held something else.
put() {
  [ -f "$1" ] && [ "$(cat "$1")" = "$2" ] && return
  printf '%s\n' "$2" > "$1"
}

# plant <floor> <floor whose function it calls>
plant() {
  echo "int Floor_$2(); int Planted() { return Floor_$2(); }" >> "$work/engine/$1/Floor.cpp"
}

# expect <0|1> <text the output must hold> <what the case is>
expect() {
  out=$( { cmake -S "$work" -B "$work/build" -G Ninja && cmake --build "$work/build"; } 2>&1 </dev/null)
  status=$?
  [ "$status" -eq 0 ] || status=1
  if [ "$status" -eq "$1" ] && printf '%s' "$out" | grep -qF -- "$2"; then
    passed=$((passed + 1))
  else
    failed=$((failed + 1))
    echo "FAILED: $3: status $status, said:"
    printf '%s\n' "$out" | tail -20 | sed 's/^/  /'
  fi
}

clean_tree
expect 0 "libengine_system_alone.so" "an engine whose calls run down the floors builds"

# A planted call: <floor> <called floor> <what the case is>
while read -r floor called what; do
  clean_tree
  plant "$floor" "$called"
  expect 1 "undefined" "$what"
  printf '%s' "$out" | grep -q "Floor_$called" || {
    failed=$((failed + 1)) passed=$((passed - 1))
    echo "FAILED: $what: the undefined function is not named"
  }
done <<'CASES'
world       scene       the world calling the scene fails the build
core        system      the core calling the system object fails the build
render      audio       one service calling another fails the build
scene       pathfinding a game layer calling one beside it fails the build
netgame     ui          the network game calling the user interface fails the build
CASES

echo "$passed passed, $failed failed"
[ "$failed" -eq 0 ]
