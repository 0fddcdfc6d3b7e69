/*
 * Forwards a level's physics calls to the implementation it owns, adding the pause, the choice of
 * step scheme and the checks on incoming values. In single player a tick passes the frame time on
 * whole; in other engine states it is cut into fixed steps, and the unused fraction of a step is
 * carried in the implementation to the next frame. Saving and loading pair fixed bodies with
 * entries by index alone, so the level must build its bodies in the same order both times. Loading
 * reads and checks the head of the record before it changes anything, then applies bodies, slots
 * and records in the order they were written.
 */
#include "physics/world/PhysicsWorld.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <vector>

#include "core/files/GFile.h"
#include "core/files/ReadRefusal.h"
#include "core/system/engine/EngineContext.h"
#include "physics/engine/PhysicsEngine.h"
#include "physics/object/PhysicsObject.h"
#include "physics/world/PhysicsObjectLink.h"
#include "physics/world/PhysicsWorldImpl.h"
#include "physicskit/CollisionGroups.h"
#include "world/World.h"
#include "world/level/WorldMesh.h"

namespace {

// Without an engine the state counts as single player, so Tick then takes the variable step.
int GameState() { return Engine() ? Engine()->state : kStateSinglePlayer; }

// The owner is stored on the body as a number and turned back into a pointer here; callers test it
// for null before use.
Entity* OwnerOf(const KitBody& body) {
  return reinterpret_cast<Entity*>(GetBodyProperty(body, BodyPropertyKey::Entity));
}

template <class T>
bool ReadValue(GFile* file, T& value) {
  return file->Read(&value, int(sizeof value)) == int(sizeof value);
}
// Writes the value's bytes as they lie in memory, so T must be plain data and its size is the size
// in the record. Callers cast to int32_t or uint8_t to fix that width.
template <class T>
bool WriteValue(GFile* file, const T& value) {
  return file->Write(&value, int(sizeof value)) == int(sizeof value);
}

// The owner-in-the-World byte of a fixed body's entry: besides 0 and 1, a
// mesh that play deleted (the entry carries the flags it had then).
constexpr uint8_t kOwnerDeleted = 2;

// One fixed body's entry of the save record.
struct StaticEntry {
  // The low byte of the body's collision filter word.
  uint8_t group;
  // 0 when the body had neither an owner nor the flags of a deleted one.
  int32_t flags;
  uint8_t inKitWorld;
  uint8_t inWorld;
  // The owner's timeToDie, or -1 when the body had no owner.
  float lifeTime;
};

// What a save's fixed-body entry gives its owner of the flags it carries:
// the switches play changes (hidden, ticked, always visible; a mesh's
// lighting). The rest stays the entity's own: a save that could mark a
// level mesh as made at run time would have it deleted under its body, and
// render bits would have the renderer read buffers that are not there.
uint32_t RestoredFlags(const Entity& owner) {
  // A set bit here means the save decides that flag; a clear bit means the entity keeps its own.
  // The lighting bit is added for meshes only.
  uint32_t restored = kEntityNotTicked | kEntityAlwaysVisible | kEntityHidden;
  if (owner.AsMesh()) restored |= kMeshUnlit;
  return restored;
}

// The flags a level mesh takes from its name in the map pack and never
// changes: an entry whose owner differs in them was saved on another level.
constexpr uint32_t kMeshShapeFlags = kMeshDynamic | kMeshPhysical | kMeshWater | kMeshTeleporter |
                                     kMeshNoCollision | kMeshTwoSided | kMeshAlphaTested | kMeshNtu;

// The exclusive or leaves the bits in which entry and owner differ, and the mask drops those that
// play may change. An entry with kMeshWater set for a mesh without it leaves that bit and does not
// fit, while a difference in kEntityHidden alone passes. Owners that are not meshes have no shape
// to compare.
bool EntryFitsOwner(const StaticEntry& entry, const Entity& owner) {
  if (!owner.AsMesh()) return true;
  return ((uint32_t(entry.flags) ^ owner.flags) & kMeshShapeFlags) == 0;
}

}  // namespace

PhysicsWorld::PhysicsWorld(PhysicsEngine& physicsEngine, PhysicsKit& kit, float period,
                           float threshold)
    : engine(physicsEngine),
      impl(std::make_unique<PhysicsWorldImpl>(physicsEngine, kit, period, threshold)) {
  impl->GetKitWorld().SetGravity(Vector(0, -engine.tweaks.globalData.gravity, 0));
}

PhysicsWorld::~PhysicsWorld() {
  // Reset by hand so that the kit world and its bodies are gone before the engine drops this world
  // from its list, not after.
  impl.reset();
  engine.Forget(this);
}

// --- Life -----------------------------------------------------------------------

void PhysicsWorld::Start(bool keepAwake) {
  // A second Start without a Pause between them changes nothing. Since the first one clears
  // deactivateAtStart, a later Pause and Start resumes without putting bodies to sleep.
  if (!paused) return;
  if (!keepAwake && deactivateAtStart) {
    PhysicsObjectLink& link = GetPhysicsObjectLink();
    const DynamicArray<PhysicsObject*>& objects = impl->Objects();
    for (int i = 0; i < objects.Size(); ++i)
      if (KitBody* body = link.Body(objects[i])) body->Deactivate();
  }
  deactivateAtStart = false;
  paused = false;
}

// --- Fixed level bodies -----------------------------------------------------------

void PhysicsWorld::ReleaseStaticMeshes() { impl->ReleaseStaticMeshes(); }

KitBody* PhysicsWorld::GetStaticMesh(Entity* entity) const {
  return impl->FindStaticMeshBody(entity, true);
}

void PhysicsWorld::StaticMeshEnable(Entity* entity, bool enable) {
  // The search includes bodies outside the kit world (false); otherwise a body once taken out
  // could not be found to be enabled again.
  KitBody* body = impl->FindStaticMeshBody(entity, false);
  if (!body) return;
  KitWorld& kitWorld = impl->GetKitWorld();
  if (enable && !body->GetWorld()) kitWorld.AddBody(*body);
  // Only a body in this kit world is taken out; one that is in another world is left there, just
  // as enabling adds only a body that is in no world.
  if (!enable && body->GetWorld() == &kitWorld) kitWorld.RemoveBody(*body);
}

void PhysicsWorld::RemoveStaticMesh(KitBody* body) {
  if (body) impl->RemoveStaticMesh(*body);
}

void PhysicsWorld::StaticMeshesEnableByGroup(uint8_t group, bool enable) {
  KitWorld& kitWorld = impl->GetKitWorld();
  for (int i = 0; i < impl->StaticMeshCount(); ++i) {
    KitBody& body = impl->StaticMeshAt(i);
    Entity* owner = OwnerOf(body);
    const WorldMesh* mesh = owner ? owner->AsMesh() : nullptr;
    // Bodies without an owner, or whose owner is no mesh, belong to no mesh group and are passed
    // over, even for group 0.
    if (!mesh || uint8_t(mesh->meshGroup) != group) continue;
    if (enable) {
      if (!body.GetWorld()) kitWorld.AddBody(body);
      // The flag is cleared even when the body was in a world already, so the mesh's visibility
      // follows the call and not the body's earlier state.
      owner->flags &= ~uint32_t(kEntityHidden);
    } else {
      if (body.GetWorld() == &kitWorld) kitWorld.RemoveBody(body);
      owner->flags |= kEntityHidden;
    }
  }
}

bool PhysicsWorld::SetEntityCollisionGroup(Entity* entity, bool inWorldOnly, int group) {
  return impl->SetStaticMeshCollisionGroup(entity, inWorldOnly, group);
}

// --- Active meshes -----------------------------------------------------------------

void PhysicsWorld::ActiveMeshGroupEnable(uint8_t group, bool enable) {
  impl->ActiveMeshes().GroupEnable(group, enable);
}
void PhysicsWorld::ActiveMeshGroupStaticMeshEnable(uint8_t group, bool enable) {
  impl->ActiveMeshes().GroupStaticMeshEnable(group, enable);
}
void PhysicsWorld::ActiveMeshGroupRecurrentActivationEnable(uint8_t group, bool enable) {
  impl->ActiveMeshes().GroupRecurrentActivationEnable(group, enable);
}
void PhysicsWorld::ActiveMeshGroupActivate(uint8_t group) {
  impl->ActiveMeshes().GroupActivate(group);
}
void PhysicsWorld::ActiveMeshGroupSetTimeToRemove(uint8_t group, float time, float spread) {
  // A time or spread that is no number would keep its records forever, or
  // remove them at random: nothing changes.
  if (!std::isfinite(time) || !std::isfinite(spread)) return;
  impl->ActiveMeshes().GroupSetTimeToRemove(group, time, spread);
}
void PhysicsWorld::ActiveMeshGroupSetCollisionGroup(uint8_t group, int collisionGroup) {
  impl->ActiveMeshes().GroupSetCollisionGroup(group, collisionGroup);
}
void PhysicsWorld::ActiveMeshGroupSetActivationSettings(uint8_t group, bool callbacks,
                                                        float messageInterval, float minSpeed,
                                                        float minMass, float maxMass,
                                                        float chance, float autoDeleteTime,
                                                        float autoDeleteSpread) {
  // The braces fill the settings by position, so the order here must follow the order of that
  // type's members. Two floats swapped would still compile.
  impl->ActiveMeshes().SetActivationSettings(
      group, {callbacks, messageInterval, minSpeed, minMass, maxMass, chance, autoDeleteTime,
              autoDeleteSpread});
}
void PhysicsWorld::SetActiveMeshMaxRecursiveActivationDistance(float distance) {
  impl->ActiveMeshes().SetMaxRecursiveActivationDistance(distance);
}
Entity* PhysicsWorld::GetEntityByActiveMeshIndex(int index) const {
  // The answer is also null when the slot holds an object that has no entity.
  const PhysicsObject* object = impl->ActiveMeshes().SlotAt(index);
  return object ? object->GetEntity() : nullptr;
}

// --- Stepping ----------------------------------------------------------------------

bool PhysicsWorld::Tick(float seconds) {
  if (paused) return false;
  const int state = GameState();
  if (state == kStateSinglePlayer) {
    impl->TickVariable(seconds);
    impl->deactivator.Update(seconds);
    impl->ActiveMeshes().TickRemoval(seconds);
    return true;
  }
  const int fps = engine.physicsFPS;
  // Written as a negated comparison so that a NaN is turned away along with zero and negative
  // times. Leaving before tickFraction is touched keeps the carried remainder, and a rate above 0
  // is needed for the divisions below.
  if (!(seconds > 0) || !std::isfinite(seconds) || fps <= 0) return false;
  // At 60 steps per second, a frame of 0.04 s with 0.25 carried over gives x = 2.4 + 0.25 = 2.65:
  // two steps are taken and 0.65 is carried on.
  const float x = float(fps) * seconds + impl->tickFraction;
  const float whole = std::floor(x);
  impl->tickFraction = x - whole;
  // Compared as floats, before the conversion to int, so a huge frame time cannot overflow it. A
  // frame of 0.5 s at 60 steps per second asks for 30 steps, more than 15, so they are dropped and
  // not caught up later. Ragdoll joints are still interpolated, since the fraction has changed.
  if (whole < 1 || whole > float(kMaxStepsPerTick)) {
    impl->InterpolateRagdollJoints(impl->tickFraction);
    return false;
  }
  const int steps = int(whole);

  PhysicsObjectLink& link = GetPhysicsObjectLink();
  const DynamicArray<PhysicsObject*>& objects = impl->Objects();
  // Sorted once per frame, so the step loop visits only objects with a controller. An object that
  // has a player controller is not also listed as a missile.
  DynamicArray<PhysicsObject*> players, missiles;
  for (int i = 0; i < objects.Size(); ++i) {
    if (link.HasPlayerController(objects[i]))
      players.Add(objects[i]);
    else if (link.HasMissileController(objects[i]))
      missiles.Add(objects[i]);
  }
  const float step = 1.0f / float(fps);
  // Rounded down to whole milliseconds: at 60 steps per second a missile is advanced by 16 ms for
  // a kit step of about 16.67 ms.
  const int milliseconds = 1000 / fps;
  for (int s = 0; s < steps; ++s) {
    ++impl->physicsFrame;
    // Must come before the kit step, which moves the bodies whose places are being stored. Players
    // and missiles follow the step, so they work from its result.
    impl->StoreRagdollPositions();
    impl->StepKit(step);
    for (int i = 0; i < players.Size(); ++i) link.Tick(players[i], step);
    for (int i = 0; i < missiles.Size(); ++i) link.SimulateMissile(missiles[i], milliseconds);
  }
  // Gets the time actually stepped, not the frame time: two steps at 60 per second are about 0.033
  // s even when the frame lasted 0.04 s.
  impl->SettleLimpRagdolls(step * float(steps));
  impl->InterpolateRagdollJoints(impl->tickFraction);
  if (state == kStateClient)
    impl->ForgetOutOfWorldBodies();
  else
    impl->RetireOutOfWorldBodies();
  // Objects without a controller are ticked once with the whole frame time, after bodies outside
  // the world have been dealt with. A frame that took no step has returned above, so it passes no
  // time to these objects, the deactivator or the timed removal.
  for (int i = 0; i < objects.Size(); ++i)
    if (!link.HasPlayerController(objects[i]) && !link.HasMissileController(objects[i]))
      link.Tick(objects[i], seconds);
  impl->ParkRestingRagdolls();
  impl->deactivator.Update(seconds);
  impl->ActiveMeshes().TickRemoval(seconds);
  return true;
}

void PhysicsWorld::MPPredRemoveAllFromWorld() { impl->RemoveAllFromWorldForPrediction(); }
void PhysicsWorld::MPPredAddRestToWorld() { impl->AddPredictionBatchToWorld(); }
void PhysicsWorld::MPPredSaveRagdolls() { impl->TakeRagdollSnapshots(); }
void PhysicsWorld::MPPredRestore() { impl->RestorePredictionSnapshots(); }

bool PhysicsWorld::TickWillMovePhysics(float seconds) const {
  // The same sum as in Tick, but the remainder is not stored, so asking does not change the next
  // tick.
  return float(engine.physicsFPS) * seconds + impl->tickFraction >= 1.0f;
}

float PhysicsWorld::GetTickPart() const {
  // Turns the fraction of a step into seconds: 0.5 at 60 steps per second is about 0.0083 s. A
  // rate of 0 or less gives 0 instead of a division by zero.
  return engine.physicsFPS > 0 ? impl->tickFraction / float(engine.physicsFPS) : 0.0f;
}

uint32_t PhysicsWorld::GetPhysicsFrame() const { return impl->physicsFrame; }
void PhysicsWorld::SetPhysicsFrame(uint32_t frame) { impl->physicsFrame = frame; }
void PhysicsWorld::AdvancePhysicsFrame() { ++impl->physicsFrame; }

void PhysicsWorld::UpdateEntities(uint32_t milliseconds) { impl->UpdateEntities(milliseconds); }

void PhysicsWorld::UpdatePredictionTick(float seconds) { impl->UpdatePredictionTick(seconds); }

void PhysicsWorld::WarmUp(float seconds) {
  // The order of the arguments to std::min matters: with seconds first, a NaN comes through and
  // the loop condition fails at once, while the other order would turn it into the full 60 s, or
  // 3600 steps.
  const float steps = std::min(seconds, kMaxWarmUpSeconds) * 60.0f;
  // A part of a step counts as a whole one: 0.51 s gives 30.6, so i runs from 0 to 30 and 31 steps
  // are taken. The pause is not looked at, so a world can be warmed up before Start.
  for (int i = 0; float(i) < steps; ++i) impl->StepKit(1.0f / 60.0f);
  impl->ForgetOutOfWorldBodies();
}

// --- Line traces -----------------------------------------------------------------------

bool PhysicsWorld::Trace(RayCollectorKind kind, const Vector& from, const Vector& to,
                         HitData& hit) const {
  RayCollector collector(kind);
  // Traced into a local copy, so the caller's data is overwritten only once a hit is certain.
  HitData found;
  if (!TraceRay(impl->GetKitWorld(), from, to, collector, found)) return false;
  hit = found;
  return true;
}

// --- Underwater -----------------------------------------------------------------------

void PhysicsWorld::EnableUnderwaterWorld(bool on) { impl->EnableUnderwater(on); }
bool PhysicsWorld::IsUnderwaterWorld() const { return impl->IsUnderwater(); }

// --- Save games ------------------------------------------------------------------------

bool PhysicsWorld::SavePhysicsWorld(GFile* file) {
  if (!file || !file->PutToken(kSaveToken)) return false;
  const ActiveMeshTable& activeMeshes = impl->ActiveMeshes();
  // Once a write fails, ok stays false and the rest of the record is skipped, so the caller learns
  // of a failure at any point.
  bool ok = activeMeshes.SaveSettings(file);
  ok = ok && WriteValue(file, int32_t(impl->StaticMeshCount()));
  for (int i = 0; ok && i < impl->StaticMeshCount(); ++i) {
    const KitBody& body = impl->StaticMeshAt(i);
    const Entity* owner = OwnerOf(body);
    // A body whose owner is gone counts as deleted in play only if the flags were left on it as a
    // property; without them it is saved as having no owner, with flags 0.
    const bool deleted = !owner && HasBodyProperty(body, BodyPropertyKey::DeletedOwnerFlags);
    const uint32_t flags =
        owner ? owner->flags
              : uint32_t(deleted ? GetBodyProperty(body, BodyPropertyKey::DeletedOwnerFlags) : 0);
    // Gives 1 for an owner in a world, 0 for an owner outside one or for no owner, and 2 for a
    // deleted one.
    const uint8_t inWorld = deleted ? kOwnerDeleted : uint8_t(owner && owner->GetWorld() ? 1 : 0);
    // Group, flags, kit-world byte, World byte and life time must stay in this order and these
    // widths, because ReadRecordHead reads them back one by one.
    ok = WriteValue(file, uint8_t(body.GetFilterWord() & 0xFF)) &&
         WriteValue(file, int32_t(flags)) && WriteValue(file, uint8_t(body.GetWorld() ? 1 : 0)) &&
         WriteValue(file, inWorld) && WriteValue(file, owner ? owner->timeToDie : -1.0f);
  }
  ok = ok && activeMeshes.SaveSlots(file) && activeMeshes.SaveRecords(file);
  return ok;
}

namespace {

// The record's head: its token, the active meshes' settings and one entry
// per fixed body, read whole and checked against this level (a save of
// another level is refused here, before anything changes).
bool ReadRecordHead(GFile* file, PhysicsWorldImpl& impl,
                           std::map<uint8_t, ActivationSettings>& settings,
                           std::vector<StaticEntry>& entries) {
  if (!file || !file->TestToken(PhysicsWorld::kSaveToken) ||
      !ActiveMeshTable::ReadSettings(file, settings))
    return false;
  int32_t count = 0;
  if (!ReadValue(file, count)) return false;
  // Checked before the entries are sized, so a negative or huge count from a damaged file never
  // reaches resize.
  if (count != impl.StaticMeshCount()) {
    NoteRefusal("it holds %d fixed bodies, the level %d: it was not saved on this level",
                int(count), impl.StaticMeshCount());
    return false;
  }
  entries.resize(static_cast<size_t>(count));
  // Read field by field because the record holds 11 packed bytes per entry, while the struct in
  // memory has padding between its members. An owner byte above 2 is refused as well.
  for (StaticEntry& e : entries)
    if (!ReadValue(file, e.group) || !ReadValue(file, e.flags) || !ReadValue(file, e.inKitWorld) ||
        !ReadValue(file, e.inWorld) || !ReadValue(file, e.lifeTime) || e.inWorld > kOwnerDeleted)
      return false;
  for (int i = 0; i < count; ++i) {
    const Entity* owner = OwnerOf(impl.StaticMeshAt(i));
    // A body without an owner now has nothing to be compared with, so its entry is accepted.
    if (owner && !EntryFitsOwner(entries[size_t(i)], *owner)) {
      NoteRefusal("fixed body %d does not fit the level's mesh %s: it was not saved on this level",
                  i, owner->name.AsChar() ? owner->name.AsChar() : "");
      return false;
    }
  }
  return true;
}

}  // namespace

bool PhysicsWorld::LoadPhysicsWorld(GFile* file, RecordPass pass) {
  std::map<uint8_t, ActivationSettings> settings;
  std::vector<StaticEntry> entries;
  if (!ReadRecordHead(file, *impl, settings, entries)) return false;
  ActiveMeshTable& activeMeshes = impl->ActiveMeshes();
  if (pass == RecordPass::kCheck) {
    // The slots and records are checked as they will be read: after the
    // head has deleted the meshes it says were deleted.
    std::vector<const Entity*> going;
    for (size_t i = 0; i < entries.size(); ++i)
      if (entries[i].inWorld == kOwnerDeleted)
        if (const Entity* owner = OwnerOf(impl->StaticMeshAt(int(i)))) going.push_back(owner);
    return activeMeshes.LoadSlots(file, pass, going) &&
           activeMeshes.LoadRecords(file, pass, going);
  }
  // The level is changed from here on, so any check that should refuse the save without side
  // effects belongs above.
  activeMeshes.TakeSettings(settings);
  const int count = int(entries.size());
  KitWorld& kitWorld = impl->GetKitWorld();
  std::vector<Entity*> deleted;
  for (int i = 0; i < count; ++i) {
    const StaticEntry& e = entries[size_t(i)];
    KitBody& body = impl->StaticMeshAt(i);
    // Bodies are only taken out here: an entry that says the body was in the kit world does not
    // add it back.
    if (!e.inKitWorld && body.GetWorld() == &kitWorld) kitWorld.RemoveBody(body);
    // Only the low byte is compared, so a body already in the saved group keeps its filter word
    // untouched.
    if ((body.GetFilterWord() & 0xFF) != e.group) SetCollisionWord(body, e.group);
    Entity* owner = OwnerOf(body);
    // A body without an owner takes only the kit-world state and the group from its entry.
    if (!owner) continue;
    if (e.inWorld == kOwnerDeleted) {
      // Several fixed bodies can name the same owner; listing it once keeps it from being deleted
      // twice. The deletion waits until the loop is over, so no owner is freed while later bodies
      // may still point to it.
      if (std::find(deleted.begin(), deleted.end(), owner) == deleted.end())
        deleted.push_back(owner);
      continue;
    }
    // Works one way only: an owner saved outside the World is removed from it, but one that is
    // already outside is not put back.
    if (!e.inWorld && owner->GetWorld()) owner->GetWorld()->RemoveEntity(owner);
    const uint32_t restored = RestoredFlags(*owner);
    // Bits outside the mask stay the owner's, bits inside it come from the save, and
    // kEntityKeepWhenExpired is set whatever either held. A mesh that is visible now but was saved
    // hidden becomes hidden.
    owner->flags = (owner->flags & ~restored) | (uint32_t(e.flags) & restored) | kEntityKeepWhenExpired;
    owner->timeToDie = e.lifeTime;
  }
  // The meshes play deleted go again, with their objects (their slots
  // empty) and their active-mesh records, as they had before the save.
  for (Entity* owner : deleted)
    if (level) level->DeleteEntity(owner);

  // Slots come before records, as SavePhysicsWorld wrote them, since both read on from the file's
  // current position.
  if (!activeMeshes.LoadSlots(file) || !activeMeshes.LoadRecords(file)) return false;

  // The 49 steps add up to only 0.00049 s, so the restored bodies hardly move.
  for (int i = 0; i < 49; ++i) impl->StepKit(0.00001f);
  return true;
}
