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
    std::fprintf(stderr,
                 "usage: walkmaptool <pack.mpk>\n"
                 "Writes <pack>.wpm, .flm, .wps and .fls beside the pack. A level whose floors\n"
                 "would take more than %.0f grid points (a square kilometre at a step of 1) is\n"
                 "refused before any work, naming the room that passes the limit; a run that\n"
                 "fails writes no file (status 1). The time grows with the waypoints, about\n"
                 "15 to 20 s and half a gigabyte for a million.\n",
                 walkmaptool::LayoutOptions().maxGridPoints);
    return 2;
  }
  std::string message;
  const bool ok = walkmaptool::WriteWalkMapsOfPack(argv[1], message);
  std::fprintf(ok ? stdout : stderr, "walkmaptool: %s\n", message.c_str());
  return ok ? 0 : 1;
}
