// Arbitrary bytes read twice: as a data file searched for its BaseObj line
// (the reader behind FS.GetBaseObjInfo), and as a Bezier parameter followed
// by control points (the evaluator behind VARRAY.GetBezierPoint). Seeds: an
// object template in CR LF text, and t = 0.5 with four points as floats.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "core/files/GFile.h"
#include "core/math/Bezier.h"
#include "core/script/lib/FSLibrary.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size) {
  GMemFile file;
  file.Open(const_cast<uint8_t*>(bytes), long(size), false);
  char line[kDataLineLimit + 1];
  if (FindBaseObjLine(file, line) &&
      (!std::strstr(line, "BaseObj") || std::strlen(line) > size_t(kDataLineLimit)))
    std::abort();

  if (size < sizeof(float)) return 0;
  float t;
  std::memcpy(&t, bytes, sizeof(t));
  std::vector<Vector> points((size - sizeof(t)) / sizeof(Vector));
  if (!points.empty())
    std::memcpy(points.data(), bytes + sizeof(t), points.size() * sizeof(Vector));
  const int count = int(points.size());
  BezierPoint(points.data(), count, t);
  // The same list across the whole curve, below it and past its end.
  for (float s = -0.5f; s <= 1.5f; s += 0.125f) BezierPoint(points.data(), count, s);
  return 0;
}
