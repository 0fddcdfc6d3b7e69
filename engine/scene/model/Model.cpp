/*
 * Poses, animates and draws a skinned mesh as a world entity. Load takes the shared mesh and sizes
 * the per-joint and per-shape arrays that the other methods index. ActivateAnimation fills the
 * layer stack, Tick advances it, and Pose blends it into frameMatrices at the first request of a
 * frame; Draw turns those into skinning matrices. posedFrame and ragdollKeyedFrame, compared with
 * the world's frame counter, keep this work from being repeated. The shadow map is borrowed from
 * the world's pool, so it is read through HeldShadowMap, which checks that the pool still has it.
 */
#include "scene/model/Model.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "core/system/engine/EngineContext.h"
#include "render/device/RenderDevice.h"
#include "render/graphics/GraphicsDevice.h"
#include "render/materials/MaterialSystem.h"
#include "render/model/AnimatedMesh.h"
#include "render/model/AnimatedMeshManager.h"
#include "render/model/SkeletalAnimation.h"
#include "scene/model/ModelLinks.h"
#include "world/World.h"
#include "world/lighting/Environment.h"
#include "world/lighting/Light.h"

namespace {

ModelLinks gNoModelLinks;
// Never null: it falls back to the default object, so callers use GetModelLinks without a test.
ModelLinks* gModelLinks = &gNoModelLinks;

}  // namespace

// The world makes a model by loading its mesh from the world's cache; a
// model whose mesh is missing stays an entity that draws nothing.
Entity* MakeModel(World& world, EntityCreateArgs& args) {
  auto* model = new Model;
  model->SetFileAndName(args.fileName, args.fileLength, args.name, args.nameLength);
  model->Load(args.fileName, args.scale, world.MeshCache());
  return model;
}

namespace {

// The C string functions used below need a real pointer, while an empty String may give null.
const char* Text(const String& s) { return s.AsChar() ? s.AsChar() : ""; }

int GameState() { return Engine() ? Engine()->GetGameState() : 0; }

// Vectors are rows here, so the translation sits in row 3 and a product applies its left matrix
// first.
Matrix FromRotationAndTranslation(const Quaternion& q, const Vector& t) {
  Matrix m = q.ToMatrix();
  m.SetRow(3, t, 1.0f);
  return m;
}

// The inverse of a matrix whose last column is (0, 0, 0, 1) (rotation,
// scale and translation, as entities' world matrices are), at a fraction
// of the general inverse's work; any other matrix takes the general one.
Matrix AffineInverse(const Matrix& m) {
  if (m.m[0][3] != 0.0f || m.m[1][3] != 0.0f || m.m[2][3] != 0.0f || m.m[3][3] != 1.0f)
    return m.Inverse();
  // The 3x3 part's adjugate over its determinant, then the translation
  // carried back through it.
  const float c00 = m.m[1][1] * m.m[2][2] - m.m[1][2] * m.m[2][1];
  const float c01 = m.m[1][2] * m.m[2][0] - m.m[1][0] * m.m[2][2];
  const float c02 = m.m[1][0] * m.m[2][1] - m.m[1][1] * m.m[2][0];
  const float det = m.m[0][0] * c00 + m.m[0][1] * c01 + m.m[0][2] * c02;
  // A matrix flattened along some axis has no inverse; the identity is returned instead of
  // dividing by zero.
  if (det == 0.0f) return GIdentityMatrix;
  const float f = 1.0f / det;
  Matrix inverse;
  inverse.m[0][0] = c00 * f;
  inverse.m[1][0] = c01 * f;
  inverse.m[2][0] = c02 * f;
  inverse.m[0][1] = (m.m[0][2] * m.m[2][1] - m.m[0][1] * m.m[2][2]) * f;
  inverse.m[1][1] = (m.m[0][0] * m.m[2][2] - m.m[0][2] * m.m[2][0]) * f;
  inverse.m[2][1] = (m.m[0][1] * m.m[2][0] - m.m[0][0] * m.m[2][1]) * f;
  inverse.m[0][2] = (m.m[0][1] * m.m[1][2] - m.m[0][2] * m.m[1][1]) * f;
  inverse.m[1][2] = (m.m[0][2] * m.m[1][0] - m.m[0][0] * m.m[1][2]) * f;
  inverse.m[2][2] = (m.m[0][0] * m.m[1][1] - m.m[0][1] * m.m[1][0]) * f;
  // With row vectors a point maps to p * R + t, so the way back moves by -t times the inverse of
  // R. A scale of 2 with an x translation of 6 inverts to a scale of 0.5 and a translation of -3.
  for (int c = 0; c < 3; ++c) {
    inverse.m[c][3] = 0.0f;
    inverse.m[3][c] =
        -(m.m[3][0] * inverse.m[0][c] + m.m[3][1] * inverse.m[1][c] + m.m[3][2] * inverse.m[2][c]);
  }
  inverse.m[3][3] = 1.0f;
  return inverse;
}

}  // namespace

ModelLinks& GetModelLinks() { return *gModelLinks; }

// Returns null, not the default object, when nothing was installed. The result can be passed back
// later to restore the state before the call.
ModelLinks* SetModelLinks(ModelLinks* links) {
  ModelLinks* previous = gModelLinks == &gNoModelLinks ? nullptr : gModelLinks;
  gModelLinks = links ? links : &gNoModelLinks;
  return previous;
}

Model::Model() : Entity(kEntityModel) {
  lightMode = 1;
  // Starting places of the impacts, the corners of a 20 by 20 square at y 60, in use until
  // SetWaterImpact or UpdateWaterImpact moves them.
  const Vector points[MAX_IMPACTS] = {
      {-10, 60, 10}, {-10, 60, -10}, {10, 60, -10}, {10, 60, 10}};
  for (int i = 0; i < MAX_IMPACTS; ++i) waterImpacts[i].point = points[i];
}

// The ragdoll goes first, while the model it is handed still has its mesh and joints. The texture
// references can be returned only while a material system exists.
Model::~Model() {
  GetModelLinks().DeleteRagdoll(*this);
  GiveBackShadowMap();
  GraphicsDevice* graphics = EngineGraphics();
  if (graphics && graphics->materials) ReleaseShapeTextures();
}

// A mesh that can't be had ends the call with mesh null and before any array is touched; the other
// methods test mesh for this case. Loading again replaces the arrays and the ragdoll.
int Model::Load(const char* meshName, float meshScale, AnimatedMeshManager& meshes) {
  mesh = meshName ? meshes.GetMesh(meshName, meshScale) : nullptr;
  if (!mesh) return 0;
  const int jointCount = mesh->skeleton.JointCount();
  // Plain records come out of Resize unset: each gets its defaults (an
  // empty box, no textures) before anything reads or releases them.
  joints.Resize(jointCount);
  shapes.Clear();
  for (int i = 0; i < mesh->shapes.Size(); ++i) {
    ModelShapeRecord record;
    record.groups.Resize(mesh->shapes[i].groups.Size());
    for (int g = 0; g < record.groups.Size(); ++g) record.groups[g] = GroupTextures();
    shapes.Add(record);
  }
  for (int j = 0; j < jointCount; ++j) {
    joints[j] = ModelJoint();
    joints[j].matrix = mesh->skeleton.joints[j].localBind;
  }
  skinMatrices.Resize(jointCount);
  frameMatrices.Resize(jointCount);
  // Must come before UpdateTransform, which derives the world box from this local box.
  localBox = mesh->boundingBox;
  UpdateTransform(true);
  GetModelLinks().DeleteRagdoll(*this);
  GetModelLinks().CreateRagdollIfNone(*this);
  rootJoint = mesh->skeleton.JointIndex("root");
  gunPass = mesh->renderKind;
  GraphicsDevice* graphics = EngineGraphics();
  for (int i = 0; i < mesh->shapes.Size(); ++i) {
    MeshShape& shape = mesh->shapes[i];
    // The word may stand anywhere in the name. Such a shape is hidden and marks the model as warp
    // even when no slot can be read from its name.
    if (!strstr(Text(shape.name), "warp")) continue;
    warp = true;
    shape.hidden = true;
    const int length = int(std::strlen(Text(shape.name)));
    // The slot is the fifth character: "warp2" gives 2, and plain "warp", with only four, gives 0.
    // A character that is not a digit falls outside the slot range in the test below or picks
    // whatever slot its code lands on.
    const int slot = length < 5 ? 0 : Text(shape.name)[4] - '0';
    if (slot < 0 || slot >= AnimatedMesh::kWarpSlots) continue;
    mesh->warpShapes[slot] = i;
    if (graphics && graphics->materials) {
      char materialName[48];
      std::snprintf(materialName, sizeof materialName, "palskinned_warp%d", slot);
      mesh->warpMaterials[slot] = graphics->materials->FindMaterial(materialName);
      std::snprintf(materialName, sizeof materialName, "palskinned_warp%d_fake", slot);
      mesh->warpFallbacks[slot] = graphics->materials->FindMaterial(materialName);
    }
  }
  return 1;
}

// A model that is in no world's list uses the registry's counter. With neither, the frame is
// always 0; posedFrame starts at -1, so the first pose is still worked out and is then kept.
int32_t Model::WorldFrame() const {
  const World* owner = GetWorld() ? GetWorld() : GetRegistry();
  return owner ? owner->frameCounter : 0;
}

void Model::UpdateTransform(bool updateWorld) {
  Entity::UpdateTransform(updateWorld);
  // Only for a skeleton without a root joint; with one, ComputeFrameMatrix takes the centre from
  // that joint's matrix.
  if (rootJoint == -1) centre = worldBox.GetCenter();
}

bool Model::GetJointWorldMatrix(int joint, Matrix& out) {
  if (!mesh || joint < 0 || joint >= frameMatrices.Size()) return false;
  // Posing first gives a caller that asks ahead of Draw this frame's matrix, not the one left from
  // an earlier frame.
  Pose();
  out = frameMatrices[joint];
  return true;
}

int Model::GetJointIndex(const char* jointName) const {
  return mesh && jointName ? mesh->skeleton.JointIndex(jointName) : -1;
}

// A joint without an override returns false and leaves out as it was.
bool Model::GetJointRotation(int joint, Quaternion& out) const {
  for (int i = 0; i < jointRotations.Size(); ++i)
    if (jointRotations[i].joint == joint) {
      out = jointRotations[i].rotation;
      return true;
    }
  return false;
}

bool Model::GetRagdollJoint(int joint, Matrix& matrix, bool& inRagdoll) const {
  if (joint < 0 || joint >= joints.Size()) return false;
  matrix = joints[joint].matrix;
  inRagdoll = joints[joint].inRagdoll;
  return true;
}

// --- Pose ------------------------------------------------------------------

void Model::Pose() {
  if (layers.Empty()) {
    // No layer: the bind pose hanging from the world matrix, once a frame.
    if (mesh && posedFrame != WorldFrame()) {
      posedFrame = WorldFrame();
      frameMatrices = mesh->ComputeBindMatrix(worldMatrix);
    }
    return;
  }
  ComputeFrameMatrix(frameMatrices, worldMatrix);
  // The ragdoll has its own frame mark because ComputeFrameMatrix can also be called directly;
  // posedFrame alone would not tell whether the ragdoll was keyed to that pose. Clients do not key
  // it.
  if (ragdoll && ragdollKeyedFrame != WorldFrame() && GameState() != kStateClient) {
    GetModelLinks().AnimateRagdoll(*this, frameMatrices);
    ragdollKeyedFrame = WorldFrame();
  }
}

bool Model::ComputeFrameMatrix(DynamicArray<Matrix>& out, const Matrix& world) {
  if (posedFrame == WorldFrame()) return false;
  // Marked before the work, so that a call arriving while this one runs, such as a joint query
  // made during the transform update below, returns at once instead of recursing.
  posedFrame = WorldFrame();
  if (!mesh) return true;
  const int jointCount = mesh->skeleton.JointCount();
  const int count = layers.Count();
  if (count == 0) {
    out = mesh->ComputeBindMatrix(world);
  } else if (count == 1) {
    if (out.Size() != jointCount) out.Resize(jointCount);
    layers[0].clip->Evaluate(out, layers[0].time, this, &world);
  } else {
    // Each layer's pose, then one rotation and translation per joint
    // blended by the running weights.
    DynamicArray<DynamicArray<Matrix>> poses;
    poses.Resize(count);
    for (int k = 0; k < count; ++k) {
      poses[k].Resize(jointCount);
      layers[k].clip->Evaluate(poses[k], layers[k].time, this, &world);
    }
    if (out.Size() != jointCount) out.Resize(jointCount);
    for (int j = 0; j < jointCount; ++j) {
      // Rotation and translation are blended apart, since mixing matrices element by element would
      // not leave a pure rotation. The rebuilt matrix holds just these two, so scale in a clip's
      // pose is not carried through a blend.
      Quaternion q = Quaternion::FromMatrix(poses[0][j]);
      Vector t = poses[0][j].GetRow(3);
      if (count == 2) {
        // With two layers the older one always counts for the rest: at a top weight of 0.25 the
        // result lies three quarters of the way towards the old pose.
        const float w = layers[0].weight;
        q = Quaternion::Slerp(q, Quaternion::FromMatrix(poses[1][j]), 1.0f - w);
        t = t * w + poses[1][j].GetRow(3) * (1.0f - w);
      } else {
        // Each layer is mixed in by its share of the weight so far. Weights 0.5, 0.3 and 0.2 give
        // shares of 0.3 / 0.8 = 0.375 and then 0.2 / 1 = 0.2, which leaves the translations
        // weighted exactly 0.5, 0.3 and 0.2.
        float sum = layers[0].weight;
        for (int k = 1; k < count; ++k) {
          const float w = layers[k].weight;
          if (w == 0.0f) continue;
          sum += w;
          // Layer 1's remainder may cancel the sum out; that layer then
          // adds nothing rather than a division by zero.
          if (sum == 0.0f) continue;
          const float s = w / sum;
          q = Quaternion::Slerp(q, Quaternion::FromMatrix(poses[k][j]), s);
          t = t * (1.0f - s) + poses[k][j].GetRow(3) * s;
        }
      }
      // Takes out the rounding of the repeated slerps, which would otherwise show up as scale in
      // the joint's matrix.
      q.Normalize();
      out[j] = FromRotationAndTranslation(q, t);
    }
  }
  // The centre follows the animated root joint, so it moves with a clip that carries the body away
  // from the entity's origin.
  if (rootJoint >= 0 && rootJoint < out.Size())
    centre = out[rootJoint].GetRow(3);
  else
    centre = worldBox.GetCenter();
  RecomputeLocalBB();
  // The world box follows from the new local box in the transform update.
  UpdateTransform(true);
  return true;
}

void Model::RecomputeLocalBB() {
  if (!mesh) return;
  // Starts inside out, so the first point added sets both ends.
  BoundingBox box(Vector(3.4e38f, 3.4e38f, 3.4e38f), Vector(-3.4e38f, -3.4e38f, -3.4e38f));
  bool any = false;
  Matrix toLocal = GIdentityMatrix;
  const int count = std::min(joints.Size(), frameMatrices.Size());
  for (int j = 0; j < count; ++j) {
    const ModelJoint& joint = joints[j];
    // A joint without a box still has the inside-out default, whose min is above its max. Written
    // as a negated comparison, the test also skips a box holding a NaN.
    if (!joint.inRagdoll || !(joint.box.min.x <= joint.box.max.x)) continue;
    // Worked out once a frame, and only for a model whose joints have boxes.
    if (!any) toLocal = AffineInverse(worldMatrix);
    // Frame matrices are in world space; the inverse of the model's own matrix brings the joint's
    // box back to the model's space, where localBox lives.
    const BoundingBox posed = joint.box.Transform(frameMatrices[j] * toLocal);
    box.AddPoint(posed.min);
    box.AddPoint(posed.max);
    any = true;
  }
  localBox = any ? box : mesh->boundingBox;
}

// --- Tick and draw ------------------------------------------------------------

void Model::Tick(float dt) {
  Entity::Tick(dt);
  for (WaterImpact& impact : waterImpacts) impact.timer += dt;
  timeSinceDrawn += dt;
  const float fadeTime = auxFloat;
  // A time to die of -1 means none is set. The fade covers the last auxFloat seconds: with a fade
  // of 2 s and 0.5 s left, the alpha is 0.25. The blended category moves the model into the second
  // draw pass.
  if (timeToDie != -1.0f && timeToDie < fadeTime) {
    gunPass = kBlendedCategory;
    // A fade of no length is over at once: fully transparent. The alpha
    // goes into the save record, whose reader refuses one that is not
    // finite (a time to die that is not finite would make one).
    const float alpha = fadeTime > 0.0f ? timeToDie / fadeTime : 0.0f;
    blendAlpha = std::isfinite(alpha) ? std::clamp(alpha, 0.0f, 1.0f) : 0.0f;
    SetMaterial("blendpalskinned");
  }
  if (!layers.Empty()) {
    layers.Tick(dt);
    const int state = GameState();
    // In the server states the pose is made on each tick, without waiting for a Draw or a joint
    // query, which also keeps the ragdoll and the world box up to date.
    if (state == kStateDedicatedServer || state == kStateServer) Pose();
  }
  // Comes after posing, because the shadow box is built around the world box that the pose may
  // just have changed.
  if (HeldShadowMap() && !(flags & kEntityHidden)) ComputeShadowBox();
}

// Builds a box around the model's world box, turned to the light: row 2 runs along the light's
// direction, rows 0 and 1 across it, and row 3 is the centre. Each axis is as long as the box is
// wide that way.
void Model::ComputeShadowBox() {
  const Vector c = worldBox.GetCenter();
  // Straight down unless something better is known. Without lights the world's default directional
  // light replaces it, and the model's own environment, if its directional light is on, replaces
  // that.
  Vector d(0, -1, 0);
  if (LightCount() == 0) {
    if (World* owner = GetWorld()) d = owner->DefaultEnvironment().dirLight.GetDirection();
    if (environment && (environment->switches & Environment::kDirLightOn))
      d = environment->dirLight.GetDirection();
  } else {
    Plane dir0, colour0;
    LightAt(0)->GetDirAndAttCol(this, dir0, colour0);
    d = dir0.normal * -1.0f;
    if (LightCount() >= 2) {
      Plane dir1, colour1;
      LightAt(1)->GetDirAndAttCol(this, dir1, colour1);
      // The second light pulls the direction towards its own by t, capped at 1. Only x and z are
      // mixed; y stays the first light's. The normals are subtracted because they point opposite
      // to d.
      const float t = colour1.d < 1.0f ? colour1.d : 1.0f;
      d.x = (1.0f - t) * d.x - t * dir1.normal.x;
      d.z = (1.0f - t) * d.z - t * dir1.normal.z;
    }
  }
  d.Normalize();
  const float ax = std::fabs(d.x), ay = std::fabs(d.y), az = std::fabs(d.z);
  // The coordinate axis on which d has its smallest part is the one furthest from parallel to d,
  // so the cross product can't come out near zero.
  const Vector a = ax <= ay && ax <= az ? Vector(1, 0, 0) : ay <= az ? Vector(0, 1, 0) : Vector(0, 0, 1);
  Vector r = d.Cross(a);
  r.Normalize();
  Vector u = d.Cross(r);
  Vector* axes[3] = {&d, &u, &r};
  const Vector lo = worldBox.Min() - c, hi = worldBox.Max() - c;
  // p is the corner lying furthest along the axis, measured from the centre, so twice its
  // projection is the full width. For half sizes 1, 3, 1 and an axis of (0, -1, 0), p is (1, -3,
  // 1), the projection 3 and the scaled axis 6 long.
  for (Vector* v : axes) {
    const Vector p(v->x >= 0 ? hi.x : lo.x, v->y >= 0 ? hi.y : lo.y, v->z >= 0 ? hi.z : lo.z);
    *v = *v * (2.0f * p.Dot(*v));
  }
  shadowBox = Matrix(r, u, d, c);
  for (int row = 0; row < 3; ++row) shadowBox.m[row][3] = 0.0f;
  shadowBox.m[3][3] = 1.0f;
}

void Model::Draw(RenderDevice* device, int drawFlags) {
  // Reset before the tests below, so a pass that then skips the model counts as drawn too.
  timeSinceDrawn = 0.0f;
  const uint32_t f = uint32_t(drawFlags);
  if (!(f & kViewDrawsModels)) return;
  // Blended models belong to the second pass and all others to the first. A call with neither flag
  // set lets both kinds through.
  if ((f & kDrawSecondPass) && gunPass != kBlendedCategory) return;
  if ((f & kDrawFirstPass) && gunPass == kBlendedCategory) return;
  // The shadow pass takes demonic models like any other, provided they hold a map; outside it a
  // demonic model appears only in demon or ghost views.
  if (f & kDrawShadowMap) {
    if (!HeldShadowMap()) return;
  } else if (demonic && !(f & (kDrawDemon | kDrawGhost))) {
    return;
  }
  if (!mesh) return;
  // The pass after the screen copy neither poses nor skins again; it goes straight to Render.
  if (!(f & kDrawAfterScreenCopy)) {
    if (f & kDrawSkeleton) {
      DrawSkeleton(device);
      return;
    }
    if (!layers.Empty()) {
      Pose();
      // The inverse bind matrix takes a vertex from the bind pose into its joint's space, and the
      // frame matrix takes it from there into the world.
      const DynamicArray<Matrix>& inverse = mesh->skeleton.inverseBind;
      if (skinMatrices.Size() != frameMatrices.Size()) skinMatrices.Resize(frameMatrices.Size());
      for (int j = 0; j < frameMatrices.Size() && j < inverse.Size(); ++j)
        skinMatrices[j] = inverse[j] * frameMatrices[j];
      mesh->AnimateGeometry(skinMatrices);
    } else {
      mesh->SetBindPoseFrame(this);
    }
    // The joint matrices already carry the model's place in the world, so a world matrix on the
    // device would apply it twice.
    if (device) device->SetWorldMatrix(&GIdentityMatrix);
  }
  mesh->Render(*this, drawFlags);
}

// Hands the model to each volume whose world box overlaps its own. Without a world or an installed
// adder nothing happens; empty table slots are skipped.
void Model::UpdateVolEntity() {
  World* owner = GetWorld();
  const World::VolumeMemberAdder add = World::GetVolumeMemberAdder();
  if (!owner || !add) return;
  const DynamicArray<Entity*>& volumes = *owner->KindTable(kEntityVolume);
  for (int i = 0; i < volumes.Size(); ++i)
    if (volumes[i] && volumes[i]->worldBox.Intersects(worldBox)) add(volumes[i], this);
}

// --- Looks ---------------------------------------------------------------------

void Model::ReleaseShapeTextures() {
  GraphicsDevice* graphics = EngineGraphics();
  MaterialSystem* materials = graphics ? graphics->materials : nullptr;
  auto release = [materials](Texture*& texture) {
    if (texture && materials) materials->ReleaseTexture(texture, false);
    // Cleared after release, so that the destructor running after RenderCleanup gives no reference
    // back twice.
    texture = nullptr;
  };
  for (int i = 0; i < shapes.Size(); ++i) {
    release(shapes[i].texture);
    for (int g = 0; g < shapes[i].groups.Size(); ++g) {
      release(shapes[i].groups[g].base);
      release(shapes[i].groups[g].additive);
    }
  }
}

void Model::RenderCleanup(RenderDevice*, MaterialSystem*) {
  GiveBackShadowMap();
  ReleaseShapeTextures();
}

// The looks and animation setters keep what the save record can hold
// (its reader refuses numbers that are not finite and longer names).
void Model::SetBlendAlpha(float alpha) {
  if (mesh && std::isfinite(alpha)) blendAlpha = alpha;
}

void Model::SetMaterial(const String& newName) {
  GraphicsDevice* graphics = EngineGraphics();
  // Tick sets the fade material on every tick of a dying model; the comparison with the current
  // name keeps that from repeating the lookup.
  if (std::strcmp(Text(newName), Text(materialName)) == 0 || !graphics || !graphics->materials ||
      newName.Size() > kMaxMaterialName)
    return;
  Material* material = graphics->materials->FindMaterial(Text(newName));
  materialName = newName;
  for (int i = 0; i < shapes.Size(); ++i) shapes[i].material = material;
}

void Model::SetTexture(const String& oldName, const String& newName) {
  GraphicsDevice* graphics = EngineGraphics();
  if (!graphics || !graphics->materials || !mesh) return;
  MaterialSystem* materials = graphics->materials;
  // Each matching place gives back its own reference and makes its own CreateTexture call, so
  // ReleaseShapeTextures can later release every place separately.
  auto replace = [&](Texture*& texture, int qualityClass) {
    if (texture) materials->ReleaseTexture(texture, false);
    texture = mesh->CreateTexture(newName, 0, qualityClass);
  };
  for (int i = 0; i < shapes.Size() && i < mesh->shapes.Size(); ++i) {
    // Matching goes by the mesh's own names, not by an earlier replacement, so the same oldName
    // finds its places again on the next call.
    const MeshShape& shape = mesh->shapes[i];
    if (shape.normalMapName.EqualsNoCase(oldName)) replace(shapes[i].texture, 1);
    for (int g = 0; g < shapes[i].groups.Size() && g < shape.groups.Size(); ++g) {
      const String& groupName = shape.groups[g].name;
      if (groupName.EqualsNoCase(oldName)) replace(shapes[i].groups[g].base, 2);
      // The additive texture is addressed by the group's name with a suffix: "skin_add" replaces
      // the additive texture of group "skin".
      if ((groupName + "_add").EqualsNoCase(oldName)) replace(shapes[i].groups[g].additive, 2);
    }
  }
}

void Model::SetMeshVisibility(const String& shapeName, bool visible) {
  if (!mesh) return;
  if (shapeName == "-all-") {
    for (int i = 0; i < shapes.Size(); ++i) shapes[i].visible = visible;
  } else if (shapeName == "-invert-") {
    for (int i = 0; i < shapes.Size(); ++i) shapes[i].visible = !shapes[i].visible;
  } else {
    for (int i = 0; i < mesh->shapes.Size() && i < shapes.Size(); ++i)
      if (mesh->shapes[i].name == shapeName) {
        shapes[i].visible = visible;
        return;
      }
  }
}

// Unlike visibility, the lit flag is written to the shared mesh, and to every shape of that name
// rather than the first. The colour is the model's own and is set even when no shape matches.
void Model::SetMeshLighting(const String& shapeName, bool lit, const Vector& colour) {
  if (!mesh) return;
  lightColour = colour;
  const bool all = shapeName.EqualsNoCase("*");
  for (int i = 0; i < mesh->shapes.Size(); ++i)
    if (all || mesh->shapes[i].name == shapeName) mesh->shapes[i].lit = lit;
}

void Model::SetMaterialSpecular(const String& shapeName, const Vector& colour, float power) {
  MeshShape* shape = mesh ? mesh->FindMeshByName(shapeName) : nullptr;
  if (!shape) return;
  shape->parameters[0] = colour.x;
  shape->parameters[1] = colour.y;
  shape->parameters[2] = colour.z;
  shape->parameters[3] = power;
}

// Restores the shared shapes' numbers: 0 to 3 are those SetMaterialSpecular writes, 4 and 5 and
// the six scales those of SetMaterialRefractFresnel.
void Model::ResetMaterialSpecular() {
  if (!mesh) return;
  for (int i = 0; i < mesh->shapes.Size(); ++i) {
    float* p = mesh->shapes[i].parameters;
    p[0] = p[1] = p[2] = 0.5f;
    p[3] = 20.0f;
    p[4] = 1.1f;
    p[5] = 0.3f;
    // Both water colours back to white.
    std::fill(mesh->shapes[i].scales, mesh->shapes[i].scales + 6, 1.0f);
  }
}

void Model::SetMaterialRefractFresnel(const String& shapeName, float a, float b, const Vector& c,
                                      const Vector& d) {
  MeshShape* shape = mesh ? mesh->FindMeshByName(shapeName) : nullptr;
  if (!shape) return;
  shape->parameters[4] = a;
  shape->parameters[5] = b;
  const float colours[6] = {c.x, c.y, c.z, d.x, d.y, d.z};
  std::copy(colours, colours + 6, shape->scales);
}

// Starts a new ripple by setting its timer back to 0; UpdateWaterImpact changes a running one
// without restarting it.
void Model::SetWaterImpact(int i, const Vector& point, float p1, float p2, float p3, float p4) {
  if (i < 0 || i >= MAX_IMPACTS) return;
  waterImpacts[i].timer = 0.0f;
  UpdateWaterImpact(i, point, p1, p2, p3, p4);
}

void Model::UpdateWaterImpact(int i, const Vector& point, float p1, float p2, float p3,
                              float p4) {
  if (i < 0 || i >= MAX_IMPACTS) return;
  WaterImpact& impact = waterImpacts[i];
  impact.point = point;
  impact.p1 = p1;
  impact.p2 = p2;
  impact.p3 = p3;
  impact.p4 = p4;
}

void Model::CreateShadowMap(bool on) {
  // The wish is kept even without a graphics device or mesh, for HeldShadowMap to act on when the
  // pool's textures have been made again.
  shadowWanted = on;
  GraphicsDevice* graphics = EngineGraphics();
  if (!graphics) return;
  World* owner = PoolOwner();
  // Whatever is held goes back before another is taken, so switching on twice does not keep two
  // maps.
  GiveBackShadowMap();
  if (!mesh || mesh->shapes.Size() == 0) return;
  if (on && graphics->shadows) {
    // The decal of the definition "shadow" that shows the shadow on the
    // level: hidden, a child of the model that does not follow it, and not
    // saved with the game (the model makes it again).
    if (!shadowDecal && owner) {
      if (Entity* decal = owner->CreateEntity(kEntityDecal, "shadow", "", 1.0f, false)) {
        owner->AddEntity(decal);
        decal->EnableDraw(false);
        RegisterChild(decal, false, -1);
        shadowDecal = decal;
      }
    }
    if (owner) TakeShadowMap(*owner);
  } else if (shadowDecal && owner) {
    owner->DeleteEntityDelayed(shadowDecal);
    shadowDecal = nullptr;
  }
}

World* Model::PoolOwner() const { return GetWorld() ? GetWorld() : GetRegistry(); }

void Model::TakeShadowMap(World& owner) {
  AnimatedMeshManager& pool = owner.MeshCache();
  shadowMap = pool.AcquireShadowMap();
  shadowBlurTarget = shadowMap ? pool.GetBlurTexture() : nullptr;
  shadowMapHeldSince = pool.Generation();
}

// The generation noted when the map was taken goes back with it. With no world to return it to,
// the pointers are simply dropped.
void Model::GiveBackShadowMap() {
  if (shadowMap)
    if (World* owner = PoolOwner()) owner->MeshCache().ReleaseShadowMap(shadowMap, shadowMapHeldSince);
  shadowMap = nullptr;
  shadowBlurTarget = nullptr;
}

Texture* Model::HeldShadowMap() {
  World* owner = PoolOwner();
  if (!owner) return shadowMap;
  AnimatedMeshManager& pool = owner->MeshCache();
  if (pool.HoldsCurrent(shadowMapHeldSince)) return shadowMap;
  // The pool freed its textures (a level's render targets made again, a
  // new pool shape): what this model held is gone.
  shadowMap = nullptr;
  shadowBlurTarget = nullptr;
  // Noted even if no map is taken below, so that later calls do not go through this again until
  // the pool changes once more.
  shadowMapHeldSince = pool.Generation();
  GraphicsDevice* graphics = EngineGraphics();
  if (shadowWanted && graphics && graphics->shadows && mesh && mesh->shapes.Size() > 0)
    TakeShadowMap(*owner);
  return shadowMap;
}

int Model::IsPerPixel() const {
  if (!mesh) return 0;
  for (int i = 0; i < mesh->shapes.Size(); ++i)
    if (mesh->shapes[i].materialKind == MeshShape::kPerPixel) return 1;
  return 0;
}

// --- Animation ------------------------------------------------------------------

SkeletalAnimation* Model::ClipAt(int i) const {
  return mesh && i >= 0 && i < mesh->clips.Size() ? mesh->clips[i] : nullptr;
}

int Model::ActivateAnimation(int i, bool loopClip, float speed, float fadeLength,
                             bool waitForFullWeight) {
  if (!std::isfinite(speed) || !std::isfinite(fadeLength)) return -1;
  SkeletalAnimation* clip = ClipAt(i);
  // A cast of null gives null, so the notice below can be sent for an invalid index too.
  const auto* keyed = dynamic_cast<const KeyframeAnimation*>(clip);
  // Sent ahead of the index check and of the cut-in for clip 0, so the notice carries the index
  // and fade length as the caller gave them.
  if (SynchroState() & kSyncOn)
    GetModelLinks().OnActivateAnimation(*this, i, loopClip, speed, fadeLength, waitForFullWeight,
                                        keyed && keyed->GetCurve());
  if (!clip) {
    layers.Activate(nullptr, loopClip, waitForFullWeight, speed, fadeLength);
    return -1;
  }
  // The ragdoll's clip cuts in at once.
  if (i == 0) fadeLength = 0.0f;
  layers.Activate(clip, loopClip, waitForFullWeight, speed, fadeLength);
  return i;
}

int Model::LoadAnimation(const char* clipName, bool loopClip, int index) {
  if (SynchroState() & kSyncOn) GetModelLinks().OnLoadAnimation(*this, clipName, loopClip, index);
  if (!mesh || !clipName) return -1;
  return mesh->LoadAnimation(String(clipName), loopClip, index);
}

int Model::FindAnimation(const String& clipName) const {
  return mesh ? mesh->FindAnimationByName(clipName) : -1;
}

int Model::SetAnimationMovementCurve(int i, const String& joint, unsigned long curveFlags) {
  SkeletalAnimation* clip = ClipAt(i);
  if (!clip) return 0;
  clip->SetMovementCurve(joint, int(curveFlags));
  return 1;
}

AnimationLayer* Model::LayerOf(int i) {
  SkeletalAnimation* clip = ClipAt(i);
  return clip ? layers.FindLayer(clip) : nullptr;
}

const AnimationLayer* Model::LayerOf(int i) const { return const_cast<Model*>(this)->LayerOf(i); }

// The clip's movement over the next dt seconds, as a difference of two samples: at time 1.0, speed
// 2 and dt 0.1 it is the movement at 1.2 less that at 1.0. The later time is not wrapped here, and
// a clip in no layer gives zero.
Vector Model::GetAnimationMovement(int i, float dt) const {
  const AnimationLayer* layer = LayerOf(i);
  if (!layer) return Vector(0, 0, 0);
  return layer->clip->GetMovement(layer->time + dt * layer->speed) -
         layer->clip->GetMovement(layer->time);
}

float Model::GetAnimationFrameTime(int i) const {
  const AnimationLayer* layer = LayerOf(i);
  return layer ? layer->time : 0.0f;
}

void Model::SetAnimationFrameTime(int i, float t) {
  AnimationLayer* layer = LayerOf(i);
  if (layer && std::isfinite(t)) layer->time = t;
}

float Model::GetAnimationTimeScale(int i) const {
  const AnimationLayer* layer = LayerOf(i);
  return layer ? layer->speed : 1.0f;
}

void Model::SetAnimationTimeScale(int i, float s) {
  AnimationLayer* layer = LayerOf(i);
  if (layer && std::isfinite(s))
    layer->speed = std::clamp(s, -AnimationLayer::kMaxSpeed, AnimationLayer::kMaxSpeed);
}

// Read from the clip itself, so unlike the frame time and time scale it is also known for a clip
// that is not playing.
float Model::GetAnimationTotalTime(int i) const {
  const SkeletalAnimation* clip = ClipAt(i);
  return clip ? clip->duration : 0.0f;
}

void Model::ApplyJointRotation(int joint, float x, float z, float y) {
  int found = -1;
  for (int i = 0; i < jointRotations.Size() && found < 0; ++i)
    if (jointRotations[i].joint == joint) found = i;
  if (x == 0.0f && z == 0.0f && y == 0.0f) {
    jointRotations.FastRemove(found);
    return;
  }
  // Quaternions are given as w, x, y, z and use half the angle: a turn of pi about x is (0, 1, 0,
  // 0). The order of the product below matters, since turns about different axes do not commute.
  const Quaternion qx(std::cos(x / 2), std::sin(x / 2), 0, 0);
  const Quaternion qz(std::cos(z / 2), 0, 0, std::sin(z / 2));
  const Quaternion qy(std::cos(y / 2), 0, std::sin(y / 2), 0);
  const Quaternion q = (qx * qz) * qy;
  // Replacing an existing entry keeps at most one per joint, which GetJointRotation counts on when
  // it stops at the first match.
  if (found >= 0)
    jointRotations[found].rotation = q;
  else
    jointRotations.Add(JointRotation{joint, q});
}
