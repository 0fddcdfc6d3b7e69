#pragma once
// PhysicsEngine: the engine's one physics object. It starts the physics
// kit's report filtering, holds the tunable physics constants (the tweaks),
// keeps the physics worlds of the levels and steps them once per frame,
// writes and reads the physics section of save games, and carries the
// multiplayer tweaks from a server to its clients in the tweak block.
//
// The system object makes it (constructor, then Init) when a state with
// physics begins and deletes it in state 0, through its physics link
// (PhysicsEngineLink.h). The engine owns its worlds: MakePhysicsWorld adds
// one, a world's destructor takes itself out of the list, and the engine's
// destructor deletes those left. It also owns the hull cache, which lives
// as long as the engine does.
//
// Save-game section (little-endian; between the audio chunk and the
// pathfinder's section):
//
//   size    content
//   2       section token 0x5E47 (24135)
//   4       int32 number of worlds
//   varies  each world's record, in list order (PhysicsWorld::SavePhysicsWorld)
//   4       float Tweak.PlayerMove.PlayerSpeed
//   4       float Tweak.PlayerMove.JumpStrength
//
// LoadPhysics hands each record to the world of the same index; a count
// above the worlds present, a failed record, a wrong token or a short
// section gives false. The state read before the failure stays; the two
// speeds are taken only when both were read whole. A save game's load
// checks the whole section first (RecordPass::kCheck), changing nothing.
//
// Main thread only.

#include <cstdint>

#include "core/base/DynamicArray.h"
#include "core/files/RecordPass.h"
#include "physics/engine/HullCache.h"
#include "physics/engine/PhysicsTweaks.h"
#include "platform/physics/KitReport.h"
// EnginePhysics(), the running engine's physics engine, is declared with
// the world's physics link.
#include "world/registry/WorldPhysicsLink.h"

class Entity;
class GFile;
class KitBody;
class PhysicsKit;
class PhysicsWorld;
class UdpMessage;
class World;

class PhysicsEngine {
 public:
  static constexpr uint16_t kSaveToken = 0x5E47;
  static constexpr int32_t kDefaultPhysicsFPS = 45;

  // Every tweak at its default, 45 steps per second, no world; the worlds
  // are made with the Bullet kit, or the kit given (tests).
  PhysicsEngine();
  explicit PhysicsEngine(PhysicsKit& kit);
  // Deletes every world, puts the kit's report handling and the world's
  // physics link back as they were before Init.
  ~PhysicsEngine();
  PhysicsEngine(const PhysicsEngine&) = delete;
  PhysicsEngine& operator=(const PhysicsEngine&) = delete;

  // Installs the kit's report filter (the kit's known, harmless reports
  // silenced) and makes this engine the one the world's physics link
  // reaches (WorldPhysicsLink.h).
  void Init();

  // --- Tweaks -------------------------------------------------------------
  // From the scripts' Tweak and Cfg tables (PhysicsTweaks.h); then the speed
  // in force becomes Tweak.PlayerMove.PlayerSpeed.
  void GetTweaksFromScript();
  void PackTweaksIntoMessage(UdpMessage* message) const;
  // False for a block that runs past the message (nothing taken).
  bool GetTweaksFromMessage(UdpMessage* message);

  // --- Stepping -----------------------------------------------------------
  // Ticks every world in list order (true when one reported a step), then,
  // unless skipEntityUpdate, copies the bodies' places to their entities
  // (UpdateEntities(0) on every world); a pending speed reset is applied
  // last.
  bool Tick(float seconds, bool skipEntityUpdate);
  void UpdatePredictionTick(float seconds);

  // --- Save games -----------------------------------------------------------
  // With RecordPass::kCheck the section is only checked (RecordPass.h).
  bool SavePhysics(GFile* file);
  bool LoadPhysics(GFile* file, RecordPass pass = RecordPass::kApply);

  // --- Worlds ---------------------------------------------------------------
  // A new, paused world of the level with the deactivator's period and
  // threshold; appended to the list.
  PhysicsWorld* MakePhysicsWorld(World* level, float period, float threshold);
  int WorldCount() const { return worlds.Size(); }
  PhysicsWorld* WorldAt(int i) const { return worlds[i]; }
  // The world whose kit world holds the body; null for none.
  PhysicsWorld* GetWorldFromRigidBody(const KitBody* body) const;
  // 1 when the body is its entity's own physics body (entity set), 2 a
  // ragdoll's (entity and joint set), 0 for any other body or none.
  int RigidBodyInfo(const KitBody* body, Entity*& entity, int& joint) const;
  // For a fixed body: 1 in group 22 (a barrier), 2 in group 27 (a monster
  // barrier); 0 for every other body and for none.
  static int BarrierInfo(const KitBody* body);

  // --- Values ---------------------------------------------------------------
  PhysicsTweaks tweaks;
  // The single-player walking speed in force.
  float currentPlayerSpeed = 9.0f;
  // Set by single-player movement when the speed in force must return to
  // Tweak.PlayerMove.PlayerSpeed; cleared by SetPlayerSpeed and Tick.
  bool playerSpeedResetPending = false;
  // Physics steps per second in multiplayer.
  int32_t physicsFPS = kDefaultPhysicsFPS;
  HullCache hullCache;

 private:
  friend class PhysicsWorld;
  // A world's destructor takes it out of the list.
  void Forget(PhysicsWorld* world);

  PhysicsKit& kit;
  DynamicArray<PhysicsWorld*> worlds;
  bool initialised = false;
  // The kit's report handler before Init, put back by the destructor.
  KitRef<KitReportHandler> previousReports;
};
