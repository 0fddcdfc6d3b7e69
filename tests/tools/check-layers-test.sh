#!/usr/bin/env bash
# scripts/check-layers.sh on small trees of its own: a tree whose includes
# all run down a floor passes; an include up a floor (however the path is
# written), one across to a folder beside it, a folder on no floor, an
# outside library's header and a member defined on another floor (however
# its definition is written: the tree's sources are compiled, and the
# checker reads the objects) each fail and are named. Prints "N passed, N
# failed".
set -u
checker="$1"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
source "$(dirname "$0")/checker-cases.sh"
check=(bash "$checker" --objects "$work/objects" "$work/tree")

# A tree with one header in every floor's folder, each including the one
# below it, and two platform layers: one over an outside library alone, one
# that implements an interface of the input system.
clean_tree() {
  rm -rf "$work/tree" "$work/objects"
  for folder in core render audio input net physicskit world scene pathfinding physics worldsound \
                ui netgame worldlib system; do
    mkdir -p "$work/tree/engine/$folder/area"
    echo '#pragma once' > "$work/tree/engine/$folder/area/A.h"
  done
  echo '#include "core/area/A.h"' >> "$work/tree/engine/render/area/A.h"
  echo '#include "render/area/A.h"' >> "$work/tree/engine/world/area/A.h"
  echo '#include "world/area/A.h"' >> "$work/tree/engine/scene/area/A.h"
  echo '#include "scene/area/A.h"' >> "$work/tree/engine/ui/area/A.h"
  echo '#include "ui/area/A.h"' >> "$work/tree/engine/system/area/A.h"
  mkdir -p "$work/tree/platform/files" "$work/tree/platform/sdlinput" "$work/tree/editor"
  echo '#pragma once' > "$work/tree/platform/files/P.h"
  echo '#pragma once' > "$work/tree/platform/sdlinput/P.h"
  echo '#include "input/area/A.h"' >> "$work/tree/platform/sdlinput/P.h"
  echo '#include "platform/sdlinput/P.h"' >> "$work/tree/engine/pathfinding/area/A.h"
  echo '#pragma once' > "$work/tree/editor/E.h"
  echo '#include "platform/files/P.h"' >> "$work/tree/engine/core/area/A.h"
}

# The tree's sources compiled as the build lays out a floor's objects.
compile_tree() {
  rm -rf "$work/objects"
  (cd "$work/tree" && find engine -name '*.cpp') | while read -r source; do
    floor=$(echo "$source" | cut -d/ -f2)
    object="$work/objects/engine/CMakeFiles/engine_$floor.dir/$source.o"
    mkdir -p "$(dirname "$object")"
    c++ -std=c++20 ${debug--g} -c -I "$work/tree/engine" -I "$work/tree" -o "$object" "$work/tree/$source" ||
      echo "FAILED: $source does not compile"
  done
}


clean_tree
expect 0 "every engine folder stands on the floors below it" "a tree going down passes"

# A class of the network transport with members defined in the network
# game, and one defined at home beside it; each way of writing a member's
# definition (the return type on the line above, a constructor, a static
# data member, a function's own static) is one.
device_tree() {
  clean_tree
  mkdir -p "$work/tree/engine/net/device" "$work/tree/engine/netgame/clients"
  printf '#pragma once\nclass Device final {\n public:\n  Device();\n  int Serve();\n  void Close();\n  static int count;\n};\n' \
    > "$work/tree/engine/net/device/Device.h"
  printf '#include "net/device/Device.h"\nvoid Device::Close() {}\n' > "$work/tree/engine/net/device/Device.cpp"
  printf '#include "net/device/Device.h"\n' > "$work/tree/engine/netgame/clients/Clients.cpp"
}
device_tree
compile_tree
expect 0 "defines only its own classes' members" "members defined at home pass"
member_cases=(
  'int Device::Serve() { return 1; }|Device::Serve()|a member defined on another floor'
  'int\nDevice::Serve() { return 2; }|Device::Serve()|a member whose return type is on the line above'
  'Device::Device() {}|Device::Device()|a constructor'
  'int Device::count = 3;|Device::count|a static data member'
)
for entry in "${member_cases[@]}"; do
  IFS='|' read -r code symbol what <<< "$entry"
  device_tree
  printf "$code\n" >> "$work/tree/engine/netgame/clients/Clients.cpp"
  compile_tree
  expect 1 "engine/netgame/clients/Clients.cpp:" "$what fails (where)"
  expect 1 "$symbol  (Device: engine/net)" "$what fails (what)"
done
# Without objects, or with objects that do not say where each definition
# is, the members are not checked, and the checker says so.
device_tree
rm -rf "$work/objects"
expect 0 "members: not checked: no engine objects" "a tree without objects says so"
expect 0 "stands on the floors below it and (members not checked)" "and does not say they were"
debug="" compile_tree
expect 1 "the members were not checked" "objects without line information fail"

# The graph of the includes: every arrow down a floor, none red; an include
# up a floor is a red arrow and fails.
clean_tree
graph=$(bash "$checker" --graph "$work/tree" 2>&1)
if [ $? -eq 0 ] && printf '%s' "$graph" | grep -qF '"world" -> "render" [label="1"];' &&
   ! printf '%s' "$graph" | grep -q red; then
  passed=$((passed + 1))
else
  failed=$((failed + 1))
  echo "FAILED: the graph of a tree going down: said:"
  printf '%s\n' "$graph" | sed 's/^/  /'
fi
echo '#include "scene/area/A.h"' >> "$work/tree/engine/world/area/A.h"
graph=$(bash "$checker" --graph "$work/tree" 2>&1)
if [ $? -eq 1 ] && printf '%s' "$graph" | grep -qF '"world" -> "scene" [label="1", color=red'; then
  passed=$((passed + 1))
else
  failed=$((failed + 1))
  echo "FAILED: the graph of an include up a floor: said:"
  printf '%s\n' "$graph" | sed 's/^/  /'
fi

clean_tree
echo '#include "scene/area/A.h"' >> "$work/tree/engine/world/area/A.h"
expect 1 'engine/world/area/A.h:3:#include "scene/area/A.h"' "the world including the scene fails"

# The same include written as the compiler also finds it.
clean_tree
echo '#include <netgame/area/A.h>' >> "$work/tree/engine/world/area/A.h"
expect 1 'engine/world/area/A.h:3:#include <netgame/area/A.h>' "an include in angle brackets fails"

clean_tree
echo '#include "../../netgame/area/A.h"' >> "$work/tree/engine/world/area/A.h"
expect 1 'engine/world/area/A.h:3:#include "../../netgame/area/A.h"' "an include by a relative path fails"

clean_tree
echo '#include "../area/A.h"' >> "$work/tree/engine/world/area/A.h"
expect 0 "every engine folder stands on the floors below it" "a relative include of the folder's own passes"

clean_tree
echo '#include "world/area/A.h"' >> "$work/tree/engine/core/area/A.h"
expect 1 'engine/core/area/A.h:3:#include "world/area/A.h"' "the core including the world fails"

clean_tree
echo '#include "pathfinding/area/A.h"' >> "$work/tree/engine/scene/area/A.h"
expect 1 'engine/scene/area/A.h:3:#include "pathfinding/area/A.h"' "a folder beside it fails"

clean_tree
echo '#include "audio/area/A.h"' >> "$work/tree/engine/render/area/A.h"
expect 1 'engine/render/area/A.h:3:#include "audio/area/A.h"' "one service including another fails"

clean_tree
echo '#include "system/area/A.h"' >> "$work/tree/engine/ui/area/A.h"
expect 1 'engine/ui/area/A.h:3:#include "system/area/A.h"' "the system object is for nobody below"

clean_tree
echo '#include "editor/E.h"' >> "$work/tree/engine/world/area/A.h"
expect 1 'engine/world/area/A.h:3:#include "editor/E.h"' "the host's headers are outside the engine"

clean_tree
echo '#include "world/area/A.h"' >> "$work/tree/platform/files/P.h"
expect 1 'platform/files/P.h:2:#include "world/area/A.h"' "a platform layer including the engine fails"

clean_tree
echo '#include "platform/sdlinput/P.h"' >> "$work/tree/engine/core/area/A.h"
expect 1 'engine/core/area/A.h:3:#include "platform/sdlinput/P.h"' \
  "a layer that brings a higher floor along fails"

clean_tree
mkdir -p "$work/tree/platform/gadgets"
expect 1 "platform/gadgets is on no floor" "a platform layer on no floor fails"

clean_tree
mkdir -p "$work/tree/engine/gadgets"
expect 1 "engine/gadgets is on no floor" "a folder on no floor fails"

clean_tree
echo '#include <SDL2/SDL.h>' >> "$work/tree/engine/input/area/A.h"
expect 1 "outside platform library" "an outside library's header fails"

finish
