#pragma once
// SceneKit: what the render scenes draw with, in the engine's own manner:
// code-less vertex shaders for the vertex formats, vertex rings locked a
// primitive at a time (as the HUD does), blank textures filled through
// LockTexture, and screen quads in pixels with the half-pixel shift of the
// engine's screen vertices. Everything it makes it releases when it goes.

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/math/VertexTypes.h"
#include "render/device/RenderDevice.h"

// Vertex formats of the scenes.
constexpr int kFormatPosition = 0x2;   // 12 bytes: position
constexpr int kFormatSimple = 0x106;   // 24 bytes: position, colour, one set
constexpr int kFormatTwoSets = 0x206;  // 32 bytes: position, colour, two sets
constexpr int kFormatNormal = 0x10A;   // 32 bytes: position, normal, one set

struct TwoSetVertex {
  float x, y, z;
  uint32_t color;
  float u0, v0, u1, v1;
};

struct NormalVertex {
  float x, y, z;
  float nx, ny, nz;
  float u, v;
};

// A screen rectangle's corner colours: top-left, top-right, bottom-left,
// bottom-right.
struct Corners {
  uint32_t topLeft, topRight, bottomLeft, bottomRight;
  Corners(uint32_t all) : topLeft(all), topRight(all), bottomLeft(all), bottomRight(all) {}
  Corners(uint32_t tl, uint32_t tr, uint32_t bl, uint32_t br)
      : topLeft(tl), topRight(tr), bottomLeft(bl), bottomRight(br) {}
};

struct UvRect {
  float u0 = 0, v0 = 0, u1 = 1, v1 = 1;
};

class SceneKit {
 public:
  explicit SceneKit(RenderDevice& device);
  ~SceneKit();
  SceneKit(const SceneKit&) = delete;
  SceneKit& operator=(const SceneKit&) = delete;

  RenderDevice& device;

  // BeginFrame over the whole back buffer (clear mask 7), then the 2D setup.
  bool Begin(uint32_t clearColor);
  void End() { device.EndFrame(); }

  // Identity matrices and the simple vertex format; the screen-quad
  // conversion then uses the size of the surface drawn into.
  void Screen2D(int width = 640, int height = 480);
  // The 2D state block (colour writes only) with this blend and colour.
  void States2D(uint8_t blend = kBlendNone, uint32_t color = 0);
  // Flat colour: the untextured stages and the colour constant.
  void Flat(uint32_t argb, uint8_t blend = kBlendNone);
  // One stage record (texture handle 0 for none).
  void Stage(int unit, uint8_t colorOp, uint8_t colorArg, uint8_t alphaOp, uint8_t alphaArg,
             int texture = 0, uint8_t filter = kFilterPoint, uint8_t address = kAddressClamp);
  void DisableStage(int unit);

  // A screen rectangle in pixels (covering pixels x to x + w - 1), as a
  // triangle list of 6 ring vertices.
  void Quad(float x, float y, float w, float h, const Corners& colors, const UvRect& uv = {});
  // The same six vertices written into the ring and its stream bound, the
  // vertex shader left as it is (the HUD's way before a material's passes):
  // the first vertex, or -1.
  int QuadVertices(float x, float y, float w, float h, const Corners& colors,
                   const UvRect& uv = {});
  // Vertices in normalised device coordinates or world space (format kFormatSimple).
  void Draw(int kind, const SimpleVertex* vertices, int count);
  void DrawPositions(int kind, const Vector* points, int count);
  void DrawTwoSets(int kind, const TwoSetVertex* vertices, int count);
  // Pixel to normalised device coordinates, with the half-pixel shift.
  float ScreenX(float x) const { return 2.0f * (x - 0.5f) / float(width_) - 1.0f; }
  float ScreenY(float y) const { return -(2.0f * (y - 0.5f) / float(height_) - 1.0f); }

  // A blank 32-bit texture filled through LockTexture (argb of each texel,
  // top row first).
  Texture* MakeTexture(int width, int height, const std::function<uint32_t(int, int)>& argb);
  // A texture of a kind the device makes from sizes alone (render targets,
  // the normalisation cube).
  Texture* MakeSurface(uint8_t kind, int width, int height);
  // A texture made from the bytes of an image file (kind 0 or 1), as the
  // texture cache hands them over.
  Texture* MakeImage(const std::string& file, uint8_t kind = kTextureImage);
  // A static buffer (released with the kit).
  int MakeBuffer(const void* data, int format, int count, int stride);

  int shaderSimple = -1, shaderPosition = -1, shaderTwoSets = -1, shaderNormal = -1;

 private:
  void* Reserve(int ring, int count, int* first);
  // Writes count vertices into the ring, binds it with the shader and draws.
  void DrawFromRing(int ring, int shader, int kind, const void* vertices, int count);

  struct Ring {
    int handle = -1;
    int capacity = 0;
    int stride = 0;
    int next = 0;
  };
  Ring rings_[3];  // simple, position, two sets
  int width_ = 640;
  int height_ = 480;
  std::vector<std::unique_ptr<Texture>> textures_;
  std::vector<int> buffers_;
};
