#pragma once
// SoundObstruction: the line test behind sound obstruction.
//
// A 3D sound marked obstructable is muffled when the level's fixed geometry
// stands between it and the listener. The sound engine asks through this
// interface; the world sets it (MilesEngine::SetObstructionTrace) while its
// physics world exists, and without one nothing obstructs.

#include "core/math/Vector.h"

class SoundObstruction {
 public:
  virtual ~SoundObstruction() = default;
  // True when fixed geometry lies between the two points.
  virtual bool LineTraceFixedGeom(const Vector& from, const Vector& to) = 0;
};
