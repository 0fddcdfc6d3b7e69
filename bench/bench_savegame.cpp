// Save games of a level with 1,000 and with 10,000 run-time entities beside
// writing and reading the same bytes in one piece:
//   Save/ours       ORVSystem::SaveGameFile: the stream built section by
//                   section in memory, then written to a temporary file,
//                   synced and renamed over the save
//   Save/baseline   the finished bytes written with one fwrite to a
//                   temporary file, synced and renamed the same way
//   Load/ours       ORVSystem::LoadGameFile into the level (every entity
//                   made again under its saved id, parents linked)
//   its baseline    the file read with one fread, then its entity records
//                   parsed with the same checks of counts, texts and tags
//                   into plain objects, one allocated for each as ours
//                   allocates each entity (from an entity pool of their
//                   own, so that neither side's time hangs on the state
//                   the other left the heap in), placed in a table by id
//                   and linked to their parents, each linked child's world
//                   matrix built from its own place, turn and scale and its
//                   parent's matrix (as ours places its children), and
//                   each named one entered in an open table of names (the
//                   newest of a name kept, as the world's name register
//                   keeps it). It leaves out the sections before the
//                   entities (an empty glass list, audio chunk and
//                   pathfinder here: stepped over by their length, found
//                   beforehand).
// The entities are a saveable billboard-like class of the tests (a header,
// the entity's base record and a float), half of them children of the
// other half. Both sides' bytes are compared before timing, and the plain
// parse must find the entities, ids and parents that the load makes. The
// loads run in alternating batches timed by the thread's CPU time.
//
// And two growth curves of loads of sample figures:
//   ModelFirstLoad/growth/<n>  the case: n sample figures
//                         (Data/models/biped, each with its ragdoll's 11
//                         bodies) made 3 units apart in the sample level
//                         with its physics world, as a script makes them
//                         (ENTITY.Create, WORLD.AddEntity,
//                         ENTITY.SetPosition), saved, and that save loaded
//                         back into the running level (the load unloads
//                         the figures made live and makes the n figures
//                         and their ragdolls again). Each iteration makes
//                         and saves the figures afresh, untimed, and times
//                         the first load.
//   ModelLoad/growth/<n>  the same save loaded again and again, each load
//                         into the level the last one left (the figures
//                         made live are loaded once, untimed, before).
// Each for n from 100 to 800: the time per figure at 800 over the time per
// figure at 100 (goal: at most 1.3x, a load that grows with its level; 800
// figures in about twice the time of 400). Timed by the thread's CPU time;
// each load must answer true and leave n figures in the level.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "bench/BenchRatio.h"
#include "bench/SampleLevelPhysics.h"
#include "core/files/DataPath.h"
#include "core/system/diagnostics/EngineLog.h"
#include "core/files/GFile.h"
#include "core/math/Matrix.h"
#include "core/math/Quaternion.h"
#include "system/ORVSystem.h"
#include "tests/support/SavedEntity.h"
#include "world/World.h"
#include "world/entities/EntityPool.h"

// Goals (BenchRatio.h).
VEX_BENCH_GOAL("Load", 2);
VEX_BENCH_GOAL("Save", 3);
VEX_BENCH_GOAL("ModelLoad growth", 1.3);
VEX_BENCH_GOAL("ModelFirstLoad growth", 1.3);

namespace {

// The levels' entity counts.
constexpr int kSmallLevel = 1000;
constexpr int kLargeLevel = 10000;

// A level of count entities and its save.
struct SavedLevel {
  int count = 0;
  std::string save;
  std::string copy;
  std::vector<unsigned char> bytes;
  // Where the entity section begins in the save.
  size_t entityOffset = 0;
};

struct Fixture {
  SavedEntityMakers makers{kEntityBillboard};
  ORVSystem engine;
  std::string folder;
  std::map<int, SavedLevel> levels;
  // The entity count of the level in the engine.
  int inPlace = 0;
  // The other saves made in the folder.
  std::set<std::string> others;

  // The saves lie in a folder of their own beside the program, named in
  // lower case: the engine's file manager lower-cases the paths it opens,
  // so a path with capitals (as mkdtemp makes them) would cost each load a
  // case-insensitive search of the folder above, and a folder in a busy
  // /tmp has its listing read again at each load as other programs change
  // /tmp. A game's saves lie in its own quiet folder, named in lower case.
  Fixture() {
    char program[4096] = {};
    const ssize_t length = readlink("/proc/self/exe", program, sizeof program - 1);
    std::string beside = length > 0 ? std::string(program, size_t(length)) : std::string("./x");
    beside.resize(beside.rfind('/') + 1);
    folder = beside + "savegame-bench-" + std::to_string(getpid());
    if (mkdir(folder.c_str(), 0700) != 0) folder.clear();
    GEngine = &engine;
  }
  ~Fixture() {
    delete engine.world;
    engine.world = nullptr;
    GEngine = nullptr;
    for (const auto& [count, level] : levels) {
      std::remove(level.save.c_str());
      std::remove(level.copy.c_str());
    }
    for (const std::string& path : others) std::remove(path.c_str());
    rmdir(folder.c_str());
  }

  SavedLevel& Level(int count) {
    SavedLevel& level = levels[count];
    if (level.count == 0) {
      level.count = count;
      level.save = folder + "/game" + std::to_string(count) + ".sav";
      level.copy = folder + "/copy" + std::to_string(count) + ".sav";
    }
    return level;
  }

  static World* MakeLevel(int count) {
    auto* world = new World;
    std::vector<SavedEntity*> parents;
    for (int i = 0; i < count; ++i) {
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
  static void* operator new(size_t bytes) { return PlainPool().Allocate(bytes); }
  static void operator delete(void* slot, size_t bytes) { PlainPool().Free(slot, bytes); }
  static EntityPool& PlainPool() {
    static EntityPool pool;
    return pool;
  }
  int32_t kind = 0;
  std::string file, name;
  float scale = 1, timeToDie = 0, auxFloat = 0, own = 0;
  uint8_t created = 0, deathZoneTest = 0, demonic = 0, inWorld = 0;
  int32_t id = 0, gunPass = 0, aux[3] = {}, parentId = 0;
  uint32_t flags = 0;
  int8_t parentJoint = -1;
  uint8_t followParent = 0, killWithParent = 0;
  // The transform: a record holds none, so an entity stands where it is
  // made until its parent carries it.
  Vector position{0, 0, 0};
  Quaternion rotation{1, 0, 0, 0};
  Matrix worldMatrix = GIdentityMatrix;
  PlainEntity* parent = nullptr;
  std::vector<PlainEntity*> children;
};

// The entities by name: an open table of a power of two slots, at least
// twice the names, searched from the name's hash onwards; each slot keeps
// its entity's place in the level's list beside its name's hash, so that a
// search reads an entity's name only when the hashes match.
class PlainNames {
 public:
  void Reset(size_t names) {
    size_t count = 16;
    while (count < 2 * names) count *= 2;
    slots.assign(count, Slot{});
  }
  // The newest entity of a name replaces an older one.
  void Set(const std::vector<std::unique_ptr<PlainEntity>>& entities, int32_t index) {
    const std::string_view name = entities[size_t(index)]->name;
    const uint32_t hash = Hash(name);
    slots[Locate(entities, name, hash)] = Slot{hash, index};
  }
  const PlainEntity* Find(const std::vector<std::unique_ptr<PlainEntity>>& entities,
                          std::string_view name) const {
    if (slots.empty()) return nullptr;
    const Slot& slot = slots[Locate(entities, name, Hash(name))];
    return slot.index >= 0 ? entities[size_t(slot.index)].get() : nullptr;
  }

 private:
  struct Slot {
    uint32_t hash = 0;
    int32_t index = -1;
  };
  static uint32_t Hash(std::string_view name) {
    const size_t hash = std::hash<std::string_view>()(name);
    return uint32_t(hash ^ (hash >> 32));
  }
  size_t Locate(const std::vector<std::unique_ptr<PlainEntity>>& entities, std::string_view name,
                uint32_t hash) const;
  std::vector<Slot> slots;
};

struct PlainLevel {
  std::vector<std::unique_ptr<PlainEntity>> entities;
  std::vector<PlainEntity*> byId;
  PlainNames names;
  int linked = 0;
};

size_t PlainNames::Locate(const std::vector<std::unique_ptr<PlainEntity>>& entities,
                          std::string_view name, uint32_t hash) const {
  const size_t mask = slots.size() - 1;
  size_t at = hash & mask;
  while (slots[at].index >= 0 &&
         (slots[at].hash != hash || entities[size_t(slots[at].index)]->name != name))
    at = (at + 1) & mask;
  return at;
}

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

// A linked child's world matrix: its turn's rows scaled, its place the
// fourth row, carried by its parent's matrix when it follows the parent.
void PlaceChild(PlainEntity& e) {
  const Matrix turn = e.rotation.ToMatrix();
  for (int r = 0; r < 3; ++r) e.worldMatrix.SetRow(r, turn.GetRow(r) * e.scale, 0.0f);
  e.worldMatrix.SetRow(3, e.position, 1.0f);
  if (e.followParent) e.worldMatrix = e.worldMatrix * e.parent->worldMatrix;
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
  level.names.Reset(size_t(count));
  for (int32_t r = 0; r < count; ++r) {
    auto entity = std::make_unique<PlainEntity>();
    if (!ReadRecord(in, *entity)) return false;
    if (size_t(entity->id) >= level.byId.size()) level.byId.resize(size_t(entity->id) + 1);
    level.byId[size_t(entity->id)] = entity.get();
    const bool named = !entity->name.empty();
    level.entities.push_back(std::move(entity));
    if (named) level.names.Set(level.entities, r);
  }
  level.linked = 0;
  for (const auto& entity : level.entities) {
    if (entity->parentId <= 0 || size_t(entity->parentId) >= level.byId.size()) continue;
    if (PlainEntity* parent = level.byId[size_t(entity->parentId)]) {
      entity->parent = parent;
      parent->children.push_back(entity.get());
      ++level.linked;
      PlaceChild(*entity);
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
// ids, names, parents and world matrices.
bool SameEntities(const World& world, const PlainLevel& level) {
  int count = 0, linked = 0;
  for (int id = 1; id < world.IdTableSize(); ++id) {
    const Entity* entity = world.GetEntityByIndex(id);
    if (!entity || !World::IsSavedInGame(*entity)) continue;
    ++count;
    const PlainEntity* plain = size_t(id) < level.byId.size() ? level.byId[size_t(id)] : nullptr;
    if (!plain || plain->name != entity->name.AsChar() ||
        std::memcmp(&plain->worldMatrix, &entity->worldMatrix, sizeof(Matrix)) != 0)
      return false;
    // The name finds the same entity on both sides.
    const PlainEntity* named = level.names.Find(level.entities, plain->name);
    const Entity* found = world.GetEntityByName(entity->name.AsChar());
    if (!named || !found || named->id != found->id) return false;
    if (entity->GetParent()) {
      if (!plain->parent || plain->parent->id != entity->GetParent()->id) return false;
      ++linked;
    }
  }
  return count == int(level.entities.size()) && linked == level.linked;
}

// Both sides write the same bytes, and a load gives back a level that
// saves them again and whose entities the plain parse finds. The engine's
// level is then the one of count entities.
bool Checked(int count) {
  static std::map<int, bool> checked;
  if (auto it = checked.find(count); it != checked.end()) return it->second;
  Fixture& f = TheFixture();
  if (f.folder.empty()) {
    // Without it the saves' paths would name the root folder.
    std::fprintf(stderr,
                 "bench_savegame: no folder for the saves could be made beside the program\n");
    return checked[count] = false;
  }
  SavedLevel& level = f.Level(count);
  delete f.engine.world;
  f.engine.world = Fixture::MakeLevel(count);
  f.inPlace = count;
  const bool ok = [&] {
    if (!f.engine.SaveGameFile(level.save.c_str())) return false;
    level.bytes = ReadAll(level.save);
    if (!WriteSynced(level.copy, level.bytes) || ReadAll(level.copy) != level.bytes) return false;
    if (!f.engine.LoadGameFile(level.save.c_str())) return false;
    if (!f.engine.SaveGameFile(level.copy.c_str())) return false;
    level.entityOffset = EntitySectionOffset(level.bytes);
    PlainLevel plain;
    return ReadAll(level.copy) == level.bytes && level.bytes.size() > size_t(count) * 60 &&
           ParseEntities(level.bytes, level.entityOffset, plain) &&
           plain.entities.size() == size_t(count) && plain.linked == count / 2 &&
           SameEntities(*f.engine.world, plain);
  }();
  checked[count] = ok;
  return ok;
}

// The engine's level made the one of count entities (loaded from its save
// when another is in place); false when its checks failed.
bool LevelInPlace(int count) {
  if (!Checked(count)) return false;
  Fixture& f = TheFixture();
  if (f.inPlace == count) return true;
  delete f.engine.world;
  f.engine.world = new World;
  f.inPlace = 0;
  if (!f.engine.LoadGameFile(f.Level(count).save.c_str())) return false;
  f.inPlace = count;
  return true;
}

void Save_ours(benchmark::State& state) {
  const int count = int(state.range(0));
  if (!LevelInPlace(count)) return FailBenchmark(state, "the sides differ");
  Fixture& f = TheFixture();
  const SavedLevel& level = f.Level(count);
  for (auto _ : state) benchmark::DoNotOptimize(f.engine.SaveGameFile(level.save.c_str()));
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(level.bytes.size()));
}

void Save_baseline(benchmark::State& state) {
  const int count = int(state.range(0));
  if (!Checked(count)) return FailBenchmark(state, "the sides differ");
  const SavedLevel& level = TheFixture().Level(count);
  for (auto _ : state) benchmark::DoNotOptimize(WriteSynced(level.copy, level.bytes));
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(level.bytes.size()));
}

// An iteration parses the save plainly and loads it into a fresh world, each
// timed by the thread's CPU time (the benchmark's time is ours, the counter
// "baseline" the plain parse's over the same stretch). The last world and
// plain level are deleted untimed first, so both sides allocate on the heap
// and in the pools the deletions left.
void Load(benchmark::State& state) {
  const int count = int(state.range(0));
  if (!Checked(count)) return FailBenchmark(state, "the sides differ");
  Fixture& f = TheFixture();
  const SavedLevel& level = f.Level(count);
  f.inPlace = 0;
  std::unique_ptr<PlainLevel> plain;
  bool ok = true;
  TimeInAlternatingBatches<ThreadCpuClock>(
      state,
      [&] {
        delete f.engine.world;
        f.engine.world = new World;
        plain = std::make_unique<PlainLevel>();
      },
      [&] { ok = ParseEntities(ReadAll(level.save), level.entityOffset, *plain) && ok; },
      [&] { ok = f.engine.LoadGameFile(level.save.c_str()) && ok; });
  f.inPlace = ok ? count : 0;
  if (!ok) FailBenchmark(state, "a load or the plain parse refused the save");
}

// --- loads of sample figures -------------------------------------------------

// The sample level with its physics world, and the figures a script made in
// it; the engine's world while a load of figures is timed.
struct FigureLevel {
  TempFolder tree;
  PhysicsEngine physics;
  World world;
  // The count of figures made and loaded once for ModelLoad (-1: none).
  int figures = -1;

  FigureLevel() {
    GEngineLog.SetTerminal(false);
    SetDataFolder(VEX_BIN_DIR "/../Data/");
    LoadSampleLevel(tree, physics, world);
  }

  // The figures in the level (models with a ragdoll).
  int Count() const {
    int count = 0;
    for (int id = 1; id < world.IdTableSize(); ++id)
      if (const Entity* entity = world.GetEntityByIndex(id); entity && entity->AsModel()) ++count;
    return count;
  }

  // The level's figures replaced by count figures made as a script makes
  // them, 3 units apart on a square grid from the hall outwards, and
  // saved to path; false when a figure could not be made or the save
  // failed.
  bool MakeFiguresLive(int count, const std::string& path) {
    figures = -1;
    for (int id = 1; id < world.IdTableSize(); ++id)
      if (Entity* entity = world.GetEntityByIndex(id); entity && entity->AsModel())
        world.DeleteEntity(entity);
    const int side = int(std::ceil(std::sqrt(double(count))));
    for (int i = 0; i < count; ++i) {
      Entity* figure = world.CreateEntity(kEntityModel, "biped", "figure");
      if (!figure || !figure->AsModel()) return false;
      world.AddEntity(figure);
      figure->SetPosition(Vector(1.5f + 3.0f * float(i % side), 0, 1.5f + 3.0f * float(i / side)));
    }
    TheFixture().others.insert(path);
    return Count() == count && TheFixture().engine.SaveGameFile(path.c_str());
  }

  // The figures made live and saved, then loaded once untimed (see the
  // top); figures is then count.
  bool MakeFigures(int count, const std::string& path) {
    if (!MakeFiguresLive(count, path) || !TheFixture().engine.LoadGameFile(path.c_str()) ||
        Count() != count)
      return false;
    figures = count;
    return true;
  }
};

// The engine's world and physics engine those of the figures' level while
// it lives; the ones it had before after.
struct FigureLevelInPlace {
  ORVSystem& engine = TheFixture().engine;
  World* world = engine.world;
  PhysicsEngine* physics = engine.physics;
  ScopedDirectory bin{VEX_BIN_DIR};
  explicit FigureLevelInPlace(FigureLevel& level) {
    engine.world = &level.world;
    engine.physics = &level.physics;
  }
  ~FigureLevelInPlace() {
    engine.world = world;
    engine.physics = physics;
  }
};

FigureLevel& TheFigureLevel() {
  static FigureLevel level;
  return level;
}

// One load of the save, the iteration's time the thread's CPU time it took.
bool TimedLoad(benchmark::State& state, const std::string& path) {
  const auto start = ThreadCpuClock::now();
  const bool ok = TheFixture().engine.LoadGameFile(path.c_str());
  state.SetIterationTime(std::chrono::duration<double>(ThreadCpuClock::now() - start).count());
  return ok;
}

void ModelLoadGrowth(benchmark::State& state) {
  const int count = int(state.range(0));
  Fixture& f = TheFixture();
  FigureLevel& level = TheFigureLevel();
  FigureLevelInPlace inPlace(level);
  const std::string path = f.folder + "/figures" + std::to_string(count) + ".sav";
  if (f.folder.empty() || (level.figures != count && !level.MakeFigures(count, path)))
    return FailBenchmark(state, "the figures' level could not be made and saved");
  bool ok = true;
  for (auto _ : state) ok = TimedLoad(state, path) && ok;
  if (!ok || level.Count() != count)
    FailBenchmark(state, "a load of the figures' save failed or left another count");
}

// The issue's own case: every iteration makes the figures live again and
// saves them untimed, then times the first load of that save.
void ModelFirstLoadGrowth(benchmark::State& state) {
  const int count = int(state.range(0));
  FigureLevel& level = TheFigureLevel();
  FigureLevelInPlace inPlace(level);
  const std::string path = TheFixture().folder + "/figures-live" + std::to_string(count) + ".sav";
  if (TheFixture().folder.empty())
    return FailBenchmark(state, "the figures made live could not be saved");
  for (auto _ : state) {
    if (!level.MakeFiguresLive(count, path))
      return FailBenchmark(state, "the figures made live could not be saved");
    if (!TimedLoad(state, path))
      return FailBenchmark(state, "a first load of the figures made live failed");
  }
  if (level.Count() != count)
    FailBenchmark(state, "a first load of the figures made live left another count");
}

// The figure counts of a growth curve, each load timed by hand.
void FigureCounts(benchmark::internal::Benchmark* curve) {
  for (const int count : {100, 200, 400, 800}) curve->Arg(count);
  curve->UseManualTime()->Unit(benchmark::kMillisecond);
}

}  // namespace

BENCHMARK(ModelFirstLoadGrowth)->Name("ModelFirstLoad/growth")->Apply(FigureCounts);
BENCHMARK(ModelLoadGrowth)->Name("ModelLoad/growth")->Apply(FigureCounts);
BENCHMARK(Save_ours)->Name("Save/ours")->Arg(kSmallLevel)->Arg(kLargeLevel)->Unit(benchmark::kMillisecond);
BENCHMARK(Save_baseline)
    ->Name("Save/baseline")
    ->Arg(kSmallLevel)
    ->Arg(kLargeLevel)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(Load)->Name("Load/ours")->Arg(kSmallLevel)->Arg(kLargeLevel)->UseManualTime();

VEX_BENCH_MAIN();
