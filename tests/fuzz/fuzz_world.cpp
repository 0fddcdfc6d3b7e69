// Arbitrary sequences of entity operations on a world: create, name,
// place, remove, parent (with and without following, joints), move, scale,
// time to die, delete now or delayed, kill children, ticks, ids read from
// outside, release. Entities are named by their ids in the program, as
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

#include "world/World.h"

namespace {

struct Reader {
  const uint8_t* bytes;
  size_t size;
  size_t at = 0;
  bool More() const { return at < size; }
  uint8_t Byte() { return at < size ? bytes[at++] : 0; }
  int16_t Short() { return int16_t(Byte() | Byte() << 8); }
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

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Reader in{data, size};
  World world;
  while (in.More()) {
    const uint8_t op = in.Byte();
    switch (op % 14) {
      case 0: {
        if (world.IdTableSize() > kMaxEntities) break;
        // The name byte: bits 0-6 one of the names (others: none), bit 7
        // placed at once.
        const uint8_t name = in.Byte();
        const int kind = op / 14 % 3 == 0 ? 0 : in.Byte() % 14;
        const char* text = (name & 0x7F) < kNameCount ? kNames[name & 0x7F] : nullptr;
        Entity* e = world.CreateEntity(kind, "file", text, float(in.Byte() % 4));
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
    }
    Check(world);
  }
  return 0;
}
