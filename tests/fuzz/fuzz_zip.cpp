// Arbitrary bytes as a zip archive: mounted as a GZipPack, every entry
// opened, inflated, CRC-checked and read, the folder listed. Nothing may read
// outside the file or the buffers, and bad records must fail cleanly.
#include <cstddef>
#include <cstdint>

#include "core/files/GZipPack.h"
#include "tests/fuzz/FuzzPackFile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size) {
  return fuzzpack::MountAndReadEverything(new GZipPack, bytes, size);
}
