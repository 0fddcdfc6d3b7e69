// The model synchroniser's view of a model (netgame/sync/ModelSyncLink.h),
// installed by the engine's wiring: the mesh's scale, its clip slots and the
// model's playing layers, described on a server and rebuilt on a client.
#include "system/seams/ModelSyncSeam.h"

#include "netgame/sync/ModelSyncLink.h"
#include "render/model/AnimatedMesh.h"
#include "render/model/SkeletalAnimation.h"
#include "scene/model/Model.h"

namespace {

// The joint a flagged clip's root movement is taken from, and on which axes.
constexpr const char kCurveJoint[] = "ROOOT";
constexpr int kCurveFlags = KeyframeAnimation::kCurveZ;

bool HasCurve(const SkeletalAnimation* clip) {
  const auto* keyed = dynamic_cast<const KeyframeAnimation*>(clip);
  return keyed && keyed->GetCurve();
}

// The clip's slot in the mesh's list, kNoSlot when a byte cannot name it.
uint8_t SlotOf(const AnimatedMesh& mesh, const SkeletalAnimation* clip) {
  for (int i = 0; i < mesh.clips.Size() && i < ModelAnimation::kNoSlot; ++i)
    if (mesh.clips[i] == clip) return uint8_t(i);
  return ModelAnimation::kNoSlot;
}

class ModelSyncSeam : public ModelSyncLink {
 public:
  float MeshScale(const Entity& entity) override {
    const Model* model = entity.AsModel();
    const AnimatedMesh* mesh = model ? model->GetMesh() : nullptr;
    return mesh ? mesh->scale : entity.scale;
  }

  bool CaptureAnimation(Entity& entity, ModelAnimation& out) override {
    const Model* model = entity.AsModel();
    const AnimatedMesh* mesh = model ? model->GetMesh() : nullptr;
    if (!mesh) return false;
    ModelAnimation a;
    const int count = mesh->clips.Size() < 255 ? mesh->clips.Size() : 255;
    a.slotCount = uint8_t(count);
    for (int i = 1; i < count; ++i) {
      ModelAnimation::Slot slot;
      if (const SkeletalAnimation* clip = mesh->clips[i]) {
        slot.name = clip->name;
        slot.loop = clip->loop;
        slot.curve = HasCurve(clip);
      }
      a.slots.push_back(slot);
    }
    for (int k = 0; k < model->layers.Count() && k < 255; ++k) {
      const AnimationLayer& layer = model->layers[k];
      ModelAnimation::Channel c;
      c.slot = SlotOf(*mesh, layer.clip);
      c.time = layer.time;
      c.weight = layer.weight;
      c.loop = layer.loop;
      c.waitForFullWeight = layer.waitForFullWeight;
      c.speed = layer.speed;
      c.fadeLength = layer.fadeLength;
      a.channels.push_back(c);
    }
    out = std::move(a);
    return true;
  }

  void ApplyAnimation(Entity& entity, const ModelAnimation& a) override {
    Model* model = entity.AsModel();
    if (!model || !model->GetMesh()) return;
    for (size_t i = 0; i < a.slots.size(); ++i) {
      const ModelAnimation::Slot& slot = a.slots[i];
      if (slot.name.Len() == 0) continue;
      const int at = model->LoadAnimation(slot.name.AsChar(), slot.loop, int(i + 1));
      if (slot.curve && !HasCurve(model->ClipAt(at)))
        model->SetAnimationMovementCurve(at, String(kCurveJoint), kCurveFlags);
    }
    model->layers.Clear();
    for (const ModelAnimation::Channel& c : a.channels) {
      AnimationLayer layer;
      layer.clip = c.slot == ModelAnimation::kNoSlot ? nullptr : model->ClipAt(c.slot);
      layer.time = c.time;
      layer.weight = c.weight;
      layer.speed = c.speed;
      layer.loop = c.loop;
      layer.waitForFullWeight = c.waitForFullWeight;
      layer.fadeLength = c.fadeLength;
      // How far the fade has come follows from the weight the layer has.
      layer.fadeTime = c.weight >= 1.0f ? c.fadeLength : c.weight * c.fadeLength;
      model->layers.Append(layer);  // one without a clip plays nothing
    }
  }
};

}  // namespace

ModelSyncLink* EngineModelSyncLink() {
  static ModelSyncSeam link;
  return &link;
}
