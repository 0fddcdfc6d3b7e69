// Files and packs against their obvious baselines:
//   PackEntry/ours     GFileManager::CreateFileReader of a compressed pack
//                      entry (index look-up, the real-file check, one read of
//                      the stored bytes, uncompress) and Close; baseline a bare
//                      zlib uncompress of the same stored bytes already in
//                      memory. Goal: within 1.15x.
//   SmallFiles/ours    200 entries of 2 KiB read from a pack through the
//                      manager; baseline the same 200 files read loose with
//                      open/read/close (one read each: the buffer holds the
//                      whole file). Goal: at most 0.6x.
//   OpenByPath/ours    100,000 entries of a pack (1000 to a folder) opened by
//                      path, read and closed, one pass an iteration; baseline
//                      the same 100,000 files loose with open/read/close.
//   Extract/ours/N     GPack::Extract of a pack of N entries of 64 bytes, all
//                      in one folder, into a fresh folder; baseline the same
//                      N files written with open/write/close after one mkdir.
//                      Timed for 2,000 and 20,000 entries: the two ratios
//                      match when extracting grows linearly with the count.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "bench/BenchRatio.h"
#include "core/files/GFile.h"
#include "core/files/GFileManager.h"
#include "core/files/GPack.h"

// Goals (BenchRatio.h).
VEX_BENCH_GOAL("PackEntry", 1.15);
VEX_BENCH_GOAL("SmallFiles", 0.6);
VEX_BENCH_GOAL("OpenByPath", 0.6);
VEX_BENCH_GOAL("Extract", 1.5);

namespace {

// Text-like bytes that compress about 3:1, like scripts and definitions.
std::string Compressible(size_t n, unsigned seed) {
  static const char* words[] = {"entity ", "position ", "0.25 ",  "material ", "wall_", "{\r\n",
                                "}\r\n",   "1024 ",     "light ", "true ",     "-3.5 ", "zone "};
  std::string out;
  unsigned state = seed;
  while (out.size() < n) {
    state = state * 1103515245u + 12345u;
    out += words[(state >> 16) % 12];
    if ((state >> 8) % 5 == 0) out += char('a' + (state >> 20) % 26);
  }
  out.resize(n);
  return out;
}

void WriteFile(const std::string& path, const std::string& bytes) {
  FILE* file = std::fopen(path.c_str(), "wb");
  std::fwrite(bytes.data(), 1, bytes.size(), file);
  std::fclose(file);
}

std::string ScratchFolder() {
  char scratch[] = "/tmp/vex-bench-files-XXXXXX";
  return mkdtemp(scratch);
}

void RemoveFolder(const std::string& root) { std::system(("rm -rf '" + root + "'").c_str()); }

// Two compressed entries (64 KiB and 1 MiB) and their stored bytes.
struct Entries {
  std::string root = ScratchFolder();
  GFileManager manager;
  std::unordered_map<long, std::string> stored, path;

  Entries() {
    mkdir((root + "/entries").c_str(), 0777);
    for (long size : {64L << 10, 1L << 20}) {
      const std::string bytes = Compressible(size_t(size), unsigned(size));
      const std::string name = "entry" + std::to_string(size) + ".txt";
      WriteFile(root + "/entries/" + name, bytes);
      uLongf length = compressBound(uLong(bytes.size()));
      std::string packed(length, '\0');
      compress2(reinterpret_cast<Bytef*>(packed.data()), &length,
                reinterpret_cast<const Bytef*>(bytes.data()), uLong(bytes.size()), 1);
      packed.resize(length);
      stored[size] = packed;
      path[size] = root + "/mnt/" + name;
    }
    GPack::Make((root + "/entries.pak").c_str(), (root + "/entries").c_str(), true);
    manager.RegisterPack(new GPack, (root + "/entries.pak").c_str(), (root + "/mnt/").c_str(),
                         false);
  }
  ~Entries() { RemoveFolder(root); }
};

// count files of size bytes in folders of 1000, loose on disk and in a pack
// (uncompressed, so both sides read the same bytes).
struct Files {
  std::string root = ScratchFolder();
  GFileManager manager;
  std::vector<std::string> loose, packed;

  Files(int count, size_t size) {
    PakWriter writer;
    writer.Begin((root + "/files.pak").c_str(), false);
    mkdir((root + "/loose").c_str(), 0777);
    for (int i = 0; i < count; ++i) {
      const std::string folder = "f" + std::to_string(i / 1000);
      if (i % 1000 == 0) mkdir((root + "/loose/" + folder).c_str(), 0777);
      const std::string name = folder + "/item" + std::to_string(i) + ".lua";
      const std::string bytes = Compressible(size, unsigned(i));
      WriteFile(root + "/loose/" + name, bytes);
      writer.AddFile(name, reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
      loose.push_back(root + "/loose/" + name);
      packed.push_back(root + "/mnt/" + name);
    }
    writer.Finish();
    manager.RegisterPack(new GPack, (root + "/files.pak").c_str(), (root + "/mnt/").c_str(), false);
  }
  ~Files() { RemoveFolder(root); }
};

Entries& TheEntries() {
  static Entries entries;
  return entries;
}
Files& SmallFiles() {
  static Files files(200, 2048);
  return files;
}
Files& ManyFiles() {
  static Files files(100000, 16);
  return files;
}

void PackEntryOurs(benchmark::State& state) {
  Entries& f = TheEntries();
  const std::string& path = f.path[long(state.range(0))];
  for (auto _ : state) {
    GFile* file = f.manager.CreateFileReader(path.c_str());
    benchmark::DoNotOptimize(static_cast<GMemFile*>(file)->GetPtr());
    f.manager.Close(file);
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * state.range(0));
}

void PackEntryBaseline(benchmark::State& state) {
  Entries& f = TheEntries();
  const std::string& packed = f.stored[long(state.range(0))];
  std::vector<unsigned char> out(size_t(state.range(0)));
  for (auto _ : state) {
    uLongf length = uLongf(out.size());
    uncompress(out.data(), &length, reinterpret_cast<const Bytef*>(packed.data()),
               uLong(packed.size()));
    benchmark::DoNotOptimize(out.data());
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * state.range(0));
}

// Every file of the set opened by path, read whole and closed.
void ReadThroughManager(benchmark::State& state, Files& f) {
  char buffer[4096];
  for (auto _ : state) {
    for (const std::string& path : f.packed) {
      GFile* file = f.manager.CreateFileReader(path.c_str());
      benchmark::DoNotOptimize(file->Read(buffer, file->GetSize()));
      f.manager.Close(file);
    }
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(f.packed.size()));
}

void ReadLoose(benchmark::State& state, Files& f) {
  char buffer[4096];
  for (auto _ : state) {
    for (const std::string& path : f.loose) {
      const int fd = ::open(path.c_str(), O_RDONLY);
      benchmark::DoNotOptimize(::read(fd, buffer, sizeof(buffer)));
      ::close(fd);
    }
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(f.loose.size()));
}

// A pack of count entries of 64 bytes in one folder ("scripts/"), and their
// names and bytes for the baseline.
struct FlatPack {
  std::string root = ScratchFolder();
  std::string pack = root + "/flat.pak";
  std::vector<std::string> names;
  std::string bytes = Compressible(64, 7);
  int runs = 0;

  explicit FlatPack(int count) {
    PakWriter writer;
    writer.Begin(pack.c_str(), false);
    for (int i = 0; i < count; ++i) {
      names.push_back("item" + std::to_string(i) + ".lua");
      writer.AddFile("scripts/" + names.back(),
                     reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
    }
    writer.Finish();
  }
  ~FlatPack() { RemoveFolder(root); }

  // A folder no run has used; the one before is removed outside the timing.
  std::string FreshFolder(benchmark::State& state) {
    state.PauseTiming();
    RemoveFolder(root + "/out" + std::to_string(runs));
    const std::string folder = root + "/out" + std::to_string(++runs);
    state.ResumeTiming();
    return folder;
  }
};

FlatPack& Flat(int count) {
  static std::unordered_map<int, std::unique_ptr<FlatPack>> packs;
  std::unique_ptr<FlatPack>& pack = packs[count];
  if (!pack) pack = std::make_unique<FlatPack>(count);
  return *pack;
}

void ExtractOurs(benchmark::State& state) {
  FlatPack& f = Flat(int(state.range(0)));
  for (auto _ : state) {
    const std::string out = f.FreshFolder(state);
    GPack::Extract(f.pack.c_str(), out.c_str());
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * state.range(0));
}

void ExtractBaseline(benchmark::State& state) {
  FlatPack& f = Flat(int(state.range(0)));
  for (auto _ : state) {
    const std::string out = f.FreshFolder(state);
    mkdir(out.c_str(), 0777);
    mkdir((out + "/scripts").c_str(), 0777);
    for (const std::string& name : f.names) {
      const int fd = ::open((out + "/scripts/" + name).c_str(),
                            O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
      benchmark::DoNotOptimize(::write(fd, f.bytes.data(), f.bytes.size()));
      ::close(fd);
    }
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * state.range(0));
}

void SmallFilesOurs(benchmark::State& state) { ReadThroughManager(state, SmallFiles()); }
void SmallFilesBaseline(benchmark::State& state) { ReadLoose(state, SmallFiles()); }
void OpenByPathOurs(benchmark::State& state) { ReadThroughManager(state, ManyFiles()); }
void OpenByPathBaseline(benchmark::State& state) { ReadLoose(state, ManyFiles()); }

}  // namespace

BENCHMARK(PackEntryOurs)->Name("PackEntry/ours")->Arg(64 << 10)->Arg(1 << 20);
BENCHMARK(PackEntryBaseline)->Name("PackEntry/baseline")->Arg(64 << 10)->Arg(1 << 20);
BENCHMARK(SmallFilesOurs)->Name("SmallFiles/ours");
BENCHMARK(SmallFilesBaseline)->Name("SmallFiles/baseline");
BENCHMARK(OpenByPathOurs)->Name("OpenByPath/ours")->Unit(benchmark::kMillisecond);
BENCHMARK(OpenByPathBaseline)->Name("OpenByPath/baseline")->Unit(benchmark::kMillisecond);
BENCHMARK(ExtractOurs)->Name("Extract/ours")->Arg(2000)->Arg(20000)->Unit(benchmark::kMillisecond);
BENCHMARK(ExtractBaseline)
    ->Name("Extract/baseline")
    ->Arg(2000)
    ->Arg(20000)
    ->Unit(benchmark::kMillisecond);

VEX_BENCH_MAIN();
