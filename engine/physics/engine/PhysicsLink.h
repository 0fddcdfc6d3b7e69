#pragma once
// The physics engine's link: how the system object makes, steps and frees
// the physics engine, and how the floors above the physics (the network
// game's load-level tweaks, the WORLD library's step rate) ask it for what
// a test may fake.
//
// The base class is its absence, the slot below keeps it in use
// (core/system/engine/LinkSlot.h says how the wiring and a test fill it).

#include "core/files/RecordPass.h"
#include "core/system/engine/LinkSlot.h"

class GFile;
class PhysicsEngine;
class PhysicsObject;
class UdpMessage;

// The physics engine: made when a state with physics begins (2 to 5).
class PhysicsLink {
 public:
  virtual ~PhysicsLink() = default;
  // A new engine, already through its Init; null: no physics.
  virtual PhysicsEngine* Create() { return nullptr; }
  virtual void Destroy(PhysicsEngine*) {}
  // A state that keeps its engine sets the steps per second back to 45.
  virtual void ResetStepRate(PhysicsEngine*) {}
  // Steps every physics world; updateEntities only for the multiplayer
  // client.
  virtual void Tick(PhysicsEngine*, float /*seconds*/, bool /*updateEntities*/) {}
  // The local player's view angles (radians) for the frame, multiplayer.
  virtual void MultiPlayerAction(PhysicsObject*, float /*yaw*/, float /*pitch*/,
                                 float /*seconds*/) {}
  // The body's facing (radians, the yaw a command carries); 0 without one.
  virtual float Facing(PhysicsObject*) { return 0.0f; }
  // Reads the physics tweaks from the scripts' tables again.
  virtual void ApplyTweaks(PhysicsEngine*) {}
  // The physics steps per second (WORLD.SetPhysicsFPS clamps them first).
  virtual void SetStepRate(PhysicsEngine*, int /*stepsPerSecond*/) {}
  // The steps per second; 0 without physics.
  virtual int StepRate(PhysicsEngine*) { return 0; }
  // The tweak block of a server's load-level message: written from the
  // engine's tweaks, or read into them (false: damaged, nothing taken).
  // Both false without physics, which writes and reads nothing.
  virtual bool PackTweaks(PhysicsEngine*, UdpMessage*) { return false; }
  virtual bool ReadTweaks(PhysicsEngine*, UdpMessage*) { return false; }
  // The multiplayer switch that smooths other players' predicted motion.
  virtual void SetEnemyPredictionInterpolation(PhysicsEngine*, bool) {}
  // The physics section of a save game: the engine's record, then one
  // record per physics world. False when it could not be written or read.
  // A read with RecordPass::kCheck only checks the section (RecordPass.h).
  virtual bool SavePhysics(PhysicsEngine*, GFile*) { return true; }
  virtual bool LoadPhysics(PhysicsEngine*, GFile*, RecordPass) { return true; }
};

// The PhysicsLink in use and its default.
LinkSlot<PhysicsLink>& PhysicsLinkSlot();
inline PhysicsLink& GetPhysicsLink() { return PhysicsLinkSlot().InUse(); }
