// Save games read into the sample level: the header, the audio chunk's
// header (stepped over: no sound engine), the world's sections and the
// entity records. A refused save must leave the level intact or unloaded;
// an accepted one must save again. ASan reports any read past the bytes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "core/files/GFile.h"
#include "tests/fuzz/FuzzSaveLevel.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static fuzzsave::Engine engine;
  engine.Reload();
  GMemFile file;
  void* block = std::malloc(size + 1);
  if (size > 0) std::memcpy(block, data, size);
  file.Open(block, long(size), true);
  if (engine.system.LoadGame(&file)) {
    GMemFile out;
    out.OpenGrowable("again", "", nullptr);
    if (!engine.system.SaveGame(&out)) std::abort();
  }
  return 0;
}
