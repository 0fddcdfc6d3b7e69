#pragma once
// The share of pixels of two pictures whose colours differ by more than a
// little (1 when their sizes differ): how screenshot tests compare what
// they took with their reference pictures.

#include <wx/image.h>

#include <cstdlib>

inline double PictureDifference(const wxImage& a, const wxImage& b) {
  if (a.GetSize() != b.GetSize()) return 1.0;
  long differing = 0;
  const unsigned char* p = a.GetData();
  const unsigned char* q = b.GetData();
  const long count = long(a.GetWidth()) * a.GetHeight();
  for (long i = 0; i < count * 3; i += 3)
    if (std::abs(p[i] - q[i]) + std::abs(p[i + 1] - q[i + 1]) + std::abs(p[i + 2] - q[i + 2]) > 24)
      ++differing;
  return double(differing) / double(count);
}
