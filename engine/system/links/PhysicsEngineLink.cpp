/*
 * Gives the engine's system object its physics: it makes, steps, tunes, saves and deletes a
 * PhysicsEngine. Most methods pass straight through to the engine given; the step rate and the
 * prediction switch are written directly into its fields. Two methods work on a single character's
 * body instead and accept null.
 */
#include "system/links/PhysicsEngineLink.h"

#include "physics/engine/PhysicsEngine.h"
#include "physics/object/PhysicsObject.h"
#include "system/links/EngineLinks.h"

namespace {

class PhysicsEngineLinkImpl : public PhysicsLink {
 public:
  PhysicsEngine* Create() override {
    PhysicsEngine* engine = new PhysicsEngine;
    // Init runs before the pointer is handed out, so callers receive an engine that is already
    // initialised and need no second step.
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
  // The local player's command of the frame: its action bits, the view's
  // angles and the frame's time, run by its character.
  void MultiPlayerAction(PhysicsObject* body, float yaw, float pitch, float seconds) override {
    // A null body makes the command do nothing, so the caller can pass on a player that has no
    // body.
    if (body) body->MultiPlayerActionNonPhysic(yaw, pitch, seconds);
  }
  // Without a body the answer is 0.0, which a caller cannot tell apart from a real facing of 0.
  float Facing(PhysicsObject* body) override { return body ? body->GetOrientation() : 0.0f; }
  void ApplyTweaks(PhysicsEngine* engine) override { engine->GetTweaksFromScript(); }
  void SetStepRate(PhysicsEngine* engine, int stepsPerSecond) override {
    engine->physicsFPS = stepsPerSecond;
  }
  int StepRate(PhysicsEngine* engine) override { return engine->physicsFPS; }
  // Packing gives no result to pass on, so true is returned once it is done. ReadTweaks, by
  // contrast, reports the engine's own answer.
  bool PackTweaks(PhysicsEngine* engine, UdpMessage* message) override {
    engine->PackTweaksIntoMessage(message);
    return true;
  }
  bool ReadTweaks(PhysicsEngine* engine, UdpMessage* message) override {
    return engine->GetTweaksFromMessage(message);
  }
  void SetEnemyPredictionInterpolation(PhysicsEngine* engine, bool on) override {
    engine->tweaks.netcodeEnemyPredictionInterpolation = on;
  }
  bool SavePhysics(PhysicsEngine* engine, GFile* file) override { return engine->SavePhysics(file); }
  bool LoadPhysics(PhysicsEngine* engine, GFile* file, RecordPass pass) override {
    return engine->LoadPhysics(file, pass);
  }
};

}  // namespace

PhysicsLink* PhysicsEngineLink() {
  static PhysicsEngineLinkImpl link;
  return &link;
}
