// Arbitrary sequences of entity operations on a world: create, name,
// place, remove, parent (with and without following, joints), move, scale,
// time to die, delete now or delayed, kill children, ticks, ids read from
// outside, release, and the entities' records: save-game records (of
// plain entities, lights, billboards, level meshes, sounds, models, decals
// and trails),
// demo frames and demo creation records (of plain entities and models)
// read from the program's bytes into the world (a record that is
// refused must change nothing, neither the world nor the entity's own
// record) and written again, and records of the world's own entities cut
// short or read back in their place. Decals and trails are made with a
// graphics device that has no render device (their definitions then hold
// no texture); lights are made here without a graphics device, level meshes and sounds (for their records only)
// without a package cache or a sound engine; models are of the small
// figure of tests/support/FigureFiles.h, written into a data folder of the
// target's own at start. Entities are named by their ids in the program, as
// scripts name them; a pointer is never kept across an operation. After
// every operation the registry's invariants are checked: every id names
// an entity that carries it and is registered here, the entity list holds
// each placed entity once and only live ones, children and parents agree
// and have no cycle, a name finds an entity of that name, and the delayed
// queue holds live entities once. ASan reports any pointer left behind.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <set>
#include <string>

#include <cstring>
#include <vector>

#include "worldsound/SoundEntity.h"
#include "core/files/DataPath.h"
#include "core/files/GFile.h"
#include "scene/model/Model.h"
#include "tests/fuzz/FuzzScratch.h"
#include "tests/support/FigureFiles.h"
#include "render/graphics/GraphicsDevice.h"
#include "world/World.h"
#include "world/decals/Decal.h"
#include "world/trails/Trail.h"
#include "world/entities/EntityRecords.h"
#include "world/level/WorldMesh.h"
#include "world/lighting/Billboard.h"
#include "world/lighting/Light.h"

namespace {

struct Reader {
  const uint8_t* bytes;
  size_t size;
  size_t at = 0;
  bool More() const { return at < size; }
  uint8_t Byte() { return at < size ? bytes[at++] : 0; }
  int16_t Short() { return int16_t(Byte() | Byte() << 8); }
  // A run of bytes: its length is the next byte.
  std::vector<uint8_t> Run() {
    size_t n = Byte();
    if (n > size - at) n = size - at;
    std::vector<uint8_t> out(bytes + at, bytes + at + n);
    at += n;
    return out;
  }
};

const char* const kNames[] = {"a", "b", "door", "", "A"};
constexpr int kNameCount = sizeof(kNames) / sizeof(kNames[0]);
constexpr int kMaxEntities = 300;

void Fail(const char* what) {
  std::fprintf(stderr, "world invariant broken: %s\n", what);
  std::abort();
}

// An entity of the world by a byte of the program: one of its ids.
Entity* Pick(World& world, uint8_t byte) {
  const int count = world.IdTableSize();
  return count > 1 ? world.GetEntityByIndex(1 + byte % (count - 1)) : nullptr;
}

void Check(World& world) {
  std::set<const Entity*> registered;
  for (int id = 1; id < world.IdTableSize(); ++id) {
    Entity* e = world.GetEntityByIndex(id);
    if (!e) continue;
    if (e->id != id) Fail("an id names an entity with another id");
    if (e->GetRegistry() != &world) Fail("an id names an entity registered elsewhere");
    if (!registered.insert(e).second) Fail("two ids name one entity");
  }
  std::set<const Entity*> queued;
  const DynamicArray<Entity*>& delayed = world.DelayedDeletions();
  for (int i = 0; i < delayed.Size(); ++i) {
    if (!delayed[i]) continue;
    if (delayed[i]->GetRegistry() != &world && !delayed[i]->GetWorld())
      Fail("the queue holds an entity the world lost");
    if (!queued.insert(delayed[i]).second) Fail("an entity is queued twice");
  }
  // An entity whose id a record took stays queued until it is freed.
  auto known = [&](const Entity* e) { return registered.count(e) || queued.count(e); };
  std::set<const Entity*> listed;
  for (Entity* e = world.FirstEntity(); e; e = e->NextInWorld()) {
    if (!listed.insert(e).second) Fail("the entity list loops");
    if (e->GetWorld() != &world) Fail("a listed entity names another world");
    if (!known(e)) Fail("a listed entity has no id");
  }
  for (const Entity* e : registered) {
    if (e->GetWorld() && !listed.count(e)) Fail("a placed entity is not listed");
    if (Entity* parent = e->GetParent()) {
      bool found = false;
      for (int i = 0; i < parent->ChildCount(); ++i) found |= parent->ChildAt(i) == e;
      if (!found) Fail("a parent does not list its child");
      int depth = 0;
      for (const Entity* up = parent; up; up = up->GetParent())
        if (up == e || ++depth > kMaxEntities) Fail("the hierarchy has a cycle");
    }
    for (int i = 0; i < e->ChildCount(); ++i) {
      if (e->ChildAt(i)->GetParent() != e) Fail("a child names another parent");
      if (!known(e->ChildAt(i))) Fail("a child is not registered");
    }
  }
  for (const char* name : kNames) {
    const Entity* e = world.GetEntityByName(name);
    if (e && !(e->name == String(name))) Fail("a name finds an entity of another name");
  }
}

// The bytes an entity writes with one of its writers.
template <class Write>
std::vector<uint8_t> Written(Write write) {
  GMemFile out;
  if (!out.OpenGrowable("record", "", nullptr)) Fail("a memory file cannot be made");
  if (!write(&out)) Fail("a record could not be written");
  return std::vector<uint8_t>(out.GetPtr(), out.GetPtr() + out.Tell());
}

// A memory file over the bytes (not owned; an empty run is one zero byte
// long, but holds none).
struct Reading {
  explicit Reading(std::vector<uint8_t>& bytes) {
    static uint8_t none;
    ok = file.Open(bytes.empty() ? &none : bytes.data(), long(bytes.size()), false);
  }
  GMemFile file;
  bool ok;
};

// Models are made of the figure; the others of a file no kind reads.
const char* FileOf(int kind) { return kind == kEntityModel ? kTestFigureName : "file"; }

template <class Kind>
Entity* MakePlain(World&, EntityCreateArgs& args) {
  auto* e = new Kind;
  e->SetFileAndName(args.fileName, args.fileLength, args.name, args.nameLength);
  return e;
}

// An entity of the kind (plain, light, billboard, level mesh or sound) as
// the world's loader makes one, before its record gives it an id. Level
// meshes and sounds are made so only here: the program's own creations
// stay as the engine makes them.
Entity* Unloaded(World& world, int kind = kEntityBase) {
  EntityMaker previous = nullptr;
  if (kind == kEntityMesh) previous = World::SetEntityMaker(kind, MakePlain<WorldMesh>);
  if (kind == kEntitySound) previous = World::SetEntityMaker(kind, MakePlain<Sound>);
  world.loadingIdsSuspended = true;
  Entity* e = world.CreateEntity(kind, FileOf(kind), "loaded");
  world.loadingIdsSuspended = false;
  if (kind == kEntityMesh || kind == kEntitySound) World::SetEntityMaker(kind, previous);
  return e;
}

// Whether the kind's record begins with the head the world's loader reads
// (kind, names, scale, creation flag) before the entity's LoadEntity.
bool HasHead(int kind) {
  return kind == kEntityLight || kind == kEntityBillboard || kind == kEntityMesh ||
         kind == kEntitySound || kind == kEntityModel || kind == kEntityDecal ||
         kind == kEntityTrail;
}

// A sound's record holds its own file position: it is kept whole, head
// included, and read from past the head as the world's loader reads it.
// The others are kept from their tag on.
bool KeptWhole(int kind) { return kind == kEntitySound; }

// The head's length (int32 kind, two counted strings, float scale, uint8
// flag); false for a cut head.
bool HeadLength(const std::vector<uint8_t>& bytes, size_t& length) {
  size_t at = 4;
  for (int i = 0; i < 2; ++i) {
    int32_t count = 0;
    if (at + 4 > bytes.size()) return false;
    std::memcpy(&count, &bytes[at], 4);
    if (count < 0 || size_t(count) > bytes.size() - at - 4) return false;
    at += 4 + size_t(count);
  }
  at += 5;
  if (at > bytes.size()) return false;
  length = at;
  return true;
}

// The entity's record as this program keeps it (see KeptWhole).
std::vector<uint8_t> Own(Entity* e) {
  std::vector<uint8_t> bytes = Written([&](GFile* f) { return e->SaveEntity(f); });
  if (!HasHead(e->kind) || KeptWhole(e->kind)) return bytes;
  size_t at = 0;
  if (!HeadLength(bytes, at)) Fail("a record's head is cut");
  return std::vector<uint8_t>(bytes.begin() + long(at), bytes.end());
}

// Where LoadEntity begins to read a kept record of the kind; false for a
// whole record whose head is cut.
bool LoadStart(const std::vector<uint8_t>& record, int kind, size_t& start) {
  start = 0;
  return !KeptWhole(kind) || HeadLength(record, start);
}

// Where the base record's id lies from where LoadEntity begins (a class
// with a head has its own tag before the base record's).
size_t IdOffset(int kind) { return HasHead(kind) ? 4 : 2; }

// What a refused record must leave as it was: every id's entity and the
// entity list.
std::vector<const Entity*> Snapshot(World& world) {
  std::vector<const Entity*> out;
  for (int id = 0; id < world.IdTableSize(); ++id) out.push_back(world.GetEntityByIndex(id));
  out.push_back(nullptr);
  for (const Entity* e = world.FirstEntity(); e; e = e->NextInWorld()) out.push_back(e);
  return out;
}

// The record's id field, when the record holds one, kept to small ids so
// the table stays small; ids outside the cap are kept to be refused.
void KeepIdSmall(std::vector<uint8_t>& record, int kind) {
  size_t start = 0;
  if (!LoadStart(record, kind, start)) return;
  const size_t at = start + IdOffset(kind);
  if (record.size() < at + 4) return;
  int32_t id;
  std::memcpy(&id, &record[at], 4);
  if (World::IsValidId(id)) id %= 4096;
  std::memcpy(&record[at], &id, 4);
}

// Loads a save-game record into a fresh entity of the kind. A refused
// record leaves the world as it was, the entity without an id and its own
// record as it was; an accepted one gives the entity the record's id (or
// none for 0), and the entity written again and read once more writes the
// same record.
void LoadRecord(World& world, std::vector<uint8_t>& record, int kind = kEntityBase) {
  size_t start = 0;
  if (!LoadStart(record, kind, start)) return;
  Entity* e = Unloaded(world, kind);
  if (!e) return;
  const std::vector<const Entity*> before = Snapshot(world);
  const std::vector<uint8_t> ownBefore = Own(e);
  Reading in(record);
  if (!in.ok || in.file.Seek(long(start), SEEK_SET) != 0) {
    delete e;
    return;
  }
  const size_t idAt = start + IdOffset(kind);
  int32_t recordId = 0;
  if (record.size() >= idAt + 4) std::memcpy(&recordId, &record[idAt], 4);
  if (!e->LoadEntity(&in.file)) {
    if (e->id != 0) Fail("a refused record gave its entity an id");
    if (Snapshot(world) != before) Fail("a refused record changed the world");
    if (Own(e) != ownBefore) Fail("a refused record changed its entity");
    delete e;
    return;
  }
  if (e->id != recordId && !(recordId == 0 && e->id == 0)) Fail("a record's id was not taken");
  if (e->pendingParentId != 0 && (!World::IsValidId(e->pendingParentId) || e->pendingParentId == e->id))
    Fail("a record left a parent id that cannot name a parent");
  // Written again without its id, read into another fresh entity, written
  // once more: the same bytes.
  std::vector<uint8_t> again = Own(e);
  size_t againStart = 0;
  if (!LoadStart(again, kind, againStart)) Fail("a record's head is cut");
  std::memset(&again[againStart + IdOffset(kind)], 0, 4);
  Entity* copy = Unloaded(world, kind);
  Reading second(again);
  if (!copy || !second.ok || second.file.Seek(long(againStart), SEEK_SET) != 0 ||
      !copy->LoadEntity(&second.file))
    Fail("a written record was refused");
  std::vector<uint8_t> third = Own(copy);
  if (third != again) Fail("a record read back writes other bytes");
  delete copy;
  if (e->id == 0) delete e;  // no id: nobody holds it
}

// Reads demo frames into the entity (or skips them without one) until one
// is refused; then the entity's own frame must read back whole.
void PlayFrames(World& world, Entity* e, std::vector<uint8_t>& frames) {
  Reading in(frames);
  if (!in.ok) return;
  for (int i = 0; i < 16; ++i) {
    const int64_t at = in.file.Tell();
    if (!ReadEntityDemoFrame(&in.file, e)) break;
    if (in.file.Tell() <= at) Fail("a demo frame was read without moving on");
  }
  if (!e || !world.GetEntityByIndex(e->id)) return;
  std::vector<uint8_t> own = Written([&](GFile* f) { return e->DemoWriteEntity(f); });
  int32_t count;
  std::memcpy(&count, own.data(), 4);
  // A model's frame goes on after the entity's fields and a trail's holds
  // its bone count after them; every frame's count is the bytes that follow
  // it.
  const int32_t extra = e->kind == kEntityTrail ? 4 : 0;
  if (size_t(count) + 4 != own.size() ||
      (e->kind != kEntityModel && count != kEntityDemoCount + extra &&
       count != kEntityDemoCountWithParent + extra))
    Fail("a demo frame's count is not its length");
  Reading back(own);
  if (!back.ok || !ReadEntityDemoFrame(&back.file, e) || back.file.Tell() != int64_t(own.size()))
    Fail("an entity's own demo frame was refused");
}

// Reads a creation record and makes the entity it describes as a demo
// player does: made, its values set, placed in the world and moved to an
// id. Its own creation record then reads back to the same values.
void CreateFromRecord(World& world, std::vector<uint8_t>& record, int32_t id) {
  Reading in(record);
  EntityCreation read;
  if (!in.ok || !ReadEntityCreation(&in.file, read)) return;
  if (world.IdTableSize() > kMaxEntities) return;
  Entity* e = world.CreateEntity(0, read.fileName.AsChar(), read.name.AsChar(), read.scale,
                                 (read.flags & 0x80) != 0);
  if (!e) return;
  e->flags = read.flags;
  e->timeToDie = read.timeToDie;
  e->auxFloat = read.auxFloat;
  e->gunPass = read.gunPass;
  world.AddEntity(e);
  world.PlaceEntityAtId(e, id);
  std::vector<uint8_t> own = Written([&](GFile* f) { return e->DemoWriteFull(f); });
  Reading back(own);
  EntityCreation again;
  if (!back.ok || !ReadEntityCreation(&back.file, again) || back.file.Tell() != int64_t(own.size()))
    Fail("an entity's own creation record was refused");
  if (!(again.fileName == e->fileName) || !(again.name == e->name) || again.flags != e->flags ||
      again.gunPass != e->gunPass)
    Fail("a creation record reads back other values");
}

// A model's creation record: the base part makes the model as a demo player
// does, the model reads its own part; a refused part changes nothing, and
// an accepted one reads back from the model's own record.
void CreateModelFromRecord(World& world, std::vector<uint8_t>& record) {
  Reading in(record);
  EntityCreation read;
  if (!in.ok || !ReadEntityCreation(&in.file, read)) return;
  if (world.IdTableSize() > kMaxEntities) return;
  Entity* e = world.CreateEntity(kEntityModel, read.fileName.AsChar(), read.name.AsChar(),
                                 read.scale);
  Model* model = e ? e->AsModel() : nullptr;
  if (!model) return;
  world.AddEntity(model);
  const std::vector<uint8_t> before = Written([&](GFile* f) { return model->DemoWriteFull(f); });
  if (!model->DemoReadFull(&in.file)) {
    if (Written([&](GFile* f) { return model->DemoWriteFull(f); }) != before)
      Fail("a refused creation record changed its model");
    return;
  }
  std::vector<uint8_t> own = Written([&](GFile* f) { return model->DemoWriteFull(f); });
  Reading back(own);
  EntityCreation again;
  if (!back.ok || !ReadEntityCreation(&back.file, again) || !model->DemoReadFull(&back.file) ||
      back.file.Tell() != int64_t(own.size()))
    Fail("a model's own creation record was refused");
}

}  // namespace

// Lights need a graphics device to be made by the world; here they are
// made without one, as plain objects of their class.
Entity* MakeLight(World&, EntityCreateArgs& args) {
  auto* light = new Light;
  light->SetFileAndName(args.fileName, args.fileLength, args.name, args.nameLength);
  return light;
}

// The graphics device decals and trails are made with (no render device).
GraphicsDevice* EffectsDevice() {
  static GraphicsDevice* const graphics = new GraphicsDevice;
  return graphics;
}

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  World::SetEntityMaker(kEntityLight, MakeLight);
  GEngineGraphics.Install(EffectsDevice);
  // The data folder: the process's scratch folder, holding the figure.
  const std::string& data = fuzzscratch::Folder();
  std::string message;
  if (!WriteTestFigure(data, message)) {
    std::fprintf(stderr, "%s\n", message.c_str());
    std::abort();
  }
  SetDataFolder((data + "/").c_str());
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Reader in{data, size};
  World world;
  while (in.More()) {
    const uint8_t op = in.Byte();
    switch (op % 21) {
      case 0: {
        if (world.IdTableSize() > kMaxEntities) break;
        // The name byte: bits 0-6 one of the names (others: none), bit 7
        // placed at once.
        const uint8_t name = in.Byte();
        const int kind = op / 19 % 3 == 0 ? 0 : in.Byte() % 14;
        const char* text = (name & 0x7F) < kNameCount ? kNames[name & 0x7F] : nullptr;
        Entity* e = world.CreateEntity(kind, FileOf(kind), text, float(in.Byte() % 4));
        if (e && (name & 0x80)) world.AddEntity(e);
        break;
      }
      case 1:
        if (Entity* e = Pick(world, in.Byte())) world.AddEntity(e);
        break;
      case 2:
        if (Entity* e = Pick(world, in.Byte())) world.RemoveEntity(e);
        break;
      case 3: {
        Entity* parent = Pick(world, in.Byte());
        Entity* child = Pick(world, in.Byte());
        const uint8_t how = in.Byte();
        if (parent) parent->RegisterChild(child, how & 1, char(int8_t(how) >> 1));
        break;
      }
      case 4:
        if (Entity* e = Pick(world, in.Byte())) {
          const Vector at(in.Short(), in.Short(), in.Short());
          e->SetPosition(at);
        }
        break;
      case 5:
        if (Entity* e = Pick(world, in.Byte())) {
          e->killWithParent = in.Byte() & 1;
          e->SetScale(float(in.Byte()) / 16.0f);
        }
        break;
      case 6:
        if (Entity* e = Pick(world, in.Byte())) world.DeleteEntity(e);
        break;
      case 7:
        if (Entity* e = Pick(world, in.Byte())) world.DeleteEntityDelayed(e);
        break;
      case 8:
        world.DeleteDelayedEntities();
        break;
      case 9:
        if (Entity* e = Pick(world, in.Byte())) {
          e->timeToDie = float(in.Byte()) / 64.0f;
          if (in.Byte() & 1) e->flags |= kEntityKeepWhenExpired;
        }
        world.Tick(float(in.Byte()) / 64.0f);
        break;
      case 10:
        if (Entity* e = Pick(world, in.Byte())) {
          const uint8_t how = in.Byte();
          if (how & 1)
            e->KillAllChildren(how & 2 ? -1 : 0);
          else if (how & 4)
            e->KillAllChildrenByName(kNames[how % kNameCount]);
          else
            e->UnregisterAllChildren(-1);
        }
        break;
      case 11:
        if (Entity* e = Pick(world, in.Byte())) {
          const int32_t id = int32_t(uint32_t(in.Byte()) | uint32_t(in.Byte()) << 8 |
                                     uint32_t(in.Byte()) << 16 | uint32_t(in.Byte()) << 24);
          // Ids from outside are bounded by the cap; keep the table small.
          if (world.PlaceEntityAtId(e, id % 4096) && !World::IsValidId(id % 4096))
            Fail("an id outside the cap was accepted");
        }
        break;
      case 12:
        if (Entity* e = Pick(world, in.Byte())) delete e;
        break;
      case 13:
        if (in.Byte() & 1)
          world.Release();
        else
          world.ReleaseWithoutMap();
        break;
      case 14: {
        // A save-game record from outside.
        std::vector<uint8_t> record = in.Run();
        KeepIdSmall(record, kEntityBase);
        LoadRecord(world, record);
        break;
      }
      case 15:
        // An entity's own record, cut (refused, nothing changes) or whole
        // (a fresh entity takes its id and the entity goes).
        if (Entity* e = Pick(world, in.Byte())) {
          const int kind = HasHead(e->kind) ? e->kind : kEntityBase;
          std::vector<uint8_t> record = Own(e);
          record.resize(in.Byte() % (record.size() + 1));
          LoadRecord(world, record, kind);
        }
        break;
      case 16: {
        // Demo frames from outside, for an entity or for none.
        const uint8_t which = in.Byte();
        Entity* e = which & 1 ? Pick(world, which >> 1) : nullptr;
        std::vector<uint8_t> frames = in.Run();
        PlayFrames(world, e, frames);
        break;
      }
      case 17: {
        // A demo creation record from outside, made at an id.
        const int32_t id = int32_t(uint16_t(in.Short())) % 4096;
        std::vector<uint8_t> record = in.Run();
        CreateFromRecord(world, record, id);
        break;
      }
      case 18: {
        // A light's, a billboard's, a level mesh's, a decal's or a trail's
        // save-game record from outside, from its tag on, or a sound's,
        // whole.
        const int kinds[] = {kEntityLight, kEntityBillboard, kEntityMesh,
                             kEntitySound, kEntityDecal,     kEntityTrail};
        const int kind = kinds[in.Byte() % 6];
        std::vector<uint8_t> record = in.Run();
        KeepIdSmall(record, kind);
        LoadRecord(world, record, kind);
        break;
      }
      case 19: {
        // A model's save-game record from outside, from its tag on.
        std::vector<uint8_t> record = in.Run();
        KeepIdSmall(record, kEntityModel);
        LoadRecord(world, record, kEntityModel);
        break;
      }
      case 20: {
        // A model's demo creation record from outside.
        std::vector<uint8_t> record = in.Run();
        CreateModelFromRecord(world, record);
        break;
      }
    }
    Check(world);
  }
  return 0;
}
