// A stream's refill against the bare decoder:
//   StreamDecode/ours      a 60-second 16-bit stereo 44.1 kHz WAV streamed
//                          through the sound library's refill path: the
//                          stream feed hands out quarter-second runs (what
//                          one queued buffer holds), reading through the
//                          engine's file callbacks (GFileManAudio under the
//                          audio file lock, libsndfile over its virtual
//                          I/O), from opening the file to its end;
//   StreamDecode/baseline  the same file opened with sf_open and read with
//                          sf_readf_short in runs of the same size.
#include <sndfile.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <ctime>
#include <string>
#include <vector>

#include "audio/files/MilesFileCallbacks.h"
#include "bench/BenchRatio.h"
#include "platform/sound/SoundStreamFeed.h"

// Goals (BenchRatio.h).
VEX_BENCH_GOAL("StreamDecode", 1.3);

namespace {

constexpr int kRate = 44100;
constexpr int kSeconds = 60;
constexpr int64_t kRun = kRate / 4;  // one queued buffer

struct MusicFile {
  MusicFile() {
    // Its own folder, lower case as every game path is (see bench_audio).
    folder = "/tmp/vex-bench-stream-" + std::to_string(getpid());
    mkdir(folder.c_str(), 0777);
    path = folder + "/music.wav";
    SF_INFO info = {};
    info.samplerate = kRate;
    info.channels = 2;
    info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
    SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &info);
    std::vector<short> second(size_t(2 * kRate));
    for (int s = 0; s < kSeconds; ++s) {
      for (int f = 0; f < kRate; ++f) {
        second[size_t(2 * f)] = short(9000 * std::sin((s * kRate + f) * 0.0627));
        second[size_t(2 * f + 1)] = short(7000 * std::sin((s * kRate + f) * 0.0411));
      }
      sf_writef_short(file, second.data(), kRate);
    }
    sf_close(file);
    // The file layer does not trust a folder listing made in the second of
    // the folder's last change; a game's folders are older than that.
    struct stat made;
    stat(folder.c_str(), &made);
    while (time(nullptr) <= made.st_ctime + 1) usleep(50000);
  }
  ~MusicFile() {
    std::remove(path.c_str());
    rmdir(folder.c_str());
  }
  std::string folder;
  std::string path;
};

const MusicFile& Music() {
  static MusicFile file;
  return file;
}

void StreamDecode_ours(benchmark::State& state) {
  const std::string& path = Music().path;
  const SoundFileCallbacks callbacks = MilesFileCallbacks();
  std::vector<int16_t> run(size_t(2 * kRun));
  for (auto _ : state) {
    SoundStreamFeed feed;
    std::string error;
    if (!feed.Open(callbacks, path.c_str(), error)) FailBenchmark(state, error.c_str());
    SoundStreamFeed::Piece start;
    int64_t frames = 0;
    for (int64_t got; (got = feed.Fill(run.data(), kRun, start)) > 0;) frames += got;
    if (frames != int64_t(kSeconds) * kRate) FailBenchmark(state, "frames lost");
    benchmark::DoNotOptimize(run.data());
  }
}

void StreamDecode_baseline(benchmark::State& state) {
  const std::string& path = Music().path;
  std::vector<int16_t> run(size_t(2 * kRun));
  for (auto _ : state) {
    SF_INFO info = {};
    SNDFILE* file = sf_open(path.c_str(), SFM_READ, &info);
    int64_t frames = 0;
    for (sf_count_t got; (got = sf_readf_short(file, run.data(), kRun)) > 0;) frames += got;
    sf_close(file);
    if (frames != int64_t(kSeconds) * kRate) FailBenchmark(state, "frames lost");
    benchmark::DoNotOptimize(run.data());
  }
}

}  // namespace

BENCHMARK(StreamDecode_ours)->Name("StreamDecode/ours")->Unit(benchmark::kMillisecond);
BENCHMARK(StreamDecode_baseline)->Name("StreamDecode/baseline")->Unit(benchmark::kMillisecond);

VEX_BENCH_MAIN()
