#pragma once
// How the device reads the engine's codes: vertex format codes, and the
// comparison, stencil, blend and primitive codes of the state block and Draw.
//
// Vertex format code (CreateBuffer, and LoadShader without code), one bit or
// field per element, the elements in this order in the vertex:
//
//   bits        element                                  bytes
//   0x2         position: three floats                   12
//   0x8         normal: three floats                     12
//   0x4         colour: one ARGB word (bytes B, G, R, A)  4
//   0xF00 >> 8  texture-coordinate sets, two floats each  8 each (0 to 8)
//
// So 2 is position only (12 bytes), 0x106 position, colour and one set (the
// 24-byte simple vertex), 0x206 position, colour and two sets, 0x10A
// position, normal and one set. A code with any other bit, without a
// position or with more than eight sets names no layout this device draws.
//
// Blend modes (state block byte 11), as source and destination factors:
//
//   code  name              source          destination     operation
//   0     none              (blending off)
//   1     alpha             src alpha       one             add
//   2     add               one             one             add
//   3     modulate          dest colour     zero            add
//   4     filter            one             1 - src colour  add
//   5     translucent       src alpha       1 - src alpha   add
//   6     invmodulate       zero            1 - src colour  add
//   7     subtract          one             one             src - dest
//   8     revsubtract       one             one             dest - src
//   9     desttranslucent   dest alpha      1 - dest alpha  add
//   10    destalpha         dest alpha      one             add
//   11    modulate2x        dest colour     src colour      add

#include <epoxy/gl.h>

#include <cstdint>

// Where the programs read each element of a vertex.
constexpr int kPositionLocation = 0;
constexpr int kNormalLocation = 1;
constexpr int kColorLocation = 2;
constexpr int kFirstSetLocation = 3;  // sets 0 to 7 at 3 to 10

struct VertexLayout {
  bool valid = false;
  bool normal = false;
  bool color = false;
  int sets = 0;  // texture-coordinate sets
  int size = 0;  // bytes a vertex
  int normalOffset = 0;
  int colorOffset = 0;
  int texOffset = 0;  // of the first set
};

inline VertexLayout DecodeVertexFormat(int code) {
  VertexLayout layout;
  constexpr int kKnownBits = 0x2 | 0x4 | 0x8 | 0xF00;
  const int sets = (code >> 8) & 0xF;
  if ((code & ~kKnownBits) != 0 || !(code & 0x2) || sets > 8) return layout;
  int offset = 12;
  layout.normal = (code & 0x8) != 0;
  if (layout.normal) layout.normalOffset = offset, offset += 12;
  layout.color = (code & 0x4) != 0;
  if (layout.color) layout.colorOffset = offset, offset += 4;
  layout.sets = sets;
  layout.texOffset = offset;
  layout.size = offset + 8 * sets;
  layout.valid = true;
  return layout;
}

inline GLenum GlCompare(uint8_t code) {
  static const GLenum kTable[8] = {GL_NEVER,   GL_LESS,     GL_EQUAL,  GL_LEQUAL,
                                   GL_GREATER, GL_NOTEQUAL, GL_GEQUAL, GL_ALWAYS};
  return kTable[code & 7];
}

inline GLenum GlStencilOp(uint8_t code) {
  static const GLenum kTable[8] = {GL_KEEP, GL_ZERO,   GL_REPLACE,   GL_INCR,
                                   GL_DECR, GL_INVERT, GL_INCR_WRAP, GL_DECR_WRAP};
  return kTable[code & 7];
}

struct GlBlend {
  bool on;
  GLenum source;
  GLenum destination;
  GLenum equation;
};

inline GlBlend GlBlendOf(uint8_t mode) {
  static const GlBlend kTable[12] = {
      {false, GL_ONE, GL_ZERO, GL_FUNC_ADD},
      {true, GL_SRC_ALPHA, GL_ONE, GL_FUNC_ADD},
      {true, GL_ONE, GL_ONE, GL_FUNC_ADD},
      {true, GL_DST_COLOR, GL_ZERO, GL_FUNC_ADD},
      {true, GL_ONE, GL_ONE_MINUS_SRC_COLOR, GL_FUNC_ADD},
      {true, GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_FUNC_ADD},
      {true, GL_ZERO, GL_ONE_MINUS_SRC_COLOR, GL_FUNC_ADD},
      {true, GL_ONE, GL_ONE, GL_FUNC_SUBTRACT},
      {true, GL_ONE, GL_ONE, GL_FUNC_REVERSE_SUBTRACT},
      {true, GL_DST_ALPHA, GL_ONE_MINUS_DST_ALPHA, GL_FUNC_ADD},
      {true, GL_DST_ALPHA, GL_ONE, GL_FUNC_ADD},
      {true, GL_DST_COLOR, GL_SRC_COLOR, GL_FUNC_ADD},
  };
  return mode < 12 ? kTable[mode] : kTable[0];
}

// Primitive kind (1 to 5) as an OpenGL mode, and the vertices (or indices)
// that many primitives take; 0 for a kind the device does not know.
inline GLenum GlPrimitive(int kind) {
  static const GLenum kTable[6] = {0,        GL_TRIANGLES, GL_TRIANGLE_STRIP, GL_TRIANGLE_FAN,
                                   GL_LINES, GL_LINE_STRIP};
  return kind >= 1 && kind <= 5 ? kTable[kind] : 0;
}

inline int64_t PrimitiveVertices(int kind, int primitives) {
  switch (kind) {
    case 1:
      return int64_t(primitives) * 3;
    case 2:
    case 3:
      return int64_t(primitives) + 2;
    case 4:
      return int64_t(primitives) * 2;
    case 5:
      return int64_t(primitives) + 1;
    default:
      return 0;
  }
}
