/*
 * Runs the physics worlds from one list whose order counts: ticks, entity updates, saves and loads
 * all walk it by index, so a saved record returns to the world at the same place. MakePhysicsWorld
 * adds to the list and Forget takes away. Init takes over the kit's report handler and the level
 * link, which the destructor gives back only if Init ran.
 */
#include "physics/engine/PhysicsEngine.h"

#include <cmath>

#include "core/files/GFile.h"
#include "core/files/ReadRefusal.h"
#include "net/UdpMessage.h"
#include "physicskit/CollisionGroups.h"
#include "physicskit/KitReportFilter.h"
#include "physics/ragdoll/Ragdoll.h"
#include "physics/world/ModelJoints.h"
#include "physics/world/PhysicsLevelLink.h"
#include "physics/world/PhysicsObjectLink.h"
#include "physics/world/PhysicsWorld.h"
#include "physics/world/PhysicsWorldImpl.h"
#include "platform/physics/BulletKit.h"
#include "world/World.h"

PhysicsEngine::PhysicsEngine() : PhysicsEngine(GetBulletKit()) {}

PhysicsEngine::PhysicsEngine(PhysicsKit& physicsKit) : kit(physicsKit) {}

PhysicsEngine::~PhysicsEngine() {
  // Each world's destructor takes it out of the list; a level that holds
  // its world lets go of it first (and frees it through the link).
  while (worlds.Size() > 0) {
    PhysicsWorld* world = worlds[0];
    // Setting the level's world to null frees the world and shortens the list, so the line below
    // compares the pointer without following it and deletes only a world that is still listed.
    if (initialised && world->level && world->level->GetPhysicsWorld() == world)
      world->level->SetPhysicsWorld(nullptr);
    if (worlds.Size() > 0 && worlds[0] == world) delete world;
  }
  if (initialised) {
    KitSetReportHandler(previousReports.Get());
    PhysicsLevelLink::Get().Detach(this);
  }
}

void PhysicsEngine::Init() {
  // A second run would save the filter's own handler as the previous one, and the destructor could
  // no longer restore the first.
  if (initialised) return;
  initialised = true;
  // Must come before the filter is installed, which replaces the handler read here.
  previousReports = KitRef<KitReportHandler>(&KitGetReportHandler());
  InstallKitReportFilter();
  PhysicsLevelLink::Get().Attach(this);
}

// --- Tweaks ----------------------------------------------------------------------

void PhysicsEngine::GetTweaksFromScript() {
  tweaks.ReadFromScript();
  currentPlayerSpeed = tweaks.playerMove.playerSpeed;
}

void PhysicsEngine::PackTweaksIntoMessage(UdpMessage* message) const {
  if (message) tweaks.PackIntoMessage(*message);
}

bool PhysicsEngine::GetTweaksFromMessage(UdpMessage* message) {
  return message && tweaks.ReadFromMessage(*message);
}

// --- Stepping ----------------------------------------------------------------------

bool PhysicsEngine::Tick(float seconds, bool skipEntityUpdate) {
  bool stepped = false;
  // Tick stands left of the ||, so every world is stepped even after one has reported true.
  for (int i = 0; i < worlds.Size(); ++i) stepped = worlds[i]->Tick(seconds) || stepped;
  // A second loop, so entities are updated only after all worlds have ticked.
  if (!skipEntityUpdate)
    for (int i = 0; i < worlds.Size(); ++i) worlds[i]->UpdateEntities(0);
  if (playerSpeedResetPending) {
    // Applied after the worlds have ticked, so this frame's steps still ran with the old speed.
    currentPlayerSpeed = tweaks.playerMove.playerSpeed;
    playerSpeedResetPending = false;
  }
  return stepped;
}

void PhysicsEngine::UpdatePredictionTick(float seconds) {
  for (int i = 0; i < worlds.Size(); ++i) worlds[i]->UpdatePredictionTick(seconds);
}

// --- Save games ----------------------------------------------------------------------

bool PhysicsEngine::SavePhysics(GFile* file) {
  if (!file || !file->PutToken(kSaveToken)) return false;
  const int32_t count = worlds.Size();
  if (file->Write(&count, 4) != 4) return false;
  // The first world that fails ends the save; what was written before it stays in the file.
  for (int i = 0; i < count; ++i)
    if (!worlds[i]->SavePhysicsWorld(file)) return false;
  const float speeds[2] = {tweaks.playerMove.playerSpeed, tweaks.playerMove.jumpStrength};
  return file->Write(speeds, int(sizeof speeds)) == int(sizeof speeds);
}

bool PhysicsEngine::LoadPhysics(GFile* file, RecordPass pass) {
  if (!file || !file->TestToken(kSaveToken)) return false;
  int32_t count = 0;
  if (file->Read(&count, 4) != 4) return false;
  // Fewer records than worlds is accepted: with one record and two worlds, the second world is
  // left untouched.
  if (count < 0 || count > worlds.Size()) {
    NoteRefusal("it holds %d physics worlds, the level %d", int(count), worlds.Size());
    return false;
  }
  for (int i = 0; i < count; ++i)
    if (!worlds[i]->LoadPhysicsWorld(file, pass)) return false;
  // Read into a local array first, so a short read or a number that is not finite leaves both
  // tweaks as they were.
  float speeds[2];
  if (file->Read(speeds, int(sizeof speeds)) != int(sizeof speeds)) return false;
  // The tweaks never hold a number that is not finite (PhysicsTweaks.cpp),
  // and so no save does.
  if (!std::isfinite(speeds[0]) || !std::isfinite(speeds[1])) {
    NoteRefusal("a player's speed or jump strength that is not a finite number");
    return false;
  }
  // The check pass turns back only here, after it has read and tested the same bytes an applying
  // pass would.
  if (pass == RecordPass::kCheck) return true;
  tweaks.playerMove.playerSpeed = speeds[0];
  tweaks.playerMove.jumpStrength = speeds[1];
  return true;
}

// --- Worlds ----------------------------------------------------------------------------

PhysicsWorld* PhysicsEngine::MakePhysicsWorld(World* level, float period, float threshold) {
  PhysicsWorld* world = new PhysicsWorld(*this, kit, period, threshold);
  world->level = level;
  worlds.Add(world);
  return world;
}

void PhysicsEngine::Forget(PhysicsWorld* world) {
  // A world that is not in the list is ignored.
  const int at = worlds.Find(world);
  if (at >= 0) worlds.Remove(at);
}

PhysicsWorld* PhysicsEngine::GetWorldFromRigidBody(const KitBody* body) const {
  const KitWorld* kitWorld = body ? body->GetWorld() : nullptr;
  if (!kitWorld) return nullptr;
  // Worlds are matched by the address of their kit world.
  for (int i = 0; i < worlds.Size(); ++i)
    if (&worlds[i]->Impl().GetKitWorld() == kitWorld) return worlds[i];
  return nullptr;
}

int PhysicsEngine::RigidBodyInfo(const KitBody* body, Entity*& entity, int& joint) const {
  if (!body) return 0;
  // The property holds the owner's address as an integer; 0 means the body has no entity.
  Entity* owner = reinterpret_cast<Entity*>(GetBodyProperty(*body, BodyPropertyKey::Entity));
  if (!owner) return 0;
  PhysicsObject* object = owner->GetPhysicsObject();
  // The entity's own body is tried before its ragdoll. On this path joint is not written, so a
  // caller may read it only after a result of 2.
  if (object && GetPhysicsObjectLink().Body(object) == body) {
    entity = owner;
    return 1;
  }
  const Ragdoll* ragdoll = GetModelJoints().RagdollOf(*owner);
  const int bone = ragdoll ? ragdoll->GetJointFromHavokBody(body) : -1;
  // Joint 0 is a valid joint; only a negative index means that the body is not in the ragdoll.
  // Neither output has been written at this point.
  if (bone < 0) return 0;
  entity = owner;
  joint = bone;
  return 2;
}

int PhysicsEngine::BarrierInfo(const KitBody* body) {
  if (!body || body->GetMotion() != KitMotion::Fixed) return 0;
  const int group = CollisionGroupOf(*body);
  // The motion test above comes first, so a moving body in group 22 or 27 gives 0.
  return group == 22 ? 1 : group == 27 ? 2 : 0;
}
