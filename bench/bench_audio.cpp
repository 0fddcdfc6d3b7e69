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
//   VoiceUpdate/ours   one frame's voice update (MilesEngine::Tick: fades,
//                      voices of sounds out of hearing handed on, waiting
//                      sounds tried, the obstruction turn) with 64 live 3D
//                      sounds on 64 voices and a listener that moved, on the
//                      in-memory library; baseline a loop that only reads
//                      the same 64 voice positions from the library and
//                      measures their distances to the listener.
//   StealVoice3D/2D    a start when every voice is taken: the newcomer takes
//                      the voice of the sound farthest from full volume (3D)
//                      or started longest ago (2D); each round also gives the
//                      voice back to that sound (the newcomer's restart
//                      pauses it first), in ns.
#include <sndfile.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <ctime>
#include <memory>
#include <string>
#include <vector>

#include "audio/engine/MilesEngine.h"
#include "audio/engine/SoundClock.h"
#include "bench/BenchRatio.h"
#include "platform/sound/FakeSoundLibrary.h"

// Goals (BenchRatio.h).
VEX_BENCH_GOAL("LoadWavs", 1.1);
// The voice update against only reading the voices and their distances:
// the fades, hand-overs, waiting sounds and obstruction turn may cost at
// most as much again.
VEX_BENCH_GOAL("VoiceUpdate", 2);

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

constexpr int kLiveSounds = 64;

// An engine over the in-memory library (its text log off) with the 3D
// provider open.
struct VoiceBench {
  explicit VoiceBench(int voices3D, int voices2D = 32) {
    library.keepLog = false;
    library.voiceCap3D = voices3D;
    library.voiceCap2D = voices2D;
    engine = std::make_unique<MilesEngine>(library, clock);
    engine->Set3DSoundProvider(0);
  }
  Miles3DSound* Place(const Vector& at, float minDistance) {
    Miles3DSound* sound = engine->Find3DSound(engine->Sound3D_CreateEx(
        Wavs().paths[0].c_str(), 0, false, 0, at, minDistance, 1000, 1, true, false, false, 1));
    sound->Play();
    return sound;
  }
  FakeSoundLibrary library;
  ManualSoundClock clock;
  std::unique_ptr<MilesEngine> engine;
};

Vector Around(int i) {
  return Vector(float(i % 8) * 3 - 10, float(i / 8) - 4, float(i % 5) * 2 - 4);
}

void VoiceUpdate_ours(benchmark::State& state) {
  VoiceBench bench(kLiveSounds);
  for (int i = 0; i < kLiveSounds; ++i) bench.Place(Around(i), 1);
  float step = 0;
  for (auto _ : state) {
    step += 0.01f;
    bench.engine->SetPlayerPosition(Vector(std::sin(step), 0, std::cos(step)));
    bench.engine->Tick(0.016f);
  }
  int sounds2D, sounds3D, streams, playing2D, playing3D, playingStreams;
  bench.engine->GetSoundCounts(sounds2D, sounds3D, streams, playing2D, playing3D, playingStreams);
  if (playing3D != kLiveSounds) FailBenchmark(state, "not every sound has a voice");
}

void VoiceUpdate_baseline(benchmark::State& state) {
  VoiceBench bench(kLiveSounds);
  for (int i = 0; i < kLiveSounds; ++i) bench.Place(Around(i), 1);
  const std::vector<SoundHandle> voices = bench.library.VoiceHandles(true);
  float step = 0;
  for (auto _ : state) {
    step += 0.01f;
    const SoundVector listener{std::sin(step), 0, -std::cos(step)};
    float sum = 0;
    for (SoundHandle voice : voices) {
      const SoundVector at = bench.library.Position3D(voice);
      const float dx = at.x - listener.x, dy = at.y - listener.y, dz = at.z - listener.z;
      sum += std::sqrt(dx * dx + dy * dy + dz * dz);
    }
    benchmark::DoNotOptimize(sum);
  }
}

void StealVoice3D(benchmark::State& state) {
  VoiceBench bench(32);
  for (int i = 0; i < 32; ++i) bench.Place(Around(i) * 4, 1);
  Miles3DSound* newcomer = bench.Place(Vector(0, 0, 1), 1);
  for (auto _ : state) newcomer->Play();
  if (newcomer->voice < 0) FailBenchmark(state, "the newcomer found no voice");
}

void StealVoice2D(benchmark::State& state) {
  VoiceBench bench(32, 32);
  const char* name = Wavs().paths[0].c_str();
  for (int i = 0; i < 32; ++i) {
    const int holder = bench.engine->Sound2D_Create(name, 0);
    bench.engine->Sound2D_SetLoopCount(holder, 0);  // still waiting however long the run
    bench.engine->Sound2D_Play(holder);
  }
  const int newcomer = bench.engine->Sound2D_Create(name, 0);
  for (auto _ : state) {
    bench.clock.Advance(1);
    bench.engine->Sound2D_Play(newcomer);
  }
  if (bench.engine->Find2DSound(newcomer)->voice < 0)
    FailBenchmark(state, "the newcomer found no voice");
}

}  // namespace

BENCHMARK(VoiceUpdate_ours)->Name("VoiceUpdate/ours");
BENCHMARK(VoiceUpdate_baseline)->Name("VoiceUpdate/baseline");
BENCHMARK(StealVoice3D);
BENCHMARK(StealVoice2D);
BENCHMARK(LoadWavs_ours)->Name("LoadWavs/ours")->Unit(benchmark::kMicrosecond);
BENCHMARK(LoadWavs_baseline)->Name("LoadWavs/baseline")->Unit(benchmark::kMicrosecond);
BENCHMARK(CacheHit);

VEX_BENCH_MAIN()
