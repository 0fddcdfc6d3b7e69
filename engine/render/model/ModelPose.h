#pragma once
// ModelPose: what a skinned mesh and its clips ask of the model that draws
// them. The model entity lives on a floor above rendering; it implements
// this interface, and the mesh (AnimatedMesh.h) and the clips
// (SkeletalAnimation.h) reach it only through it. Tests hand in a recording
// pose of their own.
//
// Two parts: the pose (joint overrides, ragdoll records, skinning and world
// matrices), which the clips and the skinning read, and the render inputs,
// which the mesh's passes read (AnimatedMesh::Render): the model's
// per-shape overrides, its lights, and one ModelDrawInputs record of the
// scalars that the model fills once per draw, world state included, so the
// passes never name the world. The render inputs have neutral defaults (a
// model without overrides, lights or world) for poses that only animate.
//
// Joint indices are the mesh skeleton's (depth-first order); shape and
// group indices are the mesh's. Main thread only.

#include <cstdint>

#include "core/base/DynamicArray.h"
#include "core/math/Matrix.h"
#include "core/math/Plane.h"
#include "core/math/Quaternion.h"
#include "core/math/Vector.h"
#include "render/device/FogSettings.h"

class Material;
class Texture;

// What a draw of the model reads besides its pose and overrides.
struct ModelDrawInputs {
  static constexpr int kImpacts = 4;
  // One water ripple (the water material's registers).
  struct Ripple {
    Vector point{0, 0, 0};
    float p1 = 0.0f, p2 = 1.0f, p3 = 20.0f, p4 = 6.0f;
    float timer = 0.0f;
  };

  Vector position{0, 0, 0};
  // The environment's ambient colour at the model, 0 to 1.
  float ambient[4] = {0, 0, 0, 1};
  // The colour of shapes drawn unlit.
  Vector lightColour{1, 1, 1};
  float blendAlpha = 1.0f;
  // The effect byte: the model draws only in the ghost and demon passes.
  bool effect = false;
  float cameraDistance = 0.0f;
  Texture* shadowMap = nullptr;
  Texture* shadowBlurTarget = nullptr;
  Matrix shadowBox = GIdentityMatrix;
  Ripple ripples[kImpacts];

  // The world the model belongs to; the fields below mean nothing without.
  bool hasWorld = false;
  int32_t worldFrame = 0;
  FogSettings fog;
  bool fogOn = false;
  float ambientScale = 1.0f;
  // The surroundings water reflects, a cube map rendered on request on
  // shader hardware; reflectionFrame is the world frame it was last
  // rendered in (-1 never).
  Texture* reflection = nullptr;
  int32_t reflectionFrame = -1;
  // The still cube map of fixed-function hardware.
  Texture* staticReflection = nullptr;
};

class ModelPose {
 public:
  virtual ~ModelPose() = default;

  // The rotation the model puts in front of the clip's rotation of that
  // joint (its first override for the joint); false when it has none.
  virtual bool GetJointRotation(int joint, Quaternion& rotation) const = 0;
  // False when GetJointRotation answers false for every joint: the clips
  // then skip asking it joint by joint.
  virtual bool HasJointRotations() const { return true; }
  // The model's ragdoll record of the joint: its matrix, and whether the
  // ragdoll drives it (the matrix is then taken as it is, else it hangs
  // from the parent's). False when the model keeps no record of the joint.
  virtual bool GetRagdollJoint(int joint, Matrix& matrix, bool& inRagdoll) const = 0;
  // The model's skinning matrices, one per skeleton joint.
  virtual DynamicArray<Matrix>& SkinningMatrices() = 0;
  // The model's world matrix.
  virtual const Matrix& WorldMatrix() const = 0;

  // --- Render inputs --------------------------------------------------------
  virtual void GetDrawInputs(ModelDrawInputs& out) { out = ModelDrawInputs(); }
  // The model's overrides of a shape: whether it shows, the material it
  // draws every pass with and the texture over the shape's own (null: the
  // shape's), and the base or additive texture over one group.
  virtual bool ShapeVisible(int /*shape*/) const { return true; }
  virtual Material* ShapeMaterial(int /*shape*/) const { return nullptr; }
  virtual Texture* ShapeTexture(int /*shape*/) const { return nullptr; }
  virtual Texture* GroupTexture(int /*shape*/, int /*group*/, bool /*additive*/) const {
    return nullptr;
  }
  // Lights. ComputeShaderLights fills the shader records of the first n
  // light slots and returns how many lights it filled; ShaderLights are the
  // four slots' records, 12 floats each (colour, then the direction and the
  // half vector, four floats apiece). LightDirection gives slot k's light
  // direction and attenuated colour at the model.
  virtual int LightCount() const { return 0; }
  virtual int ComputeShaderLights(int /*n*/) { return 0; }
  virtual const float* ShaderLights() const {
    static const float kNone[4 * 12] = {};
    return kNone;
  }
  virtual void LightDirection(int /*k*/, Plane& direction, Plane& colour) const {
    direction = Plane(Vector(0, -1, 0), 0.0f);
    colour = Plane(Vector(0, 0, 0), 0.0f);
  }
  // Told when the shadow-map pass renders the model, with the world frame.
  virtual void ShadowMapRendered(int32_t /*frame*/) {}
  // Asks the world to render its reflected surroundings, the dynamic cube
  // map (water shapes).
  virtual void RequestReflection() {}
};
