// Arbitrary bytes as a trail definition ("../Data/Scripts/Trails/<name>.ini",
// a ConfigFile text), read by the trail system's own Load, then used the
// way the game uses it: trails of it behind a moving entity (one point) and
// behind three joints of a model, their nodes taken by distance (Width) and
// cut by age or by length (LifeTime, ConstLen), drawn through the trail ring
// on the null renderer (BlendMode, FPS, the texture), their save-game
// records written and read back, and the trails left to end once detached.
//
// What the reader promises, checked on every input:
//   - every number it keeps is finite and a texture name it keeps stays in
//     its folder;
//   - read again over itself (a reload) it keeps the same values;
//   - a trail of it writes a record that loads into another trail of the
//     definition and saves back the same bytes.
// Nothing may crash or leak. The seeds are the sample game's definition
// and definitions the configuration writer wrote (tests/fuzz/seeds/).
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <tuple>

#include "render/trails/TrailSystem.h"
#include "tests/fuzz/FuzzEffectDefinitions.h"
#include "world/trails/Trail.h"

namespace {

bool NumbersFinite(const TrailEffect& e) {
  for (const float value : {e.width, e.lifeTime, e.fps})
    if (!std::isfinite(value)) return false;
  return true;
}

// What a definition file sets.
auto Values(const TrailEffect& e) {
  return std::make_tuple(std::string(e.textureName.AsChar() ? e.textureName.AsChar() : ""),
                         e.blendMode, e.width, e.lifeTime, e.fps, e.constLength);
}

// A parent with a skeleton: joint i sits at the model's place plus
// (0, i, 0); names "j0", "j1", ...
class JointedModel : public Entity {
 public:
  JointedModel() : Entity(kEntityModel) {}
  bool GetJointWorldMatrix(int joint, Matrix& out) override {
    if (joint < 0 || joint >= 8) return false;
    out = worldMatrix;
    out.SetRow(3, worldMatrix.GetRow(3) + Vector(0, float(joint), 0), 1.0f);
    return true;
  }
  int GetJointIndex(const char* jointName) const override {
    return jointName && jointName[0] == 'j' ? std::atoi(jointName + 1) : -1;
  }
};

// The trail follows its parent along a swing and a long run (steps that
// pass the node spacing of small and large widths alike), drawing as it
// goes; its record must load into a trail of a second world and save back
// the same; then the parent goes and the trail ends by itself.
void Follow(TrailEffect& effect, Entity* parent, const DynamicArray<String>& bones,
            RenderDevice* device) {
  World world;
  World copies;
  world.AddEntity(parent);
  auto* trail = new Trail(&effect);
  trail->fileName = fuzzeffects::kName;
  world.AddEntity(trail);
  trail->AttachToBones(parent, bones);
  const float steps[] = {0.0f, 0.01f, 0.3f, 1.0f, 7.0f, 250.0f, 1e5f, 3e37f};
  float x = 0;
  for (int i = 0; i < 40; ++i) {
    x += steps[i % 8];
    parent->SetPosition(Vector(x, std::sin(float(i)), 0));
    world.UpdateEntity(parent);
    trail->Tick(i % 5 == 4 ? 2.0f : 0.05f);
    trail->Draw(device, int(Trail::kDrawSecondPass));
  }
  fuzzeffects::RoundTrip(*trail, effect, copies);
  const int id = trail->id;
  world.DeleteEntity(parent);
  for (int i = 0; i < 4 && world.GetEntityByIndex(id) == trail; ++i) {
    trail->Tick(1e4f);
    trail->Draw(device, int(Trail::kDrawSecondPass));
    world.DeleteDelayedEntities();
  }
  copies.Release();
  world.Release();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  fuzzeffects::Start(argc, argv);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size) {
  const fuzzscratch::WorkIn bin(fuzzeffects::kWorkFolder);
  TrailEffect effect;
  fuzzeffects::Load("trails", bytes, size, effect, NumbersFinite, Values);
  RenderDevice* device = fuzzgraphics::Graphics()->device;
  Follow(effect, new Entity, DynamicArray<String>(), device);
  DynamicArray<String> joints;
  for (const char* joint : {"j0", "j2", "j5"}) joints.Add(String(joint));
  Follow(effect, new JointedModel, joints, device);
  fuzzeffects::Release(effect);
  return 0;
}
