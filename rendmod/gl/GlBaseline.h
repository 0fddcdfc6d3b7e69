#pragma once
// GlBaseline: the yardstick of the OpenGL module's benchmark. It draws the
// benchmark's textured quads with a minimal hand-written OpenGL 3.3 loop in a
// context of its own on the given window: one program (or the two of the
// material-switching work), one vertex array, one vertex buffer updated with
// glBufferSubData, one sampler, the textures bound as needed, straight into
// the window, and nothing else (no state filter, no program keys, no back
// buffer of its own, no presenting pass), unless a benchmark asks for the
// module's own arrangement: a target of the window's size drawn top row
// first and copied turned over into the window (ShowTarget). No OpenGL or
// SDL type crosses this header, so the benchmark stays free of them.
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

  // A texture of width x height texels 0xAARRGGBB, top row first, one level
  // (drawn through one bilinear, clamping sampler, as the module's stages
  // are); its index.
  int MakeTexture(int width, int height, const uint32_t* texels);

  // Clears the window; blending as the module's "translucent" mode.
  void Begin(uint32_t clearColor);
  // Uploads count vertices to the start of the buffer and draws them as one
  // triangle list with the texture.
  void DrawBatch(const void* vertices, int count, int texture);
  // Uploads six vertices to quad slot `slot` and draws them, binding the
  // texture only when it changes.
  void DrawQuad(const void* vertices, int slot, int texture);
  // A program of two GLSL 3.30 texts whose vertex shader reads the position
  // at location 0, the colour at 2 and the coordinates at 3, and whose
  // fragment shader samples the texture of unit 0 as "s" (the vertex shader
  // may add the half-pixel offset "h" to its position); its index, or -1
  // when it does not compile.
  int MakeProgram(const char* vertexText, const char* fragmentText);
  // DrawQuad with that program and blending (0 translucent, 1 additive),
  // each switched only when it changes, as a loop written for two materials
  // would.
  void DrawQuadWith(const void* vertices, int slot, int program, int texture, int blend);
  // Level meshes: vertices of 32 bytes (position, normal, u, v), 16-bit
  // triangle lists, each in a vertex array and buffers of its own; its
  // index.
  int MakeMesh(const void* vertices, int vertexCount, const uint16_t* indices, int indexCount);
  // A texture as MakeTexture with its mipmaps, drawn through a wrapping
  // sampler (the level's stages: "wrap bilinear").
  int MakeLevelTexture(int width, int height, const uint32_t* texels);
  // One mesh with one texture (bound only when it changes); glDrawElements.
  void DrawMesh(int mesh, int texture);
  // Render targets (the screen-effect benchmark's): a width x height RGBA8
  // texture, one level, drawn through the clamping sampler, in a framebuffer
  // of its own, with a 24-bit depth and 8-bit stencil buffer when asked; its
  // index. Targets keep OpenGL's rows: row 0 at the bottom.
  int MakeTarget(int width, int height, bool depth);
  // Draws into the target from here on (-1: the window), over the whole of
  // it; binding a target counts in TargetBinds.
  void BindTarget(int target);
  // The window's picture copied into the target (a blit, bilinear when the
  // sizes differ); binding the target counts.
  void CopyWindowTo(int target);
  // A program's uniform array of vec4 (set while it is in use).
  void SetUniforms(int program, const char* name, const float* vec4s, int count);
  // Four vertices (a two-triangle strip) uploaded to the next quad slot and
  // drawn with the program and the target's texture as unit 0, depth off,
  // blending off (blend 0) or adding (blend 1, one and one).
  void DrawScreenQuad(const void* vertices, int program, int sourceTarget, int blend);
  // Meshes into the target (-1: the window): the whole target cleared
  // (colour, depth 1, stencil 0), then opaque, depth-tested (less or equal)
  // meshes drawn unculled over its lower-left width x height pixels, as the
  // level materials draw them, with the program of the level: the position
  // carried by the four rows of the transposed world-view-projection matrix
  // (16 floats, row by row), the texture's colour as it is (DrawMesh).
  // Turned over (topRowFirst), the picture lies in the target as in the
  // module's own back buffer, row 0 at the top, for ShowTarget.
  void BeginMeshesIn(int target, int width, int height, uint32_t clearColor,
                     const float* transposedViewProjection, bool topRowFirst = false);
  // A target of the window's size drawn top row first copied into the
  // window turned over, in one blit, as the module presents its back buffer
  // (shown by End).
  void ShowTarget(int target);
  // Puts a picture (red, green, blue, top row first, the window's size)
  // into the window, as if drawn there.
  void PutPicture(const uint8_t* rgb, int width, int height);
  // The lower-left width x height pixels of the target, red, green, blue,
  // its top row (the highest) first.
  std::vector<uint8_t> TargetPicture(int target, int width, int height);
  // Target binds and draws since Open.
  int TargetBinds() const { return targetBinds_; }
  int Draws() const { return draws_; }
  // The picture drawn since Begin, red, green, blue, top row first (read
  // before End shows it).
  std::vector<uint8_t> Picture(int width, int height);
  // Shows the picture.
  void End();

 private:
  void* window_ = nullptr;
  void* context_ = nullptr;
  unsigned program_ = 0;
  unsigned vertexArray_ = 0;
  unsigned buffer_ = 0;
  unsigned bound_ = 0;
  unsigned sampler_ = 0;
  unsigned current_ = 0;
  int blend_ = 0;
  float halfPixel_[2] = {};
  std::vector<unsigned> textures_;
  std::vector<unsigned> programs_;
  struct Mesh {
    unsigned vertexArray = 0, vertices = 0, indices = 0;
    int indexCount = 0;
  };
  std::vector<Mesh> meshes_;
  struct Target {
    unsigned framebuffer = 0, texture = 0, depth = 0;
    int width = 0, height = 0;
  };
  std::vector<Target> targets_;
  int targetBinds_ = 0;
  int draws_ = 0;
  int quadSlot_ = 0;
  int maxVertices_ = 0;
  int windowWidth_ = 0, windowHeight_ = 0;
  unsigned pictureTexture_ = 0, pictureFramebuffer_ = 0;
  unsigned meshProgram_ = 0;
  unsigned wrapSampler_ = 0;
  int rowsAt_ = -1;
  int turnAt_ = -1;
};
