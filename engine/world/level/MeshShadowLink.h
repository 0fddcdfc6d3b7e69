#pragma once
// ModelShadowLink: what a level mesh reads of a model whose shadow falls
// on it (WorldMesh::DrawShadows). Models and their shadow maps belong to
// the model cache, which is not part of the engine yet: the base class
// answers "no shadow" for every model, so meshes draw no received shadows.
// The model cache derives the link and installs it with
// SetModelShadowLink; tests install recording fakes the same way.
// Main thread only.

#include <cstdint>

#include "core/math/BoundingBox.h"
#include "core/math/Matrix.h"

class Entity;
class Texture;

// One model's shadow as the mesh draws it.
struct ModelShadow {
  Texture* map = nullptr;
  // The world frame (World::frameCounter) the map was made in.
  int32_t frame = -1;
  // World points to the shadow map's projective space.
  Matrix projection;
  // The model's world box.
  BoundingBox box;
};

class ModelShadowLink {
 public:
  virtual ~ModelShadowLink() = default;
  // The model's shadow; false when it has none.
  virtual bool ShadowOf(const Entity& /*model*/, ModelShadow& /*shadow*/) { return false; }
};

ModelShadowLink& GetModelShadowLink();
// Installs a link (not owned; null: the base class); returns the one
// installed before.
ModelShadowLink* SetModelShadowLink(ModelShadowLink* link);
