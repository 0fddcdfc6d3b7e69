// leveltool: writes a map pack from a plain-text level description (see
// LevelDescription.h for the commands).
//
//   leveltool <description.txt> <pack.mpk>
//   leveltool --items <description.txt> <package.dat>   (meshes to make at run time)
//
// Status 0 when the file was written; 1, with the line refused (or why the
// file could not be read or written), when nothing was; 2 for a wrong
// command line.
#include <cstdio>
#include <string>

#include "core/system/diagnostics/EngineLog.h"
#include "system/wiring/EngineWiring.h"
#include "tools/leveltool/LevelDescription.h"
#include "world/World.h"

int main(int argc, char** argv) {
  WireEngine();
  const bool items = argc > 1 && std::string(argv[1]) == "--items";
  if (argc != (items ? 4 : 3)) {
    std::fprintf(stderr,
                 "usage: leveltool <description.txt> <pack.mpk>\n"
                 "       leveltool --items <description.txt> <package.dat>\n"
                 "A line holds at most %zu characters and a mesh at most %d vertices (its\n"
                 "16-bit indices); a level at most %d meshes. A line the tool cannot make is\n"
                 "named with what its command takes, and nothing is written (status 1).\n",
                 leveltool::kMaxLineLength, leveltool::kMaxMeshVertices, World::kMaxPackMeshes);
    return 2;
  }
  std::string message;
  const bool ok = items ? leveltool::WriteItems(argv[2], argv[3], message)
                        : leveltool::WriteLevel(argv[1], argv[2], message);
  // The message may quote the description's words: kept on its line.
  std::fprintf(ok ? stdout : stderr, "leveltool: %s\n", PrintableText(message).c_str());
  return ok ? 0 : 1;
}
