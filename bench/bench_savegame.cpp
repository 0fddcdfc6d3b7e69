// Save games of a level with 5,000 run-time entities beside writing and
// reading the same bytes in one piece:
//   Save/ours       ORVSystem::SaveGameFile: the stream built section by
//                   section in memory, then written to a temporary file,
//                   synced and renamed over the save
//   Save/baseline   the finished bytes written with one fwrite to a
//                   temporary file, synced and renamed the same way
//   Load/ours       ORVSystem::LoadGameFile into the level (every entity
//                   made again under its saved id, parents linked)
//   its baseline    the file read with one fread, then its entity records
//                   parsed with the same checks of counts, texts and tags
//                   into plain objects, one allocated for each (as ours
//                   makes each entity), placed in a table by id and linked
//                   to their parents. It leaves out the sections before the
//                   entities (an empty glass list, audio chunk and
//                   pathfinder here: stepped over by their length, found
//                   beforehand), the world's id and name registers and the
//                   entities' transforms.
// The entities are a saveable billboard-like class of the tests (a header,
// the entity's base record and a float), half of them children of the
// other half. Both sides' bytes are compared before timing, and the plain
// parse must find the entities, ids and parents that the load makes. The
// loads run in alternating batches timed by the thread's CPU time.
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "bench/BenchRatio.h"
#include "core/files/GFile.h"
#include "system/ORVSystem.h"
#include "tests/support/SavedEntity.h"
#include "world/World.h"

// Goals (BenchRatio.h).
VEX_BENCH_GOAL("Load", 2);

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

// --- the plain parse of the entity records ----------------------------------

constexpr uint16_t kEntitySectionTag = 0x5E45;
constexpr uint16_t kBaseRecordTag = 0x5E53;
constexpr int32_t kMaxText = 4096;
constexpr int32_t kLeastRecord = 4 + 4 + 4 + 4 + 1 + 2 + 37 + 4 + 1;

struct PlainEntity {
  int32_t kind = 0;
  std::string file, name;
  float scale = 1, timeToDie = 0, auxFloat = 0, own = 0;
  uint8_t created = 0, deathZoneTest = 0, demonic = 0, inWorld = 0;
  int32_t id = 0, gunPass = 0, aux[3] = {}, parentId = 0;
  uint32_t flags = 0;
  int8_t parentJoint = -1;
  uint8_t followParent = 0, killWithParent = 0;
  PlainEntity* parent = nullptr;
  std::vector<PlainEntity*> children;
};

struct PlainLevel {
  std::vector<std::unique_ptr<PlainEntity>> entities;
  std::vector<PlainEntity*> byId;
  int linked = 0;
};

// A bounded cursor over the file's bytes: a read past the end fails.
struct Cursor {
  const unsigned char* at;
  const unsigned char* end;
  template <class T>
  bool Get(T& value) {
    if (size_t(end - at) < sizeof(T)) return false;
    std::memcpy(&value, at, sizeof(T));
    at += sizeof(T);
    return true;
  }
  bool Text(std::string& text) {
    int32_t count = 0;
    if (!Get(count) || count < 0 || count > kMaxText || end - at < count) return false;
    text.assign(reinterpret_cast<const char*>(at), count > 0 ? size_t(count - 1) : 0);
    at += count;
    return true;
  }
};

bool ReadRecord(Cursor& in, PlainEntity& e) {
  uint16_t classTag = 0, baseTag = 0;
  uint8_t hasParent = 0;
  if (!in.Get(e.kind) || !in.Text(e.file) || !in.Text(e.name) || !in.Get(e.scale) ||
      !in.Get(e.created) || !in.Get(classTag) || classTag != SavedEntity::kTag ||
      !in.Get(baseTag) || baseTag != kBaseRecordTag || !in.Get(e.id) || !in.Get(e.timeToDie) ||
      !in.Get(e.auxFloat) || !in.Get(e.deathZoneTest) || !in.Get(e.gunPass) ||
      !in.Get(e.demonic) || !in.Get(e.flags) || !in.Get(e.aux[0]) || !in.Get(e.aux[1]) ||
      !in.Get(e.aux[2]) || !in.Get(hasParent))
    return false;
  if (hasParent &&
      (!in.Get(e.parentId) || !in.Get(e.parentJoint) || !in.Get(e.followParent) ||
       !in.Get(e.killWithParent)))
    return false;
  return in.Get(e.own) && in.Get(e.inWorld) && e.kind == kEntityBillboard && e.id >= 0;
}

// The entity section at offset, and the portal and zone switches (none in
// this level) ending the file.
bool ParseEntities(const std::vector<unsigned char>& bytes, size_t offset, PlainLevel& level) {
  if (offset > bytes.size()) return false;
  Cursor in{bytes.data() + offset, bytes.data() + bytes.size()};
  uint16_t tag = 0;
  uint8_t effects[3];
  int32_t count = 0;
  if (!in.Get(tag) || tag != kEntitySectionTag || !in.Get(effects) || !in.Get(count) ||
      count < 0 || int64_t(count) * kLeastRecord > in.end - in.at)
    return false;
  level.entities.clear();
  level.entities.reserve(size_t(count));
  level.byId.assign(1, nullptr);
  for (int32_t r = 0; r < count; ++r) {
    auto entity = std::make_unique<PlainEntity>();
    if (!ReadRecord(in, *entity)) return false;
    if (size_t(entity->id) >= level.byId.size()) level.byId.resize(size_t(entity->id) + 1);
    level.byId[size_t(entity->id)] = entity.get();
    level.entities.push_back(std::move(entity));
  }
  level.linked = 0;
  for (const auto& entity : level.entities) {
    if (entity->parentId <= 0 || size_t(entity->parentId) >= level.byId.size()) continue;
    if (PlainEntity* parent = level.byId[size_t(entity->parentId)]) {
      entity->parent = parent;
      parent->children.push_back(entity.get());
      ++level.linked;
    }
  }
  int32_t portals = 0, antiPortals = 0, zones = 0;
  return in.Get(portals) && portals == 0 && in.Get(antiPortals) && antiPortals == 0 &&
         in.Get(zones) && zones == 0 && in.at == in.end;
}

// Where the entity section begins in a save of this level: the first place
// whose bytes parse as it.
size_t EntitySectionOffset(const std::vector<unsigned char>& bytes) {
  PlainLevel level;
  for (size_t at = 6; at + 2 < bytes.size(); ++at)
    if (bytes[at] == (kEntitySectionTag & 0xFF) && bytes[at + 1] == (kEntitySectionTag >> 8) &&
        ParseEntities(bytes, at, level))
      return at;
  return bytes.size() + 1;
}

// Whether the plain parse holds the world's saved entities: their count,
// ids and parents.
bool SameEntities(const World& world, const PlainLevel& level) {
  int count = 0, linked = 0;
  for (int id = 1; id < world.IdTableSize(); ++id) {
    const Entity* entity = world.GetEntityByIndex(id);
    if (!entity || !World::IsSavedInGame(*entity)) continue;
    ++count;
    const PlainEntity* plain = size_t(id) < level.byId.size() ? level.byId[size_t(id)] : nullptr;
    if (!plain || plain->name != entity->name.AsChar()) return false;
    if (entity->GetParent()) {
      if (!plain->parent || plain->parent->id != entity->GetParent()->id) return false;
      ++linked;
    }
  }
  return count == int(level.entities.size()) && linked == level.linked;
}

size_t gEntityOffset = 0;

// Both sides write the same bytes, and a load gives back a level that
// saves them again and whose entities the plain parse finds.
bool Checked() {
  static const bool checked = [] {
    Fixture& f = TheFixture();
    if (!f.engine.SaveGameFile(f.save.c_str())) return false;
    f.bytes = ReadAll(f.save);
    if (!WriteSynced(f.copy, f.bytes) || ReadAll(f.copy) != f.bytes) return false;
    if (!f.engine.LoadGameFile(f.save.c_str())) return false;
    if (!f.engine.SaveGameFile(f.copy.c_str())) return false;
    gEntityOffset = EntitySectionOffset(f.bytes);
    PlainLevel plain;
    return ReadAll(f.copy) == f.bytes && f.bytes.size() > size_t(kEntities) * 60 &&
           ParseEntities(f.bytes, gEntityOffset, plain) &&
           plain.entities.size() == size_t(kEntities) && plain.linked == kEntities / 2 &&
           SameEntities(*f.engine.world, plain);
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

// An iteration parses the save plainly and loads it into a fresh world, each
// timed by the thread's CPU time (the benchmark's time is ours, the counter
// "baseline" the plain parse's over the same stretch). The last world and
// plain level are deleted untimed first, so both sides allocate on the heap
// the deletions left.
void Load(benchmark::State& state) {
  if (!Checked()) return FailBenchmark(state, "the sides differ");
  Fixture& f = TheFixture();
  std::unique_ptr<PlainLevel> level;
  bool ok = true;
  TimeInAlternatingBatches<ThreadCpuClock>(
      state,
      [&] {
        delete f.engine.world;
        f.engine.world = new World;
        level = std::make_unique<PlainLevel>();
      },
      [&] { ok = ParseEntities(ReadAll(f.save), gEntityOffset, *level) && ok; },
      [&] { ok = f.engine.LoadGameFile(f.save.c_str()) && ok; });
  if (!ok) FailBenchmark(state, "a load or the plain parse refused the save");
}

}  // namespace

BENCHMARK(Save_ours)->Name("Save/ours")->Unit(benchmark::kMillisecond);
BENCHMARK(Save_baseline)->Name("Save/baseline")->Unit(benchmark::kMillisecond);
BENCHMARK(Load)->Name("Load/ours")->UseManualTime();

VEX_BENCH_MAIN();
