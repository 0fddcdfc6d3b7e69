#pragma once
// GlDevice: the RenderDevice of the OpenGL module (the contract and its
// conventions are in GlRenderDevice.h). Split over GlDevice.cpp (context,
// modes, frames, presenting, states, drawing), GlTextures.cpp (textures,
// render targets, back-buffer copies) and GlBuffers.cpp (buffers).
//
// The device keeps the state the engine set (stages, state block, fog,
// matrices, streams, shaders, constants) as the engine gave it, and turns it
// into OpenGL state only when it draws: the program comes from the state key
// (GlPrograms.h, GlShaders.h), everything else goes through GlState, which
// drops what would change nothing.
//
// Draws repeat most of what the draw before them set, so the device keeps
// track of what changed since: each setter compares what it is given with
// what it holds and marks the groups that changed (dirty_); the render
// target and viewport are compared at the draw; anything done to OpenGL
// outside the draw path shows in GlState's generation. A draw after which
// nothing changed makes the draw call alone, plus the constants changed
// since the program last drew.

#include <epoxy/gl.h>

#include <cstring>
#include <string>
#include <unordered_map>
#include <vector>

#include "render/image/Image.h"
#include "rendmod/common/DeviceState.h"
#include "rendmod/gl/GlFormats.h"
#include "rendmod/gl/GlPrograms.h"
#include "rendmod/gl/GlRenderDevice.h"
#include "rendmod/gl/GlShaders.h"
#include "rendmod/gl/GlState.h"

struct SDL_Window;
using SDL_GLContext = void*;

// The OpenGL buffer behind the CPU copy.
struct GlBuffer : CpuBuffer {
  GLuint id = 0;
  int maxIndex = -1;  // index buffers: the largest index held
};

struct GlTexture {
  bool live = false;
  bool locked = false;
  bool compressed = false;
  // A render target, or any texture the device has drawn or copied into:
  // Lock reads it back every time instead of trusting its copy.
  bool target = false;
  int kind = 0;
  uint32_t flags = 0;
  GLenum glTarget = GL_TEXTURE_2D;
  GLuint id = 0;
  GLuint depth = 0;  // render targets: their own depth and stencil, made on first use
  int width = 0;
  int height = 0;
  int levels = 1;
  int faces = 1;
  int naturalWidth = 0;  // decoded images: the file's own size
  int naturalHeight = 0;
  image::Format format = image::Format::kBGRA8;  // DXT while compressed
  int64_t memory = 0;                            // bytes of the device format, every level and face
  int priority = 0;
  bool preloaded = false;
  std::vector<uint8_t> pixels;  // LockTexture's copy: faces in turn, 4 bytes a texel
};

struct GlShader {
  bool live = false;
  int kind = 0;
  int format = 0;  // the device's own vertex shaders: the vertex format
  VertexLayout layout;
  int object = 0;  // compiled shaders: the object in GlShaderObjects
};

// What the draws read their vertices from, worked out when the shaders or
// streams change.
struct GlInput {
  const char* problem = nullptr;  // why draws are refused, or null
  int vertexObject = 0;           // a compiled vertex shader's object, or 0
  int pixelObject = 0;
  int format = 0;  // the generated vertex half: the vertex format and its layout
  VertexLayout layout;
  int streamCount = 0;                       // streams read
  int streams[kMaxDeclarationStreams] = {};  // handles
  int64_t available = 0;                     // whole vertices every stream holds from the offset on
};

// Where draws go, as applied last.
struct GlTargetState {
  int renderTarget = -1, depthTarget = 0, cubeFace = 0;
  int x = 0, y = 0, width = 0, height = 0;
  float minZ = 0, maxZ = 0;
  bool operator==(const GlTargetState& other) const {
    return std::memcmp(this, &other, sizeof(*this)) == 0;
  }
};

constexpr int kGlSamplerFilters = 5;    // point .. anisotropic
constexpr int kGlSamplerAddresses = 3;  // wrap, clamp, mirror

class GlDevice final : public RenderDevice {
 public:
  explicit GlDevice(const GlDeviceConfig& configuration);
  ~GlDevice();

  bool Init(WindowHandle window) override;
  void Shutdown() override;
  bool SetMode(int width, int height, bool fullScreen, int multisamples) override;
  void SetContrastGammaAndBrightness(float contrast, float gamma, float brightness) override;
  bool BeginFrame(const Viewport* viewport) override;
  void EndFrame() override;
  void Present(WindowHandle window) override;
  bool SaveScreenshot(const char* fileName) override;
  void SetViewport(int x, int y, int width, int height, float minZ, float maxZ) override;
  void ClearDepth(float depth) override;
  void ClearColor(uint32_t argb) override;
  void CreateDeviceTexture(Texture* texture) override;
  void SetRenderTarget(Texture* color, Texture* depth, int cubeFace) override;
  void RestoreBackBuffer() override;
  bool CopyBackBufferToTexture(Texture* texture, WindowHandle window) override;
  void GetBackBufferSize(int* width, int* height) override;
  unsigned char* LockTexture(Texture* texture, int* pitch) override;
  void UnlockTexture(Texture* texture) override;
  void SetTexturePriority(Texture* texture, int priority) override;
  void PreloadTexture(Texture* texture) override;
  int CreateBuffer(const void* data, int format, int count, int stride) override;
  void* LockVertexBuffer(int handle, int first, int count) override;
  void UnlockVertexBuffer(int handle) override;
  int LoadShader(int kind, const void* code, int codeSize, const int* formats,
                 int formatCount) override;
  void SetVertexShaderConstants(int firstRegister, const float* values, int count) override;
  void SetPixelShaderConstants(int firstRegister, const float* values, int count) override;
  void SetShaderBoolConstants(int firstRegister, const int* values, int count) override;
  void SetShader(int handle, int kind) override;
  RenderEffect* LoadEffect(int flags, const void* bytes, int size) override;
  void SetRenderStates(const RenderStateBlock* states) override;
  void SetStreams(const int* handles, int count, int indexBuffer, int offset) override;
  void SetTextureStages(const TextureStage* stages, int count) override;
  void BeginDepthFill() override;
  void SetFog(const FogSettings& fog) override;
  void EnableFog(bool on) override;
  void Draw(int kind, int first, int primitives, int lowestVertex, int vertexCount,
            int baseVertex) override;
  void Release(int kind, const int* handles, int count) override;
  void SetWorldMatrix(const Matrix* matrix) override;
  void SetViewMatrix(const Matrix* matrix) override;
  void SetProjectionMatrix(const Matrix* matrix) override;
  void SetColorWrites(bool color, bool alpha) override;

  GlDeviceRecord record;

 private:
  // Writes a failure to stderr and the record, the first time only.
  void Report(const std::string& message);
  // Takes any error an earlier call left pending (saying which, once), so
  // that what follows is judged by its own errors only.
  void ClearPendingErrors(const char* before);
  bool Ready() const { return context_ != nullptr; }
  void FreeAll();
  // The display's sizes, for the engine to offer as window sizes (full
  // screen always takes the display's own size).
  void ReadDisplayModes();
  // Makes the window cover its display in desktop full screen. False (and
  // reported) when SDL cannot.
  bool CoverDisplay();
  void UpdateMemoryStats();

  // Back buffer.
  bool MakeBackBuffer(int width, int height, int samples);
  void FreeBackBuffer();
  GLuint DrawingFramebuffer() const {
    return multisampleFramebuffer_ ? multisampleFramebuffer_ : backFramebuffer_;
  }
  // Copies the multisampled picture into the back-buffer texture when it
  // changed since.
  void Resolve();
  // Binds what draws go into: the back buffer or the render target.
  void BindTarget();
  void ClearTarget(GLbitfield mask, uint32_t argb, float depth);
  void ApplyViewport();
  // The back buffer into the window's picture through the present program
  // (gamma, contrast, brightness; scaled when the sizes differ).
  void DrawPresented(int width, int height, bool same);
  void CapturePresented(int width, int height);

  // Drawing.
  enum Dirty : uint32_t {
    kDirtyStates = 1,
    kDirtyStages = 2,
    kDirtyShaders = 4,
    kDirtyStreams = 8,
    kDirtyFog = 16,
    kDirtyMatrices = 32,
    kDirtyAll = ~0u,
  };
  void SkipDraw(const char* why);
  void ResolveInput();
  GlProgramKey KeyFor();
  GlProgram* ProgramFor(const GlProgramKey& key);
  void ApplyRenderStates();
  void ApplyTextures(const GlProgram& program, const GlProgramKey& key);
  void ApplyUniforms(GlProgram& program, const GlProgramKey& key);
  void ApplyConstants(GlProgram& program);
  void ApplyVertexLayout();
  void SetLayoutAttributes(const GlBuffer& vertices, const VertexLayout& layout);
  void SetElementAttributes(const std::vector<StreamElement>& elements);
  bool ConstantsChange(float (*file)[4], int firstRegister, const float* values, int count,
                       GlConstantLog& log);
  GLuint SamplerFor(uint8_t filter, uint8_t address);
  // Whether count indices from first, plus baseVertex, stay below available.
  static bool IndicesFit(const GlBuffer& indices, int first, int count, int64_t baseVertex,
                         int64_t available);

  // Textures.
  GlTexture* LiveTexture(const Texture* texture);
  bool MakeTargetTexture(GlTexture& made, int width, int height, bool cube);
  bool MakeNormalizationCube(GlTexture& made, int width);
  bool MakeBlankTexture(GlTexture& made, const Texture& texture, int width, int height,
                        bool cube);
  // A texture from the record's file bytes (kinds 0 and 1).
  bool MakeImageTexture(GlTexture& made, const Texture& texture);
  bool AttachTarget(GlTexture* color, GlTexture* depth, int face);
  GLuint DepthFor(GlTexture& texture);
  void DeleteTexture(GlTexture& texture);
  void DeleteBuffer(GlBuffer& buffer);

  GlState gl_;
  GlShaderObjects objects_;
  GlProgramCache programs_;
  GlPresentProgram present_;
  // The last key drawn with and its program: most draws repeat it.
  GlProgramKey lastKey_;
  GlProgram* lastProgram_ = nullptr;
  // What changed since the last draw, and what that draw applied.
  uint32_t dirty_ = kDirtyAll;
  uint64_t appliedGeneration_ = ~0ull;
  GlTargetState appliedTarget_;
  GlInput input_;
  // The fog the end of a compiled pixel shader mixes in (uFogKind).
  int pixelFog_ = 0;
  // Changes of the constant registers.
  GlConstantLog vertexLog_, pixelLog_;
  uint32_t boolSerial_ = 1;

  SDL_Window* window_ = nullptr;
  SDL_GLContext context_ = nullptr;
  WindowHandle windowHandle_ = 0;
  std::vector<DisplayMode> modes_;

  // The back buffer: a colour texture and a depth-stencil renderbuffer, or
  // multisampled renderbuffers resolved into that texture.
  int width_ = 0;
  int height_ = 0;
  int samples_ = 0;
  bool fullScreen_ = false;
  GLuint backFramebuffer_ = 0;
  GLuint backColor_ = 0;
  GLuint backDepth_ = 0;
  GLuint multisampleFramebuffer_ = 0;
  GLuint multisampleColor_ = 0;
  GLuint multisampleDepth_ = 0;
  bool resolveNeeded_ = false;
  // The framebuffer of render targets and blits, and what it holds.
  GLuint targetFramebuffer_ = 0;
  GLuint attachedColor_ = 0;
  int attachedFace_ = -1;
  GLuint attachedDepth_ = 0;
  bool attachedComplete_ = false;
  GLuint presentArray_ = 0;  // attributes none: the present triangle comes from its ids
  GlArrayState presentHeld_;
  GLuint samplers_[kGlSamplerFilters][kGlSamplerAddresses] = {};
  float maxAnisotropy_ = 1.0f;

  // The engine's state, as set.
  DeviceState state_;
  float eye_[4] = {0, 0, 0, 1};
  // world * view * projection, made again when one of them changed.
  Matrix transform_ = render_detail::kIdentity;
  bool transformStale_ = true;  // the camera in world space, from the view matrix

  // A vertex array for each source of attributes and set of vertex buffers
  // drawn from: the layout's source (a vertex format + 1, or a compiled
  // object's negated index) and the streams' buffers and strides. Each is
  // made on its first draw and bound by the draws after; its attributes are
  // pointed again only when the stream offset changes (ring buffers). The
  // arrays that read a buffer go with the buffer.
  struct ArrayKey {
    int source = 0;
    GLuint buffers[kMaxDeclarationStreams] = {};
    int strides[kMaxDeclarationStreams] = {};
    bool operator==(const ArrayKey& other) const {
      return std::memcmp(this, &other, sizeof(*this)) == 0;
    }
  };
  struct ArrayKeyHash {
    size_t operator()(const ArrayKey& key) const;
  };
  struct VertexArray {
    GLuint id = 0;
    int64_t offset = -1;  // the stream offset its attributes point at; -1: not yet pointed
    GlArrayState held;
    std::vector<GLuint> elementBuffers;  // every element buffer it has held (in readers_)
  };
  // More arrays than this and all go, to be made again as drawn.
  static constexpr size_t kMaxVertexArrays = 8192;
  VertexArray& ArrayFor(const ArrayKey& key);
  void DeleteVertexArrays(GLuint buffer);  // 0: all of them
  void DeleteVertexArray(const ArrayKey& key);
  std::unordered_map<ArrayKey, VertexArray, ArrayKeyHash> arrays_;
  // The arrays that read each buffer (as vertices or as their element
  // buffer), so that a buffer's release finds its own; keys of arrays gone
  // before are passed over.
  std::unordered_multimap<GLuint, ArrayKey> readers_;
  // The array the last draw took and its key: most draws in a row repeat it.
  ArrayKey lastArrayKey_;
  VertexArray* lastArray_ = nullptr;

  // Indexed by handle - 1; released entries stay, not live.
  std::vector<GlBuffer> buffers_;
  std::vector<GlTexture> textures_;
  std::vector<GlShader> shaders_;
};
