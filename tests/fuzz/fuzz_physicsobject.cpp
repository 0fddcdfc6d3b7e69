// Arbitrary bytes as a physics object's save record (from the tag on, as
// the entity records hand it over), loaded into a falling object of a
// physics world with a floor, and into a player (whose controller takes a
// player's part of the record). A record that is refused leaves the object as
// it was; one that is taken saves and loads again, and the world steps on
// with it. Nothing may crash or read outside the bytes.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "core/files/GFile.h"
#include "physics/actions/HavokBody.h"
#include "physics/engine/PhysicsEngine.h"
#include "physics/object/PhysicsObject.h"
#include "physics/world/PhysicsWorld.h"
#include "physics/world/PhysicsWorldImpl.h"
#include "platform/physics/KitReport.h"
#include "system/ORVSystem.h"
#include "world/entities/Entity.h"

namespace {

class SilentReports final : public KitReportHandler {
 public:
  bool OnError(const char*, const char*, const char*, int) override { return true; }
  bool OnWarning(const char*, const char*, const char*, int) override { return true; }
  bool OnReport(const char*, const char*, const char*, int) override { return true; }
};

struct Scene {
  ORVSystem system;
  PhysicsEngine physics;
  PhysicsWorld* world = nullptr;
  Scene() {
    KitSetReportHandler(KitRef<KitReportHandler>::Adopt(new SilentReports).Get());
    GEngine = &system;
    system.state = kStateSinglePlayer;
    physics.Init();
    world = physics.MakePhysicsWorld(nullptr, 5.0f, 0.3f);
    world->Start(true);
    PhysicsKit& kit = world->Impl().Kit();
    KitRef<KitBoxShape> shape = kit.CreateBox(Vector(20, 0.5f, 20));
    KitBodyDesc desc;
    desc.shape = shape.Get();
    desc.motion = KitMotion::Fixed;
    desc.transform.translation = Vector(0, -0.5f, 0);
    desc.filterWord = 1;
    KitRef<KitBody> floor = kit.CreateBody(desc);
    world->Impl().AddStaticMesh(*floor);
  }
};

bool LoadFrom(PhysicsObject& object, const uint8_t* data, size_t size) {
  GMemFile file;
  void* block = std::malloc(size + 1);
  if (size) std::memcpy(block, data, size);
  file.Open(block, long(size), true);
  return object.LoadPO(&file);
}

void LoadInto(Scene& scene, uint32_t kind, const uint8_t* data, size_t size) {
  Entity entity;
  PhysicsObject* object = scene.world->CreatePhysicsObject(
      Vector(0, 3, 0), Quaternion(1, 0, 0, 0), kind, &entity, 1.0f, -1, true);
  if (!object) std::abort();
  const float mass = object->GetMass();
  const uint32_t flags = object->Flags();
  if (!LoadFrom(*object, data, size)) {
    if (object->GetMass() != mass || object->Flags() != flags || object->IsEnabled() ||
        object->Handle().ActionCount() != 0)
      std::abort();  // a refused record changed the object
  } else {
    GMemFile out;
    out.OpenGrowable("record", nullptr, nullptr);
    if (!object->SavePO(&out)) std::abort();
    // Kind and size lead the record; the loader reads from the tag on.
    if (out.GetSize() < 8 || !LoadFrom(*object, out.GetPtr() + 8, size_t(out.GetSize() - 8)))
      std::abort();  // what was written cannot be read back
    for (int i = 0; i < 5; ++i) {
      object->Tick(1.0f / 60);
      scene.world->Impl().StepKit(1.0f / 60);
      object->UpdateEntity(0);
    }
  }
  delete object;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static Scene scene;
  LoadInto(scene, 1, data, size);
  LoadInto(scene, PhysicsObject::kPlayerKind, data, size);
  return 0;
}
