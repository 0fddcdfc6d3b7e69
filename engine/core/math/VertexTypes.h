#pragma once
// Vertex records handed to the render device, and the functions that pack
// unit vectors and colours into 32-bit words.
//
// These are hardware vertex formats: the render device's vertex buffers hold
// them byte for byte, so every field offset below is part of the format and
// is pinned by a static_assert. All integers are little-endian. A packed
// colour is 0xAARRGGBB as a number (bytes B, G, R, A in memory).
//
//   record              size  layout (offset: field)
//   TexCoord              8   0 u, 4 v
//   SimpleVertex         24   0 position, 12 colour, 16 TexCoord
//   SimplePackedVertex   24   0 position, 12 colour, 16 four int16
//   ScreenVertex(NDC)    24   0 x, 4 y, 8 z, 12 colour, 16 u, 20 v
//   MeshVertex           32   0 position, 12 (colour, TexCoord) or normal,
//                             24 TexCoord
//   TangentBasis         32   0 Vector, 12 Vector, 24 TexCoord
//   MeshPackVertNTU      32   0 position, 12 PackNormal(normal),
//                             16 PackColor(tangent plane), 20 zero, 24 TexCoord
//   MeshPackVertTU2      32   0 position, 12 PackColor(vector, 1), 16 zero,
//                             20 u1, 24 v1, 28 int16 u2, 30 int16 v2
//   VertexWeights        16   0 three float weights, 12 four bone bytes
//
// Plain value types: constructors only, nothing allocates or fails. Out of
// range or NaN inputs to the packers give defined (if meaningless) bits,
// never undefined behaviour.

#include <cmath>
#include <cstddef>
#include <cstdint>

#include "core/math/Plane.h"
#include "core/math/Vector.h"

namespace vertex_detail {

// Truncation toward zero that saturates instead of overflowing, so packing a
// wild float is defined. In range it is exactly the C conversion.
inline int32_t Trunc(float f) {
  if (!(f == f)) return 0;
  if (f >= 2147483648.0f) return INT32_MAX;
  if (f < -2147483648.0f) return INT32_MIN;
  return int32_t(f);
}

}  // namespace vertex_detail

// Bits 0-9, 10-19, 20-29: x, y, z times 511, truncated, as 10-bit two's
// complement; bits 30-31 zero.
inline uint32_t PackNormal(const Vector& n) {
  using vertex_detail::Trunc;
  return (uint32_t(Trunc(n.x * 511.0f)) & 0x3FFu) |
         ((uint32_t(Trunc(n.y * 511.0f)) & 0x3FFu) << 10) |
         ((uint32_t(Trunc(n.z * 511.0f)) & 0x3FFu) << 20);
}

// Maps each of four values in [-1, 1] to a byte ((v + 1) * 127.5, truncated,
// low 8 bits): a in bits 24-31, b in 16-23, c in 8-15, d in 0-7.
inline uint32_t PackColor(float a, float b, float c, float d) {
  using vertex_detail::Trunc;
  const auto byte = [](float v) { return uint32_t(Trunc((v + 1.0f) * 127.5f)) & 0xFFu; };
  return (byte(a) << 24) | (byte(b) << 16) | (byte(c) << 8) | byte(d);
}

// rgba[0..3] = R, G, B, A of a packed 0xAARRGGBB colour, each byte / 255.
inline void UnpackColor(uint32_t packed, float rgba[4]) {
  const float k = 1.0f / 255.0f;
  rgba[0] = float((packed >> 16) & 0xFF) * k;
  rgba[1] = float((packed >> 8) & 0xFF) * k;
  rgba[2] = float(packed & 0xFF) * k;
  rgba[3] = float((packed >> 24) & 0xFF) * k;
}

struct TexCoord {
  float u, v;

  TexCoord() = default;
  constexpr TexCoord(float au, float av) : u(au), v(av) {}
  bool operator==(const TexCoord& o) const { return u == o.u && v == o.v; }
};

struct SimpleVertex {
  Vector position;
  uint32_t color;
  TexCoord tex;

  SimpleVertex() = default;
  SimpleVertex(const Vector& p, uint32_t c, const TexCoord& t) : position(p), color(c), tex(t) {}
  SimpleVertex(float x, float y, float z, uint32_t c, float u, float v)
      : position(x, y, z), color(c), tex(u, v) {}
};

struct SimplePackedVertex {
  Vector position;
  uint32_t color;
  int16_t values[4];

  SimplePackedVertex() = default;
  // Each value is (scale * f) truncated toward zero, keeping the low 16 bits.
  SimplePackedVertex(const Vector& p, uint32_t c, float f0, float f1, float f2, float f3,
                     float scale)
      : position(p), color(c) {
    const float f[4] = {f0, f1, f2, f3};
    for (int i = 0; i < 4; ++i) values[i] = int16_t(uint16_t(vertex_detail::Trunc(scale * f[i])));
  }
};

struct ScreenVertex {
  float x, y, z;  // x and y in normalised device coordinates
  uint32_t color;
  float u, v;

  // Pixel size of the current viewport; the viewport sets both whenever it
  // is updated. Zero until then.
  static float FX;
  static float FY;

  ScreenVertex() = default;
  // From pixel coordinates (y down) to device coordinates (y up).
  ScreenVertex(float px, float py, float au, float av, uint32_t c)
      : x(px * 2.0f / FX - 1.0f), y(-(py * 2.0f / FY - 1.0f)), z(0.0f), color(c), u(au), v(av) {}
};

struct ScreenVertexNDC {
  float x, y, z;
  uint32_t color;
  float u, v;

  ScreenVertexNDC() = default;
  // Slightly in front of the near plane, opaque white.
  ScreenVertexNDC(float ax, float ay, float au, float av)
      : x(ax), y(ay), z(0.1f), color(0xFFFFFFFFu), u(au), v(av) {}
};

struct MeshVertex {
  Vector position;
  union {
    struct {
      uint32_t color;
      TexCoord tex;  // the first texture coordinates
    } lit;
    Vector normal;
  };
  TexCoord tex;  // the second (or only) texture coordinates

  MeshVertex() = default;
  MeshVertex(const Vector& p, uint32_t c, const TexCoord& first, const TexCoord& second)
      : position(p), lit{c, first}, tex(second) {}
  MeshVertex(const Vector& p, const Vector& n, const TexCoord& t)
      : position(p), normal(n), tex(t) {}
};

struct TangentBasis {
  Vector a;
  Vector b;
  TexCoord tex;

  TangentBasis() = default;
  TangentBasis(const Vector& va, const Vector& vb, const TexCoord& t) : a(va), b(vb), tex(t) {}
};

struct MeshPackVertNTU {
  Vector position;
  uint32_t normal;   // PackNormal
  uint32_t tangent;  // PackColor of the tangent plane's four floats
  uint32_t zero;
  TexCoord tex;

  MeshPackVertNTU() = default;
  // v in its position, normal, texture form.
  MeshPackVertNTU(const MeshVertex& v, const Plane& t)
      : position(v.position),
        normal(PackNormal(v.normal)),
        tangent(PackColor(t.normal.x, t.normal.y, t.normal.z, t.d)),
        zero(0),
        tex(v.tex) {}
};

struct MeshPackVertTU2 {
  Vector position;
  uint32_t packed;  // PackColor(vector, 1)
  uint32_t zero;
  float u1, v1;
  int16_t u2, v2;  // second texture coordinates times 32767

  MeshPackVertTU2() = default;
  // v in its position, colour, two-texture-coordinates form.
  MeshPackVertTU2(const MeshVertex& v, const Vector& vec)
      : position(v.position),
        packed(PackColor(vec.x, vec.y, vec.z, 1.0f)),
        zero(0),
        u1(v.lit.tex.u),
        v1(v.lit.tex.v),
        u2(int16_t(uint16_t(vertex_detail::Trunc(v.tex.u * 32767.0f)))),
        v2(int16_t(uint16_t(vertex_detail::Trunc(v.tex.v * 32767.0f)))) {}
};

struct VertexWeights {
  float weights[3];
  uint8_t bones[4];

  VertexWeights() = default;
  // Bone indices are stored as their low byte.
  VertexWeights(float w0, float w1, float w2, uint16_t b0, uint16_t b1, uint16_t b2, uint16_t b3)
      : weights{w0, w1, w2}, bones{uint8_t(b0), uint8_t(b1), uint8_t(b2), uint8_t(b3)} {}
};

static_assert(sizeof(TexCoord) == 8);
static_assert(sizeof(SimpleVertex) == 24 && offsetof(SimpleVertex, tex) == 16);
static_assert(sizeof(SimplePackedVertex) == 24 && offsetof(SimplePackedVertex, values) == 16);
static_assert(sizeof(ScreenVertex) == 24 && offsetof(ScreenVertex, color) == 12);
static_assert(sizeof(ScreenVertexNDC) == 24 && offsetof(ScreenVertexNDC, u) == 16);
static_assert(sizeof(MeshVertex) == 32 && offsetof(MeshVertex, normal) == 12 &&
              offsetof(MeshVertex, tex) == 24);
static_assert(sizeof(TangentBasis) == 32 && offsetof(TangentBasis, tex) == 24);
static_assert(sizeof(MeshPackVertNTU) == 32 && offsetof(MeshPackVertNTU, tangent) == 16 &&
              offsetof(MeshPackVertNTU, tex) == 24);
static_assert(sizeof(MeshPackVertTU2) == 32 && offsetof(MeshPackVertTU2, u1) == 20 &&
              offsetof(MeshPackVertTU2, u2) == 28);
static_assert(sizeof(VertexWeights) == 16 && offsetof(VertexWeights, bones) == 12);
