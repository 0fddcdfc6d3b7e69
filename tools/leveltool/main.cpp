// leveltool: writes a map pack from a plain-text level description (see
// LevelDescription.h for the commands).
//
//   leveltool <description.txt> <pack.mpk>
#include <cstdio>
#include <string>

#include "tools/leveltool/LevelDescription.h"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: leveltool <description.txt> <pack.mpk>\n");
    return 2;
  }
  std::string message;
  const bool ok = leveltool::WriteLevel(argv[1], argv[2], message);
  std::fprintf(ok ? stdout : stderr, "leveltool: %s\n", message.c_str());
  return ok ? 0 : 1;
}
