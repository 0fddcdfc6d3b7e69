#pragma once
// Mass properties: what a body's motion needs of its matter (mass, centre of
// mass, inertia tensor), and the kit's computations of them from shapes.
//
// All values are in the body's own frame (the frame its shape is given in):
// the centre of mass is a point of that frame, the inertia tensor is taken
// about the centre of mass along that frame's axes. A body hands them to the
// kit as they are; the kit itself moves into the principal frame of the
// tensor (see PhysicsKit.h), so any symmetric positive tensor may be given.
//
// The shape computations assume uniform density. Shapes without volume (a
// flat mesh, a hull of coplanar points) fall back to the solid box of their
// bounds, so a movable body always gets a usable tensor. Pure computations:
// nothing allocates beyond temporaries, nothing fails.

#include <span>

#include "platform/physics/KitMath.h"

class KitShape;

struct KitMassProperties {
  float mass = 0;
  Vector centreOfMass{0, 0, 0};
  float inertia[3][3] = {};  // symmetric, row by row
  float volume = 0;          // of the shape the properties came from (0 when given by hand)
};

struct KitPlacedMass {
  KitMassProperties properties;
  KitTransform placement;  // from the part's frame into the combined frame
};

KitMassProperties KitSphereMass(float radius, float mass);
KitMassProperties KitBoxMass(const Vector& halfExtents, float mass);

// A flat triangle plate of the given thickness (centred on the triangle's
// plane); nothing (mass 0) for a triangle without area.
KitMassProperties KitTriangleMass(const Vector& a, const Vector& b, const Vector& c, float mass,
                                  float thickness);

// The properties of shape with the given total mass. Compound and
// multi-sphere shapes share the mass among their parts by volume (overlaps
// count twice).
KitMassProperties KitShapeMass(const KitShape& shape, float mass);

// One body made of several parts: masses add, the centre is the weighted
// mean, inertia tensors are rotated into the combined frame and moved to the
// common centre (parallel axes). Parts without mass add nothing.
KitMassProperties KitCombineMass(std::span<const KitPlacedMass> parts);
