#!/usr/bin/env bash
# scripts/check-layers.sh on small trees of its own: a tree whose includes
# all run down a floor passes; an include up a floor, one across to a
# folder beside it, a folder on no floor and an outside library's header
# each fail and are named. Prints "N passed, N failed".
set -u
checker="$1"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
passed=0 failed=0

# A tree with one header in every floor's folder, each including the one
# below it, and two platform layers: one over an outside library alone, one
# that implements an interface of the input system.
clean_tree() {
  rm -rf "$work/tree"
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

# expect <0|1> <text the output must hold> <what the case is>
expect() {
  out=$(bash "$checker" "$work/tree" 2>&1)
  status=$?
  if [ "$status" -eq "$1" ] && printf '%s' "$out" | grep -qF -- "$2"; then
    passed=$((passed + 1))
  else
    failed=$((failed + 1))
    echo "FAILED: $3: status $status, said:"
    printf '%s\n' "$out" | sed 's/^/  /'
  fi
}

clean_tree
expect 0 "every engine folder stands on the floors below it" "a tree going down passes"

# A class of the network transport with a member defined in the network
# game, and one defined at home beside it.
clean_tree
mkdir -p "$work/tree/engine/net/device" "$work/tree/engine/netgame/clients"
printf '#pragma once\nclass Device final {\n public:\n  void Serve();\n  void Close();\n};\n' \
  > "$work/tree/engine/net/device/Device.h"
echo 'void Device::Close() {}' > "$work/tree/engine/net/device/Device.cpp"
echo 'void Device::Serve() {}' > "$work/tree/engine/netgame/clients/Clients.cpp"
expect 1 "engine/netgame/clients/Clients.cpp:1:void Device::Serve() {}  (Device: engine/net)" \
  "a member defined on another floor fails"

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

echo "$passed passed, $failed failed"
[ "$failed" -eq 0 ]
