/*
 * Connects character movement to the running engine. Each query looks the engine objects up
 * afresh, so the answers follow a world or physics engine that appears or goes away later. One
 * installed pointer chooses between this environment and another, and null stands for this one.
 */
#include "physics/character/CharacterEnvironment.h"

#include "core/script/Script.h"
#include "core/system/engine/EngineContext.h"
#include "physics/engine/PhysicsEngine.h"
#include "physics/engine/PhysicsTweaks.h"
#include "world/World.h"

namespace {

class EngineCharacterEnvironment final : public CharacterEnvironment {
 public:
  const PhysicsTweaks& Tweaks() const override {
    if (EnginePhysics()) return EnginePhysics()->tweaks;
    return defaults_;
  }
  bool NearLadder(const Vector& point) const override {
    return EngineWorld() && EngineWorld()->NearLadder(point);
  }
  bool OnIce(const Vector& point) const override {
    return EngineWorld() && EngineWorld()->OnIce(point);
  }
  int32_t FrameCounter() const override {
    return EngineWorld() ? EngineWorld()->frameCounter : 0;
  }
  uint32_t NowMs() const override { return Engine() ? Engine()->driver.GetCurrentTimeMS() : 0; }
  void HitGround(Entity* entity, float impact) override {
    // script message PLAYER_HIT_GROUND(entity, impact): A player landed, with the landing's speed.
    GScript.QueueMessage("PLAYER_HIT_GROUND", "%e,%f", entity, impact);
  }

 private:
  // Kept as a member so that the reference returned by Tweaks stays valid after the call.
  PhysicsTweaks defaults_;
};

}  // namespace

CharacterEnvironment& GetEngineCharacterEnvironment() {
  static EngineCharacterEnvironment environment;
  return environment;
}

namespace {
// Returns a reference to the pointer itself, so that SetCharacterEnvironment can assign through
// it.
CharacterEnvironment*& Installed() {
  static CharacterEnvironment* environment = nullptr;
  return environment;
}
}  // namespace

CharacterEnvironment& GetCharacterEnvironment() {
  return Installed() ? *Installed() : GetEngineCharacterEnvironment();
}

CharacterEnvironment* SetCharacterEnvironment(CharacterEnvironment* environment) {
  // Read before the assignment below; it is never null, so a caller can pass it back later to
  // restore what was in force.
  CharacterEnvironment* previous = &GetCharacterEnvironment();
  Installed() = environment;
  return previous;
}
