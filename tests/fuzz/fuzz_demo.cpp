// Arbitrary bytes as a demo file, played to its end twice: as a time demo
// (one recorded frame per engine frame) and at normal speed. Every count,
// length and id the file holds is checked before it is used; ASan reports
// anything read or kept wrongly, and a file that stops playback must stop
// it cleanly.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "core/system/diagnostics/EngineLog.h"
#include "tests/fuzz/FuzzDemoFile.h"
#include "tests/fuzz/FuzzScratch.h"

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  GEngineLog.SetTerminal(false);
  fuzzscratch::AbsoluteArtifactPaths(argc, argv);
  if (!fuzzdemo::MakeTree(fuzzscratch::Folder()) || !fuzzdemo::StartScripts()) std::abort();
  return 0;
}

// Each input is played from the scratch folder's Bin/.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size) {
  const fuzzscratch::WorkIn bin("Bin");
  std::FILE* file = std::fopen("../Recordings/input.zjd", "wb");
  if (!file) return 0;
  if (size > 0) std::fwrite(bytes, 1, size, file);
  std::fclose(file);
  // A frame takes at least 18 bytes, so no file has more frames than this.
  const int maxFrames = int(size / 18) + 8;
  fuzzdemo::Play("input", true, maxFrames);
  fuzzdemo::Play("input", false, maxFrames * 4);
  return 0;
}
