// Arbitrary bytes as a demo file, played to its end twice: as a time demo
// (one recorded frame per engine frame) and at normal speed. Every count,
// length and id the file holds is checked before it is used; ASan reports
// anything read or kept wrongly, and a file that stops playback must stop
// it cleanly.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

#include "core/system/diagnostics/EngineLog.h"
#include "tests/fuzz/FuzzDemoFile.h"

namespace {

struct Scratch {
  std::string root = "/tmp/fuzz_demo_" + std::to_string(getpid());
  bool ready = fuzzdemo::EnterScratch(root) && fuzzdemo::StartScripts();
  ~Scratch() { std::system(("rm -rf '" + root + "'").c_str()); }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size) {
  static Scratch scratch;
  static const bool quiet = [] {
    GEngineLog.SetTerminal(false);
    return true;
  }();
  (void)quiet;
  if (!scratch.ready) return 0;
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
