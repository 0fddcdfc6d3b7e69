// The sound engine's file cache against the bare decoder:
//   LoadWavs/ours      200 short 16-bit WAV files (a quarter second of mono
//                      44.1 kHz each) asked for through the sound engine's
//                      cache (PreloadFile: name look-up, read through the
//                      file callbacks under the audio file lock, libsndfile
//                      over its virtual I/O) and given back
//                      (LoadFilesOffMemory); baseline the same 200 files
//                      opened with sf_open and read with sf_readf_short into
//                      a fresh buffer. Goal: within 1.1x.
//   CacheHit           a second request of a name already loaded (the name
//                      normalised, found in the 64-bucket index, its users
//                      raised and lowered), in ns.
#include <sndfile.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <ctime>
#include <memory>
#include <string>
#include <vector>

#include "audio/MilesEngine.h"
#include "audio/SoundClock.h"
#include "bench/BenchRatio.h"
#include "platform/sound/FakeSoundLibrary.h"

namespace {

constexpr int kFiles = 200;
constexpr int kFrames = 44100 / 4;

struct WavFolder {
  WavFolder() {
    // Lower case, as every game path is: the file manager lower-cases names,
    // and a folder with capitals would be found by a slower folder search.
    root = "/tmp/vex-bench-audio-" + std::to_string(getpid());
    mkdir(root.c_str(), 0777);
    std::vector<short> samples(kFrames);
    for (int i = 0; i < kFiles; ++i) {
      for (int f = 0; f < kFrames; ++f)
        samples[size_t(f)] = short(9000 * std::sin(f * 0.0627 * (1 + i % 7)));
      const std::string path = root + "/s" + std::to_string(i) + ".wav";
      SF_INFO info = {};
      info.samplerate = 44100;
      info.channels = 1;
      info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
      SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &info);
      sf_writef_short(file, samples.data(), kFrames);
      sf_close(file);
      paths.push_back(path);
    }
    // The file layer does not trust a folder listing made in the second of
    // the folder's last change; a game's folders are older than that.
    struct stat folder;
    stat(root.c_str(), &folder);
    while (time(nullptr) <= folder.st_ctime + 1) usleep(50000);
  }
  ~WavFolder() { std::system(("rm -rf '" + root + "'").c_str()); }
  std::string root;
  std::vector<std::string> paths;
};

WavFolder& Wavs() {
  static WavFolder folder;
  return folder;
}

void LoadWavs_ours(benchmark::State& state) {
  const WavFolder& wavs = Wavs();
  FakeSoundLibrary library;
  ManualSoundClock clock;
  MilesEngine engine(library, clock);
  for (auto _ : state) {
    for (const std::string& path : wavs.paths) engine.PreloadFile(path.c_str());
    engine.LoadFilesOffMemory();
    clock.Advance(1);
  }
}

void LoadWavs_baseline(benchmark::State& state) {
  const WavFolder& wavs = Wavs();
  for (auto _ : state) {
    for (const std::string& path : wavs.paths) {
      SF_INFO info = {};
      SNDFILE* file = sf_open(path.c_str(), SFM_READ, &info);
      std::unique_ptr<short[]> samples(new short[size_t(info.frames * info.channels)]);
      benchmark::DoNotOptimize(sf_readf_short(file, samples.get(), info.frames));
      sf_close(file);
    }
  }
}

void CacheHit(benchmark::State& state) {
  const WavFolder& wavs = Wavs();
  FakeSoundLibrary library;
  ManualSoundClock clock;
  MilesEngine engine(library, clock);
  for (int i = 0; i < 100; ++i) engine.PreloadFile(wavs.paths[size_t(i)].c_str());
  const char* name = wavs.paths[42].c_str();
  for (auto _ : state) engine.PreloadFile(name);
}

}  // namespace

BENCHMARK(LoadWavs_ours)->Name("LoadWavs/ours")->Unit(benchmark::kMicrosecond);
BENCHMARK(LoadWavs_baseline)->Name("LoadWavs/baseline")->Unit(benchmark::kMicrosecond);
BENCHMARK(CacheHit);

VEX_BENCH_MAIN()
