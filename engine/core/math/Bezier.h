#pragma once
// The Bezier curve spanned by a list of control points P0 ... Pn, for camera
// flights and other scripted paths:
//
//   B(t) = sum over i of C(n, i) t^i (1 - t)^(n - i) Pi,   B(t) = Pn for t >= 1
//
// t below 0 extrapolates the curve; a single point is the whole curve; an
// empty list gives the zero vector. Any t (NaN and infinities included) and
// any count are safe: the result may then be NaN or infinite, never
// undefined behaviour.
//
// For 0 <= t < 1 the Bernstein weights are formed from the largest one
// outwards and the sum is divided by their total, so lists of any length
// keep their precision: a straight run of a thousand points stays straight
// all the way to t = 1, where the plain powers (1 - t)^n would have
// underflowed to zero long before. Sums are in double precision.

#include "core/math/Vector.h"

Vector BezierPoint(const Vector* points, int count, float t);
