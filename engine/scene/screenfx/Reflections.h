#pragma once
// Planar reflection and refraction of the view's frame. After the
// visibility pass has listed reflecting level meshes (and on devices above
// class 1) the view draws, from the nearest of them only:
//   - the refraction picture into the world's refraction texture, when any
//     listed mesh refracts (reflection kind bit 0x4): the world below the
//     surface, clipped by the surface plane and culled to a box around it;
//   - the reflection picture into the world's reflection texture, when any
//     listed mesh reflects (bit 0x1): the world mirrored in the surface's
//     plane and clipped by it, or, when the surface lies at or beyond the
//     reflection distance, only the cleared texture.
// Both draw at the view's reflection size (View::RecalcWindowAspect) into
// the top-left of their texture, each with a visibility pass of its own
// into the view's effect scene. Reflection passes leave out the screen
// copy, shadows and view models, and the sky unless the surface's
// environment asks for it; refraction leaves out the sky as well.
//
// The surface's environment gives the reflection's values (see
// ReflectionValues); a mesh without one takes the defaults. A failed
// BeginFrame leaves its texture as cleared. The camera and the clip matrix
// are put back afterwards; the caller restores its viewport. Main thread
// only.

#include "core/math/Matrix.h"
#include "core/math/Plane.h"

class View;
class WorldMesh;

// The mirror in the plane n . p = d (row vectors, n of unit length): rows
// (1 - 2nx^2, -2nx ny, -2nx nz, 0), (-2nx ny, 1 - 2ny^2, -2ny nz, 0),
// (-2nx nz, -2ny nz, 1 - 2nz^2, 0), (2d nx, 2d ny, 2d nz, 1).
Matrix ReflectionMatrix(const Plane& plane);

// The matrix that, multiplied into the projection, makes the plane the
// near clip plane (for the view and projection given): the plane as the
// vector (n, -d) / |n| taken into clip space by the transposed inverse of
// view x projection, turned to face away (its w below 0) and scaled to a
// unit x, y, z; the identity with that as its third column. The identity
// when the plane's clip-space w is 0 or the plane has no normal.
Matrix ObliqueClipMatrix(const Plane& plane, const Matrix& projection, const Matrix& view);

// A reflecting surface's values: from its environment's water record
// (words 19 to 22 and its fog), else these defaults.
struct ReflectionValues {
  float boxExtension = 1024.0f;
  float reflectionDistance = 1024.0f;
  float clipOffset = 0.0f;
  float fogStart = 0.0f;
  float fogEnd = 90.0f;
  bool skyInReflection = false;
};
ReflectionValues ReflectionValuesOf(const WorldMesh& mesh);

// The frame's reflection step (see the header).
void RenderReflections(View& view);
