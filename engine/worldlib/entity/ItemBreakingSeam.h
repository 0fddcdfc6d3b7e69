#pragma once
// How ENTITY.ExplodeItem and ENTITY.DamageItem reach the world's breaking
// of items (pieces from an object package flung apart, a mesh swapped for
// its damaged form). The base class breaks nothing: both answer 0, as when
// no piece or replacement comes of the call. The layer that breaks items
// installs its own with SetItemBreakingSeam when the engine library loads;
// tests install recording fakes the same way. Main thread only.
#include <cstdint>

#include "core/math/Vector.h"

class Entity;

struct ExplodeItemRequest {
  const char* package = "";
  float force = 0.0f;
  float radius = 0.0f;
  float lifetime = 30.0f;
  float scaleFactor = 1.0f;
  bool collide = false;
  // The piece whose id the call answers; null: none asked for.
  const char* keyPiece = nullptr;
  Vector offset{0, 0, 0};
};

class ItemBreakingSeam {
 public:
  virtual ~ItemBreakingSeam() = default;
  // item has a physics object. The id of the key piece, or 0.
  virtual int32_t ExplodeItem(Entity& /*item*/, const ExplodeItemRequest& /*request*/) {
    return 0;
  }
  // mesh is a level mesh with a physics object. The id of its damaged
  // replacement, or 0.
  virtual int32_t DamageItem(Entity& /*mesh*/, const char* /*package*/, const char* /*name*/) {
    return 0;
  }
};

// The seam in use (never null).
ItemBreakingSeam& GetItemBreakingSeam();
// Installs a seam (not owned; null: the base class) and returns the one
// installed before (null when it was the base class).
ItemBreakingSeam* SetItemBreakingSeam(ItemBreakingSeam* seam);
