#pragma once
// The dynamic cube map: on the world's request (one redraw per request),
// with the world's cube-map texture, its depth target and view flag
// 0x1000, the view draws the world from its eye (mirrored in the plane y = h when the world's
// mirror height h is not 0) into the six faces, a quarter turn each, with
// a visibility pass of its own per face unless the view keeps its zone
// (flag 0x100000); every face is bound with the depth target. View flag 0x800000 is set while the faces are drawn;
// view flag 0x1000000 (the world hidden) draws no face. The camera is put
// back afterwards; the caller sets its viewport. Main thread only.

#include "core/math/Matrix.h"
#include "core/math/Vector.h"

class View;

// The camera's orientation for one face (0 to 5) seen from eye:
// Scale(1, 1, -1) x Translate(-x, -y, z) x RotY(yaw) x RotX(pitch) with
// (pitch, yaw) in degrees (0, 270), (0, 90), (90, 0), (-90, 0), (0, 0),
// (0, 180).
Matrix CubeFaceOrientation(int face, const Vector& eye);

void RenderCubemap(View& view);
