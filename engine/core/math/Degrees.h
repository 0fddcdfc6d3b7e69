#pragma once
// Angles given in degrees (scripts, cameras, level files) become radians
// for the math library by this factor.

inline constexpr float kRadiansPerDegree = 0.017453292f;
