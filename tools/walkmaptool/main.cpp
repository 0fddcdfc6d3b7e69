// walkmaptool: writes both pathfinders' walk maps (".wpm" and ".flm", ".wps"
// and ".fls") beside a map pack (see WalkMapLayout.h for the layout).
//
//   walkmaptool <pack.mpk>
#include <cstdio>
#include <string>

#include "system/wiring/EngineWiring.h"
#include "tools/walkmaptool/WalkMapLayout.h"

int main(int argc, char** argv) {
  WireEngine();
  if (argc != 2) {
    std::fprintf(stderr, "usage: walkmaptool <pack.mpk>\n");
    return 2;
  }
  std::string message;
  const bool ok = walkmaptool::WriteWalkMapsOfPack(argv[1], message);
  std::fprintf(ok ? stdout : stderr, "walkmaptool: %s\n", message.c_str());
  return ok ? 0 : 1;
}
