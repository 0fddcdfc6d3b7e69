// luaref: writes the Lua reference (docs/lua-reference.md) from the engine's
// registration tables and the annotations beside them, and the list of what
// the engine calls in the game's scripts (docs/script-hooks.md) from the
// "// script ..." annotations beside the calls.
//
//   luaref SOURCE_DIR [OUTPUT]          write OUTPUT (default SOURCE_DIR/docs/
//                                       lua-reference.md) and SOURCE_DIR/docs/
//                                       script-hooks.md
//   luaref --check SOURCE_DIR [OUTPUT]  compare only: exit 1 when either differs
//
// Either way every registered function without an annotation, and every
// script name the engine uses without one, is listed, and the exit status is
// 1 when there is one.
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>

#include "system/wiring/EngineWiring.h"
#include "tools/luaref/LuaReference.h"
#include "tools/luaref/ScriptHooks.h"

int main(int argc, char** argv) {
  WireEngine();
  int first = 1;
  const bool check = argc > 1 && std::strcmp(argv[1], "--check") == 0;
  if (check) ++first;
  if (argc - first < 1 || argc - first > 2) {
    std::fprintf(stderr, "usage: luaref [--check] SOURCE_DIR [OUTPUT]\n");
    return 2;
  }
  const std::string root = argv[first];
  const std::string output =
      argc - first == 2 ? argv[first + 1] : root + "/" + luaref::kReferencePath;

  const std::vector<luaref::Registered> registered = luaref::EngineRegistrations();
  const luaref::Reference reference =
      luaref::Generate(luaref::ScanSources(root), registered, luaref::EngineOrder());
  const luaref::HookReference hooks =
      luaref::GenerateHooks(luaref::ScanHookSources(root, luaref::RegisteredRoots(registered)));
  for (const std::string& problem : reference.problems)
    std::fprintf(stderr, "luaref: %s\n", problem.c_str());
  for (const std::string& problem : hooks.problems)
    std::fprintf(stderr, "luaref: %s\n", problem.c_str());
  const bool complete = reference.problems.empty() && hooks.problems.empty();

  const struct {
    std::string path;
    const std::string& markdown;
  } kOutputs[] = {{output, reference.markdown}, {root + "/" + luaref::kHooksPath, hooks.markdown}};
  bool written = true;
  for (const auto& out : kOutputs) {
    if (check) {
      std::ifstream in(out.path, std::ios::binary);
      std::stringstream text;
      text << in.rdbuf();
      if (!in || text.str() != out.markdown) {
        std::fprintf(stderr, "luaref: %s is not up to date\n", out.path.c_str());
        written = false;
      }
      continue;
    }
    std::ofstream file(out.path, std::ios::binary | std::ios::trunc);
    file << out.markdown;
    if (!file.flush()) {
      std::fprintf(stderr, "luaref: cannot write %s\n", out.path.c_str());
      written = false;
      continue;
    }
    std::printf("luaref: wrote %s\n", out.path.c_str());
  }
  return written && complete ? 0 : 1;
}
