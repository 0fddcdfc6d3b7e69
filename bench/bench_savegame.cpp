// Save games of a level with 5,000 run-time entities beside writing and
// reading the same bytes in one piece:
//   Save/ours       ORVSystem::SaveGameFile: the stream built section by
//                   section in memory, then written to a temporary file,
//                   synced and renamed over the save
//   Save/baseline   the finished bytes written with one fwrite to a
//                   temporary file, synced and renamed the same way
//   Load/ours       ORVSystem::LoadGameFile into the level (every entity
//                   made again under its saved id, parents linked)
//   Load/baseline   the file read with one fread
// The difference is the sections' own work. The entities are a saveable
// billboard-like class of the tests (a header, the entity's base record and
// a float), half of them children of the other half. Both sides' bytes are
// compared before timing.
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "bench/BenchRatio.h"
#include "core/files/GFile.h"
#include "system/ORVSystem.h"
#include "tests/support/SavedEntity.h"
#include "world/World.h"

namespace {

constexpr int kEntities = 5000;

struct Fixture {
  SavedEntityMakers makers{kEntityBillboard};
  ORVSystem engine;
  std::string folder;
  std::string save;
  std::string copy;
  std::vector<unsigned char> bytes;

  Fixture() {
    char pattern[] = "/tmp/vex_bench_save_XXXXXX";
    folder = mkdtemp(pattern);
    save = folder + "/game.sav";
    copy = folder + "/copy.sav";
    GEngine = &engine;
    engine.world = MakeLevel();
  }
  ~Fixture() {
    delete engine.world;
    engine.world = nullptr;
    GEngine = nullptr;
    std::remove(save.c_str());
    std::remove(copy.c_str());
    rmdir(folder.c_str());
  }

  static World* MakeLevel() {
    auto* world = new World;
    std::vector<SavedEntity*> parents;
    for (int i = 0; i < kEntities; ++i) {
      const std::string name = "thing_" + std::to_string(i);
      SavedEntity* entity = SavedEntityMakers::Place(*world, kEntityBillboard, name.c_str(), float(i));
      entity->SetPosition(Vector(float(i), 1, 2));
      if (i % 2 == 0)
        parents.push_back(entity);
      else
        parents.back()->RegisterChild(entity, true, -1);
    }
    return world;
  }
};

Fixture& TheFixture() {
  static Fixture fixture;
  return fixture;
}

std::vector<unsigned char> ReadAll(const std::string& path) {
  std::vector<unsigned char> out;
  FILE* file = std::fopen(path.c_str(), "rb");
  if (!file) return out;
  std::fseek(file, 0, SEEK_END);
  out.resize(size_t(std::ftell(file)));
  std::fseek(file, 0, SEEK_SET);
  if (std::fread(out.data(), 1, out.size(), file) != out.size()) out.clear();
  std::fclose(file);
  return out;
}

bool WriteSynced(const std::string& path, const std::vector<unsigned char>& bytes) {
  const std::string temporary = path + ".tmp";
  FILE* file = std::fopen(temporary.c_str(), "wb");
  if (!file) return false;
  bool ok = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
  ok = std::fflush(file) == 0 && ok;
  ok = fsync(fileno(file)) == 0 && ok;
  ok = std::fclose(file) == 0 && ok;
  return ok && std::rename(temporary.c_str(), path.c_str()) == 0;
}

// Both sides write the same bytes, and a load gives back a level that
// saves them again.
bool Checked() {
  static const bool checked = [] {
    Fixture& f = TheFixture();
    if (!f.engine.SaveGameFile(f.save.c_str())) return false;
    f.bytes = ReadAll(f.save);
    if (!WriteSynced(f.copy, f.bytes) || ReadAll(f.copy) != f.bytes) return false;
    if (!f.engine.LoadGameFile(f.save.c_str())) return false;
    if (!f.engine.SaveGameFile(f.copy.c_str())) return false;
    return ReadAll(f.copy) == f.bytes && f.bytes.size() > size_t(kEntities) * 60;
  }();
  return checked;
}

void Save_ours(benchmark::State& state) {
  if (!Checked()) return FailBenchmark(state, "the sides differ");
  Fixture& f = TheFixture();
  for (auto _ : state) benchmark::DoNotOptimize(f.engine.SaveGameFile(f.save.c_str()));
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(f.bytes.size()));
}

void Save_baseline(benchmark::State& state) {
  if (!Checked()) return FailBenchmark(state, "the sides differ");
  Fixture& f = TheFixture();
  for (auto _ : state) benchmark::DoNotOptimize(WriteSynced(f.copy, f.bytes));
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(f.bytes.size()));
}

void Load_ours(benchmark::State& state) {
  if (!Checked()) return FailBenchmark(state, "the sides differ");
  Fixture& f = TheFixture();
  for (auto _ : state) {
    // The level loaded again: the run-time entities are recreated.
    state.PauseTiming();
    delete f.engine.world;
    f.engine.world = new World;
    state.ResumeTiming();
    if (!f.engine.LoadGameFile(f.save.c_str())) return FailBenchmark(state, "load failed");
  }
}

void Load_baseline(benchmark::State& state) {
  if (!Checked()) return FailBenchmark(state, "the sides differ");
  Fixture& f = TheFixture();
  for (auto _ : state) {
    state.PauseTiming();
    state.ResumeTiming();
    benchmark::DoNotOptimize(ReadAll(f.save).size());
  }
}

}  // namespace

BENCHMARK(Save_ours)->Name("Save/ours")->Unit(benchmark::kMillisecond);
BENCHMARK(Save_baseline)->Name("Save/baseline")->Unit(benchmark::kMillisecond);
BENCHMARK(Load_ours)->Name("Load/ours")->Unit(benchmark::kMillisecond);
BENCHMARK(Load_baseline)->Name("Load/baseline")->Unit(benchmark::kMillisecond);

VEX_BENCH_MAIN();
