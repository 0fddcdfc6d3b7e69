#pragma once
// GlBaseline: the yardstick of the OpenGL module's benchmark. It draws the
// benchmark's textured quads with a minimal hand-written OpenGL 3.3 loop in a
// context of its own on the given window: one program, one vertex array, one
// vertex buffer updated with glBufferSubData, the textures bound as needed,
// straight into the window, and nothing else (no state filter, no program
// keys, no back buffer of its own, no presenting pass). No OpenGL or SDL type
// crosses this header, so the benchmark stays free of them.
//
// Vertices are the engine's 24-byte simple vertices: position in normalised
// device coordinates (x, y, z), an ARGB colour, u, v; six a quad.

#include <cstdint>
#include <vector>

class GlBaseline {
 public:
  GlBaseline() = default;
  ~GlBaseline() { Close(); }
  GlBaseline(const GlBaseline&) = delete;
  GlBaseline& operator=(const GlBaseline&) = delete;

  // A 3.3 core context on the window (an SDL window id); false without one.
  bool Open(uint32_t windowId, int maxVertices);
  void Close();

  // A texture of width x height texels 0xAARRGGBB, top row first; its index.
  int MakeTexture(int width, int height, const uint32_t* texels);

  // Clears the window; blending as the module's "translucent" mode.
  void Begin(uint32_t clearColor);
  // Uploads count vertices to the start of the buffer and draws them as one
  // triangle list with the texture.
  void DrawBatch(const void* vertices, int count, int texture);
  // Uploads six vertices to quad slot `slot` and draws them, binding the
  // texture only when it changes.
  void DrawQuad(const void* vertices, int slot, int texture);
  // Shows the picture.
  void End();

 private:
  void* window_ = nullptr;
  void* context_ = nullptr;
  unsigned program_ = 0;
  unsigned vertexArray_ = 0;
  unsigned buffer_ = 0;
  unsigned bound_ = 0;
  std::vector<unsigned> textures_;
};
