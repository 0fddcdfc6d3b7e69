// Arbitrary bytes as a level file: the first byte picks the kind (bit 0: an
// object package, else a map pack) and the scale Init gets (bits 1-3), the
// rest is the file. The level is loaded, prepared (Init links zones,
// portals, anti-portals and entities), then asked where points lie, switched
// by its switch zones and released. A map pack is also loaded as the
// level's sky, whose layers are then set up, ticked and flashed. ASan
// reports anything read or kept wrongly.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

#include "core/system/diagnostics/EngineLog.h"
#include "tests/fuzz/FuzzScratch.h"
#include "world/World.h"

namespace {

// The level is read through the file manager, so each input goes to a
// file in the process's scratch folder.
struct ScratchFiles {
  std::string pack = fuzzscratch::Path("level.mpk");
  std::string package = fuzzscratch::Path("level.dat");
};

const ScratchFiles& Files() {
  static const ScratchFiles files;
  return files;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size) {
  if (size < 1) return 0;
  static const bool quiet = [] {
    GEngineLog.SetTerminal(false);
    return true;
  }();
  (void)quiet;
  const uint8_t mode = bytes[0];
  const std::string& path = (mode & 1) ? Files().package : Files().pack;
  std::FILE* file = std::fopen(path.c_str(), "wb");
  if (!file) return 0;
  if (size > 1) std::fwrite(bytes + 1, 1, size - 1, file);
  std::fclose(file);

  const float scales[8] = {1.0f, 2.0f, 0.5f, 0.0f, -1.0f, 1e-20f, 1e20f, 3.0f};
  {
    World world;
    world.LoadMeshPak(path.c_str());
    world.Init(scales[(mode >> 1) & 7]);
    const Vector points[] = {Vector(0, 0, 0), Vector(2, 1, 2), Vector(12, 1, 2),
                             Vector(11, -0.5f, 7), Vector(-1e30f, 0, 1e30f)};
    for (const Vector& p : points) {
      world.FindZone(p);
      world.InDeathZone(p);
      world.OnIce(p);
      world.NearLadder(p);
      world.TestSwitchZones(p);
      world.InDeathZone(BoundingBox(p - Vector(1, 1, 1), p + Vector(1, 1, 1)));
    }
    if (!(mode & 1)) {
      const int layers = world.sky.Load(path.c_str());
      if (layers > Sky::kMaxLayers) __builtin_trap();
      for (int i = -1; i <= layers; ++i) {
        if (SkyLayer* layer = world.sky.GetLayer(i)) {
          layer->baseTexture = "clouds";
          world.sky.ApplyLayer(i, nullptr, nullptr);
        } else if (i >= 0 && i < layers) {
          __builtin_trap();
        }
      }
      world.sky.FlashTexture(1.0f, mode >> 4);
      world.sky.Tick(2.0f);
    }
    world.Release();
    if (world.sky.GetLayerNum() != 0) __builtin_trap();
  }
  return 0;
}
