// Arbitrary bytes as a level's collision-cache file holding trees of a
// known level mesh: decoded as they are (a file that is not whole and ours
// is refused), then again with every record's key and tree checksum and
// the table's checksum made to fit, so that the table's counts and lengths
// and the physics kit's tree loader see the bytes; a tree the kit takes is
// walked by rays. Nothing may crash, hang or read outside the bytes.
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
  static const collisioncache::TreeKey key = collisioncache::KeyOf(ground.Geometry());
  const auto use = [](std::span<const uint8_t> file) {
    std::vector<collisioncache::Tree> trees;
    if (!collisioncache::Decode(file, trees)) return;
    for (const collisioncache::Tree& tree : trees)
      if (tree.key == key && collisioncache::TreeIsWhole(tree)) UseTree(ground, tree.bytes);
  };
  use(std::span<const uint8_t>(bytes, size));
  // The same bytes with the records' keys and tree checksums, and the
  // table's checksum, made to fit.
  if (size < collisioncache::kHeaderSize) return 0;
  std::vector<uint8_t> fitted(bytes, bytes + size);
  const auto get32 = [&](size_t at) {
    uint32_t value;
    std::memcpy(&value, fitted.data() + at, 4);
    return value;
  };
  const auto put = [&](size_t at, uint64_t value, size_t width) {
    for (size_t i = 0; i < width; ++i) fitted[at + i] = uint8_t(value >> (8 * i));
  };
  const uint64_t count = get32(12);
  const uint64_t tableEnd = collisioncache::kHeaderSize + count * collisioncache::kRecordSize;
  if (count > collisioncache::kMaxTrees || tableEnd > size) return 0;
  uint64_t at = tableEnd;
  for (size_t record = collisioncache::kHeaderSize; record < tableEnd;
       record += collisioncache::kRecordSize) {
    put(record, key.geometry, 8);
    put(record + 8, key.vertexCount, 4);
    put(record + 12, key.triangleCount, 4);
    const uint64_t length = get32(record + 24);
    if (length <= size - at) {
      put(record + 16,
          collisioncache::TreeChecksum(std::span<const uint8_t>(fitted).subspan(at, length)), 8);
      at += length;
    }
  }
  put(4, collisioncache::TableChecksum(fitted, size_t(tableEnd)), 8);
  use(fitted);
  return 0;
}
