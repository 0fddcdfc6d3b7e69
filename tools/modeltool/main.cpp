// modeltool: writes a model file and its animation files from a plain-text
// description (see ModelDescription.h for the commands). The description's
// base name names the model.
//
//   modeltool <description.txt> <output folder>
#include <cstdio>
#include <string>

#include "system/wiring/EngineWiring.h"
#include "tools/modeltool/ModelDescription.h"

int main(int argc, char** argv) {
  WireEngine();
  if (argc != 3) {
    std::fprintf(stderr, "usage: modeltool <description.txt> <output folder>\n");
    return 2;
  }
  std::string message;
  const bool ok = modeltool::WriteModel(argv[1], argv[2], message);
  std::fprintf(ok ? stdout : stderr, "modeltool: %s\n", message.c_str());
  return ok ? 0 : 1;
}
