#include "physics/character/CharacterEnvironment.h"

#include "core/script/Script.h"
#include "physics/engine/PhysicsEngine.h"
#include "physics/engine/PhysicsTweaks.h"
#include "system/ORVSystem.h"
#include "world/World.h"

namespace {

class EngineCharacterEnvironment final : public CharacterEnvironment {
 public:
  const PhysicsTweaks& Tweaks() const override {
    if (GEngine && GEngine->physics) return GEngine->physics->tweaks;
    return defaults_;
  }
  bool NearLadder(const Vector& point) const override {
    return GEngine && GEngine->world && GEngine->world->NearLadder(point);
  }
  bool OnIce(const Vector& point) const override {
    return GEngine && GEngine->world && GEngine->world->OnIce(point);
  }
  int32_t FrameCounter() const override {
    return GEngine && GEngine->world ? GEngine->world->frameCounter : 0;
  }
  uint32_t NowMs() const override { return GEngine ? GEngine->driver.GetCurrentTimeMS() : 0; }
  void HitGround(Entity* entity, float impact) override {
    GScript.QueueMessage("PLAYER_HIT_GROUND", "%e,%f", entity, impact);
  }

 private:
  PhysicsTweaks defaults_;
};

}  // namespace

CharacterEnvironment& GetEngineCharacterEnvironment() {
  static EngineCharacterEnvironment environment;
  return environment;
}

namespace {
CharacterEnvironment*& Installed() {
  static CharacterEnvironment* environment = nullptr;
  return environment;
}
}  // namespace

CharacterEnvironment& GetCharacterEnvironment() {
  return Installed() ? *Installed() : GetEngineCharacterEnvironment();
}

CharacterEnvironment* SetCharacterEnvironment(CharacterEnvironment* environment) {
  CharacterEnvironment* previous = &GetCharacterEnvironment();
  Installed() = environment;
  return previous;
}
