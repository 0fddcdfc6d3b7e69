// texturetool: writes the sample game's textures from a plain-text list, so
// that no picture is kept in the sources.
//
//   texturetool <list.txt> <Data folder>
//
// Each line of the list (blank lines and lines from '#' on are skipped):
//   <path> <pattern> <red> <green> <blue> [<width>x<height>]
// writes Data/textures/<path>.tga, 64 x 64 texels (or the size given, 1 to
// 1024 each way, the pattern stretched over it), 24-bit, of the pattern
// in that colour (0-255): "brick", "plaster", "metal", "stone", "planks",
// "glow" (a round spot fading to black at its edge, for particles drawn
// additively or modulated), "falloff" (black in the first column, then
// from full brightness fading to black across), "dudv" (a bump-warp map:
// red and green swing up to 60 either side of the colour's in crossing
// waves, the offsets along u and v; blue as given), "digit0" to "digit9", the digit's seven
// segments lit on a dark face, or "map", parchment with a clear window
// where the level map shows the chosen level's picture (layout 370, 140,
// 256 x 192 of the 1024 x 768 screen, scaled to the texture's size), or
// "arrow", a mouse pointer with its tip at the top left corner, or "frame",
// a border an eighth of the size wide around a clear middle, or "hbevel"
// and "vbevel", a bar lit along its middle and dark at its two edges
// (across the height, across the width: the edges of a panel's frame), or
// "stripes", a panel's body of rows two texels high, a little see-through,
// or "vignette", clear in the middle and shading to the colour at the
// edges. "map", "arrow", "frame", "stripes" and "vignette" are written
// 32-bit (clear, alpha 0, in the window, around the arrow, inside the
// frame and in the vignette's middle; the stripes 220 of 255 opaque); the
// others 24-bit.
// The patterns come from a fixed hash, so every build writes the same bytes.
#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

constexpr int kSize = 64;

// A repeatable noise value 0..1 of a texel.
float Noise(int x, int y, uint32_t seed) {
  uint32_t h = uint32_t(x) * 374761393u + uint32_t(y) * 668265263u + seed * 2246822519u;
  h = (h ^ (h >> 13)) * 1274126177u;
  return float((h ^ (h >> 16)) & 0xFFFF) / 65535.0f;
}

// Whether a texel lies on a lit segment of the digit (a to g: top, top
// right, bottom right, bottom, bottom left, top left, middle).
bool DigitSegment(int digit, int x, int y) {
  static const uint8_t kSegments[10] = {0x3F, 0x06, 0x5B, 0x4F, 0x66, 0x6D, 0x7D, 0x07, 0x7F, 0x6F};
  const bool across = x >= 18 && x < 46;
  const bool left = x >= 14 && x < 21;
  const bool right = x >= 43 && x < 50;
  const bool upper = y >= 10 && y < 32;
  const bool lower = y >= 32 && y < 54;
  const bool lit[7] = {across && y >= 6 && y < 12, right && upper, right && lower,
                       across && y >= 52 && y < 58, left && lower, left && upper,
                       across && y >= 29 && y < 35};
  for (int segment = 0; segment < 7; ++segment)
    if (lit[segment] && (kSegments[digit] >> segment & 1)) return true;
  return false;
}

// The brightness (0..1.2) of a texel of the pattern; -1 for an unknown one.
float Shade(const std::string& pattern, int x, int y) {
  const float grain = Noise(x, y, 7);
  if (pattern.size() == 6 && pattern.rfind("digit", 0) == 0 && pattern[5] >= '0' &&
      pattern[5] <= '9')
    return DigitSegment(pattern[5] - '0', x, y) ? 1.0f : 0.12f + 0.05f * grain;
  if (pattern == "brick") {
    const int row = y / 8;
    const int shift = row % 2 ? 8 : 0;
    const bool mortar = y % 8 == 0 || (x + shift) % 16 == 0;
    return mortar ? 0.55f + 0.1f * grain : 0.85f + 0.2f * Noise((x + shift) / 16, row, 3) + 0.1f * grain;
  }
  if (pattern == "plaster") return 0.9f + 0.12f * grain;
  if (pattern == "metal") return (x / 4) % 2 ? 0.95f + 0.05f * grain : 0.8f + 0.05f * grain;
  if (pattern == "stone") {
    const bool joint = y % 16 == 0 || (x + (y / 16) % 2 * 8) % 32 == 0;
    return joint ? 0.5f : 0.75f + 0.3f * Noise(x / 4, y / 4, 11) + 0.1f * grain;
  }
  if (pattern == "planks") {
    const bool gap = x % 16 == 0;
    return gap ? 0.45f : 0.8f + 0.15f * Noise(x / 16, y / 32, 5) + 0.08f * grain;
  }
  if (pattern == "arrow") return 1.0f;
  if (pattern == "frame") return 0.85f + 0.15f * grain;
  if (pattern == "hbevel" || pattern == "vbevel") {
    const int across = pattern == "hbevel" ? y : x;
    return 0.55f + 0.5f * std::sin(3.1415927f * (float(across) + 0.5f) / kSize) + 0.05f * grain;
  }
  if (pattern == "stripes") return (y / 2) % 2 ? 1.0f : 0.8f + 0.05f * grain;
  if (pattern == "vignette") return 1.0f;
  if (pattern == "falloff") return x == 0 ? 0.0f : 1.0f - float(x) / kSize;
  if (pattern == "map") return 0.8f + 0.15f * Noise(x / 2, y / 2, 13) + 0.05f * grain;
  if (pattern == "glow") {
    const float dx = (float(x) + 0.5f) / (kSize / 2) - 1, dy = (float(y) + 0.5f) / (kSize / 2) - 1;
    const float fade = std::max(0.0f, 1.0f - std::sqrt(dx * dx + dy * dy));
    return fade * fade * (0.9f + 0.1f * grain);
  }
  return -1.0f;
}

// Whether a texel of a texture of the size given lies in the map's window.
bool InMapWindow(int x, int y, int width, int height) {
  const int left = 370 * width / 1024, right = (370 + 256) * width / 1024;
  const int top = 140 * height / 768, bottom = (140 + 192) * height / 768;
  return x >= left && x < right && y >= top && y < bottom;
}

// How opaque (0..255) a texel of a texture of the pattern and size given
// is, for the patterns written 32-bit.
int Alpha(const std::string& pattern, int x, int y, int width, int height) {
  if (pattern == "stripes") return 220;
  if (pattern == "vignette") {
    // The distance from the middle, 1 at the nearest edge, as a share of
    // each half; clear inside 0.6, opaque at the edge.
    const float dx = std::fabs((float(x) + 0.5f) / (0.5f * float(width)) - 1.0f);
    const float dy = std::fabs((float(y) + 0.5f) / (0.5f * float(height)) - 1.0f);
    const float d = std::max(dx, dy);
    return int(std::lround(255.0f * std::clamp((d - 0.6f) / 0.4f, 0.0f, 1.0f)));
  }
  if (pattern == "arrow") {
    // Scaled to a 16 x 16 pointer: the left edge and the diagonal, cut
    // off below row 12 except for a tail.
    const int px = x * 16 / width, py = y * 16 / height;
    return px > py || (py >= 12 && !(px >= 4 && px < 7 && py - px < 11)) ? 0 : 255;
  }
  if (pattern == "frame")
    return x >= width / 8 && x < width - width / 8 && y >= height / 8 && y < height - height / 8
               ? 0
               : 255;
  return pattern == "map" && InMapWindow(x, y, width, height) ? 0 : 255;
}

bool MakeFolders(const std::string& path) {
  for (size_t at = path.find('/', 1); at != std::string::npos; at = path.find('/', at + 1))
    mkdir(path.substr(0, at).c_str(), 0777);
  return true;
}

bool Write(const std::string& file, const std::string& pattern, int red, int green, int blue,
           int width, int height) {
  std::string bytes(18, '\0');
  bytes[2] = 2;  // true colour
  bytes[12] = char(width & 0xFF);
  bytes[13] = char(width >> 8);
  bytes[14] = char(height & 0xFF);
  bytes[15] = char(height >> 8);
  const bool alpha = pattern == "map" || pattern == "arrow" || pattern == "frame" ||
                     pattern == "stripes" || pattern == "vignette";
  bytes[16] = alpha ? 32 : 24;
  bytes[17] = alpha ? 8 : 0;  // alpha bits
  for (int y = height - 1; y >= 0; --y)  // bottom row first
    for (int x = 0; x < width; ++x) {
      if (pattern == "dudv") {
        // Whole periods across the texture, so that it tiles.
        const float u = 6.2831853f * float(x) / float(width);
        const float v = 6.2831853f * float(y) / float(height);
        const float du = 60.0f * std::sin(2 * u + v), dv = 60.0f * std::cos(u - 2 * v);
        for (const int channel : {blue, green + int(std::lround(dv)), red + int(std::lround(du))})
          bytes += char(std::clamp(channel, 0, 255));
        continue;
      }
      const float shade = Shade(pattern, x * kSize / width, y * kSize / height);
      if (shade < 0) return false;
      for (const int channel : {blue, green, red})
        bytes += char(std::clamp(int(float(channel) * shade), 0, 255));
      if (alpha) bytes += char(Alpha(pattern, x, y, width, height));
    }
  MakeFolders(file);
  std::ofstream out(file, std::ios::binary);
  out.write(bytes.data(), std::streamsize(bytes.size()));
  return bool(out);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: texturetool <list.txt> <Data folder>\n");
    return 2;
  }
  std::ifstream list(argv[1]);
  if (!list) {
    std::fprintf(stderr, "texturetool: cannot read %s\n", argv[1]);
    return 1;
  }
  std::string line;
  int number = 0;
  while (std::getline(list, line)) {
    ++number;
    line = line.substr(0, line.find('#'));
    std::istringstream words(line);
    std::vector<std::string> fields;
    for (std::string field; words >> field;) fields.push_back(field);
    if (fields.empty()) continue;
    int red = -1, green = -1, blue = -1;
    int width = kSize, height = kSize;
    char by = 'x', rest = 0;
    bool ok = fields.size() == 5 || fields.size() == 6;
    if (ok)
      ok = bool(std::istringstream(fields[2] + ' ' + fields[3] + ' ' + fields[4]) >> red >> green >>
                blue);
    if (ok && fields.size() == 6) {
      std::istringstream dimensions(fields[5]);
      ok = (dimensions >> width >> by >> height) && !(dimensions >> rest) && by == 'x' &&
           width >= 1 && height >= 1 && width <= 1024 && height <= 1024;
    }
    const std::string& path = fields[0];
    if (!ok || path.find("..") != std::string::npos || path[0] == '/') {
      std::fprintf(stderr,
                   "texturetool: line %d: expected <path> <pattern> <r> <g> <b> [<w>x<h>]\n",
                   number);
      return 1;
    }
    const std::string& pattern = fields[1];
    const std::string file = std::string(argv[2]) + "/textures/" + path + ".tga";
    if (!Write(file, pattern, red, green, blue, width, height)) {
      std::fprintf(stderr, "texturetool: line %d: cannot write %s (pattern %s)\n", number,
                   file.c_str(), pattern.c_str());
      return 1;
    }
  }
  return 0;
}
