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
# Includes are read as the compiler finds them: "..." first beside the
# including file, then (as <...>) under engine/ and the source root, so
# <netgame/x.h> and "../../netgame/x.h" are includes of netgame/ as
# "netgame/x.h" is.
#
# No class has members defined on another floor: every member the compiled
# engine defines (a function, a constructor, a static data member, a
# function's static or lambda, an inline member of a header), as nm reads it
# from the floors' objects with the file and line the compiler recorded, is
# defined in the folder of the header that declares its class. That check
# reads the test tree's objects (build/test), or those of the build folder
# --objects names; without any it says so and checks the includes alone.
#
# Also: nothing under engine/ includes an outside platform library's header
# (SDL, OpenAL, libsndfile, Bullet, libcurl, wxWidgets, GL, X11, FFmpeg,
# FreeType) nor anything of the host, the tools, the tests or the renderer
# modules. Prints every include that breaks a rule and exits 1 when there is
# one. Checks the source tree it lives in, or the one given as argument.
# The member check runs Python: VEX_PYTHON, or python3 from PATH.
#
# With --graph it prints instead the includes between the folders of
# engine/ as a Graphviz graph, the floors bottom up and each arrow labelled
# with its number of includes (docs/floors.dot is its output; an arrow that
# breaks a rule would be red), and exits 1 when an arrow runs up a floor.
set -euo pipefail
graph=0
objects=""
while [ $# -gt 0 ]; do
  case "$1" in
    --graph) graph=1; shift ;;
    --objects) objects=$(realpath -m "$2"); shift 2 ;;
    *) break ;;
  esac
done
cd "${1:-$(dirname "$0")/..}"
[ -n "$objects" ] || { [ -d build/test/engine/CMakeFiles ] && objects=$(pwd -P)/build/test; } || true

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

# Every include with a folder in it, checked in one pass: the file it
# reaches (beside the includer for "...", then under engine/ and the root)
# must be in a folder the includer's folder may include; one of the host's,
# the tools', the tests' or the modules' is never allowed. A folder of
# engine/ is its first name, one of platform/ its first two. Each line of
# `includes` ends with a tab and the folder reached ("" for an outside
# header).
dirs=engine
[ -d platform ] && dirs="engine platform"
tree_files=$(find $dirs -type f \( -name '*.h' -o -name '*.cpp' \))
rules=$(for folder in "${!allowed[@]}"; do echo "$folder${allowed[$folder]}"; done)
includes=$({ grep -rnE '#[[:space:]]*include[[:space:]]*[<"][^">]+/' $dirs --include='*.h' --include='*.cpp' || true; } |
  awk -v files="$tree_files" '
    BEGIN {
      n = split(files, list, "\n")
      for (i = 1; i <= n; ++i) exists[list[i]] = 1
    }
    # The path with "." and ".." taken out ("" when it climbs out of the tree).
    function normal(path,    parts, n, i, k, out) {
      n = split(path, parts, "/")
      k = 0
      for (i = 1; i <= n; ++i) {
        if (parts[i] == "" || parts[i] == ".") continue
        if (parts[i] == "..") { if (k == 0) return ""; --k; continue }
        kept[++k] = parts[i]
      }
      out = ""
      for (i = 1; i <= k; ++i) out = out (i > 1 ? "/" : "") kept[i]
      return out
    }
    function folder(path,    parts) {
      split(path, parts, "/")
      if (parts[1] == "engine") return parts[2]
      if (parts[1] == "platform") return "platform/" parts[2]
      return parts[1]
    }
    $0 != "" {
      file = $0
      sub(/:[0-9]+:.*$/, "", file)
      target = $0
      sub(/^[^:]*:[0-9]+:[^<"]*[<"]/, "", target)
      quoted = substr($0, length($0) - length(target), 1) == "\""
      sub(/[">].*$/, "", target)
      reached = ""
      if (quoted) {
        beside = file
        sub(/[^\/]*$/, "", beside)
        candidate = normal(beside target)
        if (candidate in exists) reached = candidate
      }
      if (reached == "" && (normal("engine/" target) in exists)) reached = normal("engine/" target)
      if (reached == "" && (normal(target) in exists)) reached = normal(target)
      if (reached == "") {
        # Not in the tree: an outside header, or one of the host, the tools,
        # the tests or the modules named from the root.
        top = normal(target)
        sub(/\/.*$/, "", top)
        print $0 "\t" (top ~ /^(editor|tools|tests|rendmod|updater|bench)$/ ? top : "")
      } else {
        print $0 "\t" folder(reached)
      }
    }')
bad=$(printf '%s\n' "$includes" |
  awk -F'\t' -v rules="$rules" '
    BEGIN {
      n = split(rules, lines, "\n")
      for (i = 1; i <= n; ++i) {
        m = split(lines[i], words, " ")
        for (j = 2; j <= m; ++j) may[words[1] " " words[j]] = 1
      }
    }
    $1 != "" && $2 != "" {
      split($1, parts, "/")
      folder = parts[1] == "platform" ? "platform/" parts[2] : parts[2]
      if ($2 ~ /^(editor|tools|tests|rendmod|updater|bench)$/ || !((folder " " $2) in may)) print $1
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
    awk -F'\t' -v floors="$floors" -v bad="$bad" '
      BEGIN {
        n = split(floors, lines, "\n")
        for (i = 1; i <= n; ++i) { split(lines[i], w, " "); floor[w[1]] = w[2] }
        n = split(bad, lines, "\n")
        for (i = 1; i <= n; ++i) refused[lines[i]] = 1
      }
      $1 != "" {
        split($1, parts, "/")
        if (parts[1] != "engine") next
        from = parts[2]
        to = $2
        if (from == to || !(to in floor)) next
        ++count[from " " to]
        if ($1 in refused) red[from " " to] = 1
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
# header (not a forward declaration) belongs to that header's folder; each
# symbol the floors' objects define, read by nm with the file and line of
# its definition, belongs to the first class its name is qualified with.
classes=$(grep -rHoE '^(class|struct) +[A-Z][A-Za-z0-9_]*( +final)?( *:[^;]*| *\{[^;]*)?$' $dirs --include='*.h' |
  sed -E 's#^(engine/([^/]+)|(platform/[^/]+))/[^:]*:(class|struct) +([A-Za-z0-9_]+).*#\5 \2\3#' | sort -u || true)
members=""
checked="defines only its own classes' members"
if [ -z "$objects" ] || [ ! -d "$objects/engine/CMakeFiles" ]; then
  echo "members: not checked: no engine objects (build the test tree, or give --objects <build folder>)"
  checked="(members not checked)"
else
  set +e
  members=$(CLASSES="$classes" "${VEX_PYTHON:-python3}" - "$objects" 2>&1 <<'PYTHON'
import concurrent.futures, glob, os, re, subprocess, sys

homes = {}
for line in os.environ["CLASSES"].splitlines():
    name, _, folder = line.partition(" ")
    homes.setdefault(name, set()).add(folder)
objects = [o for o in glob.glob(os.path.join(sys.argv[1], "engine/CMakeFiles/engine_*.dir/**/*.o"),
                                recursive=True) if "_alone.dir" not in o]
CLONE = re.compile(r" \[clone [^\]]*\]")
# What the compiler emits besides definitions written in the source.
SKIP = re.compile(r"^(vtable|VTT|construction vtable|typeinfo|typeinfo name) for ")
PREFIX = re.compile(r"^(guard variable|non-virtual thunk|virtual thunk|covariant return thunk|"
                    r"transaction clone|TLS init function|TLS wrapper function|"
                    r"reference temporary #\d+) (for|to) ")

def tree_path(path):
    # The file as the tree names it: the shortest tail of the recorded path
    # under engine/ or platform/ that is a file of this tree (the compiler
    # may have recorded another checkout's path for the same text).
    path = os.path.normpath(path)
    parts = path.split("/")
    for k in range(len(parts)):
        tail = "/".join(parts[k:])
        if tail.startswith(("engine/", "platform/")) and os.path.isfile(tail):
            return tail
    return None

def folder_of(path):
    parts = path.split("/")
    return parts[1] if parts[0] == "engine" else "platform/" + parts[1]

def qualifiers(name):
    # The components a symbol's name is qualified with, from the outside in
    # (return types, parameters and template arguments left out).
    name = CLONE.sub("", name)
    name = PREFIX.sub("", name)
    name = name.replace("operator ", "operator~")
    depth, cut, last_space = 0, len(name), -1
    for k, c in enumerate(name):
        if c in "<(":
            if c == "(" and depth == 0 and not name[:k].endswith("operator"):
                cut = k
                break
            depth += 1
        elif c in ">)":
            depth -= 1
        elif c == " " and depth == 0:
            last_space = k
    head = name[last_space + 1:cut]
    comps, depth, start = [], 0, 0
    for k, c in enumerate(head):
        if c in "<(":
            depth += 1
        elif c in ">)":
            depth -= 1
        elif depth == 0 and head.startswith("::", k):
            comps.append(head[start:k])
            start = k + 2
    return [re.sub(r"<.*$", "", c) for c in comps]

def read(obj):
    out = subprocess.run(["nm", "-C", "--defined-only", "-l", obj], capture_output=True,
                         text=True, errors="replace").stdout
    found = []
    # An object whose members are not located cannot be checked.
    located = "\t" in out or "::" not in out
    for line in out.splitlines():
        symbol, _, where = line.partition("\t")
        fields = symbol.split(" ", 2)
        if len(fields) < 3 or fields[1] in "nNUaA" or not where or "::" not in fields[2]:
            continue
        name = fields[2]
        if SKIP.match(name) or "(anonymous namespace)" in name:
            continue
        owner = next((c for c in qualifiers(name) if c in homes), None)
        if not owner:
            continue
        file, _, number = where.rpartition(":")
        path = tree_path(file)
        if path and folder_of(path) not in homes[owner]:
            found.append(f"{path}:{number}: {CLONE.sub('', name)}  "
                         f"({owner}: {', '.join('engine/' + h if '/' not in h else h for h in sorted(homes[owner]))})")
    return found, located

with concurrent.futures.ThreadPoolExecutor(3) as pool:
    results = list(pool.map(read, objects))
if not objects or not all(located for _, located in results):
    print("the objects hold no file and line of their definitions (the test tree's do): "
          "the members were not checked")
    sys.exit(3)
print("\n".join(sorted({l for found, _ in results for l in found})))
PYTHON
)
  nm_status=$?
  set -e
  if [ $nm_status -ne 0 ]; then
    report "$objects: the members cannot be read:" "$members"
    members=""
  fi
fi
[ -z "$members" ] || report "a class has members defined outside its own folder:" "$members"

platform=$(grep -rnE '#[[:space:]]*include[[:space:]]*[<"](SDL|AL/|al\.h|alc\.h|sndfile|btBullet|Bullet[A-Za-z]*/|LinearMath/|curl/|wx/|GL/|epoxy/|X11/|libav|libsw|ft2build|freetype)' \
  engine --include='*.h' --include='*.cpp' || true)
[ -z "$platform" ] || report "engine/ includes an outside platform library's header:" "$platform"

[ $status -eq 0 ] && echo "layers: every engine folder stands on the floors below it and $checked; engine/ includes no platform library"
exit $status
