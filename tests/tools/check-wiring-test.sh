#!/usr/bin/env bash
# scripts/check-wiring.py on small trees of its own: a tree whose statics
# and calls are the ones its list names passes; a static initialiser that
# installs something unlisted (in each form one can take), a listed one
# that is gone, a listed call that is not made and a README that does not
# name a listed static each fail and are named; what runs later than the
# library's load (a function's body, a function-local static) or is no code
# (a comment, a text) is no static initialiser. Prints "N passed, N failed".
set -u
checker="$1"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
source "$(dirname "$0")/checker-cases.sh"
check=("${VEX_PYTHON:-python3}" "$checker" "$work/tree")

# The list, the README's section and a source of each kind listed.
clean_tree() {
  rm -rf "$work/tree"
  mkdir -p "$work/tree/engine/system/wiring" "$work/tree/engine/core" "$work/tree/engine/world"
  cat > "$work/tree/engine/system/wiring/EngineWiring.h" <<'EOF'
#pragma once
//   static  world/Zone.cpp   Zone::registration
//   object  world/Level.cpp  SetScreenSource
void WireEngine();
EOF
  printf '# Tree\n\n### How the engine is wired\n\nThe factory: `Zone::registration`.\n\n### Next\n' \
    > "$work/tree/README.md"
  cat > "$work/tree/engine/world/Zone.cpp" <<'EOF'
#include "world/Zone.h"
FactoryRegistration Zone::registration(Zone::ClassName,
                                       CreateObjectOf<Zone>);
EOF
  cat > "$work/tree/engine/world/Level.cpp" <<'EOF'
void Level::Init() {
  materials->SetScreenSource(&ScreenTexture);
}
EOF
}


# add <file under engine/> <text>: the text appended to the file.
add() { printf '%s\n' "$2" >> "$work/tree/engine/$1"; }

clean_tree
expect 0 "1 statics and 1 calls installed outside WireEngine" "the listed tree passes"

clean_tree
add core/Mesh.cpp 'namespace {
const EntityMaker kInstallMaker = World::SetEntityMaker(kEntityMesh, MakeMesh);
}  // namespace'
expect 1 "engine/core/Mesh.cpp:2: kInstallMaker is installed by a static initialiser and not listed" \
  "an unlisted maker installed at load fails"

clean_tree
add core/Zones.cpp 'const World::DeathZoneQuery kInstallDeathZones =
    World::SetDeathZoneQuery(
        DeathZoneAt);'
expect 1 "engine/core/Zones.cpp:1: kInstallDeathZones is installed" "an initialiser over lines fails"

clean_tree
add world/Portal.cpp 'FactoryRegistration Portal::registration(Portal::ClassName, CreateObjectOf<Portal>);'
expect 1 "Portal::registration is installed by a static initialiser and not listed" \
  "an unlisted factory registration fails"

clean_tree
add core/Braced.cpp 'namespace a::b {
const bool kInstalled{InstallThing(1)};
}'
expect 1 "engine/core/Braced.cpp:2: kInstalled is installed" "a braced initialiser fails"

clean_tree
add core/Lambda.cpp 'static const int kOnce = [] {
  RegisterThing(2);
  return 1;
}();'
expect 1 "engine/core/Lambda.cpp:1: kOnce is installed" "a lambda run at load fails"

clean_tree
add core/Member.cpp 'Linker Thing::linker(AddLink(3));'
expect 1 "engine/core/Member.cpp:1: Thing::linker is installed" "a static member's constructor argument fails"

clean_tree
rm "$work/tree/engine/world/Zone.cpp"
expect 1 "lists Zone::registration in engine/world/Zone.cpp, which installs no such static" \
  "a listed static that is gone fails"

clean_tree
printf 'void Level::Init() {}\n' > "$work/tree/engine/world/Level.cpp"
expect 1 "lists SetScreenSource in engine/world/Level.cpp, which makes no such call" \
  "a listed call that is not made fails"

clean_tree
printf '# Tree\n\n### How the engine is wired\n\nNothing.\n\n### Next\n`Zone::registration`\n' \
  > "$work/tree/README.md"
expect 1 "does not name Zone::registration" "a README that does not name a listed static fails"

# None of these runs when the library loads, or is code at all; a class
# defined with a static of its type, initialised by a setter, is a static
# initialiser that installs.
later='// const int kComment = SetThing(1);
/* const int kBlock = SetThing(2); */
const char* const kText = "x = SetThing(3)";
int SetThing(int value);
EntityMaker SetEntityMaker(int kind, EntityMaker maker = nullptr);
int Counter::Bump() {
  static const int kFirstUse = SetThing(4);
  return SetThing(kFirstUse);
}
class Holder {
 public:
  void Install() { SetThing(5); }
  int value = 0;
};
const int kSum = 1 + 2;
bool Counter::operator==(const Counter& other) const { return SetThing(8) == other.n; }
#define INSTALL const int kMacro = SetThing(7);'
clean_tree
add core/Later.cpp "$later"
expect 0 "1 statics and 1 calls installed outside WireEngine" \
  "comments, texts, declarations, bodies and function-local statics are not static initialisers"
add core/Later.cpp 'struct Table {
  int a;
} const kTable = {SetWidth(6)};'
expect 1 "engine/core/Later.cpp:18: kTable is installed" \
  "a class defined with its static, initialised by a setter, fails"

finish
