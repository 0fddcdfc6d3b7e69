// Arbitrary bytes as a collision-cache file of a known level mesh: decoded
// as they are (a file that is not whole and ours is refused), then again
// with the header's checksums and counts made to fit, so that the physics
// kit's tree loader sees the bytes; a tree it takes is walked by rays.
// Nothing may crash, hang or read outside the bytes.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <vector>

#include "physics/world/CollisionCache.h"
#include "platform/physics/BulletKit.h"
#include "platform/physics/KitReport.h"
#include "tests/support/LevelGround.h"

namespace {

class SilentReports final : public KitReportHandler {
 public:
  bool OnError(const char*, const char*, const char*, int) override { return true; }
  bool OnWarning(const char*, const char*, const char*, int) override { return true; }
  bool OnReport(const char*, const char*, const char*, int) override { return true; }
};

void UseTree(const LevelGround& ground, std::span<const uint8_t> tree) {
  PhysicsKit& kit = GetBulletKit();
  KitRef<KitMeshShape> mesh = kit.CreateMeshWithTree(ground.Geometry().KitDesc(), tree);
  if (!mesh) return;
  KitBodyDesc desc;
  desc.shape = mesh.Get();
  desc.motion = KitMotion::Fixed;
  KitRef<KitBody> body = kit.CreateBody(desc);
  for (int i = 0; i < 16; ++i) {
    KitRayHit hit;
    const float u = float(i % 4) * 1.7f - 3, v = float(i / 4) * 1.7f - 3;
    body->CastRay(Vector(u, 4, v), Vector(-u, -4, v * 0.5f), hit);
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  KitRef<SilentReports> silent = KitRef<SilentReports>::Adopt(new SilentReports);
  KitSetReportHandler(silent.Get());
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size) {
  static const LevelGround ground(6, 0.3f);  // the seeds' mesh (MakeFuzzSeeds.cpp)
  const std::span<const uint8_t> file(bytes, size);
  std::span<const uint8_t> tree;
  if (collisioncache::Decode(file, ground.Geometry(), tree)) UseTree(ground, tree);
  // The same tree bytes under a header that fits them.
  if (size > collisioncache::kHeaderSize) {
    const std::span<const uint8_t> body = file.subspan(collisioncache::kHeaderSize);
    const std::vector<uint8_t> fitted = collisioncache::Encode(ground.Geometry(), body);
    if (collisioncache::Decode(fitted, ground.Geometry(), tree)) UseTree(ground, tree);
  }
  return 0;
}
