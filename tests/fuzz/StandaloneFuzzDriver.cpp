// The fuzz targets' driver where libFuzzer is not linked in: the sanitized
// GCC test tree builds every fuzz_*.cpp with this main, so the test command
// fuzzes with the one engine build it tests (scripts/fuzz.sh --tree test).
//
// It takes the libFuzzer flags scripts/fuzz.sh passes, and the same way:
//
//   fuzz_x [-flag=value ...] folder...
//     -max_total_time=S   run for S seconds in all (0: replay the seeds only)
//     -runs=N             stop once N inputs have run in all, the seeds
//                         counted (all of them always run); with it, a
//                         max_total_time of 0 sets no time limit
//     -seed=S             the mutations' random seed (0, the default: a
//                         new one each run); the same seed and -runs try
//                         the same inputs every run
//     -timeout=S          an input running past S seconds fails the run
//     -max_len=N          inputs are cut to N bytes (default: the largest
//                         seed, at least 4096)
//     -dict=F             a libFuzzer dictionary: one "quoted" word a line
//     -artifact_prefix=P  where the failing input is written (P + crash-...)
//     -rss_limit_mb=M     memory past M MB (default 2560) fails the run
//   other flags (-print_final_stats, -len_control, ...) are taken and ignored.
//
// Every file under the folders is run first (the committed seeds replayed:
// a regression pass), then inputs made from them by libFuzzer's kinds of
// mutation (bytes changed, flipped, inserted, erased, copied, integers
// changed, dictionary words, two seeds crossed) until the time or the
// count of runs is spent.
// Nothing here sees coverage, so new inputs do not join the corpus: this is
// the brief pass of the test command; coverage-guided runs are the clang
// tree's (scripts/fuzz.sh --tree fuzz).
//
// A failure is the sanitizers' (a report, then the process exits non-zero)
// or the target's own check (an abort): the input that was running is
// written first to the artifact prefix, as libFuzzer does, from the
// sanitizers' death callback, the abort's signal, the time-out alarm or the
// memory watch. The last lines are libFuzzer's statistics lines that
// scripts/fuzz.sh reads ("stat::number_of_executed_units: N").
#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "system/wiring/EngineWiring.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);
extern "C" __attribute__((weak)) int LLVMFuzzerInitialize(int* argc, char*** argv);
extern "C" void __sanitizer_set_death_callback(void (*callback)());

namespace {

using Bytes = std::vector<uint8_t>;

struct Options {
  long maxTotalTime = 0;
  long long runs = -1;  // no count
  uint64_t seed = 0;    // a random one
  long timeout = 1200;
  size_t maxLen = 0;
  long rssLimitMb = 2560;
  std::string dict;
  std::string artifactPrefix = "./";
  std::vector<std::string> folders;
};

// The input being run, for the failure paths. Set before each run; the
// failure paths only read it.
const uint8_t* gInput = nullptr;
size_t gInputSize = 0;
std::string gArtifactPrefix;
std::atomic<bool> gWritten{false};

// FNV-1a, for the artifact's name (libFuzzer names them by SHA-1; any stable
// name of the bytes serves).
uint64_t NameOf(const uint8_t* data, size_t size) {
  uint64_t h = 1469598103934665603ull;
  for (size_t i = 0; i < size; ++i) h = (h ^ data[i]) * 1099511628211ull;
  return h;
}

// Writes the running input as <prefix><kind>-<name>; async-signal-safe
// (open/write/close and a name built by hand), so the alarm may call it.
void WriteArtifact(const char* kind) {
  if (gWritten.exchange(true) || gInput == nullptr) return;
  char path[4096];
  const size_t prefix = std::min(gArtifactPrefix.size(), sizeof path - 64);
  std::memcpy(path, gArtifactPrefix.data(), prefix);
  size_t at = prefix;
  for (const char* k = kind; *k; ++k) path[at++] = *k;
  path[at++] = '-';
  const uint64_t name = NameOf(gInput, gInputSize);
  for (int shift = 60; shift >= 0; shift -= 4) path[at++] = "0123456789abcdef"[(name >> shift) & 15];
  path[at] = 0;
  const int fd = open(path, O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (fd < 0) return;
  size_t done = 0;
  while (done < gInputSize) {
    const ssize_t n = write(fd, gInput + done, gInputSize - done);
    if (n <= 0) break;
    done += static_cast<size_t>(n);
  }
  close(fd);
  static const char kNote[] = "==standalone fuzz driver: the failing input is written to the artifact prefix\n";
  (void)!write(2, kNote, sizeof kNote - 1);
}

void OnDeath() { WriteArtifact("crash"); }

// A target's own check that failed (std::abort): the sanitizers do not see
// it, so the input is written here before the default action ends the run.
void OnAbort(int) {
  WriteArtifact("crash");
  signal(SIGABRT, SIG_DFL);
  raise(SIGABRT);
}

void OnAlarm(int) {
  static const char kNote[] = "==ERROR: the input ran past the time-out\n";
  (void)!write(2, kNote, sizeof kNote - 1);
  WriteArtifact("timeout");
  _exit(70);
}

long ResidentMb() {
  std::ifstream statm("/proc/self/statm");
  long pages = 0, resident = 0;
  if (!(statm >> pages >> resident)) return 0;
  return resident * (sysconf(_SC_PAGESIZE) / 1024) / 1024;
}

bool ParseFlag(const std::string& arg, const char* name, std::string& value) {
  const std::string prefix = std::string("-") + name + "=";
  if (arg.compare(0, prefix.size(), prefix) != 0) return false;
  value = arg.substr(prefix.size());
  return true;
}

void ListFiles(const std::string& folder, std::vector<std::string>& files) {
  DIR* dir = opendir(folder.c_str());
  if (dir == nullptr) return;
  while (dirent* entry = readdir(dir)) {
    const std::string name = entry->d_name;
    if (name == "." || name == "..") continue;
    const std::string path = folder + "/" + name;
    struct stat info;
    if (stat(path.c_str(), &info) != 0) continue;
    if (S_ISDIR(info.st_mode))
      ListFiles(path, files);
    else if (S_ISREG(info.st_mode))
      files.push_back(path);
  }
  closedir(dir);
}

Bytes ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// A libFuzzer dictionary: name="word" or "word" a line, with \\, \" and \xNN.
std::vector<Bytes> ReadDictionary(const std::string& path) {
  std::vector<Bytes> words;
  std::ifstream in(path);
  std::string line;
  while (std::getline(in, line)) {
    const size_t open = line.find('"');
    const size_t close = line.rfind('"');
    if (line.empty() || line[0] == '#' || open == std::string::npos || close <= open) continue;
    Bytes word;
    for (size_t i = open + 1; i < close; ++i) {
      if (line[i] != '\\' || i + 1 >= close) {
        word.push_back(static_cast<uint8_t>(line[i]));
      } else if (line[i + 1] == 'x' && i + 3 < close) {
        word.push_back(static_cast<uint8_t>(std::stoi(line.substr(i + 2, 2), nullptr, 16)));
        i += 3;
      } else {
        word.push_back(static_cast<uint8_t>(line[++i]));
      }
    }
    if (!word.empty()) words.push_back(std::move(word));
  }
  return words;
}

// libFuzzer's kinds of mutation, without its feedback.
class Mutator {
 public:
  Mutator(const std::vector<Bytes>& seeds, const std::vector<Bytes>& words, size_t maxLen, uint64_t seed)
      : seeds_(seeds), words_(words), maxLen_(maxLen), rng_(seed) {}

  Bytes Next() {
    Bytes input = seeds_.empty() ? Bytes() : seeds_[Below(seeds_.size())];
    const size_t steps = 1 + Below(5);
    for (size_t i = 0; i < steps; ++i) Mutate(input);
    if (input.size() > maxLen_) input.resize(maxLen_);
    return input;
  }

 private:
  size_t Below(size_t n) { return n == 0 ? 0 : std::uniform_int_distribution<size_t>(0, n - 1)(rng_); }
  uint8_t AnyByte() { return static_cast<uint8_t>(Below(256)); }
  // An interesting byte: libFuzzer's special values beside plain noise.
  uint8_t SpecialByte() {
    static const uint8_t kSpecial[] = {0, 1, 0x7f, 0x80, 0xff, '0', '9', 'a', ' ', '\n', '"', '\\', '-'};
    return Below(2) ? kSpecial[Below(sizeof kSpecial)] : AnyByte();
  }

  void Mutate(Bytes& in) {
    switch (Below(11)) {
      case 0:  // erase a range
        if (in.size() > 1) {
          const size_t at = Below(in.size()), n = 1 + Below(std::min<size_t>(in.size() - at, 64));
          in.erase(in.begin() + at, in.begin() + at + n);
        }
        break;
      case 1:  // insert a byte
        if (in.size() < maxLen_) in.insert(in.begin() + Below(in.size() + 1), SpecialByte());
        break;
      case 2:  // insert a run of one byte
        if (in.size() < maxLen_) in.insert(in.begin() + Below(in.size() + 1), 1 + Below(128), SpecialByte());
        break;
      case 3:  // change a byte
        if (!in.empty()) in[Below(in.size())] = SpecialByte();
        break;
      case 4:  // flip a bit
        if (!in.empty()) in[Below(in.size())] ^= static_cast<uint8_t>(1u << Below(8));
        break;
      case 5:  // shuffle a few bytes
        if (in.size() > 1) {
          const size_t at = Below(in.size()), n = std::min<size_t>(in.size() - at, 1 + Below(8));
          std::shuffle(in.begin() + at, in.begin() + at + n, rng_);
        }
        break;
      case 6:  // copy a range over another place
        if (in.size() > 1) {
          const size_t from = Below(in.size()), to = Below(in.size());
          const size_t n = 1 + Below(std::min(in.size() - from, in.size() - to));
          std::memmove(in.data() + to, in.data() + from, n);
        }
        break;
      case 7:  // change a binary integer of 1, 2, 4 or 8 bytes
        if (!in.empty()) {
          const size_t width = size_t{1} << Below(4);
          if (in.size() < width) break;
          const size_t at = Below(in.size() - width + 1);
          uint64_t v = 0;
          std::memcpy(&v, in.data() + at, width);
          static const uint64_t kValues[] = {0, 1, 0x7f, 0x80, 0xff, 0x7fff, 0x8000, 0xffff,
                                             0x7fffffff, 0x80000000, 0xffffffff, ~0ull};
          v = Below(2) ? kValues[Below(std::size(kValues))] : v + Below(33) - 16;
          std::memcpy(in.data() + at, &v, width);
        }
        break;
      case 8:  // change a number written in ASCII
        for (size_t tries = 0; tries < 8 && !in.empty(); ++tries) {
          const size_t at = Below(in.size());
          if (in[at] >= '0' && in[at] <= '9') {
            static const char* kNumbers[] = {"0", "-1", "65535", "2147483647", "4294967296", "1e39", "nan"};
            const std::string n = kNumbers[Below(std::size(kNumbers))];
            in.erase(in.begin() + at);
            in.insert(in.begin() + at, n.begin(), n.end());
            break;
          }
        }
        break;
      case 9:  // insert or write a dictionary word
        if (!words_.empty()) {
          const Bytes& w = words_[Below(words_.size())];
          if (Below(2) && in.size() >= w.size()) {
            std::copy(w.begin(), w.end(), in.begin() + Below(in.size() - w.size() + 1));
          } else if (in.size() + w.size() <= maxLen_) {
            in.insert(in.begin() + Below(in.size() + 1), w.begin(), w.end());
          }
        }
        break;
      default:  // cross with another seed
        if (!seeds_.empty()) {
          const Bytes& other = seeds_[Below(seeds_.size())];
          if (other.empty()) break;
          const size_t from = Below(other.size()), n = 1 + Below(other.size() - from);
          const size_t at = Below(in.size() + 1);
          in.erase(in.begin() + at, in.begin() + std::min(in.size(), at + n));
          in.insert(in.begin() + at, other.begin() + from, other.begin() + from + n);
        }
        break;
    }
  }

  const std::vector<Bytes>& seeds_;
  const std::vector<Bytes>& words_;
  size_t maxLen_;
  std::mt19937_64 rng_;
};

}  // namespace

int main(int argc, char** argv) {
  WireEngine();
  if (LLVMFuzzerInitialize) LLVMFuzzerInitialize(&argc, &argv);
  Options options;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    std::string value;
    if (arg.empty()) continue;
    if (arg[0] != '-') {
      options.folders.push_back(arg);
    } else if (ParseFlag(arg, "max_total_time", value)) {
      options.maxTotalTime = std::atol(value.c_str());
    } else if (ParseFlag(arg, "runs", value)) {
      options.runs = std::atoll(value.c_str());
    } else if (ParseFlag(arg, "seed", value)) {
      options.seed = std::strtoull(value.c_str(), nullptr, 10);
    } else if (ParseFlag(arg, "timeout", value)) {
      options.timeout = std::max(1L, std::atol(value.c_str()));
    } else if (ParseFlag(arg, "max_len", value)) {
      options.maxLen = static_cast<size_t>(std::atoll(value.c_str()));
    } else if (ParseFlag(arg, "rss_limit_mb", value)) {
      options.rssLimitMb = std::atol(value.c_str());
    } else if (ParseFlag(arg, "dict", value)) {
      options.dict = value;
    } else if (ParseFlag(arg, "artifact_prefix", value)) {
      options.artifactPrefix = value;
    }
  }
  gArtifactPrefix = options.artifactPrefix;
  __sanitizer_set_death_callback(OnDeath);
  signal(SIGALRM, OnAlarm);
  signal(SIGABRT, OnAbort);

  std::vector<std::string> files;
  for (const std::string& folder : options.folders) ListFiles(folder, files);
  std::sort(files.begin(), files.end());
  std::vector<Bytes> seeds;
  size_t largest = 0;
  for (const std::string& file : files) {
    seeds.push_back(ReadFile(file));
    largest = std::max(largest, seeds.back().size());
  }
  if (options.maxLen == 0) options.maxLen = std::max<size_t>(4096, largest);
  const std::vector<Bytes> words = options.dict.empty() ? std::vector<Bytes>() : ReadDictionary(options.dict);
  if (!options.dict.empty() && words.empty()) {
    std::fprintf(stderr, "ERROR: no words in the dictionary %s\n", options.dict.c_str());
    return 1;
  }

  // The memory watch: libFuzzer's -rss_limit_mb, checked once a second.
  std::thread watch([limit = options.rssLimitMb] {
    for (;;) {
      std::this_thread::sleep_for(std::chrono::seconds(1));
      if (limit > 0 && ResidentMb() > limit) {
        std::fprintf(stderr, "==ERROR: out of memory: %ld MB resident, past the limit of %ld MB\n", ResidentMb(),
                     limit);
        WriteArtifact("oom");
        _exit(71);
      }
    }
  });
  watch.detach();

  uint64_t executed = 0;
  auto run = [&](const Bytes& input) {
    const size_t size = std::min(input.size(), options.maxLen);
    // A copy of exactly the input's size, so reads past its end are the
    // sanitizer's to report.
    std::unique_ptr<uint8_t[]> copy(new uint8_t[size ? size : 1]);
    if (size > 0) std::memcpy(copy.get(), input.data(), size);  // an empty input may have no data
    gInput = copy.get();
    gInputSize = size;
    alarm(static_cast<unsigned>(options.timeout));
    LLVMFuzzerTestOneInput(copy.get(), size);
    alarm(0);
    gInput = nullptr;
    ++executed;
  };

  const auto start = std::chrono::steady_clock::now();
  const auto elapsed = [&] {
    return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now() - start).count();
  };
  for (const Bytes& seed : seeds) run(seed);
  std::printf("#%llu INITED corp: %zu seeds\n", static_cast<unsigned long long>(executed), seeds.size());
  const uint64_t seed = options.seed != 0 ? options.seed : std::random_device{}();
  std::printf("INFO: seed %llu\n", static_cast<unsigned long long>(seed));
  Mutator mutator(seeds, words, options.maxLen, seed);
  const bool counted = options.runs >= 0;
  const auto more = [&] {
    if (!counted) return elapsed() < options.maxTotalTime;
    return executed < static_cast<uint64_t>(options.runs) &&
           (options.maxTotalTime == 0 || elapsed() < options.maxTotalTime);
  };
  while (more()) run(mutator.Next());
  std::printf("#%llu DONE corp: %zu/%zu seeds, %lld s\n", static_cast<unsigned long long>(executed), seeds.size(),
              seeds.size(), static_cast<long long>(elapsed()));
  std::printf("stat::number_of_executed_units: %llu\n", static_cast<unsigned long long>(executed));
  std::fflush(stdout);
  return 0;
}
