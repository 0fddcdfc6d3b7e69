// What a model hands its mesh's render passes (ModelPose's render inputs):
// its overrides, lights, looks and the world's state at the draw.
#include "render/model/ModelPose.h"
#include "scene/model/Model.h"
#include "world/World.h"
#include "world/lighting/Light.h"

// Gathers the model's and its world's state into one struct for a draw, and answers the passes'
// lookups by shape, group or light index. A shape or group index out of range yields false or null
// rather than an error. Both the draw inputs and the reflection request use the registry when the
// model has no world.
static_assert(sizeof(EntityShaderLight) == 12 * sizeof(float),
              "the passes read the light records as 12 floats a slot");

// Every field is set below when the model is in a world; outside one the
// world's fields keep their defaults.
void Model::GetDrawInputs(ModelDrawInputs& out) {
  const World* owner = GetWorld() ? GetWorld() : GetRegistry();
  // Without an owner the early return below skips the world's fields, so a reused struct would
  // keep an earlier draw's values. With an owner nothing is reset: a new field must be set below.
  if (!owner) out = ModelDrawInputs();
  out.position = GetWorldPosition();
  GetEnvironmentAmbient(out.ambient);
  out.lightColour = lightColour;
  out.blendAlpha = blendAlpha;
  out.effect = demonic;
  out.cameraDistance = cameraDepth;
  out.shadowMap = HeldShadowMap();
  out.shadowBlurTarget = shadowBlurTarget;
  out.shadowBox = shadowBox;
  for (int k = 0; k < MAX_IMPACTS; ++k) {
    const WaterImpact& impact = waterImpacts[k];
    // Filled by position, so the order must match the ripple's fields.
    out.ripples[k] = {impact.point, impact.p1, impact.p2, impact.p3, impact.p4, impact.timer};
  }
  if (!owner) return;
  out.hasWorld = true;
  out.worldFrame = owner->frameCounter;
  out.fog = owner->fog;
  out.fogOn = owner->fogOn;
  out.ambientScale = owner->ambientScale;
  out.reflection = owner->renderTargets.cubeMap;
  out.reflectionFrame = owner->cubeMapUpdatedFrame;
  out.staticReflection = owner->renderTargets.sharedCubeMap;
}

bool Model::ShapeVisible(int shape) const {
  // With 3 shapes, 0 to 2 are looked up; -1 and 3 give false.
  return shape >= 0 && shape < shapes.Size() && shapes[shape].visible;
}

Material* Model::ShapeMaterial(int shape) const {
  return shape >= 0 && shape < shapes.Size() ? shapes[shape].material : nullptr;
}

Texture* Model::ShapeTexture(int shape) const {
  return shape >= 0 && shape < shapes.Size() ? shapes[shape].texture : nullptr;
}

Texture* Model::GroupTexture(int shape, int group, bool additive) const {
  if (shape < 0 || shape >= shapes.Size()) return nullptr;
  const DynamicArray<GroupTextures>& groups = shapes[shape].groups;
  if (group < 0 || group >= groups.Size()) return nullptr;
  return additive ? groups[group].additive : groups[group].base;
}

void Model::LightDirection(int k, Plane& direction, Plane& colour) const {
  // Runs first, so its values stand when k has no light.
  ModelPose::LightDirection(k, direction, colour);
  if (k >= 0 && k < LightCount())
    if (const Light* light = LightAt(k)) light->GetDirAndAttCol(this, direction, colour);
}

void Model::RequestReflection() {
  // With neither world nor registry the request is dropped.
  if (World* owner = GetWorld() ? GetWorld() : GetRegistry())
    owner->cubeMapUpdateRequested = true;
}
