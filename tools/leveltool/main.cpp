// leveltool: writes a map pack from a plain-text level description (see
// LevelDescription.h for the commands).
//
//   leveltool <description.txt> <pack.mpk>
//   leveltool --items <description.txt> <package.dat>   (meshes to make at run time)
#include <cstdio>
#include <string>

#include "system/wiring/EngineWiring.h"
#include "tools/leveltool/LevelDescription.h"

int main(int argc, char** argv) {
  WireEngine();
  const bool items = argc > 1 && std::string(argv[1]) == "--items";
  if (argc != (items ? 4 : 3)) {
    std::fprintf(stderr,
                 "usage: leveltool <description.txt> <pack.mpk>\n"
                 "       leveltool --items <description.txt> <package.dat>\n");
    return 2;
  }
  std::string message;
  const bool ok = items ? leveltool::WriteItems(argv[2], argv[3], message)
                        : leveltool::WriteLevel(argv[1], argv[2], message);
  std::fprintf(ok ? stdout : stderr, "leveltool: %s\n", message.c_str());
  return ok ? 0 : 1;
}
