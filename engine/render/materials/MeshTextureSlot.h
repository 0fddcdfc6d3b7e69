#pragma once
// MeshTextureSlot: one named texture of a mesh with the animation of its
// coordinates. Meshes keep their textures in slots; a slot also serves a
// material's pass as the source of a texture transform taken from the
// object drawn (MaterialInput's blend, alpha and detail transforms), which
// reads its pan speeds, tile factors and rotation speed.

#include "core/base/String.h"

class Texture;

struct MeshTextureSlot {
  String name;
  Texture* texture = nullptr;
  float panU = 0.0f;  // texture units per second
  float panV = 0.0f;
  float tileU = 1.0f;
  float tileV = 1.0f;
  float rotationSpeed = 0.0f;  // radians per second about (0.5, 0.5)
};
