// The skinned mesh's device resources (materials, textures, buffers, the
// weights stream) and its CPU skinning.
#include <algorithm>
#include <cstring>
#include <vector>

#include "core/system/diagnostics/EngineLog.h"
#include "render/graphics/GraphicsDevice.h"
#include "render/materials/MaterialSystem.h"
#include "render/model/AnimatedMesh.h"
#include "render/model/ModelPose.h"

namespace {

// Vertex stream formats: position, normal, one texture coordinate (32
// bytes); the top bit asks for a buffer the CPU fills every frame.
constexpr int kFormatPositionNormalTex = 266;
// Sits clear of the low format bits, so it can be OR-ed onto a vertex or an index format; on
// fixed-function hardware both kinds of buffer get it.
constexpr int kFormatDynamic = int(0x80000000u);
constexpr int kFormatWeights = 0;
// Position 12 + normal 12 + texture coordinate 8 = 32 bytes. MeshVertex arrays are uploaded as
// they lie in memory, so the struct has to keep this size and order.
constexpr int kVertexStride = 32;
constexpr int kWeightsStride = 16;
// Texture quality classes of the model's maps.
constexpr int kQualityNormalMap = 1;
constexpr int kQualityCharacter = 2;

// Null until the graphics system exists, so callers test the result before they use it.
RenderDevice* Device() {
  GraphicsDevice* graphics = EngineGraphics();
  return graphics ? graphics->device : nullptr;
}

MaterialSystem* Materials() {
  GraphicsDevice* graphics = EngineGraphics();
  return graphics ? graphics->materials : nullptr;
}

bool Found(const MaterialSystem& materials, const Texture* texture) {
  return texture && texture != materials.GetBuiltIn(MaterialSystem::kNoTex) &&
         !(texture->flags & kTexNoFile);
}

// The strip list when there is one, else the triangle list, as an index
// buffer of the format; primitive kind 2 or 1, none without indices.
void MakeIndexBuffer(RenderDevice& device, MeshShape& shape, int format) {
  const bool strips = shape.stripIndices.Size() > 0;
  const DynamicArray<uint16_t>& list = strips ? shape.stripIndices : shape.indices;
  // Without indices the shape's primitive kind and index buffer keep the values they had.
  if (list.Size() == 0) return;
  shape.primitiveKind = strips ? kTriangleStrip : kTriangleList;
  shape.indexBuffer = device.CreateBuffer(list.Elements(), format, list.Size(), 2);
}

// The normal map loaded for a per-pixel material, or null when the switch,
// the shape or the device says no or the file is missing.
Texture* PerPixelNormalMap(const AnimatedMesh& mesh, const MeshShape& shape,
                           const RenderDevice& device, const MaterialSystem& materials) {
  // Tested before the load, so no texture is requested when it could not be used.
  if (!mesh.normalMapsEnabled || shape.normalMapName.Len() == 0 ||
      device.hwClass <= kHwClassFixedFunction)
    return nullptr;
  Texture* texture = mesh.CreateTexture(shape.normalMapName, 0, kQualityNormalMap);
  return Found(materials, texture) ? texture : nullptr;
}

// p x M, or the weighted sum of the vertex's influences' transforms.
inline void Skin(const DynamicArray<VertexInfluence>& list, const DynamicArray<Matrix>& skinning,
                 const Vector& position, const Vector& normal, Vector& positionOut,
                 Vector& normalOut) {
  const int n = list.Size();
  if (n == 0) {
    positionOut = position;
    normalOut = normal;
    return;
  }
  // A single influence counts in full: its weight is not read, so a stored weight other than 1
  // changes nothing here.
  if (n == 1) {
    const Matrix& m = skinning[list[0].joint];
    positionOut = m.TransformPoint(position);
    normalOut = m.RotateVector(normal);
    return;
  }
  // The weights are used as they are, with no division by their sum and no renormalising of the
  // normal. With weights 0.75 and 0.25, and joints that take the point to x = 4 and x = 8, the
  // result is 3 + 2 = 5.
  Vector p(0, 0, 0), q(0, 0, 0);
  for (int k = 0; k < n; ++k) {
    const Matrix& m = skinning[list[k].joint];
    const float w = list[k].weight;
    p += m.TransformPoint(position) * w;
    q += m.RotateVector(normal) * w;
  }
  positionOut = p;
  normalOut = q;
}

// The influence table may be shorter than the vertex array; a vertex past its end gets the shared
// empty list. Skin then copies it unchanged, and SetupVertexWeights counts it as unskinned. The
// result is a reference, so it must not outlive the shape or a change to its table.
const DynamicArray<VertexInfluence>& InfluencesOf(const MeshShape& shape, int vertex) {
  static const DynamicArray<VertexInfluence> kNone;
  return vertex < shape.influences.Size() ? shape.influences[vertex] : kNone;
}

}  // namespace

// ---------------------------------------------------------------------------
// MeshShape

MeshShape::MeshShape(const MeshShape& other) : SimpleMesh(other) { CopyShapeFrom(other); }

MeshShape& MeshShape::operator=(const MeshShape& other) {
  // Without this test, self-assignment would go on to CopyShapeFrom, which clears the weights
  // buffer handle and the texture pointers, and the shape would lose its own resources.
  if (this == &other) return *this;
  SimpleMesh::operator=(other);
  CopyShapeFrom(other);
  return *this;
}

// Expects the SimpleMesh part to be copied already, since the last loop clears texture pointers in
// groups that came over with it. Material pointers are shared between copies;
// ReleaseDeviceResources does not release them.
void MeshShape::CopyShapeFrom(const MeshShape& other) {
  maxInfluences = other.maxInfluences;
  lit = other.lit;
  hidden = other.hidden;
  name = other.name;
  influences = other.influences;
  boneMap = other.boneMap;
  vertexWeights = other.vertexWeights;
  materialKind = other.materialKind;
  defaultMaterial = other.defaultMaterial;
  volumeMaterial = other.volumeMaterial;
  shadowMaterial = other.shadowMaterial;
  blurMaterial = other.blurMaterial;
  ghostMaterial = other.ghostMaterial;
  // A copy holds no device buffer and no texture reference of the source's:
  // each shape releases only what it made itself.
  weightsBuffer = -1;
  normalMap = nullptr;
  for (int g = 0; g < groups.Size(); ++g) groups[g].texture = groups[g].emissive = nullptr;
}

// Maps a skeleton joint to its slot in this shape's palette, adding it at first use. With a bone
// map of {7, 3}, joint 3 gives slot 1, and joint 12 is appended as slot 2. Vertex records store
// these slots and PaletteConstants writes matrices in the same order, so the map must not be
// reordered once the records are built.
int MeshShape::RedirectBone(uint16_t joint) {
  for (int i = 0; i < boneMap.Size(); ++i)
    if (boneMap[i] == joint) return i;
  return boneMap.Add(joint);
}

// Builds one weights record per vertex and fills the bone map on the way. The map is not cleared
// first, so a second run finds its joints in their old slots. Returns false if at least one vertex
// has no influence; the other vertices are still set up.
bool MeshShape::SetupVertexWeights() {
  maxInfluences = 0;
  vertexWeights.Resize(vertices.Size());
  bool unskinned = false;
  std::vector<VertexInfluence> kept;
  for (int v = 0; v < vertices.Size(); ++v) {
    const DynamicArray<VertexInfluence>& list = InfluencesOf(*this, v);
    VertexWeights& record = vertexWeights[v];
    record = VertexWeights(0, 0, 0, 0, 0, 0, 0);
    if (list.Size() == 0) {
      unskinned = true;
      continue;
    }
    // Works on a copy, because CPU skinning reads the full, unsorted influence list.
    kept.assign(list.Elements(), list.Elements() + list.Size());
    // Largest weight first: each later influence with a strictly larger
    // weight is swapped into the position.
    for (size_t i = 0; i < kept.size(); ++i)
      for (size_t j = i + 1; j < kept.size(); ++j)
        if (kept[j].weight > kept[i].weight) std::swap(kept[i], kept[j]);
    if (kept.size() > 4) {
      kept.resize(4);
      // Dropping influences loses weight, so the four that stay are scaled back to a sum of 1.
      // From 0.4, 0.3, 0.1, 0.1, 0.1 the kept sum is 0.9, giving about 0.444, 0.333, 0.111 and
      // 0.111. Lists of four or fewer are not rescaled.
      const float sum = kept[0].weight + kept[1].weight + kept[2].weight + kept[3].weight;
      if (sum != 0.0f)
        for (VertexInfluence& influence : kept) influence.weight /= sum;
    }
    uint16_t palette[4] = {0, 0, 0, 0};
    float weights[3] = {0, 0, 0};
    for (size_t k = 0; k < kept.size(); ++k) {
      // Only kept influences reach the bone map, so a joint that is always cut off takes up no
      // palette slot.
      palette[k] = uint16_t(RedirectBone(kept[k].joint));
      // The record has room for three weights. A fourth influence leaves only its palette slot;
      // where the weights sum to 1, its share is what the other three leave over.
      if (k < 3) weights[k] = kept[k].weight;
    }
    record = VertexWeights(weights[0], weights[1], weights[2], palette[0], palette[1], palette[2],
                           palette[3]);
    maxInfluences = std::max(maxInfluences, int32_t(kept.size()));
  }
  // Printed once for the whole mesh, however many vertices are affected.
  if (unskinned)
    GEngineLog.Print("Bad skining in mesh: %s",
                     PrintableText(name.AsChar() ? name.AsChar() : "").c_str());
  return !unskinned;
}

// The output needs room for as many vertices as the shape has, and the skinning array must cover
// every joint its influences name, as Skin does no range check.
void MeshShape::SkinVertices(const DynamicArray<Matrix>& skinning, MeshVertex* out) const {
  for (int v = 0; v < vertices.Size(); ++v) {
    const MeshVertex& in = vertices[v];
    Skin(InfluencesOf(*this, v), skinning, in.position, in.normal, out[v].position,
         out[v].normal);
    // Copied on each pass because the CPU-skinned buffers are created empty and would otherwise
    // hold no texture coordinates.
    out[v].tex = in.tex;
  }
}

void MeshShape::SkinTangents(const DynamicArray<Matrix>& skinning, TangentBasis* out) const {
  for (int v = 0; v < tangents.Size(); ++v) {
    const TangentBasis& in = tangents[v];
    const DynamicArray<VertexInfluence>& list = InfluencesOf(*this, v);
    // Both vectors are directions: the normal's rules, the translation
    // left out.
    Vector unusedA, unusedB;
    // Each vector goes in as the normal, with a zero position whose transformed result is thrown
    // away.
    Skin(list, skinning, Vector(0, 0, 0), in.a, unusedA, out[v].a);
    Skin(list, skinning, Vector(0, 0, 0), in.b, unusedB, out[v].b);
    out[v].tex = in.tex;
  }
}

void MeshShape::ReleaseDeviceResources(RenderDevice* device, MaterialSystem* materials) {
  if (device) {
    ReleaseBuffers(device);
    // Only handles above 0 are live; -1 marks a shape without a weights buffer.
    if (weightsBuffer > 0) device->Release(kReleaseBuffers, &weightsBuffer, 1);
  }
  weightsBuffer = -1;
  if (!materials) return;
  const auto release = [materials](Texture*& texture) {
    // Shapes may point at two shared built-ins: Found filters out the no-texture one, and the
    // second test keeps the black one from being released.
    if (Found(*materials, texture) && texture != materials->GetBuiltIn(MaterialSystem::kBlack))
      materials->ReleaseTexture(texture, false);
    // Cleared in either case, so a repeated cleanup finds nothing left to release.
    texture = nullptr;
  };
  release(normalMap);
  for (int g = 0; g < groups.Size(); ++g) {
    release(groups[g].texture);
    release(groups[g].emissive);
  }
}

// ---------------------------------------------------------------------------
// AnimatedMesh (the CPU class)

Texture* AnimatedMesh::CreateTexture(const String& textureName, uint32_t flags,
                                     int qualityClass) const {
  MaterialSystem* materials = Materials();
  if (!materials) return nullptr;
  // Textures live in a folder named after the model: model "hero" with texture "skin" gives
  // "models/hero/skin".
  const String path = String("models/") + modelName + "/" + textureName;
  return materials->CreateTexture(path.AsChar(), flags, qualityClass);
}

// Gives each shape its materials, textures and buffers for CPU skinning. A normal map that loads
// selects the per-pixel material; otherwise the plain skinned one is used.
void AnimatedMesh::RenderInitialize() {
  RenderDevice* device = Device();
  MaterialSystem* materials = Materials();
  if (!device || !materials) return;
  for (int s = 0; s < shapes.Size(); ++s) {
    MeshShape& shape = shapes[s];
    shape.volumeMaterial = materials->CreateMaterial("volskin");
    if (Texture* normalMap = PerPixelNormalMap(*this, shape, *device, *materials)) {
      shape.normalMap = normalMap;
      // Script material names are lower-cased when they are read.
      shape.defaultMaterial = materials->CreateMaterial("skinnedperpixel");
      shape.materialKind = MeshShape::kSkinnedPerPixel;
    } else {
      shape.materialKind = MeshShape::kSkinned;
      shape.normalMap = materials->GetBuiltIn(MaterialSystem::kNoTex);
      shape.defaultMaterial = materials->CreateMaterial("skinned");
    }
    for (int g = 0; g < shape.groups.Size(); ++g)
      shape.groups[g].texture = CreateTexture(shape.groups[g].name, 0, kQualityCharacter);
    // Only sized here. The vertices arrive later, through AnimateGeometry or SetBindPoseFrame.
    shape.vertexBuffer = device->CreateBuffer(nullptr, kFormatPositionNormalTex,
                                              shape.vertices.Size(), kVertexStride);
    MakeIndexBuffer(*device, shape, kIndexBuffer16);
  }
}

// Without a device nothing is released. Without a material system the buffers still go, but the
// texture pointers stay set.
void AnimatedMesh::RenderCleanup() {
  RenderDevice* device = Device();
  if (!device) return;
  MaterialSystem* materials = Materials();
  for (int s = 0; s < shapes.Size(); ++s) shapes[s].ReleaseDeviceResources(device, materials);
}

void AnimatedMesh::AnimateGeometry(const DynamicArray<Matrix>& skinning) {
  RenderDevice* device = Device();
  // Skin indexes the matrices by joint unchecked, so an array shorter than the skeleton skips the
  // whole update instead of reading past its end.
  if (!device || skinning.Size() < skeleton.JointCount()) return;
  for (int s = 0; s < shapes.Size(); ++s) {
    MeshShape& shape = shapes[s];
    if (shape.vertexBuffer <= 0 || shape.vertices.Size() == 0) continue;
    auto* out = static_cast<MeshVertex*>(device->LockVertexBuffer(shape.vertexBuffer, 0, 0));
    // After a failed lock this shape is passed over and the loop goes on; only a successful lock
    // may be paired with the unlock below.
    if (!out) continue;
    shape.SkinVertices(skinning, out);
    device->UnlockVertexBuffer(shape.vertexBuffer);
  }
}

// Needs the same matrices as AnimateGeometry in a given frame, or the tangents would belong to a
// different pose from the normals.
void AnimatedMesh::AnimateTangentSpace(const DynamicArray<Matrix>& skinning) {
  RenderDevice* device = Device();
  if (!device || skinning.Size() < skeleton.JointCount()) return;
  for (int s = 0; s < shapes.Size(); ++s) {
    MeshShape& shape = shapes[s];
    if (shape.tangentBuffer <= 0) return;
    auto* out = static_cast<TangentBasis*>(device->LockVertexBuffer(shape.tangentBuffer, 0, 0));
    if (!out) continue;
    shape.SkinTangents(skinning, out);
    device->UnlockVertexBuffer(shape.tangentBuffer);
  }
}

// Writes the unskinned vertices straight into the buffers; the pose argument is not used.
void AnimatedMesh::SetBindPoseFrame(ModelPose*) {
  RenderDevice* device = Device();
  if (!device) return;
  for (int s = 0; s < shapes.Size(); ++s) {
    MeshShape& shape = shapes[s];
    if (shape.vertexBuffer <= 0 || shape.vertices.Size() == 0) continue;
    void* out = device->LockVertexBuffer(shape.vertexBuffer, 0, 0);
    if (!out) continue;
    std::memcpy(out, shape.vertices.Elements(), size_t(shape.vertices.Size()) * sizeof(MeshVertex));
    device->UnlockVertexBuffer(shape.vertexBuffer);
  }
}

// ---------------------------------------------------------------------------
// AnimatedMeshMatPal (the palette class)

void AnimatedMeshMatPal::AnimateGeometry(const DynamicArray<Matrix>& skinning) {
  RenderDevice* device = Device();
  // On other hardware the vertex buffer holds the bind pose for good and the palette moves it.
  // Writing skinned vertices there would apply the joints twice.
  if (device && device->hwClass == kHwClassFixedFunction) AnimatedMesh::AnimateGeometry(skinning);
}

void AnimatedMeshMatPal::SetBindPoseFrame(ModelPose* model) {
  if (!model) return;
  DynamicArray<Matrix>& skinning = model->SkinningMatrices();
  // Touches no buffer: with the same matrix for every joint, weights that sum to 1 blend to the
  // plain world transform, which leaves the mesh in its bind pose.
  for (int j = 0; j < skinning.Size(); ++j) skinning[j] = model->WorldMatrix();
}

// The words are matched anywhere in the name, ignoring case, and the suffixes keep the fixed order
// add, emissive, 2sided. "Skirt_2Sided" gives "palskinned2sided", or "palskinnedemissive2sided"
// with an emissive map.
String AnimatedMeshMatPal::PaletteMaterialName(const String& shapeName, bool emissive) {
  const String lower = shapeName.LowerCase();
  String built = lower.Find("water") ? "palskinned_water" : "palskinned";
  if (lower.Find("add")) built += "add";
  if (emissive) built += "emissive";
  if (lower.Find("2sided")) built += "2sided";
  return built;
}

// Writes three registers of four floats per palette entry and returns the number of registers, not
// of floats: 5 bones fill 60 floats and return 15. The caller provides the room; entries past the
// palette limit are not written.
int AnimatedMeshMatPal::PaletteConstants(const MeshShape& shape,
                                         const DynamicArray<Matrix>& skinning, float* registers) {
  const int entries = std::min(shape.boneMap.Size(), int(MeshShape::kMaxPaletteEntries));
  for (int i = 0; i < entries; ++i) {
    float* out = registers + 12 * i;
    const int joint = shape.boneMap[i];
    if (joint >= skinning.Size()) {
      // A joint without a matrix gets zeros, so no stale register values are left in its slot.
      std::fill(out, out + 12, 0.0f);
      continue;
    }
    // Points are row vectors, so each column of the matrix yields one output coordinate. Its
    // fourth float is the translation: out[7] is m.m[3][1], the y offset. Column 3 is not sent.
    const Matrix& m = skinning[joint];
    // Register 27 + 3i holds column 0 as a row, the next two columns 1 and 2.
    for (int column = 0; column < 3; ++column)
      for (int row = 0; row < 4; ++row) out[4 * column + row] = m.m[row][column];
  }
  return 3 * entries;
}

void AnimatedMeshMatPal::RenderInitialize() {
  RenderDevice* device = Device();
  MaterialSystem* materials = Materials();
  if (!device || !materials) return;
  const bool fixedFunction = device->hwClass == kHwClassFixedFunction;
  for (int s = 0; s < shapes.Size(); ++s) {
    MeshShape& shape = shapes[s];
    shape.volumeMaterial = materials->CreateMaterial("volpalskin");
    shape.shadowMaterial = materials->CreateMaterial("palskinnedshadow");
    shape.blurMaterial = materials->CreateMaterial("blur");
    shape.ghostMaterial = materials->CreateMaterial("ghostfx");
    // Reset first, so that the per-pixel test below reads this run's choice and not an earlier
    // one.
    shape.materialKind = MeshShape::kUnchosen;
    if (Texture* normalMap = PerPixelNormalMap(*this, shape, *device, *materials)) {
      shape.normalMap = normalMap;
      shape.defaultMaterial = materials->CreateMaterial("palskinnedperpixel");
      shape.materialKind = MeshShape::kPerPixel;
    }
    const bool perPixel = shape.materialKind == MeshShape::kPerPixel;

    // The material is chosen per shape, not per group, so this pass must finish before the next
    // one can tell whether groups without a map of their own need a filler.
    bool emissive = false;
    for (int g = 0; g < shape.groups.Size(); ++g) {
      Texture* additive = CreateTexture(shape.groups[g].name + "_add", 0, kQualityCharacter);
      if (!Found(*materials, additive)) continue;
      shape.groups[g].emissive = additive;
      emissive = true;
    }
    for (int g = 0; g < shape.groups.Size(); ++g) {
      MeshMaterialGroup& group = shape.groups[g];
      group.texture =
          CreateTexture(group.name, 0, perPixel ? kQualityNormalMap : kQualityCharacter);
      // Once one group has an additive map, the others get black, which adds no light, so that the
      // shared emissive material finds a texture in every group.
      if (emissive && !group.emissive) group.emissive = materials->GetBuiltIn(MaterialSystem::kBlack);
    }

    if (!perPixel) {
      shape.materialKind = MeshShape::kVertexLit;
      shape.normalMap = materials->GetBuiltIn(MaterialSystem::kNoTex);
      const String lower = shape.name.LowerCase();
      // A material that bears the shape's own name wins; the name built from suffixes is only the
      // fallback. The water kind depends on the shape name alone, whichever material is used.
      shape.defaultMaterial = materials->FindMaterial(lower.AsChar() ? lower.AsChar() : "");
      if (lower.Find("water")) shape.materialKind = MeshShape::kWater;
      if (!shape.defaultMaterial)
        shape.defaultMaterial =
            materials->CreateMaterial(PaletteMaterialName(shape.name, emissive).AsChar());
    }

    // Has to come before the bone count check and the weights buffer, as it fills both the bone
    // map and the records they read.
    shape.SetupVertexWeights();
    if (shape.boneMap.Size() > MeshShape::kMaxPaletteEntries)
      GEngineLog.Print("Too many bones in mesh: %s (%d, the palette holds %d)",
                       PrintableText(shape.name.AsChar() ? shape.name.AsChar() : "").c_str(),
                       shape.boneMap.Size(), int(MeshShape::kMaxPaletteEntries));

    const int vertexCount = shape.vertices.Size();
    // Fixed-function hardware gets an empty buffer that AnimateGeometry refills, and no weights
    // stream. Other hardware gets the bind pose once, plus the weights.
    if (fixedFunction) {
      shape.vertexBuffer = device->CreateBuffer(nullptr, kFormatPositionNormalTex | kFormatDynamic,
                                                vertexCount, kVertexStride);
      MakeIndexBuffer(*device, shape, kIndexBuffer16 | kFormatDynamic);
    } else {
      shape.vertexBuffer = device->CreateBuffer(shape.vertices.Elements(), kFormatPositionNormalTex,
                                                vertexCount, kVertexStride);
      // SetupVertexWeights sized the records to the vertex array, so the same count holds for both
      // streams.
      shape.weightsBuffer = device->CreateBuffer(shape.vertexWeights.Elements(), kFormatWeights,
                                                 vertexCount, kWeightsStride);
      MakeIndexBuffer(*device, shape, kIndexBuffer16);
    }
  }
}
