#pragma once
// The convex hull of one ragdoll body at a scale, as both the ragdoll build
// and the ragdoll-shaped body take it: from the engine's hull cache under
// (the description's owner name, the body's name, plain variant), rescaled
// when cached at another scale; else built from the body's hull points
// times the scale (HullPoints.h) and cached, also when the points give no
// hull (empty lists), so the next body of that key does not try again.
// Main thread only.

#include <vector>

#include "core/math/Plane.h"
#include "core/math/Vector.h"

class HullCache;
class PhysicsKit;
struct RagdollBodyDesc;
struct RagdollDescription;

void GetRagdollHull(PhysicsKit& kit, HullCache& cache, const RagdollDescription& description,
                    const RagdollBodyDesc& body, float scale, std::vector<Plane>& planes,
                    std::vector<Vector>& corners);
