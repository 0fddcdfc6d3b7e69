// WORLD: line traces through the level's physics world, pushes,
// explosions and the underwater switch. The entries unpack their arguments and call the level's
// physics world; a kit body from the scripts is used only when it is one of
// that world's.
#include <cmath>

#include "core/math/Finite.h"
#include "core/script/Script.h"
#include "physics/collide/RayCollectors.h"
#include "physics/lib/ScriptTraces.h"
#include "physics/lib/WorldPhysicsFunctions.h"
#include "physics/world/PhysicsWorld.h"
#include "world/World.h"
#include "world/registry/ScriptEntities.h"

namespace luaworld {
namespace {

// Null without a running level or without its physics world, so the callers test the result before
// using it. It is looked up on each call and not kept, since the level can change between two
// script calls.
PhysicsWorld* LevelPhysics() {
  World* world = EngineWorld();
  return world ? world->GetPhysicsWorld() : nullptr;
}

// Reads three slots in a row, with 0 for a number that is missing. An omitted vector is therefore
// the origin, which passes the finite tests below.
Vector VectorFrom(Script& script, int first) {
  return Vector(script.GetFloat(first, 0), script.GetFloat(first + 1, 0),
                script.GetFloat(first + 2, 0));
}

// A trace from the point in slots 1-3 to the one in 4-6 by one of the
// physics world's traces.
template <bool (PhysicsWorld::*Trace)(const Vector&, const Vector&, HitData&) const>
int TraceBy(lua_State* L) {
  Script script(L);
  const Vector from = VectorFrom(script, 1);
  const Vector to = VectorFrom(script, 4);
  const PhysicsWorld* physics = LevelPhysics();
  HitData hit;
  // The tests run left to right, so the trace is called only with a physics world and two finite
  // ends. Otherwise found is false and PushTraceResult answers the single false without needing
  // hit filled.
  const bool found = physics && Finite(from) && Finite(to) && (physics->*Trace)(from, to, hit);
  return PushTraceResult(L, found, hit);
}

}  // namespace

// These three share their arguments and results; the template argument picks the physics world's
// trace at compile time.
int LineTrace(lua_State* L) { return TraceBy<&PhysicsWorld::LineTrace>(L); }
int LineTraceHitPlayerBalls(lua_State* L) { return TraceBy<&PhysicsWorld::LineTraceHitPlayer>(L); }
int LineTraceFixedGeom(lua_State* L) { return TraceBy<&PhysicsWorld::LineTraceFixedGeom>(L); }

// Answers only whether something was hit: the hit data is dropped, so this one does not go through
// TraceBy and its ten values.
int LineTraceFirstHit(lua_State* L) {
  Script script(L);
  const Vector from = VectorFrom(script, 1);
  const Vector to = VectorFrom(script, 4);
  const PhysicsWorld* physics = LevelPhysics();
  HitData hit;
  script.PushBool(physics && Finite(from) && Finite(to) &&
                  physics->LineTraceFirstHit(from, to, hit));
  return 1;
}

int HitPhysicObject(lua_State* L) {
  Script script(L);
  void* pointer = script.GetLightUD(1, nullptr);
  const Vector point = VectorFrom(script, 2);
  const Vector impulse = VectorFrom(script, 5);
  PhysicsWorld* physics = LevelPhysics();
  // Light user data is a bare address without type or lifetime, so OwnsBody has to accept it
  // before the cast and before anything reads through it.
  if (physics && physics->OwnsBody(pointer) && Finite(point) && Finite(impulse))
    PhysicsWorld::HitEntity(static_cast<KitBody*>(pointer), point, impulse);
  return 0;
}

namespace {

// The arguments both explosions begin with: the centre, strength, radius,
// the two numbers passed on to the messages and the value.
struct Blast {
  // BlastAt fills these by position from a braced list, so a change to their order has to be made
  // there too.
  Vector centre;
  float strength, radius;
  int a, b;
  float value;
};

// Reads slots 1 to 8. A missing slot 6 gives -1, the other missing numbers give 0.
Blast BlastAt(Script& script) {
  return {VectorFrom(script, 1), script.GetFloat(4, 0), script.GetFloat(5, 0),
          script.GetInt(6, -1),  script.GetInt(7, 0),   script.GetFloat(8, 0)};
}

}  // namespace

int Explosion2(lua_State* L) {
  Script script(L);
  const Blast blast = BlastAt(script);
  if (PhysicsWorld* physics = LevelPhysics(); physics && Finite(blast.centre))
    physics->Explosion(blast.centre, blast.strength, blast.radius, blast.a, blast.b, blast.value);
  return 0;
}

int MultiplayerExplosion(lua_State* L) {
  Script script(L);
  const Blast blast = BlastAt(script);
  // Follows the eight slots BlastAt has read; 1 when the script leaves it out.
  const float upward = script.GetFloat(9, 1.0f);
  if (PhysicsWorld* physics = LevelPhysics(); physics && Finite(blast.centre))
    physics->MultiplayerExplosion(blast.centre, blast.strength, blast.radius, blast.a, blast.b,
                                  blast.value, upward);
  return 0;
}

int CheckStartGlass(lua_State* L) {
  Script script(L);
  void* pointer = script.GetLightUD(1, nullptr);
  const Vector point = VectorFrom(script, 2);
  const float radius = script.GetFloat(5, 0.5f);
  const Vector direction = VectorFrom(script, 6);
  PhysicsWorld* physics = LevelPhysics();
  // The arguments are the body, the point in slots 2-4, the radius (0.5 if left out) and the
  // direction in slots 6-8. One failed test answers false and the glass is not touched.
  const bool hit = physics && physics->OwnsBody(pointer) && Finite(point) && Finite(direction) &&
                   std::isfinite(radius) &&
                   physics->CheckStartGlass(static_cast<KitBody*>(pointer), point, radius,
                                            direction);
  script.PushBool(hit);
  return 1;
}

// Shares only its first five slots with Blast: slots 6 and 7 are floats here, the maximum and the
// spread, so it unpacks its arguments itself.
int ExplosionUp(lua_State* L) {
  Script script(L);
  const Vector centre = VectorFrom(script, 1);
  const float strength = script.GetFloat(4, 0);
  const float radius = script.GetFloat(5, 0);
  const float maximum = script.GetFloat(6, 0);
  const float spread = script.GetFloat(7, 0);
  if (PhysicsWorld* physics = LevelPhysics(); physics && Finite(centre) && std::isfinite(spread))
    physics->ExplosionUp(centre, strength, radius, maximum, spread);
  return 0;
}

int ExplosionParabolic(lua_State* L) {
  Script script(L);
  const Vector centre = VectorFrom(script, 1);
  // Slot 4 is a time here, where the other explosions have their strength, and slots 6-8 hold a
  // target point.
  const float time = script.GetFloat(4, 0);
  const float radius = script.GetFloat(5, 0);
  const Vector target = VectorFrom(script, 6);
  if (PhysicsWorld* physics = LevelPhysics(); physics && Finite(centre) && Finite(target))
    physics->ExplosionParabolic(centre, time, radius, target);
  return 0;
}

int IsUnderwater(lua_State* L) {
  const PhysicsWorld* physics = LevelPhysics();
  Script(L).PushBool(physics && physics->IsUnderwaterWorld());
  return 1;
}

int MakeUnderwater(lua_State* L) {
  Script script(L);
  // Called without an argument it switches the underwater world off, as the missing value reads as
  // false.
  if (PhysicsWorld* physics = LevelPhysics())
    physics->EnableUnderwaterWorld(script.GetBool(1, false));
  return 0;
}

}  // namespace luaworld
