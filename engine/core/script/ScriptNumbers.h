// Number conversions shared by the Lua host and its value handles.
//
// Lua numbers are doubles; the engine's C interface takes ints. A plain C
// cast of NaN or of a value beyond the int range is undefined behaviour, so
// every conversion from a script goes through here.
#pragma once

#include <climits>
#include <cmath>

// A number read from Lua as a C int: truncated toward zero, NaN gives 0,
// values beyond the int range give its nearest end.
inline int ScriptNumberToInt(double value) {
  if (std::isnan(value)) return 0;
  if (value >= 2147483647.0) return INT_MAX;
  if (value <= -2147483648.0) return INT_MIN;
  return int(value);
}
