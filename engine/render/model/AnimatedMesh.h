#pragma once
// AnimatedMesh: the shared, read-only geometry of a skinned model: a joint
// hierarchy (BindSkeleton), sub-meshes (MeshShape: a SimpleMesh with the
// skinning influences of its vertices), the animation clips loaded for it
// (SkeletalAnimation.h) and the device resources it draws with. The mesh
// cache (AnimatedMeshManager.h) loads one per model name and scale; any
// number of models draw it, each with its own pose (ModelPose.h).
//
// Two classes, chosen when the cache creates the mesh:
//   AnimatedMesh        skins on the CPU: each draw blends every vertex's
//                       position and normal into a dynamic vertex buffer;
//   AnimatedMeshMatPal  skins in the vertex shader from a palette of joint
//                       matrices (registers 27 + 3i, at most 23 entries) and
//                       a second, static vertex stream of weights and palette
//                       indices; on a fixed-function device (hardware class
//                       1) it falls back to CPU skinning. Every model file is
//                       loaded as this class.
//
// The model file ".zjmdl" is an object package (core/objects/ObjectPackage.h)
// whose entry 0 holds the mesh's object stream (little-endian; a "string" is
// an int32 count including the terminating zero, then that many bytes, the
// count 0 or less meaning an empty string and no bytes):
//
//   1  mesh name           string (the Object part)
//   2  root count          uint16: joints without a parent
//   3  joint count J       int32
//   4  J joint records     name (string), local bind matrix (16 float32, row
//                          by row: x axis, y axis, z axis, translation), child
//                          count (uint8)
//   5  shape count S       int32
//   6  S shape records     name (string), the SimpleMesh body
//                          (render/mesh/SimpleMesh.h), influence-list count V
//                          (int32), then V lists, one per vertex in vertex
//                          order: count K (int32), then K pairs of joint index
//                          (uint16) and weight (float32), 6 bytes a pair
//
// Joints are stored depth-first (a joint, then the whole subtree of its first
// child, then of its second ...; roots one after another); the child counts
// alone give the tree. Every per-joint list (inverse bind matrices, clip
// tracks, a model's joint and skinning matrices) uses this order. A skinning
// matrix is the inverse bind matrix times the joint's matrix in world space,
// so skinned vertices come out in world space.
//
// The file is untrusted. Load reads the whole stream first and changes the
// mesh only when all of it is sound: every count and length is checked
// against the bytes left before anything is allocated, names are bounded,
// the root count and the child counts must describe exactly the stored
// joints, a shape's influence lists must number its vertices (or be absent),
// every influence must name a joint of the skeleton, and bind matrices,
// vertex positions and weights must be finite numbers (as a clip's keys
// must). Anything else fails the load and leaves the mesh as it was.
//
// Ownership: the mesh owns its shapes, skeleton and clips and deletes the
// clips when it goes; the textures it takes from the material system are
// released by RenderCleanup; materials stay with the material system. A mesh
// is not copyable (a copy would share, and delete again, its clips). A
// MeshShape copy takes the arrays and names but no device buffer and no
// texture: the copy makes its own in RenderInitialize.
//
// Device resources come from the engine's graphics device (EngineGraphics())
// and its material system; without one RenderInitialize and RenderCleanup do
// nothing. Main thread only.

#include <climits>
#include <cstdint>

#include "core/base/DynamicArray.h"
#include "core/base/String.h"
#include "core/math/BoundingBox.h"
#include "core/math/Matrix.h"
#include "core/objects/Object.h"
#include "render/mesh/SimpleMesh.h"

class GFile;
class Material;
class MaterialSystem;
class ModelPose;
class RenderDevice;
struct ModelDrawInputs;
class SkeletalAnimation;
class Texture;

// One joint's pull on a vertex.
struct VertexInfluence {
  uint16_t joint = 0;  // a skeleton joint index
  float weight = 0.0f;
};

struct SkeletonJoint {
  String name;  // looked up case-sensitively
  // Relative to the parent: a point in the joint's space times this matrix
  // gives it in the parent's space. Scaled and orthonormalised by
  // LoadPreprocess.
  Matrix localBind = GIdentityMatrix;
  int32_t parent = -1;  // computed from the child counts; -1 for a root
  uint8_t childCount = 0;
  // In model space, scaled by the mesh scale; computed by LoadPreprocess.
  Matrix absoluteBind = GIdentityMatrix;
};

class BindSkeleton {
 public:
  // The index of the first joint of exactly that name, -1 when none.
  int JointIndex(const char* jointName) const;
  int JointCount() const { return joints.Size(); }
  // Each joint's parent from the root count and the child counts.
  void ProcessRelations();
  // Absolute bind matrices (scaled, orthonormalised), then each local bind
  // matrix made relative to its parent's absolute one.
  void NormalizeJoints(float scale);
  // Whether rootCount roots with these child counts, walked depth-first,
  // visit exactly childCounts.Size() joints.
  static bool DescribesTree(uint16_t rootCount, const DynamicArray<uint8_t>& childCounts);

  uint16_t rootCount = 0;
  DynamicArray<SkeletonJoint> joints;
  DynamicArray<Matrix> inverseBind;  // one per joint
};

class MeshShape : public SimpleMesh {
 public:
  // How a shape is drawn (materialKind).
  enum MaterialKind : int32_t {
    kSkinned = 1,          // CPU class
    kSkinnedPerPixel = 2,  // CPU class with a normal map
    kVertexLit = 4,        // palette class
    kPerPixel = 8,         // palette class with a normal map
    kWater = 16,           // palette class, a shape named with "water"
    kUnchosen = INT32_MIN,
  };
  // Palette entries the vertex shader receives (registers 27 to 95).
  static constexpr int kMaxPaletteEntries = 23;
  static constexpr int kFirstPaletteRegister = 27;

  MeshShape() = default;
  ~MeshShape() override = default;
  MeshShape(const MeshShape& other);
  MeshShape& operator=(const MeshShape& other);

  // The palette index of a skeleton joint, appended to boneMap when absent.
  int RedirectBone(uint16_t joint);
  // The weights stream: per vertex its influences sorted by weight (largest
  // first), more than four cut to the four largest and those divided by
  // their sum (unless it is 0), joints replaced by palette indices. A shape
  // with vertices of no influence is reported once in the engine's log
  // ("Bad skining in mesh: <name>") and those vertices get all-zero records.
  // Returns false when it reported.
  bool SetupVertexWeights();
  // CPU skinning of this shape's bind-pose vertices into out (one per
  // vertex): one influence moves a vertex by its joint's full matrix, more
  // blend the transformed positions and normals by their weights (neither
  // renormalised), none copies it. skinning holds one matrix per skeleton
  // joint; the caller makes sure it covers every influence's joint.
  void SkinVertices(const DynamicArray<Matrix>& skinning, MeshVertex* out) const;
  // The same rules for the two vectors of each tangent record.
  void SkinTangents(const DynamicArray<Matrix>& skinning, TangentBasis* out) const;
  // Releases the shape's device buffers and the texture references it
  // holds (not the material system's placeholders); materials stay.
  void ReleaseDeviceResources(RenderDevice* device, MaterialSystem* materials);

  int32_t maxInfluences = 0;  // 1 to 4 after SetupVertexWeights, 0 before
  bool lit = true;
  bool hidden = false;
  String name;  // its lower-case text selects materials
  DynamicArray<DynamicArray<VertexInfluence>> influences;  // one list per vertex
  DynamicArray<uint16_t> boneMap;  // joint of each palette entry, first use first
  DynamicArray<VertexWeights> vertexWeights;  // one per vertex
  int32_t weightsBuffer = -1;
  int32_t materialKind = kUnchosen;
  Material* defaultMaterial = nullptr;
  Material* volumeMaterial = nullptr;
  Material* shadowMaterial = nullptr;  // palette class
  Material* blurMaterial = nullptr;    // palette class
  Material* ghostMaterial = nullptr;   // palette class
  // The shape texture (normalMap): the normal map when one was found, else
  // the material system's placeholder.

 private:
  void CopyShapeFrom(const MeshShape& other);
};

class AnimatedMesh : public Object {
 public:
  static constexpr const char ClassName[] = "AnimatedMesh";
  // renderKind values.
  enum RenderKind : int32_t { kRenderOpaque = 1, kRenderTranslucent = 4, kRenderRestoreView = 7 };
  static constexpr int kWarpSlots = 4;
  // Names of joints, shapes and clips are refused past this many bytes.
  static constexpr int32_t kMaxName = 256;
  // The clip list never grows past this many entries.
  static constexpr int kMaxClips = 1024;

  AnimatedMesh();
  // Deletes every clip and runs RenderCleanup.
  ~AnimatedMesh() override;
  AnimatedMesh(const AnimatedMesh&) = delete;
  AnimatedMesh& operator=(const AnimatedMesh&) = delete;

  // The object stream (see the header); all or nothing. Groups without
  // primitives are dropped (the others keep their order).
  bool Load(GFile* file) override;
  bool Save(GFile* file) override;
  const char* GetClassName() const override { return ClassName; }

  // CPU skinning of every shape into its vertex buffer. Nothing when
  // skinning has fewer matrices than the skeleton has joints.
  virtual void AnimateGeometry(const DynamicArray<Matrix>& skinning);
  // The same for the shapes' tangent buffers, stopping at the first shape
  // without one (skinned meshes make none).
  virtual void AnimateTangentSpace(const DynamicArray<Matrix>& skinning);
  // A model without animation layers: the bind-pose vertices into the
  // vertex buffers.
  virtual void SetBindPoseFrame(ModelPose* model);
  // Materials, textures and buffers of every shape (the CPU class's).
  virtual void RenderInitialize();
  // Releases the buffers and the textures RenderInitialize took.
  virtual void RenderCleanup();

  // Run once after Load by the mesh cache: scale the vertices into the box,
  // build the skeleton's relations, bind and inverse bind matrices, make
  // the device resources, choose the render kind and add the "$ragdoll"
  // clip as clip 0.
  void LoadPreprocess(float meshScale, const char* loadedName);

  // The first shape of exactly that name, or null.
  MeshShape* FindMeshByName(const String& shapeName);
  // The index of the first clip of that name ignoring case, or -1.
  int FindAnimationByName(const String& clipName) const;
  // Loads "models/<model name>.<clip name>.ani" from the data folder as a
  // keyframe clip and returns its index (SkeletalAnimation.h), or -1. A
  // clip of that name (ignoring case) already loaded gives its index and
  // nothing is read. index -1 (or any negative) appends; another index
  // stores the clip there, the list growing with null entries as far as it
  // must (at most kMaxClips entries). A clip replaced so stays alive until
  // the mesh goes, since a model may still be playing it. Names that are
  // empty or would lead out of the models folder are refused.
  int LoadAnimation(const String& clipName, bool loopClip, int index);
  // "models/<model name>/<name>" from the material system (flags and
  // quality class passed through), null without one; a missing file gives
  // the placeholder with no reference taken.
  Texture* CreateTexture(const String& textureName, uint32_t flags, int qualityClass) const;
  // One absolute matrix per joint, the roots hanging from root.
  DynamicArray<Matrix> ComputeBindMatrix(const Matrix& root) const;

  // Draw-flag bits the passes read (the view's flags or-ed with a pass
  // bit).
  enum PassFlag : uint32_t {
    kPassWarp = 0x40000,  // the warp pass; in the default draw, hidden shapes too
    kPassDemonFX = 0x04000000,
    kPassGhostFX = 0x08000000,
    kPassShadowMap = 0x10000000,
    kPassVolume = 0x20000000,
  };
  // The view flag of a cube-map pass, which per-pixel and water shapes do
  // not draw in.
  static constexpr uint32_t kViewCubemapPass = 0x800000;

  // Draws one model's mesh, posed and skinned already, in the pass the
  // flags choose (first match): volume; shadow map (only with a shadow map,
  // which is then stamped with the world frame); for a model with the
  // effect byte the demon or ghost pass, else nothing; warp; else the
  // default draw. Every pass skips shapes the model hides (MeshPasses.cpp).
  // Nothing without a graphics device with a render device and materials.
  void Render(ModelPose& model, int flags);
  // The CPU class draws only the default pass: one light per material
  // pass, vertices in world space already.
  virtual void RenderDefault(ModelPose& model, const ModelDrawInputs& in, int flags);
  virtual void RenderVolume(ModelPose&, const ModelDrawInputs&) {}
  virtual void RenderShadowmap(ModelPose&, const ModelDrawInputs&) {}
  virtual void RenderGhostFX(ModelPose&, const ModelDrawInputs&) {}
  virtual void RenderDemonFX(ModelPose&, const ModelDrawInputs&) {}
  virtual void RenderWarpFX(ModelPose&, const ModelDrawInputs&) {}

  String modelName;
  BoundingBox boundingBox;
  float scale = 0.0f;
  int32_t warpShapes[kWarpSlots] = {-1, -1, -1, -1};
  Material* warpMaterials[kWarpSlots] = {};
  Material* warpFallbacks[kWarpSlots] = {};
  DynamicArray<MeshShape> shapes;
  BindSkeleton skeleton;
  DynamicArray<SkeletalAnimation*> clips;  // owned; null entries allowed
  int32_t renderKind = kRenderOpaque;
  bool normalMapsEnabled = true;

 private:
  static FactoryRegistration registration;
  DynamicArray<SkeletalAnimation*> replacedClips;  // owned
};

class AnimatedMeshMatPal : public AnimatedMesh {
 public:
  static constexpr const char ClassName[] = "AnimatedMeshMatPal";

  const char* GetClassName() const override { return ClassName; }
  // CPU skinning only on a fixed-function device.
  void AnimateGeometry(const DynamicArray<Matrix>& skinning) override;
  // Every skinning matrix of the model becomes its world matrix.
  void SetBindPoseFrame(ModelPose* model) override;
  // The palette class's materials, the weights stream and the buffers. A
  // shape whose palette needs more than kMaxPaletteEntries joints is
  // reported in the engine's log once, when its weights are made; the
  // joints past the palette are then drawn by whatever the registers hold.
  void RenderInitialize() override;

  // Pass-major: every shape's first pass, then every shape's second ...
  void RenderDefault(ModelPose& model, const ModelDrawInputs& in, int flags) override;
  void RenderVolume(ModelPose& model, const ModelDrawInputs& in) override;
  // Into the model's shadow map inside a one-texel border, then blurred
  // through the blur target in two passes (across, then down).
  void RenderShadowmap(ModelPose& model, const ModelDrawInputs& in) override;
  void RenderGhostFX(ModelPose& model, const ModelDrawInputs& in) override;
  void RenderDemonFX(ModelPose& model, const ModelDrawInputs& in) override;
  void RenderWarpFX(ModelPose& model, const ModelDrawInputs& in) override;

  // The palette material of a shape by its name (lower-cased here):
  // "palskinned" or "palskinned_water", then "add", "emissive", "2sided" as
  // the name (and the emissive flag) say.
  static String PaletteMaterialName(const String& shapeName, bool emissive);
  // The 3 x 4 constants of the shape's palette (kFirstPaletteRegister on):
  // the first three columns of each entry's skinning matrix as rows, for at
  // most kMaxPaletteEntries entries. Returns the registers written.
  static int PaletteConstants(const MeshShape& shape, const DynamicArray<Matrix>& skinning,
                              float* registers);

 private:
  static FactoryRegistration registration;
};
