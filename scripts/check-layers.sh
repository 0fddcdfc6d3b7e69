#!/usr/bin/env bash
# The engine's floors, checked on the sources (the test command runs this
# through CTest; the build reads the same table, cmake/EngineFloors.cmake,
# and makes each floor a library that links against the floors below it
# alone). Each folder under engine/ may include its own headers and the
# folders the table below gives it, nothing else:
#   1. the core, at the ground;
#   2. the services, each on the core: the rendering device and materials,
#      the sound engine, input, the network transport, the physics kit's
#      own layer;
#   3. the world, on the services;
#   4. the game layers, on the world and the services: scene drawing,
#      pathfinding, physics objects and players, sound in the world, the
#      user interface, the network game and the world's Lua libraries;
#   5. the system object alone on top, wiring them all.
# A folder may only name folders listed above it, so no two folders include
# each other. A lower floor reaches a higher one only through an interface
# it owns (named ...Link), which the system object's wiring function
# installs (engine/system/wiring/EngineWiring.h).
#
# Our layers over outside libraries (platform/<layer>) have rows too: what
# each may include of engine/. A layer brings what it includes along, so a
# folder (of engine/ or platform/) may include a platform layer only when it
# may include everything that layer may.
#
# Also: nothing under engine/ includes an outside platform library's header
# (SDL, OpenAL, libsndfile, Bullet, libcurl, wxWidgets, GL, X11, FFmpeg,
# FreeType) nor anything of the host, the tools, the tests or the renderer
# modules. Prints every include that breaks a rule and exits 1 when there is
# one. Checks the source tree it lives in, or the one given as argument.
set -euo pipefail
cd "${1:-$(dirname "$0")/..}"

services="core render audio input net physicskit"
# folder        the folders it may include
table="
core
render          core
audio           core
input           core
net             core
physicskit      core
world           $services
scene           $services world
pathfinding     $services world scene
physics         $services world
worldsound      $services world
ui              $services world scene
netgame         $services world physics
worldlib        $services world scene physics pathfinding
system          $services world scene pathfinding physics worldsound ui netgame worldlib
platform/files
platform/registry
platform/net
platform/shell
platform/modules
platform/sound
platform/fonts
platform/movie
platform/sdl
platform/physics    core
platform/sdlinput   core input
"

status=0
report() {
  echo "$1"
  echo "$2" | sed 's/^/  /'
  status=1
}

declare -A allowed
listed=" "
while read -r folder rest; do
  [ -n "$folder" ] || continue
  for other in $rest; do
    case "$listed" in
      *" $other "*) ;;
      *) report "the table lets $folder include $other, which is not listed above it:" "$folder $rest" ;;
    esac
  done
  allowed[$folder]=" $folder $rest "
  case "$folder" in platform/*) ;; *) listed="$listed$folder " ;; esac
done <<< "$table"

# A platform layer may be included where everything it may include is
# allowed: the pairs (folder, platform layer) that may, added to the rules.
declare -A rows
for folder in "${!allowed[@]}"; do rows[$folder]=${allowed[$folder]}; done
for folder in "${!rows[@]}"; do
  for layer in "${!rows[@]}"; do
    case "$layer" in platform/*) ;; *) continue ;; esac
    fits=1
    for need in ${rows[$layer]}; do
      [ "$need" = "$layer" ] && continue
      case "${rows[$folder]}" in *" $need "*) ;; *) fits=0 ;; esac
    done
    if [ $fits -eq 1 ]; then allowed[$folder]="${allowed[$folder]}$layer "; fi
  done
done

for dir in engine/*/; do
  folder=$(basename "$dir")
  [ -n "${allowed[$folder]+set}" ] || report "engine/$folder is on no floor: add it to the table" "$dir"
done
if [ -d platform ]; then
  for dir in platform/*/; do
    layer=${dir%/}
    [ -n "${allowed[$layer]+set}" ] || report "$layer is on no floor: add it to the table" "$dir"
  done
fi

# Every quoted include with a folder in it, checked in one pass: an include
# of an engine or platform header must name a folder its own folder may
# include; one of the host's, the tools', the tests' or the modules' is
# never allowed. A folder of engine/ is its first name, one of platform/
# its first two.
dirs=engine
[ -d platform ] && dirs="engine platform"
engine_files=$(cd engine && find . -type f \( -name '*.h' -o -name '*.cpp' \) | sed 's#^\./##')
platform_files=$([ -d platform ] && find platform -type f \( -name '*.h' -o -name '*.cpp' \) || true)
rules=$(for folder in "${!allowed[@]}"; do echo "$folder${allowed[$folder]}"; done)
bad=$({ grep -rnE '#[[:space:]]*include[[:space:]]*"[^"]+/' $dirs --include='*.h' --include='*.cpp' || true; } |
  awk -v rules="$rules" -v files="$engine_files" -v platform="$platform_files" '
    BEGIN {
      n = split(rules, lines, "\n")
      for (i = 1; i <= n; ++i) {
        m = split(lines[i], words, " ")
        for (j = 2; j <= m; ++j) may[words[1] " " words[j]] = 1
      }
      n = split(files, list, "\n")
      for (i = 1; i <= n; ++i) exists[list[i]] = 1
      n = split(platform, list, "\n")
      for (i = 1; i <= n; ++i) exists[list[i]] = 1
    }
    {
      split($0, parts, "/")
      folder = parts[1] == "platform" ? "platform/" parts[2] : parts[2]
      target = $0
      sub(/^[^"]*"/, "", target)
      sub(/".*$/, "", target)
      split(target, tparts, "/")
      top = tparts[1] == "platform" ? "platform/" tparts[2] : tparts[1]
      if (target in exists) {
        if (!((folder " " top) in may)) print
      } else if (top ~ /^(editor|tools|tests|rendmod|updater|bench)$/) {
        print
      }
    }')
[ -z "$bad" ] || report "engine/ or platform/ includes what is not below it (a folder may include itself and the floors the table gives it):" "$bad"

platform=$(grep -rnE '#[[:space:]]*include[[:space:]]*[<"](SDL|AL/|al\.h|alc\.h|sndfile|btBullet|Bullet[A-Za-z]*/|LinearMath/|curl/|wx/|GL/|epoxy/|X11/|libav|libsw|ft2build|freetype)' \
  engine --include='*.h' --include='*.cpp' || true)
[ -z "$platform" ] || report "engine/ includes an outside platform library's header:" "$platform"

[ $status -eq 0 ] && echo "layers: every engine folder stands on the floors below it; engine/ includes no platform library"
exit $status
