// Arbitrary bytes as a physics scene file (".hke"), text or binary as the
// first byte says: imported whole into a fresh kit world over Bullet, the
// element tree walked (bodies, actions, constraints), the world stepped,
// everything released. Nothing may crash, hang or
// allocate beyond what the input's size justifies.
#include <cstddef>
#include <cstdint>
#include <span>

#include "physics/scene/actions/HkeAction.h"
#include "physics/scene/bodies/HkeGeometry.h"
#include "physics/scene/bodies/HkePrimitive.h"
#include "physics/scene/bodies/HkeRigidBody.h"
#include "physics/scene/constraints/HkeConstraint.h"
#include "physics/scene/reader/HkeReport.h"
#include "physics/scene/world/HkeImporter.h"
#include "physics/scene/world/HkeWorld.h"
#include "platform/physics/BulletKit.h"

namespace {

// Keeps the kit's error output quiet: fuzzing prints thousands of them.
class SilentReports final : public KitReportHandler {
 public:
  bool OnError(const char*, const char*, const char*, int) override { return true; }
  bool OnWarning(const char*, const char*, const char*, int) override { return true; }
  bool OnReport(const char*, const char*, const char*, int) override { return true; }
};

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  KitRef<SilentReports> silent = KitRef<SilentReports>::Adopt(new SilentReports);
  KitSetReportHandler(silent.Get());
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size) {
  KitRef<KitWorld> world = GetBulletKit().CreateWorld(KitWorldDesc{});
  HkeWorld scene(*world);
  HkeReport report;
  HkeImporter::Import(std::span<const uint8_t>(bytes, size), scene, report);
  // What callers read after an import.
  for (int i = 0; i < scene.CountRigidBodies(); ++i) {
    RigidBody* body = scene.GetRigidBody(i);
    body->GetKitBody()->GetTransform();
    for (const auto& primitive : body->GetPrimitives())
      if (auto* geometric = dynamic_cast<GeometricPrimitive*>(primitive.get()))
        if (Geometry* geometry = geometric->GetGeometry()) geometry->GetVertices();
  }
  for (int i = 0; i < scene.CountActions(); ++i) scene.GetAction(i)->GetKitObject();
  for (int i = 0; i < scene.CountConstraints(); ++i) {
    HkeConstraint* constraint = scene.GetConstraint(i);
    constraint->GetKitObject()->GetParams();
    if (constraint->IsBreakable()) constraint->GetBreakableKitObject()->GetThresholdSquared();
  }
  // The actions and joints act: a few steps of the imported world.
  for (int i = 0; i < 4; ++i) world->Step(1.0f / 60);
  return 0;
}
