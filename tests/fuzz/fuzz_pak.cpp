// Arbitrary bytes as a .pak file: mounted through the file manager, every
// entry opened and read, the folder listed. Nothing may read outside the
// file or the buffers, and a bad directory or entry must fail cleanly.
#include <cstddef>
#include <cstdint>

#include "core/files/GPack.h"
#include "tests/fuzz/FuzzPackFile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size) {
  return fuzzpack::MountAndReadEverything(new GPack, bytes, size);
}
