// Number conversions shared by the Lua host and its value handles.
//
// Lua numbers are doubles; the engine's C interface takes ints. A plain C
// cast of NaN or of a value beyond the int range is undefined behaviour, so
// every conversion from a script goes through here.
#pragma once

#include <climits>
#include <cmath>
#include <cstdint>

// A number read from Lua as a C int: truncated toward zero, NaN gives 0,
// values beyond the int range give its nearest end.
inline int ScriptNumberToInt(double value) {
  if (std::isnan(value)) return 0;
  if (value >= 2147483647.0) return INT_MAX;
  if (value <= -2147483648.0) return INT_MIN;
  return int(value);
}

// A 32-bit flag word read from Lua: a number from -2^31 to 2^32 - 1 is taken
// as its bit pattern (so 2^31 is bit 31); beyond that range, and for NaN,
// the int conversion above.
inline int32_t ScriptNumberToFlags(double value) {
  value = std::trunc(value);
  if (value >= -2147483648.0 && value < 4294967296.0) return int32_t(uint32_t(int64_t(value)));
  return ScriptNumberToInt(value);
}

// A number a script gives for a value that goes into a save record, whose
// reader refuses what is not finite: NaN and the infinities (floats past
// their range among them) count as the argument's default.
inline float ScriptFiniteOr(float value, float otherwise) {
  return std::isfinite(value) ? value : otherwise;
}
