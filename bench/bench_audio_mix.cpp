// The sound engine's frame update over OpenAL Soft, and a stream through a
// blocked main thread:
//   FrameUpdate/ours      one MilesEngine::Tick with 64 looping 3D sounds on
//                         64 voices, 4 playing streams, the room's 3D
//                         intensity fading and the world's speed blending
//                         (every voice and stream takes a new effects level
//                         and rate each frame), over OpenAL Soft's loopback
//                         device; baseline a plain loop making the same
//                         OpenAL calls through the same library: per voice
//                         the effects level and the rate, per stream the
//                         rate, and the obstruction turn's status and two
//                         position reads. Goal: within 1.3x.
//   StreamThroughBlock    a stream on OpenAL Soft's null output (its own
//                         mixing thread, the library's feeding thread)
//                         started, then the main thread blocked for 500 ms;
//                         counters: underruns (times the source ran dry with
//                         data still to come; goal 0) and played_ms.
#include <sndfile.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "audio/engine/MilesEngine.h"
#include "audio/engine/SoundClock.h"
#include "bench/BenchRatio.h"
#include "platform/sound/OpenALSoundLibrary.h"

// Goals (BenchRatio.h).
VEX_BENCH_GOAL("FrameUpdate", 1.3);
VEX_BENCH_COUNTER_GOAL("StreamThroughBlock", "underruns", 0);

namespace {

constexpr int kSounds = 64;
constexpr int kStreams = 4;

struct ToneFolder {
  ToneFolder() {
    root = "/tmp/vex-bench-mix-" + std::to_string(getpid());
    mkdir(root.c_str(), 0777);
    Write(root + "/tone.wav", 44100);
    Write(root + "/music.wav", 44100 * 10);
  }
  ~ToneFolder() { std::system(("rm -rf '" + root + "'").c_str()); }
  static void Write(const std::string& path, int frames) {
    std::vector<short> samples(size_t(frames) * 2);
    for (int f = 0; f < frames; ++f)
      samples[size_t(2 * f)] = samples[size_t(2 * f + 1)] = short(9000 * std::sin(f * 0.0627));
    SF_INFO info = {};
    info.samplerate = 44100;
    info.channels = 2;
    info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
    SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &info);
    sf_writef_short(file, samples.data(), frames);
    sf_close(file);
  }
  std::string root;
};

ToneFolder& Tones() {
  static ToneFolder folder;
  return folder;
}

struct MixBench {
  MixBench() {
    setenv("ALSOFT_DRIVERS", "null", 1);
    OpenALOptions options;
    options.loopback = true;
    options.voices3D = kSounds;
    library = std::make_unique<OpenALSoundLibrary>(options);
    engine = std::make_unique<MilesEngine>(*library, clock);
    engine->Set3DSoundProvider(0);
    const std::string tone = Tones().root + "/tone.wav";
    for (int i = 0; i < kSounds; ++i) {
      const Vector at(float(i % 8) * 3 - 10, float(i / 8) - 4, float(i % 5) * 2 - 4);
      sounds.push_back(engine->Sound3D_CreateEx(tone.c_str(), 0, true, 0, at, 50, 1000, 1, true,
                                                false, true, 1));
    }
    const std::string music = Tones().root + "/music.wav";
    for (int i = 0; i < kStreams; ++i) {
      streams.push_back(engine->StreamingSound_Create(music.c_str()));
      engine->StreamingSound_SetLoopCount(streams.back(), 0);
      engine->StreamingSound_Play(streams.back());
    }
    engine->SetRoom(5, false);
    engine->SetRoomIntensity3D(0, 0);
    // Fades that outlast any run: every frame moves them.
    engine->SetRoomIntensity3D(1, 1e6f);
    engine->SetSpeed(0.5f, 1e6f);
  }
  bool Complete() {
    int s2, s3, st, p2, p3, ps;
    engine->GetSoundCounts(s2, s3, st, p2, p3, ps);
    return p3 == kSounds && st == kStreams;
  }
  ManualSoundClock clock;
  std::unique_ptr<OpenALSoundLibrary> library;
  std::unique_ptr<MilesEngine> engine;
  std::vector<int> sounds;
  std::vector<int> streams;
};

void FrameUpdate_ours(benchmark::State& state) {
  MixBench bench;
  if (!bench.Complete()) FailBenchmark(state, "not every sound and stream plays");
  for (auto _ : state) {
    bench.clock.Advance(16);
    bench.engine->Tick(0.016f);
  }
}

void FrameUpdate_baseline(benchmark::State& state) {
  MixBench bench;
  if (!bench.Complete()) FailBenchmark(state, "not every sound and stream plays");
  std::vector<SoundHandle> voices, streams;
  for (int handle : bench.sounds) voices.push_back(bench.engine->VoiceHandle3D(handle));
  for (int stream : bench.streams) streams.push_back(bench.engine->StreamHandle(stream));
  const SoundHandle listener = bench.engine->ListenerHandle();
  float level = 0, speed = 1;
  size_t turn = 0;
  for (auto _ : state) {
    level = level < 1 ? level + 1e-6f : 0;
    speed = speed > 0.5f ? speed - 1e-6f : 1;
    for (SoundHandle voice : voices) {
      bench.library->Set3DSampleEffectsLevel(voice, level);
      bench.library->SetSamplePlaybackRate(voice, int(44100 * speed));
    }
    for (SoundHandle stream : streams)
      bench.library->SetStreamPlaybackRate(stream, int(44100 * speed));
    turn = (turn + 1) % voices.size();
    if (bench.library->SampleStatus(voices[turn]) == kSoundPlaying) {
      benchmark::DoNotOptimize(bench.library->Position3D(listener));
      benchmark::DoNotOptimize(bench.library->Position3D(voices[turn]));
    }
  }
}

void StreamThroughBlock(benchmark::State& state) {
  setenv("ALSOFT_DRIVERS", "null", 1);
  OpenALSoundLibrary library;
  MilesEngine engine(library, SystemSoundClock());
  if (!engine.StartedOk()) {
    FailBenchmark(state, "no OpenAL output");
    return;
  }
  const int stream = engine.StreamingSound_Create((Tones().root + "/music.wav").c_str());
  engine.StreamingSound_SetVolume(stream, 1);
  engine.StreamingSound_Play(stream);
  int64_t underruns = 0;
  int32_t played = 0;
  for (auto _ : state) {
    const int32_t before = library.StreamPosition(engine.StreamHandle(stream));
    std::this_thread::sleep_for(std::chrono::milliseconds(500));  // the main thread blocked
    played = library.StreamPosition(engine.StreamHandle(stream)) - before;
    underruns = library.StreamUnderruns(engine.StreamHandle(stream));
  }
  state.counters["underruns"] = double(underruns);
  state.counters["played_ms"] = played;
  if (underruns != 0) FailBenchmark(state, "the stream ran dry while the main thread was blocked");
}

}  // namespace

BENCHMARK(FrameUpdate_ours)->Name("FrameUpdate/ours");
BENCHMARK(FrameUpdate_baseline)->Name("FrameUpdate/baseline");
BENCHMARK(StreamThroughBlock)->Iterations(1)->Unit(benchmark::kMillisecond);

VEX_BENCH_MAIN()
