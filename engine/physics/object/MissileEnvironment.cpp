// The engine's answers to a missile's flight: the system driver's clock, the
// loaded level's frame counter, the network device's role and the scripts'
// message queue. Without an engine, a level or a network device it answers
// time 0, frame 0, no client.

#include "core/script/Script.h"
#include "core/system/engine/EngineContext.h"
#include "net/device/NetworkDevice2.h"
#include "physics/object/MPMissileController.h"
#include "physics/object/PhysicsObject.h"
#include "world/World.h"
#include "world/entities/Entity.h"

namespace {

class EngineMissileEnvironment final : public MissileEnvironment {
 public:
  uint32_t NowMs() const override { return Engine() ? Engine()->driver.GetCurrentTimeMS() : 0; }
  int32_t FrameCounter() const override { return EngineWorld() ? EngineWorld()->frameCounter : 0; }
  bool IsClient() const override { return EngineNetwork() && EngineNetwork()->IsClient(); }
  bool ReportsCollisions(Entity* entity) const override {
    const PhysicsObject* object = entity ? entity->GetPhysicsObject() : nullptr;
    return object && object->GetCollisionCallbacks();
  }
  void Collision(Entity* entity, const Vector& at, const Vector& n, Entity* other, KitBody* body,
                 KitBody* otherBody) override {
    GScript.QueueMessage("COLLISION_WITH_OTHER_ENTITY", "%e,%f,%f,%f,%f,%f,%f,%e,%p,%p", entity,
                         at.x, at.y, at.z, n.x, n.y, n.z, other, static_cast<void*>(body),
                         static_cast<void*>(otherBody));
  }
};

}  // namespace

MissileEnvironment& GetEngineMissileEnvironment() {
  static EngineMissileEnvironment environment;
  return environment;
}
