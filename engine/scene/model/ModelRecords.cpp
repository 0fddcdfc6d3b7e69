// The model's save-game record, its per-frame demo record and its demo
// creation record (ModelRecords.h has the layouts and what the readers
// refuse).
#include "scene/model/ModelRecords.h"

#include <cmath>
#include <vector>

#include "core/files/BoundedReader.h"
#include "core/files/GFile.h"
#include "core/files/ReadRefusal.h"
#include "core/system/engine/EngineContext.h"
#include "render/graphics/GraphicsDevice.h"
#include "render/materials/MaterialSystem.h"
#include "render/model/AnimatedMesh.h"
#include "render/model/SkeletalAnimation.h"
#include "scene/model/Model.h"
#include "scene/model/ModelLinks.h"
#include "world/entities/EntityRecords.h"
#include "world/registry/WorldPhysicsLink.h"

static_assert(AnimatedMesh::kMaxClips == kMaxRecordClips, "a record lists what a mesh can hold");
static_assert(sizeof(Vector) == 12 && sizeof(Matrix) == 64, "records hold the values' bytes");

namespace {

// The joint the movement curves of reloaded clips are made from.
const char* const kCurveJoint = "ROOOT";

// Writes fields in order; after the first failed write the rest are not
// tried.
class RecordOut {
 public:
  explicit RecordOut(GFile* file) : file(file), ok(file != nullptr) {}
  template <class T>
  void Put(const T& value) {
    if (ok) ok = file->Write(&value, int(sizeof(T))) > 0;
  }
  void Text(const String& text) {
    if (ok) ok = SaveString(*file, text);
  }
  GFile* file;
  bool ok;
};

// A byte that must be 0 or 1.
bool ReadFlag(BoundedReader& in, bool& out) {
  uint8_t byte = 0;
  if (!in.Bytes(&byte, 1)) return false;
  if (byte > 1) return in.Fail();
  out = byte != 0;
  return true;
}

bool ReadFinite(BoundedReader& in, float& out) {
  return in.Float(out) && (FiniteOrNoted(out) || in.Fail());
}

struct ClipEntry {
  int index = 0;
  String name;
  bool loop = false;
  int32_t curveFlags = 0;
};

struct LayerEntry {
  uint8_t clip = kModelNoClip;
  AnimationLayer layer;  // its clip left null
};

// Fields 13 to 17: what the model shows and plays.
struct AnimationPart {
  DynamicArray<uint8_t> visible;
  std::vector<ClipEntry> clips;
  std::vector<LayerEntry> layers;
};

int32_t CurveFlags(const SkeletalAnimation* clip) {
  const auto* keyed = dynamic_cast<const KeyframeAnimation*>(clip);
  return keyed && keyed->GetCurve() ? keyed->GetCurveFlags() : 0;
}

// The layer's clip's place in the mesh's list (the first match), 255 when
// it is not there or lies past what a byte can name.
uint8_t ClipIndex(const AnimatedMesh* mesh, const SkeletalAnimation* clip) {
  for (int i = 0; mesh && i < mesh->clips.Size() && i < kModelNoClip; ++i)
    if (mesh->clips[i] == clip) return uint8_t(i);
  return kModelNoClip;
}

int ClipCount(const Model& model) { return model.GetMesh() ? model.GetMesh()->clips.Size() : 0; }

void PutAnimationPart(RecordOut& out, const Model& model) {
  for (int i = 0; i < model.shapes.Size(); ++i) out.Put(uint8_t(model.shapes[i].visible ? 1 : 0));
  const int clipCount = ClipCount(model);
  out.Put(int32_t(clipCount));
  for (int i = 1; i < clipCount; ++i) {
    const SkeletalAnimation* clip = model.GetMesh()->clips[i];
    out.Put(uint8_t(clip ? 1 : 0));
    if (!clip) continue;
    out.Text(clip->name);
    out.Put(uint8_t(clip->loop ? 1 : 0));
    out.Put(CurveFlags(clip));
  }
  out.Put(int32_t(model.layers.Count()));
  for (int k = 0; k < model.layers.Count(); ++k) {
    const AnimationLayer& layer = model.layers[k];
    out.Put(ClipIndex(model.GetMesh(), layer.clip));
    out.Put(layer.time);
    out.Put(layer.weight);
    out.Put(layer.speed);
    out.Put(uint8_t(layer.loop ? 1 : 0));
    out.Put(uint8_t(layer.waitForFullWeight ? 1 : 0));
    out.Put(layer.fadeTime);
    out.Put(layer.fadeLength);
  }
}

// The bytes PutAnimationPart writes.
int32_t AnimationPartSize(const Model& model) {
  int32_t size = model.shapes.Size() + 4;
  const int clipCount = ClipCount(model);
  for (int i = 1; i < clipCount; ++i) {
    const SkeletalAnimation* clip = model.GetMesh()->clips[i];
    size += clip ? 10 + (clip->name.Size() > 0 ? clip->name.Size() : 0) : 1;
  }
  return size + 4 + kModelLayerEntrySize * model.layers.Count();
}

bool ReadAnimationPart(BoundedReader& in, int shapeCount, AnimationPart& part) {
  if (!in.Array(part.visible, shapeCount)) return false;
  int32_t clipCount = 0;
  if (!in.Int32(clipCount)) return false;
  if (clipCount < 0 || clipCount > kMaxRecordClips) return in.Fail();
  for (int i = 1; i < clipCount; ++i) {
    bool present = false;
    if (!ReadFlag(in, present)) return false;
    if (!present) continue;
    ClipEntry entry;
    entry.index = i;
    if (!in.CountedName(entry.name, AnimatedMesh::kMaxName) || !ReadFlag(in, entry.loop) ||
        !in.Int32(entry.curveFlags))
      return false;
    part.clips.push_back(entry);
  }
  int32_t layerCount = 0;
  if (!in.Int32(layerCount)) return false;
  if (layerCount < 0 || int64_t(layerCount) * kModelLayerEntrySize > in.Remaining())
    return in.Fail();
  for (int k = 0; k < layerCount; ++k) {
    LayerEntry entry;
    AnimationLayer& layer = entry.layer;
    if (!in.Bytes(&entry.clip, 1) || !ReadFinite(in, layer.time) ||
        !ReadFinite(in, layer.weight) || !ReadFinite(in, layer.speed) ||
        !ReadFlag(in, layer.loop) || !ReadFlag(in, layer.waitForFullWeight) ||
        !ReadFinite(in, layer.fadeTime) || !ReadFinite(in, layer.fadeLength))
      return false;
    part.layers.push_back(entry);
  }
  return true;
}

// hidden: every shape invisible whatever the record says (a model whose
// drawing is off replays so).
void ApplyAnimationPart(Model& model, const AnimationPart& part, bool hidden) {
  for (int i = 0; i < part.visible.Size() && i < model.shapes.Size(); ++i)
    model.shapes[i].visible = part.visible[i] != 0 && !hidden;
  for (const ClipEntry& entry : part.clips) {
    const int index = model.LoadAnimation(entry.name.AsChar(), entry.loop, entry.index);
    if (entry.curveFlags == 0) continue;
    if (SkeletalAnimation* clip = model.ClipAt(index))
      clip->SetMovementCurve(kCurveJoint, entry.curveFlags);
  }
  model.layers.Clear();
  for (const LayerEntry& entry : part.layers) {
    AnimationLayer layer = entry.layer;
    layer.clip = entry.clip == kModelNoClip ? nullptr : model.ClipAt(entry.clip);
    model.layers.Append(layer);
  }
}

// The name, and the material of that name over every shape unless it is
// empty (the material system's, none without a graphics device).
void ApplyMaterialName(Model& model, const String& name) {
  model.materialName = name;
  if (name.Len() == 0) return;
  GraphicsDevice* graphics = EngineGraphics();
  if (!graphics || !graphics->materials) return;
  Material* material = graphics->materials->FindMaterial(name.AsChar());
  for (int i = 0; i < model.shapes.Size(); ++i) model.shapes[i].material = material;
}

float MeshScale(const Model& model) {
  return model.GetMesh() ? model.GetMesh()->scale : model.GetScale();
}

// The ragdoll's bytes: the mode byte and, out of the mode, whether the
// model has a ragdoll; false for bytes that are no flags or a ragdoll's
// record for a model without one.
bool ReadRagdollFlags(GFile* file, const Model& model, bool& mode, bool& hasRagdoll) {
  BoundedReader in(*file);
  if (!ReadFlag(in, mode) || (!mode && !ReadFlag(in, hasRagdoll))) return false;
  // A ragdoll's record can be read only into a ragdoll.
  if ((mode || hasRagdoll) && !model.ragdoll) {
    NoteRefusal("it holds a ragdoll's record, and its model %s has no ragdoll",
                model.fileName.AsChar() ? model.fileName.AsChar() : "");
    return false;
  }
  return true;
}

}  // namespace

// --- Save-game record ----------------------------------------------------------

bool Model::SaveEntity(GFile* file) {
  if (!WriteEntityRecordHead(file, *this, MeshScale(*this), uint8_t(flags & kEntityCentred),
                             kModelRecordTag))
    return false;
  RecordOut out(file);
  out.Put(position);
  out.Put(rotation.x);
  out.Put(rotation.y);
  out.Put(rotation.z);
  out.Put(rotation.w);
  out.Put(blendAlpha);
  out.Text(materialName);
  out.Put(uint8_t(shadowWanted ? 1 : 0));
  PutAnimationPart(out, *this);
  PhysicsObject* body = GetPhysicsObject();
  out.Put(uint8_t(body ? 1 : 0));
  if (!out.ok || (body && !GetWorldPhysicsLink().SaveObject(body, file))) return false;
  // Ragdoll mode without a ragdoll has no state to write: it goes as a
  // model without one.
  const bool hasRagdoll = ragdoll != nullptr;
  const bool mode = ragdollMode && hasRagdoll;
  out.Put(uint8_t(mode ? 1 : 0));
  if (mode) return out.ok && GetModelLinks().SaveRagdoll(*this, file);
  out.Put(uint8_t(hasRagdoll ? 1 : 0));
  return out.ok && (!hasRagdoll || GetModelLinks().SaveRagdollCollisionGroups(*this, file));
}

bool Model::ReadSavedRecord(GFile* file, RecordPass pass) {
  if (!file) return false;
  uint16_t tag = 0;
  EntityRecord base;
  if (file->Read(&tag, 2) != 2 || tag != kModelRecordTag || !ReadEntityRecord(file, base))
    return false;
  BoundedReader in(*file);
  float place[3] = {}, turn[4] = {}, alpha = 1.0f;
  String material;
  bool shadow = false, physics = false, mode = false, hasRagdoll = false;
  AnimationPart part;
  int32_t physicsKind = 0;
  float size = 0.0f;
  for (float& value : place) ReadFinite(in, value);
  for (float& value : turn) ReadFinite(in, value);
  ReadFinite(in, alpha);
  if (!in.Ok() || !in.CountedName(material, kMaxMaterialName) || !ReadFlag(in, shadow) ||
      !ReadAnimationPart(in, shapes.Size(), part) || !ReadFlag(in, physics))
    return false;
  if (physics) {
    if (!in.Int32(physicsKind) || !in.Float(size) || physicsKind < 0 || !(size == size))
      return false;
    // Without a physics system no object can take the rest of the record.
    if (!Engine() || !EnginePhysics()) {
      NoteRefusal("it holds a physics object, and no physics system runs");
      return false;
    }
  } else if (!ReadRagdollFlags(file, *this, mode, hasRagdoll)) {
    return false;
  }
  if (pass == RecordPass::kCheck) {
    if (!CanTakeEntityRecord(base)) return false;
    if (physics && (!GetWorldPhysicsLink().CheckObject(file) ||
                    !ReadRagdollFlags(file, *this, mode, hasRagdoll)))
      return false;
    if (mode) return GetModelLinks().LoadRagdoll(*this, file, RecordPass::kCheck);
    return !hasRagdoll ||
           GetModelLinks().LoadRagdollCollisionGroups(*this, file, RecordPass::kCheck);
  }
  if (!ApplyEntityRecord(base)) return false;

  Quaternion turned;
  turned.x = turn[0];
  turned.y = turn[1];
  turned.z = turn[2];
  turned.w = turn[3];
  SetPositionAndRotation(Vector(place[0], place[1], place[2]), turned);
  blendAlpha = alpha;
  ApplyMaterialName(*this, material);
  if (shadow) CreateShadowMap(true);
  ApplyAnimationPart(*this, part, false);
  if (GetPhysicsObject()) RemovePhysicsObject();
  if (physics) {
    CreatePhysicsObject(uint32_t(physicsKind), size, -1, true);
    if (!GetPhysicsObject() || !GetWorldPhysicsLink().LoadObject(GetPhysicsObject(), file)) {
      RemovePhysicsObject();
      return false;
    }
    // The ragdoll's bytes follow the object's own record.
    if (!ReadRagdollFlags(file, *this, mode, hasRagdoll)) return false;
  }
  if (mode) {
    if (ragdollMode) SetRagdoll(false, 6);
    ragdollMode = true;
    // Tells the network and shows the ragdoll's clip alone (no layer
    // without clips), as switching the mode on does.
    ActivateAnimation(0, false, 1.0f, 0.0f, false);
    if (!GetModelLinks().LoadRagdoll(*this, file, RecordPass::kApply)) return false;
  } else if (hasRagdoll) {
    if (!GetModelLinks().LoadRagdollCollisionGroups(*this, file, RecordPass::kApply)) return false;
  } else {
    SetRagdoll(false, 6);
    GetModelLinks().DeleteRagdoll(*this);
  }
  // The pose of what was read, even when this frame's was computed.
  posedFrame = -1;
  ComputeFrameMatrix(frameMatrices, worldMatrix);
  GetModelLinks().PlaceRagdoll(*this, frameMatrices);
  return true;
}

// --- Per-frame demo record -------------------------------------------------------

bool Model::DemoWriteEntity(GFile* file) {
  if (!file) return false;
  const int32_t count = EntityDemoFieldsSize(*this) + AnimationPartSize(*this) + 1 +
                        (ragdollMode ? 4 + 64 * joints.Size() : 0);
  RecordOut out(file);
  out.Put(count);
  if (!out.ok || !WriteEntityDemoFields(file, *this)) return false;
  PutAnimationPart(out, *this);
  out.Put(uint8_t(ragdollMode ? 1 : 0));
  if (ragdollMode) {
    out.Put(int32_t(joints.Size()));
    for (int j = 0; j < joints.Size(); ++j) out.Put(joints[j].matrix);
  }
  return out.ok;
}

bool Model::DemoReadEntity(GFile* file) {
  if (!file) return false;
  // The frame's count lies just before (ReadEntityDemoFrame read it): the
  // whole frame is checked against it before anything of it is applied.
  const int64_t start = file->Tell();
  int32_t count = -1;
  if (start < 4 || file->Seek(start - 4, 0) != 0 || file->Read(&count, 4) != 4 ||
      count < kEntityDemoCount)
    return false;
  BoundedReader in(*file);
  uint8_t hasParent = 0;
  if (!in.Skip(kEntityDemoCount - 1) || !in.Bytes(&hasParent, 1) ||
      (hasParent && !in.Skip(kEntityDemoCountWithParent - kEntityDemoCount)))
    return false;
  AnimationPart part;
  bool mode = false;
  int32_t jointCount = 0;
  DynamicArray<Matrix> matrices;
  if (!ReadAnimationPart(in, shapes.Size(), part) || !ReadFlag(in, mode)) return false;
  if (mode) {
    if (!in.Int32(jointCount)) return false;
    if (jointCount < 0 || int64_t(jointCount) * 64 > in.Remaining()) return in.Fail();
    matrices.Resize(jointCount);
    for (int j = 0; j < jointCount; ++j)
      if (!in.Bytes(&matrices[j], 64)) return false;
  }
  const int64_t end = file->Tell();
  if (end > start + count) return false;
  if (file->Seek(start, 0) != 0 || !Entity::DemoReadEntity(file) || file->Seek(end, 0) != 0)
    return false;
  ApplyAnimationPart(*this, part, (flags & kEntityHidden) != 0);
  // Ragdoll mode is not switched: the recorded layers play the ragdoll's
  // clip, which poses from these matrices.
  for (int j = 0; j < matrices.Size() && j < joints.Size(); ++j) joints[j].matrix = matrices[j];
  return true;
}

// --- Demo creation record --------------------------------------------------------

bool Model::DemoWriteFull(GFile* file) {
  if (!WriteEntityCreation(file, *this, MeshScale(*this))) return false;
  RecordOut out(file);
  out.Put(blendAlpha);
  out.Text(materialName);
  out.Put(uint8_t(shadowWanted ? 1 : 0));
  return out.ok;
}

bool Model::DemoReadFull(GFile* file) {
  if (!file || !Entity::DemoReadFull(file)) return false;
  BoundedReader in(*file);
  float alpha = 1.0f;
  // An empty name keeps the one the model has.
  String material = materialName;
  bool shadow = false;
  if (!ReadFinite(in, alpha) || !in.CountedName(material, kMaxMaterialName) ||
      !ReadFlag(in, shadow))
    return false;
  blendAlpha = alpha;
  ApplyMaterialName(*this, material);
  if (shadow) CreateShadowMap(true);
  return true;
}
