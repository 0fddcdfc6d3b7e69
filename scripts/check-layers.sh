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
# No class has members defined on another floor: a member (a function or a
# static) defined at the start of a line of an engine source names a class
# that a header of that source's own folder declares.
#
# Also: nothing under engine/ includes an outside platform library's header
# (SDL, OpenAL, libsndfile, Bullet, libcurl, wxWidgets, GL, X11, FFmpeg,
# FreeType) nor anything of the host, the tools, the tests or the renderer
# modules. Prints every include that breaks a rule and exits 1 when there is
# one. Checks the source tree it lives in, or the one given as argument.
#
# With --graph it prints instead the includes between the folders of
# engine/ as a Graphviz graph, the floors bottom up and each arrow labelled
# with its number of includes (docs/floors.dot is its output; an arrow that
# breaks a rule would be red), and exits 1 when an arrow runs up a floor.
set -euo pipefail
graph=0
if [ "${1:-}" = "--graph" ]; then
  graph=1
  shift
fi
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
includes=$(grep -rnE '#[[:space:]]*include[[:space:]]*"[^"]+/' $dirs --include='*.h' --include='*.cpp' || true)
bad=$(printf '%s\n' "$includes" |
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
if [ $graph -eq 1 ]; then
  # Each folder's floor: the services, the world, the game layers, the top.
  floors=$(for folder in "${!rows[@]}"; do
    case "$folder" in
      platform/*) ;;
      core) echo "$folder 1" ;;
      world) echo "$folder 3" ;;
      system) echo "$folder 5" ;;
      *) case " $services " in *" $folder "*) echo "$folder 2" ;; *) echo "$folder 4" ;; esac ;;
    esac
  done)
  printf '%s\n' "$includes" |
    awk -v floors="$floors" -v bad="$bad" '
      BEGIN {
        n = split(floors, lines, "\n")
        for (i = 1; i <= n; ++i) { split(lines[i], w, " "); floor[w[1]] = w[2] }
        n = split(bad, lines, "\n")
        for (i = 1; i <= n; ++i) refused[lines[i]] = 1
      }
      $0 != "" {
        split($0, parts, "/")
        if (parts[1] != "engine") next
        from = parts[2]
        target = $0
        sub(/^[^"]*"/, "", target)
        split(target, tparts, "/")
        to = tparts[1]
        if (from == to || !(to in floor)) next
        ++count[from " " to]
        if ($0 in refused) red[from " " to] = 1
      }
      END {
        names[1] = "1. the ground"; names[2] = "2. services"; names[3] = "3. the world"
        names[4] = "4. game layers"; names[5] = "5. the top"
        print "// The includes between the folders of engine/, the floors bottom up"
        print "// (scripts/check-layers.sh --graph; render: dot -Tsvg docs/floors.dot)."
        print "digraph floors {"
        print "  rankdir=BT; newrank=true; node [shape=box, fontname=\"Helvetica\"];"
        print "  edge [color=gray40, fontname=\"Helvetica\", fontsize=9];"
        for (f = 1; f <= 5; ++f) {
          printf "  subgraph cluster_%d { label=\"%s\"; style=rounded; color=gray70;", f, names[f]
          for (folder in floor) if (floor[folder] == f) list[f] = list[f] " " folder
          m = split(list[f], members, " ")
          # a stable order: sorted by name
          for (i = 1; i <= m; ++i) for (j = i + 1; j <= m; ++j)
            if (members[j] < members[i]) { t = members[i]; members[i] = members[j]; members[j] = t }
          for (i = 1; i <= m; ++i) printf " \"%s\";", members[i]
          print " }"
        }
        up = 0
        k = 0
        for (e in count) edges[++k] = e
        for (i = 1; i <= k; ++i) for (j = i + 1; j <= k; ++j)
          if (edges[j] < edges[i]) { t = edges[i]; edges[i] = edges[j]; edges[j] = t }
        for (i = 1; i <= k; ++i) {
          split(edges[i], w, " ")
          wrong = (w[1] " " w[2]) in red || floor[w[2]] > floor[w[1]]
          if (wrong) ++up
          printf "  \"%s\" -> \"%s\" [label=\"%d\"%s];\n", w[1], w[2], count[edges[i]],
                 wrong ? ", color=red, fontcolor=red" : ""
        }
        print "}"
        if (up) printf "// %d arrows break a floor (red)\n", up
        exit up ? 1 : 0
      }'
  exit $?
fi

[ -z "$bad" ] || report "engine/ or platform/ includes what is not below it (a folder may include itself and the floors the table gives it):" "$bad"

# Members defined outside their class's folder: a class declared in a
# header (not a forward declaration) belongs to that header's folder.
classes=$(grep -rHoE '^(class|struct) +[A-Z][A-Za-z0-9_]*( +final)?( *:[^;]*| *\{[^;]*)?$' engine --include='*.h' |
  sed -E 's#^engine/([^/]+)/[^:]*:(class|struct) +([A-Za-z0-9_]+).*#\3 \1#' | sort -u || true)
members=$({ grep -rnE '^[A-Za-z_][^;(]*\b[A-Z][A-Za-z0-9_]*::~?[A-Za-z_][A-Za-z0-9_]*[ ]*\(' engine --include='*.cpp' || true; } |
  awk -v classes="$classes" '
    BEGIN {
      n = split(classes, lines, "\n")
      for (i = 1; i <= n; ++i) { split(lines[i], w, " "); home[w[1]] = home[w[1]] " " w[2] " " }
    }
    {
      split($0, parts, "/")
      folder = parts[2]
      line = $0
      sub(/^[^:]*:[0-9]+:/, "", line)
      if (line ~ /^(return|if|else|for|while|using|namespace|#)/) next
      if (!match(line, /[A-Z][A-Za-z0-9_]*::~?[A-Za-z_][A-Za-z0-9_]*[ ]*\(/)) next
      name = substr(line, RSTART, RLENGTH)
      sub(/::.*/, "", name)
      if (!(name in home) || index(home[name], " " folder " ")) next
      print $0 "  (" name ": engine/" substr(home[name], 2, length(home[name]) - 2) ")"
    }')
[ -z "$members" ] || report "a class has members defined outside its own folder:" "$members"

platform=$(grep -rnE '#[[:space:]]*include[[:space:]]*[<"](SDL|AL/|al\.h|alc\.h|sndfile|btBullet|Bullet[A-Za-z]*/|LinearMath/|curl/|wx/|GL/|epoxy/|X11/|libav|libsw|ft2build|freetype)' \
  engine --include='*.h' --include='*.cpp' || true)
[ -z "$platform" ] || report "engine/ includes an outside platform library's header:" "$platform"

[ $status -eq 0 ] && echo "layers: every engine folder stands on the floors below it and defines only its own classes' members; engine/ includes no platform library"
exit $status
