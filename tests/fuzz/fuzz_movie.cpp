// Arbitrary bytes as a movie file, opened through the engine's own Movie
// (read whole through the file manager, demuxed and decoded by FFmpeg behind
// platform/movie/MovieDecoder.h) with its frame texture on the null
// renderer and its sound track fed to the sound engine over the in-memory
// library, then played as the menus play movies: from the start and
// looping, a range, a seek, a pause and a stop, the menus' clock moving a
// frame's time or more between updates.
//
// What the reader promises, checked on every input:
//   - a file it refuses leaves the movie closed, with a reason, no texture
//     and no sound stream;
//   - a movie it opens has a size within its limits, frames, and a picture
//     that fits its texture; after Close nothing of it is held.
// Nothing may crash, leak or run on. The seeds are clips the movie tool's
// writer wrote (tests/fuzz/seeds/): silent, with a mono and a stereo
// track, with key frames far apart and every frame a key.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "audio/engine/GameSoundEngine.h"
#include "audio/engine/MilesEngine.h"
#include "audio/engine/SoundClock.h"
#include "core/system/diagnostics/EngineLog.h"
#include "platform/movie/MovieDecoder.h"
#include "platform/sound/FakeSoundLibrary.h"
#include "tests/fuzz/FuzzGraphics.h"
#include "tests/fuzz/FuzzPackFile.h"
#include "tests/support/FakeInputEngineLink.h"
#include "ui/movie/Movie.h"

namespace {

void Require(bool holds, const char* what) {
  if (holds) return;
  std::fprintf(stderr, "movie: %s\n", what);
  std::abort();
}

// The menus' clock (the input link's driver) and the sound engine a movie
// feeds, on the same time.
struct Rig {
  FakeInputEngineLink link;
  FakeSoundLibrary library;
  ManualSoundClock soundClock{100000};
  MilesEngine sound{library, soundClock};
  Rig() {
    library.clock = [this] { return soundClock.Now(); };
    SetInputEngineLink(&link);
    SetGameSoundEngine(&sound);
  }
  void Advance(double seconds) {
    link.clock.Advance(uint64_t(seconds * 1e9));
    soundClock.Advance(uint32_t(seconds * 1000));
  }
};

Rig& TheRig() {
  static Rig rig;
  return rig;
}

// Updates the movie for a few frames' time, in steps of a frame or more;
// at most `frames` pictures are decoded.
void PlayFor(Movie& movie, Rig& rig, int frames) {
  const double period = 1.0 / std::max(movie.GetFramesPerSecond(), 1e-3);
  for (int shown = 0, step = 0; shown < frames && step < 3 * frames; ++step) {
    shown += movie.Update() ? 1 : 0;
    rig.Advance(step % 3 == 2 ? 3 * period : period);
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  GEngineLog.SetTerminal(false);
  Require(fuzzgraphics::Graphics() != nullptr, "the null renderer does not load");
  TheRig();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size) {
  Rig& rig = TheRig();
  const std::string path = fuzzpack::AsFile(bytes, size);
  Movie movie;
  if (!movie.Open(path.c_str())) {
    Require(!movie.IsOpen() && movie.GetTexture() == nullptr && movie.GetSoundStream() < 0,
            "a refused movie holds something");
    Require(movie.LastError().Len() > 0, "a refused movie gives no reason");
    return 0;
  }
  Require(movie.GetWidth() >= 1 && movie.GetWidth() <= moviedecode::kMaxSide &&
              movie.GetHeight() >= 1 && movie.GetHeight() <= moviedecode::kMaxSide,
          "an opened movie has a size out of its limits");
  Require(movie.GetFrameCount() > 0 && movie.GetFramesPerSecond() > 0,
          "an opened movie has no frames or no rate");
  const Texture* texture = movie.GetTexture();
  Require(texture != nullptr && movie.GetPictureWidth() >= 1 &&
              movie.GetPictureWidth() <= texture->surfaceWidth && movie.GetPictureHeight() >= 1 &&
              movie.GetPictureHeight() <= texture->surfaceHeight,
          "an opened movie's picture does not fit its texture");
  const int last = movie.GetFrameCount() - 1;
  movie.Play(true);
  PlayFor(movie, rig, 4);
  movie.PlayFrames(last / 2, last, false);
  PlayFor(movie, rig, 3);
  movie.Seek(last, true);
  movie.Pause(false);
  PlayFor(movie, rig, 2);
  movie.Seek(0, false);
  movie.Stop();
  PlayFor(movie, rig, 1);
  movie.Close();
  Require(!movie.IsOpen() && movie.GetTexture() == nullptr && movie.GetSoundStream() < 0,
          "a closed movie holds something");
  rig.sound.Tick(0);
  return 0;
}
