#pragma once
// Writes a picture as a 24-bit Windows bitmap (the screenshot format of every
// renderer module).
//
// The file (integers little-endian):
//
//   offset  size  field
//   0       2     "BM"
//   2       4     file size in bytes
//   6       4     0
//   10      4     offset of the pixel rows: 54
//   14      4     header size: 40
//   18      4     width
//   22      4     height, positive: rows stored bottom-up
//   26      2     planes: 1
//   28      2     bits per pixel: 24
//   30      4     compression: 0 (none)
//   34      4     size of the pixel rows in bytes
//   38      4     horizontal resolution, pixels a metre: 2835 (72 dpi)
//   42      4     vertical resolution: 2835
//   46      4     colours used: 0
//   50      4     important colours: 0
//   54            rows, the bottom row first; each row width x (blue, green,
//                 red) bytes, padded with zeros to a multiple of 4
//
// The source is 4 bytes a pixel (blue, green, red, alpha; alpha dropped),
// top row first, rows pitch bytes apart. False, with no file left behind,
// when the sizes are not positive or the file cannot be written whole.

#include <cstdint>

bool WriteBitmap24(const char* path, const uint8_t* pixels, int width, int height, int pitch);
