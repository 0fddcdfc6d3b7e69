// luaref: writes the Lua reference (docs/lua-reference.md) from the engine's
// registration tables and the annotations beside them.
//
//   luaref SOURCE_DIR [OUTPUT]          write OUTPUT (default SOURCE_DIR/docs/
//                                       lua-reference.md)
//   luaref --check SOURCE_DIR [OUTPUT]  compare only: exit 1 when it differs
//
// Either way every registered function without an annotation is listed, and
// the exit status is 1 when there is one.
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>

#include "system/wiring/EngineWiring.h"
#include "tools/luaref/LuaReference.h"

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

  const luaref::Reference reference = luaref::Generate(
      luaref::ScanSources(root), luaref::EngineRegistrations(), luaref::EngineOrder());
  for (const std::string& problem : reference.problems)
    std::fprintf(stderr, "luaref: %s\n", problem.c_str());

  if (check) {
    std::ifstream in(output, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    if (!in || text.str() != reference.markdown) {
      std::fprintf(stderr, "luaref: %s is not up to date\n", output.c_str());
      return 1;
    }
    return reference.problems.empty() ? 0 : 1;
  }
  std::ofstream out(output, std::ios::binary | std::ios::trunc);
  out << reference.markdown;
  if (!out.flush()) {
    std::fprintf(stderr, "luaref: cannot write %s\n", output.c_str());
    return 1;
  }
  std::printf("luaref: wrote %s\n", output.c_str());
  return reference.problems.empty() ? 0 : 1;
}
