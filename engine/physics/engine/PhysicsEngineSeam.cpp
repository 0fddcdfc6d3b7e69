/*
 * Lets the system make, step and free the physics engine through an interface; the engine is
 * passed into each call, so the one Seam object holds no state.
 */
#include "physics/engine/PhysicsEngineSeam.h"

#include "physics/engine/PhysicsEngine.h"
#include "system/EngineSeams.h"

namespace {

class Seam : public PhysicsSeam {
 public:
  PhysicsEngine* Create() override {
    PhysicsEngine* engine = new PhysicsEngine;
    // Init runs here, so callers never receive an engine that is not attached.
    engine->Init();
    return engine;
  }
  void Destroy(PhysicsEngine* engine) override { delete engine; }
  void ResetStepRate(PhysicsEngine* engine) override {
    engine->physicsFPS = PhysicsEngine::kDefaultPhysicsFPS;
  }
  void Tick(PhysicsEngine* engine, float seconds, bool skipEntityUpdate) override {
    engine->Tick(seconds, skipEntityUpdate);
  }
};

}  // namespace

PhysicsSeam* PhysicsEngineSeam() {
  static Seam seam;
  return &seam;
}
