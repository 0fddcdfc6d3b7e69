#pragma once
// Model: the entity (kind 4) that shows an animated, skinned mesh in the
// world: monsters, players, weapons in view, items, gibs. It owns one pose
// of a shared AnimatedMesh taken from the world's mesh cache: its own joint
// matrices, animation layers (AnimationLayers.h), per-shape overrides of
// visibility, material and textures, water-ripple impacts and a shadow map.
// The world makes it by kind (World::CreateEntity(4, name, ...), which
// loads the mesh at the given scale); a model whose mesh cannot be had is an
// entity that draws nothing and answers every model query as empty.
//
// The mesh is shared by every model of the same name and scale; whatever a
// model changes on the mesh itself (specular and refraction parameters,
// lighting flags, loaded clips, warp slots) all of them see. Everything else
// is the model's own.
//
// Pose. ComputeFrameMatrix blends the layers' clips into one world-space
// matrix per joint, at most once per world frame (the world's frame
// counter): Tick, Draw, the joint queries and the shadow pass all call it
// and only the first call of a frame does the work. A child entity that
// follows a joint of the model takes that joint's frame matrix
// (GetJointWorldMatrix).
//
// What lies on other floors — the ragdoll (physics), the network notices
// of animation changes (the network game), the shadow decal — the model
// reaches through ModelLinks (ModelLinks.h), which does nothing until the
// owning layer installs it.
//
// Ownership: the model owns its arrays, strings and the texture references
// its shape records hold; it holds the mesh, the shadow-map render targets
// and the materials by reference. Models are not copied.
//
// Main thread only.

#include <cstdint>

#include "core/base/DynamicArray.h"
#include "core/base/String.h"
#include "core/math/BoundingBox.h"
#include "core/math/Matrix.h"
#include "core/math/Quaternion.h"
#include "core/math/Vector.h"
#include "render/model/ModelPose.h"
#include "scene/model/AnimationLayers.h"
#include "world/entities/Entity.h"

class AnimatedMesh;
class AnimatedMeshManager;
class Material;
class Texture;

// A per-joint rotation put in front of the clip's sampled rotation.
struct JointRotation {
  int32_t joint = 0;
  Quaternion rotation{1, 0, 0, 0};
};

// One joint's record shared with the ragdoll: its matrix and whether the
// ragdoll drives it.
struct ModelJoint {
  Matrix matrix = GIdentityMatrix;
  bool inRagdoll = false;
  BoundingBox box{Vector(3.4e38f, 3.4e38f, 3.4e38f), Vector(-3.4e38f, -3.4e38f, -3.4e38f)};
};
using RagdollSkeleton = DynamicArray<ModelJoint>;

// One water ripple the water material draws (material kind 16).
struct WaterImpact {
  Vector point;
  float p1 = 0.0f, p2 = 1.0f, p3 = 20.0f, p4 = 6.0f;
  float timer = 0.0f;  // seconds since the impact was set
};

// The base and additive texture a model puts over one material group.
struct GroupTextures {
  Texture* base = nullptr;
  Texture* additive = nullptr;
};

// A model's overrides of one mesh shape; null means the shape's own.
struct ModelShapeRecord {
  bool visible = true;
  Material* material = nullptr;
  Texture* texture = nullptr;
  DynamicArray<GroupTextures> groups;  // one pair per material group
};

class Model : public Entity, public ModelPose {
 public:
  static constexpr int MAX_IMPACTS = 4;
  // Draw-flag bits the model reads.
  enum DrawFlag : uint32_t {
    kDrawSkeleton = 0x200,
    kViewDrawsModels = 0x1000,
    kDrawAfterScreenCopy = 0x40000,
    kDrawDemon = 0x04000000,
    kDrawGhost = 0x08000000,
    kDrawShadowMap = 0x10000000,
    kDrawVolume = 0x20000000,
    kDrawSecondPass = 0x40000000,
    kDrawFirstPass = 0x80000000,
  };
  // The draw category of a model drawn only in second passes (blended).
  static constexpr int32_t kBlendedCategory = 4;
  // The longest material name (its count, the terminating zero included)
  // the save record holds; SetMaterial takes no longer one.
  static constexpr int32_t kMaxMaterialName = 1024;

  Model();
  ~Model() override;
  Model(const Model&) = delete;
  Model& operator=(const Model&) = delete;

  // The mesh of name and scale from the cache; 1, or 0 when it cannot be
  // had (the model then stays without a mesh).
  int Load(const char* meshName, float meshScale, AnimatedMeshManager& meshes);
  using Entity::Load;  // the object stream's form stays callable on a model

  // --- Entity ---------------------------------------------------------------
  void RenderCleanup(RenderDevice* device, MaterialSystem* materials) override;
  void Draw(RenderDevice* device, int flags) override;
  void Tick(float dt) override;
  void UpdateVolEntity() override;
  // The scale is fixed by Load.
  void SetScale(float) override {}
  void UpdateTransform(bool updateWorld) override;
  Vector GetCenter() const override { return centre; }
  bool GetJointWorldMatrix(int joint, Matrix& out) override;
  int GetJointIndex(const char* jointName) const override;

  // --- ModelPose ------------------------------------------------------------
  bool GetJointRotation(int joint, Quaternion& rotation) const override;
  bool HasJointRotations() const override { return jointRotations.Size() > 0; }
  bool GetRagdollJoint(int joint, Matrix& matrix, bool& inRagdoll) const override;
  DynamicArray<Matrix>& SkinningMatrices() override { return skinMatrices; }
  const Matrix& WorldMatrix() const override { return worldMatrix; }
  // What the mesh's passes read (ModelPassInputs.cpp).
  void GetDrawInputs(ModelDrawInputs& out) override;
  bool ShapeVisible(int shape) const override;
  Material* ShapeMaterial(int shape) const override;
  Texture* ShapeTexture(int shape) const override;
  Texture* GroupTexture(int shape, int group, bool additive) const override;
  int LightCount() const override { return Entity::LightCount(); }
  int ComputeShaderLights(int n) override { return ComputeVSLights(n); }
  const float* ShaderLights() const override { return shaderLights[0].colour; }
  void LightDirection(int k, Plane& direction, Plane& colour) const override;
  void ShadowMapRendered(int32_t frame) override { shadowRenderedFrame = frame; }
  void RequestReflection() override;

  // --- Looks ----------------------------------------------------------------
  // An alpha that is not a finite number, or a material name longer than
  // kMaxMaterialName, changes nothing.
  void SetBlendAlpha(float alpha);
  void SetMaterial(const String& materialName);
  void SetTexture(const String& oldName, const String& newName);
  // "-all-" every shape, "-invert-" toggles every shape, else the first
  // shape of that name.
  void SetMeshVisibility(const String& shapeName, bool visible);
  void SetMeshLighting(const String& shapeName, bool lit, const Vector& colour);
  void SetMaterialSpecular(const String& shapeName, const Vector& colour, float power);
  void ResetMaterialSpecular();
  // The first shape of that name: its refraction and Fresnel factors a and
  // b, and its two water colours c and d (the water material's).
  void SetMaterialRefractFresnel(const String& shapeName, float a, float b, const Vector& c,
                                 const Vector& d);
  void SetWaterImpact(int i, const Vector& point, float p1, float p2, float p3, float p4);
  void UpdateWaterImpact(int i, const Vector& point, float p1, float p2, float p3, float p4);
  void CreateShadowMap(bool on);
  // The shadow map this model holds from its world's pool, null when it
  // holds none or the pool has freed its textures since it was taken (the
  // model then lets go of it; one that wants a shadow takes a new one from
  // the pool's new textures).
  Texture* HeldShadowMap();
  // Whether any shape draws per pixel (material kind 8).
  int IsPerPixel() const;

  // --- Animation --------------------------------------------------------
  // Puts clip i on top of the layers and returns i; an invalid index clears
  // the layers (bind pose) and returns -1. Clip 0 (the ragdoll's) cuts in
  // without a fade. A speed or fade length that is not a finite number
  // changes nothing (-1); speeds are held as AnimationLayer holds them, in
  // SetAnimationTimeScale too, and a time that is not finite is refused.
  int ActivateAnimation(int i, bool loopClip, float speed, float fadeLength,
                        bool waitForFullWeight);
  int LoadAnimation(const char* clipName, bool loopClip, int index);
  int FindAnimation(const String& clipName) const;
  int SetAnimationMovementCurve(int i, const String& joint, unsigned long curveFlags);
  Vector GetAnimationMovement(int i, float dt) const;
  float GetAnimationFrameTime(int i) const;
  void SetAnimationFrameTime(int i, float t);
  float GetAnimationTimeScale(int i) const;
  void SetAnimationTimeScale(int i, float s);
  float GetAnimationTotalTime(int i) const;
  // The pose of this world frame into out; false (out untouched) when it
  // was already computed in this frame.
  bool ComputeFrameMatrix(DynamicArray<Matrix>& out, const Matrix& world);
  // Angles in radians about x, z and y; all three 0 removes the override.
  void ApplyJointRotation(int joint, float x, float z, float y);
  // The local box from the boxes of the ragdoll's joints as posed in this
  // frame (the mesh's box while no joint has one).
  void RecomputeLocalBB();

  // The mesh's clip of index i, or null (invalid index or empty slot).
  SkeletalAnimation* ClipAt(int i) const;
  int RootJoint() const { return rootJoint; }
  AnimatedMesh* GetMesh() const { return mesh; }

  // --- Records (ModelRecords.cpp; ModelRecords.h has the layouts) ---------
  bool SaveEntity(GFile* file) override;
  bool ReadSavedRecord(GFile* file, RecordPass pass) override;
  bool DemoWriteEntity(GFile* file) override;
  bool DemoReadEntity(GFile* file) override;
  bool DemoReadsFieldsOnly() const override { return false; }
  bool DemoWriteFull(GFile* file) override;
  bool DemoReadFull(GFile* file) override;

  // --- Joints and ragdoll mode (ModelRagdollMode.cpp) -----------------------
  // The joint's name; "<none>" for an index outside the skeleton or a
  // model without a mesh.
  String GetJointName(int joint) const;
  // The joint's matrix in world space in this frame's pose; the identity
  // for an index outside the pose.
  Matrix GetJointTransform(int joint);
  // Ragdoll mode on: the ragdoll (when the model has one) keyed to the pose
  // and activated with mode, and the ragdoll clip (clip 0) cut in alone.
  // Off: clip 1 fades in over 0.5 s (no layer when the mesh has fewer than
  // two clips) and the ragdoll is deactivated. Nothing when the mode is
  // already so. Without a ragdoll the mode and the clips switch all the
  // same.
  void SetRagdoll(bool on, int mode);
  bool IsRagdoll() const { return ragdollMode; }
  // The joints' boxes, once the ragdoll has marked its joints: each joint
  // with a body holds, in its own bind space, the bind places of the
  // vertices it or its descendants without a body of their own move (a
  // body with none holds its origin).
  void ProcessRagdoll();
  // Poses the gib like this model (joints matched by name) and keys its
  // ragdoll to that pose.
  void SetupGib(Model* gib);
  // The skeleton in this frame's pose, for debugging (ModelSkeleton.cpp):
  // a spike from each joint's parent, a small sphere about every joint.
  void DrawSkeleton(RenderDevice* device);
  // Every joint's name printed on the HUD where the active view sees the
  // joint in this frame's pose (ModelSkeleton.cpp): the ragdoll's joints in
  // yellow, the others in the colour (0xAARRGGBB). Nothing without a
  // graphics device, an active view or a HUD.
  void DrawJointNames(uint32_t colour);

  float timeSinceDrawn = 0.0f;
  int32_t posedFrame = -1;
  int32_t ragdollKeyedFrame = -1;
  RagdollSkeleton joints;
  Vector centre{0, 0, 0};
  Vector lightColour{1, 1, 1};
  bool shadowWanted = false;
  // Read through HeldShadowMap: the pool may have freed them.
  Texture* shadowMap = nullptr;
  Texture* shadowBlurTarget = nullptr;
  uint32_t shadowMapHeldSince = 0;
  int32_t shadowRenderedFrame = 0;
  Entity* shadowDecal = nullptr;
  Matrix shadowBox = GIdentityMatrix;
  // A shape named "warp..." is hidden from the default draw and drawn in
  // the pass after the screen copy.
  bool warp = false;
  float blendAlpha = 1.0f;
  WaterImpact waterImpacts[MAX_IMPACTS];
  DynamicArray<Matrix> skinMatrices;
  DynamicArray<Matrix> frameMatrices;
  DynamicArray<ModelShapeRecord> shapes;
  AnimationLayerStack layers;
  bool ragdollMode = false;
  void* ragdoll = nullptr;  // the physics layer's, through ModelLinks
  String materialName;
  DynamicArray<JointRotation> jointRotations;

 protected:
  Model* ModelSelf() override { return this; }
  // The skeleton's pieces: a four-sided wire spike between the places (its
  // two sizes across), and three circles of the radius in the placement's
  // coordinate planes.
  void RenderJoint(uint32_t colour, const Vector& from, const Vector& to, float near, float far);
  void RenderSphere(uint32_t colour, const Matrix& placement, float radius);

 private:
  // The world frame the pose is keyed to (0 outside a world).
  int32_t WorldFrame() const;
  // The first layer playing clip i, or null.
  AnimationLayer* LayerOf(int i);
  const AnimationLayer* LayerOf(int i) const;
  // Frame matrices, and the ragdoll keyed to them once per frame.
  void Pose();
  void ComputeShadowBox();
  // The world whose pool lends the shadow map (the registry's while the
  // model is in no list).
  World* PoolOwner() const;
  // Takes a shadow map and the blur target from the pool, or gives them
  // back.
  void TakeShadowMap(World& owner);
  void GiveBackShadowMap();
  void ReleaseShapeTextures();

  AnimatedMesh* mesh = nullptr;
  int32_t rootJoint = -1;
};

class Entity;
class World;
struct EntityCreateArgs;

// The world's maker of models (World::SetEntityMaker). The engine's wiring installs it
// (system/wiring/EngineWiring.cpp).
Entity* MakeModel(World& world, EntityCreateArgs& args);
