#pragma once
// The hull of a point cloud as movable mesh bodies and ragdoll bodies build
// it before it goes into the hull cache: a copy of the points is welded
// (points closer than 0.0001 to one kept before are dropped); when more than
// three welded points remain and they span a volume (four of them lie
// further than 1e-11 from one plane) the welded points are used, else the
// points as given; then the kit's hull builder gives the corners and the
// face planes. Pure computation on the caller's data.

#include <vector>

#include "core/math/Plane.h"
#include "core/math/Vector.h"

class PhysicsKit;

// False, with both lists empty, where the kit's builder fails (fewer than
// four points, a flat set, a point that is not finite).
bool BuildWeldedHull(PhysicsKit& kit, std::vector<Vector> points, std::vector<Vector>& corners,
                     std::vector<Plane>& planes);
