#pragma once
// Small TrueType fonts written at test time, for fixtures and seeds: the
// engine reads fonts (through FreeType) but writes none, and the sample
// game's fonts are a Debian package's, far too large to fuzz from.
//
// The font has the tables FreeType needs of a TrueType font (head, hhea,
// maxp, hmtx, loca, glyf, cmap with one format 4 subtable for Windows
// Unicode), an empty name table and a post table of version 3, sorted by
// tag with their checksums, and these glyphs at 1000 units an em:
//   0 .notdef  a box with a hole (two contours)
//   1 space    no outline
//   2 "A"      a triangle whose base bows through an off-curve point; with
//              instructions, three bytes that round its first point
//   3 "o"      a ring of on- and off-curve points (quadratic curves)
//   4 "."      a square
//   5 U+00C4   a composite: "A" with "." moved above it
// mapped from ' ', 'A', 'o', '.' and U+00C4. Loca offsets are short or long
// as asked.

#include <algorithm>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace truetype {

struct FontSpec {
  bool longOffsets = false;
  bool instructions = false;
  // The advance of "o" in font units (a font may give any up to 65535).
  int oAdvance = 600;
  // Font units an em (FreeType takes 16 to 16384), and the missing glyph's
  // outer box (up to 32767 a side), drawn for every character the font
  // does not map.
  int unitsPerEm = 1000;
  int missingWidth = 400;
  int missingHeight = 700;
};

namespace detail {

inline void U16(std::string& out, uint32_t v) {
  out += char(v >> 8);
  out += char(v);
}
inline void U32(std::string& out, uint32_t v) {
  U16(out, v >> 16);
  U16(out, v & 0xFFFF);
}

struct Point {
  int x, y;
  bool onCurve;
};

// A simple glyph of the contours, coordinates as 16-bit deltas (no short
// forms: every flag says "two bytes").
inline std::string SimpleGlyph(const std::vector<std::vector<Point>>& contours,
                               const std::string& instructions) {
  int xMin = 0x7FFF, yMin = 0x7FFF, xMax = -0x8000, yMax = -0x8000;
  for (const auto& contour : contours)
    for (const Point& p : contour) {
      xMin = std::min(xMin, p.x);
      yMin = std::min(yMin, p.y);
      xMax = std::max(xMax, p.x);
      yMax = std::max(yMax, p.y);
    }
  std::string out;
  U16(out, uint32_t(contours.size()));
  for (const int v : {xMin, yMin, xMax, yMax}) U16(out, uint32_t(v) & 0xFFFF);
  int end = -1;
  for (const auto& contour : contours) {
    end += int(contour.size());
    U16(out, uint32_t(end));
  }
  U16(out, uint32_t(instructions.size()));
  out += instructions;
  for (const auto& contour : contours)
    for (const Point& p : contour) out += char(p.onCurve ? 1 : 0);
  for (const bool xs : {true, false}) {
    int last = 0;
    for (const auto& contour : contours)
      for (const Point& p : contour) {
        const int v = xs ? p.x : p.y;
        U16(out, uint32_t(v - last) & 0xFFFF);
        last = v;
      }
  }
  return out;
}

inline uint32_t Checksum(const std::string& table) {
  uint32_t sum = 0;
  for (size_t i = 0; i < table.size(); i += 4) {
    uint32_t word = 0;
    for (size_t k = 0; k < 4; ++k)
      word = word << 8 | (i + k < table.size() ? uint8_t(table[i + k]) : 0u);
    sum += word;
  }
  return sum;
}

}  // namespace detail

inline std::string WriteFont(const FontSpec& spec = FontSpec()) {
  using detail::Point;
  using detail::U16;
  using detail::U32;
  const std::string roundFirstPoint = spec.instructions ? std::string("\xB0\x00\x2F", 3) : "";
  std::vector<std::string> glyphs = {
      detail::SimpleGlyph({{{50, 0, true},
                            {50, spec.missingHeight, true},
                            {50 + spec.missingWidth, spec.missingHeight, true},
                            {50 + spec.missingWidth, 0, true}},
                           {{100, 50, true},
                            {spec.missingWidth, 50, true},
                            {spec.missingWidth, spec.missingHeight - 50, true},
                            {100, spec.missingHeight - 50, true}}},
                          ""),
      "",
      detail::SimpleGlyph({{{0, 0, true}, {300, 700, true}, {600, 0, true}, {300, 120, false}}},
                          roundFirstPoint),
      detail::SimpleGlyph({{{300, 0, true},
                            {550, 0, false},
                            {550, 250, true},
                            {550, 500, false},
                            {300, 500, true},
                            {50, 500, false},
                            {50, 250, true},
                            {50, 0, false}}},
                          ""),
      detail::SimpleGlyph({{{200, 0, true}, {200, 100, true}, {300, 100, true}, {300, 0, true}}},
                          ""),
  };
  // The composite: "A" where it stands, "." 100 units right, 750 up.
  std::string composite;
  U16(composite, 0xFFFF);  // -1 contours
  for (const int v : {0, 0, 600, 850}) U16(composite, uint32_t(v));
  U16(composite, 0x0001 | 0x0002 | 0x0020);  // words, x and y, more follow
  U16(composite, 2);
  U16(composite, 0);
  U16(composite, 0);
  U16(composite, 0x0001 | 0x0002);
  U16(composite, 4);
  U16(composite, 100);
  U16(composite, 750);
  glyphs.push_back(composite);
  const int count = int(glyphs.size());

  std::string glyf, loca;
  for (std::string& glyph : glyphs) {
    if (glyph.size() % 2) glyph += '\0';
    if (spec.longOffsets)
      U32(loca, uint32_t(glyf.size()));
    else
      U16(loca, uint32_t(glyf.size() / 2));
    glyf += glyph;
  }
  if (spec.longOffsets)
    U32(loca, uint32_t(glyf.size()));
  else
    U16(loca, uint32_t(glyf.size() / 2));

  std::string head;
  U32(head, 0x00010000);
  U32(head, 0x00010000);
  U32(head, 0);  // checksum adjustment
  U32(head, 0x5F0F3CF5);
  U16(head, 0x000B);
  U16(head, uint32_t(spec.unitsPerEm));
  for (int i = 0; i < 4; ++i) U32(head, 0);  // created, modified
  for (const int v : {0, 0, std::max(600, 50 + spec.missingWidth), std::max(850, spec.missingHeight)})
    U16(head, uint32_t(v));
  U16(head, 0);
  U16(head, 8);
  U16(head, 2);
  U16(head, spec.longOffsets ? 1 : 0);
  U16(head, 0);

  std::string hhea;
  U32(hhea, 0x00010000);
  const int widest = std::max(600, spec.oAdvance);
  for (const int v : {850, -150, 0, widest, 0, 0, 600, 1, 0, 0, 0, 0, 0, 0, 0})
    U16(hhea, uint32_t(v) & 0xFFFF);
  U16(hhea, uint32_t(count));

  std::string maxp;
  U32(maxp, 0x00010000);
  for (const int v : {count, 8, 2, 8, 2, 2, 0, 0, 0, 0, 8, 3, 2, 1}) U16(maxp, uint32_t(v));

  std::string hmtx;
  for (int i = 0; i < count; ++i) {
    U16(hmtx, uint32_t(i == 1 ? 300 : i == 3 ? spec.oAdvance : 600));
    U16(hmtx, 0);
  }

  // Format 4: one segment a character, then the closing 0xFFFF one.
  const std::vector<std::pair<uint16_t, uint16_t>> map = {
      {' ', 1}, {'.', 4}, {'A', 2}, {'o', 3}, {0xC4, 5}};
  const int segments = int(map.size()) + 1;
  int power = 1, log = 0;
  while (power * 2 <= segments) {
    power *= 2;
    ++log;
  }
  std::string subtable;
  U16(subtable, 4);
  U16(subtable, uint32_t(16 + 8 * segments));
  U16(subtable, 0);
  U16(subtable, uint32_t(2 * segments));
  U16(subtable, uint32_t(2 * power));
  U16(subtable, uint32_t(log));
  U16(subtable, uint32_t(2 * segments - 2 * power));
  for (const auto& [code, glyph] : map) U16(subtable, code);
  U16(subtable, 0xFFFF);
  U16(subtable, 0);
  for (const auto& [code, glyph] : map) U16(subtable, code);
  U16(subtable, 0xFFFF);
  for (const auto& [code, glyph] : map) U16(subtable, uint32_t(glyph - code) & 0xFFFF);
  U16(subtable, 1);
  for (int i = 0; i < segments; ++i) U16(subtable, 0);
  std::string cmap;
  U16(cmap, 0);
  U16(cmap, 1);
  U16(cmap, 3);
  U16(cmap, 1);
  U32(cmap, 12);
  cmap += subtable;

  std::string name;
  U16(name, 0);
  U16(name, 0);
  U16(name, 6);

  std::string post;
  U32(post, 0x00030000);
  for (int i = 0; i < 7; ++i) U32(post, 0);

  const std::vector<std::pair<const char*, const std::string*>> tables = {
      {"cmap", &cmap}, {"glyf", &glyf}, {"head", &head}, {"hhea", &hhea}, {"hmtx", &hmtx},
      {"loca", &loca}, {"maxp", &maxp}, {"name", &name}, {"post", &post}};
  const int n = int(tables.size());
  int range = 1, selector = 0;
  while (range * 2 <= n) {
    range *= 2;
    ++selector;
  }
  std::string font;
  U32(font, 0x00010000);
  U16(font, uint32_t(n));
  U16(font, uint32_t(16 * range));
  U16(font, uint32_t(selector));
  U16(font, uint32_t(16 * (n - range)));
  uint32_t offset = uint32_t(12 + 16 * n);
  std::string data;
  for (const auto& [tag, table] : tables) {
    font += tag;
    U32(font, detail::Checksum(*table));
    U32(font, offset + uint32_t(data.size()));
    U32(font, uint32_t(table->size()));
    data += *table;
    while (data.size() % 4) data += '\0';
  }
  return font + data;
}

}  // namespace truetype
