// Arbitrary bytes as a .pak file: mounted through the file manager, every
// entry opened and read, the folder listed. Nothing may read outside the
// file or the buffers, and a bad directory or entry must fail cleanly.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "core/files/GPack.h"
#include "tests/fuzz/FuzzPackFile.h"

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  const std::string corpus = fuzzpack::EmptyCorpus(*argc, *argv);
  const std::string scratch = corpus.empty() ? "" : fuzzpack::ScratchFolder();
  if (scratch.empty()) return 0;
  // Packs made by Make (stored and compressed) and by CreatePAK.
  mkdir((scratch + "/tree").c_str(), 0777);
  mkdir((scratch + "/tree/sub").c_str(), 0777);
  fuzzpack::WriteText(scratch + "/tree/a.txt", "first entry\r\n");
  fuzzpack::WriteText(scratch + "/tree/sub/b.bin", std::string(500, 'b'));
  fuzzpack::WriteText(scratch + "/tree/empty", "");
  GPack::Make((corpus + "/seed_stored.pak").c_str(), (scratch + "/tree").c_str(), false);
  GPack::Make((corpus + "/seed_compressed.pak").c_str(), (scratch + "/tree").c_str(), true);
  {
    GFileManager manager;
    manager.CreatePAK((corpus + "/seed_built.pak").c_str());
    fuzzpack::AddSeedFiles(manager, "wp");
  }
  std::system(("rm -rf '" + scratch + "'").c_str());
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size) {
  return fuzzpack::MountAndReadEverything(new GPack, bytes, size);
}
