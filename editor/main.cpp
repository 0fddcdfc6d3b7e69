// VexEditor: the host of the engine. For now it only proves that the engine
// library loads and answers.
#include <cstdio>

#include "core/Version.h"

int main() {
  std::printf("%s loaded\n", VexEngineVersion());
  return 0;
}
