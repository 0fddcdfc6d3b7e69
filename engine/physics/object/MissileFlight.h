#pragma once
// MissileFlight: the multiplayer flight prediction of a missile's physics
// object (a server and its clients advance it alike in whole
// milliseconds). While an object has one, its velocity, teleports, linear
// damping and entity placement are the flight's, and the physics world
// advances it with every fixed step.
//
// The engine's factory makes an MPMissileController (MPMissileController.h)
// on the engine's environment. Tests install recording factories
// (SetMissileFlightFactory).
//
// Main thread only.

#include <memory>

#include "core/math/Vector.h"

class KitBody;
class KitWorld;
class MPMissileController;

class MissileFlight {
 public:
  virtual ~MissileFlight() = default;
  virtual void Simulate(int milliseconds) = 0;
  virtual Vector GetVelocity() const = 0;
  virtual void SetVelocity(const Vector& v) = 0;
  virtual void AddVelocity(const Vector& v) { SetVelocity(GetVelocity() + v); }
  // The body's new origin.
  virtual void SetPosition(const Vector& origin) = 0;
  virtual void SetLinearDamping(float d) = 0;
  // After a physics step: the body (and so the entity) where the flight is.
  virtual void UpdateEntity() = 0;
  // The controller behind the flight, for the network state; null for
  // another kind of flight.
  virtual MPMissileController* Controller() { return nullptr; }
};

class MissileFlightFactory {
 public:
  virtual ~MissileFlightFactory() = default;
  // The flight of the body (of an object of that size) in the kit world;
  // kind is the caller's value. Null: none. The base class makes an
  // MPMissileController.
  virtual std::unique_ptr<MissileFlight> Create(KitWorld& world, KitBody& body, float size,
                                                int kind);
};

// The factory in use; never null.
MissileFlightFactory& GetMissileFlightFactory();
// Installs a factory (null: the engine's) and returns the one in
// use before. Not owned.
MissileFlightFactory* SetMissileFlightFactory(MissileFlightFactory* factory);
