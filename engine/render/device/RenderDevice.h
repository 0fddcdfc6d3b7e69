#pragma once
// RenderDevice: the contract between the engine and a renderer module.
//
// A renderer module is a shared library in the game's Bin/ folder that
// exports two C functions, "CreateDevice" (no arguments, a new RenderDevice
// or null) and "DestroyDevice" (the device). GraphicsDevice loads one module,
// creates one device at its first SetRes and keeps it until teardown:
// Shutdown, DestroyDevice, unload. The module owns the device object and
// every resource behind its handles; the engine owns the records it hands in
// (textures, stage arrays, state blocks, fog blocks, viewports) and the
// device reads them during the call only, except that CreateDeviceTexture
// writes the texture's handle and sizes.
//
// Handles are ints. A real handle is always > 0; 0 and -1 both mean "none"
// wherever a handle is taken, and calls that make something answer -1 when
// they cannot. Operations that can fail say so in their result (false, -1,
// null); none of them throws, exits or shows a box.
//
// This header is frozen: the operations keep their order and arguments and
// the records keep their fields, widths and offsets (pinned by static_asserts
// below). The code that owns a record (textures, cameras) may give it
// non-virtual operations of its own; nothing here gains a field or a slot.
// The records double as the device's vocabulary, so their codes are listed
// beside them.

#include <cstddef>
#include <cstdint>

#include "core/base/DynamicArray.h"
#include "core/base/Memory.h"
#include "core/base/String.h"
#include "core/math/ConvexVolume.h"
#include "core/math/Matrix.h"
#include "core/math/Vector.h"
#include "render/device/FogSettings.h"

// The engine's handle of a window: the id of its SDL window, 0 for none (the
// same type the window layer declares for its handles). A module that draws
// into the window finds the SDL_Window with SDL_GetWindowFromID.
using WindowHandle = uint32_t;

namespace render_detail {
inline constexpr Matrix kIdentity{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
}  // namespace render_detail

// ---------------------------------------------------------------------------
// Codes of the device's operations.

// The device's hardware class, lowest to highest; material definitions and
// effect techniques name the lowest class they need.
enum HardwareClass : int {
  kHwClassFixedFunction = 1,  // "tnl"
  kHwClassNV20 = 2,
  kHwClassNV25 = 3,
  kHwClassR200 = 4,
  kHwClassNV30 = 5,
  kHwClassNV40 = 6,
};

// RenderDevice::caps bits.
enum DeviceCaps : unsigned {
  kCapsWater = 8,  // water reflections and refraction can be drawn
};

// Viewport::clearMask bits (BeginFrame).
enum ClearFlags : int {
  kClearColor = 1,
  kClearDepth = 2,
  kClearStencil = 4,
};

// Draw kinds.
enum PrimitiveKind : int {
  kTriangleList = 1,
  kTriangleStrip = 2,
  kTriangleFan = 3,
  kLineList = 4,
  kLineStrip = 5,
};

// LoadShader and SetShader kinds.
enum ShaderKind : int {
  kVertexShader = 1,
  kPixelShader = 2,
};

// Release kinds.
enum ReleaseKind : int {
  kReleaseTextures = 1,
  kReleaseBuffers = 2,
};

// CreateBuffer: this bit in the format code makes an index buffer of 16-bit
// indices (stride 2); any other format code makes a vertex buffer.
constexpr int kIndexBuffer16 = 0x1000000;

// True for a handle that names something; 0 and -1 both mean none.
constexpr bool IsDeviceHandle(int handle) { return handle > 0; }

// ---------------------------------------------------------------------------
// Texture: the engine's record of one texture (the texture cache makes and
// owns them; the device turns one into a device texture), 232 bytes on
// x86-64:
//
//   offset  field
//   0       kind (byte)
//   1       sub-kind (byte)
//   4       flags (TextureFlags)
//   8       animation mode: 1 frame follows the material clock, 0 still
//   12      frames per second (float)
//   16      references (cache's count)
//   24      file bytes: the whole file as read, from m_malloc_a16, owned
//   32      file size in bytes
//   36      device handle: 0 none made yet, -1 none could be made, else the
//           device's handle (for a sequence, the frame shown)
//   40      frame count (0 for a single image)
//   44      frame handles, 32 ints
//   172     image width, height: the size the device made
//   180     surface width, height: set by the engine before creation for
//           render targets and blank textures (the normalisation cube map
//           sets only the width)
//   188     natural width, height: the picture's own size as the device read
//           it from the file, before any quality scaling
//   200     path (String)
//   216     quality class: 0 architecture, 1 weapons, 2 characters, 3 skies
//   220     format size: bytes per texel times texels of the device format
//   224     busy byte
//
// Kinds: 0 image, 1 cube map, 19 to 21 render targets (world and shadow-map
// pool), 22 the normalisation cube map; the device decides what each becomes.
enum TextureKind : uint8_t {
  kTextureImage = 0,
  kTextureCube = 1,
  kTextureTarget19 = 19,
  kTextureTarget20 = 20,
  kTextureTarget21 = 21,
  kTextureNormalCube = 22,
};

enum TextureFlags : uint32_t {
  kTexNoFile = 0x1,          // nothing to load: failed before, or built in
  kTexHint2 = 0x2,           // creation hints for the device (level meshes)
  kTexHint4 = 0x4,           // ("dudv" maps)
  kTexHint8 = 0x8,           // (particles, detail maps)
  kTexBlank32 = 0x800,       // blank 32-bit texture the engine fills
  kTexBlank = 0x1000,        // blank texture of another depth
  kTexSequence = 0x2000,     // animated frame sequence
  kTexResident = 0x4000,     // never freed at zero references
  kTexGlyphPage = 0x8000,    // font glyphs: no reloads or quality changes
  kTexMovieFrame = 0x10000,  // creation hint (movie frames)
};

constexpr int kTextureMaxFrames = 32;

class Texture {
 public:
  explicit Texture(uint8_t textureKind = kTextureImage, uint32_t textureFlags = 0)
      : kind(textureKind), flags(textureFlags) {}
  ~Texture() { m_free_a16(fileBytes); }
  Texture(const Texture&) = delete;
  Texture& operator=(const Texture&) = delete;

  uint8_t kind;
  uint8_t subKind = 0;
  uint32_t flags;
  int32_t animationMode = 0;
  float framesPerSecond = 0.0f;
  int32_t references = 0;
  uint8_t* fileBytes = nullptr;
  int32_t fileSize = 0;
  int32_t handle = 0;
  int32_t frameCount = 0;
  int32_t frameHandles[kTextureMaxFrames] = {};
  int32_t imageWidth = 0;
  int32_t imageHeight = 0;
  int32_t surfaceWidth = 0;
  int32_t surfaceHeight = 0;
  int32_t naturalWidth = 0;
  int32_t naturalHeight = 0;
  String path;
  int32_t qualityClass = 0;
  int32_t formatSize = 0;
  uint8_t busy = 0;
};

static_assert(offsetof(Texture, flags) == 4 && offsetof(Texture, fileBytes) == 24 &&
              offsetof(Texture, handle) == 36 && offsetof(Texture, frameHandles) == 44 &&
              offsetof(Texture, imageWidth) == 172 && offsetof(Texture, path) == 200 &&
              offsetof(Texture, qualityClass) == 216 && offsetof(Texture, busy) == 224);

// ---------------------------------------------------------------------------
// TextureStage: one texture stage as SetTextureStages takes it, 176 bytes.
// `unit` names the device stage the record sets (0 to 7). A record whose
// colour (alpha) operation is 0 leaves that stage's colour (alpha) operation
// and argument as they are; the texture handle is always set, so a record
// with both operations 0 binds (handle > 0) or unbinds (0, -1) a texture and
// changes nothing else.
//
//   offset  field                  default
//   0       colour operation       0
//   1       colour argument        0 (second argument of operations 5 to 15)
//   2, 3    alpha operation, arg   0
//   4       filter                 0
//   5       address mode           0
//   6       transform kind         0
//   7       coordinates: bits 0-2 coordinate set, bits 3-7 generation flags
//   8       unit (int32)           0
//   12      texture handle         0
//   16      unused word            0
//   20, 24  tile u, v (float)      1.0
//   28, 32  pan u, v (texture units per second)   0
//   36      base matrix            identity
//   100     rotation speed (radians per second about (0.5, 0.5))   0
//   104     current matrix, transposed, as sent to the device   identity
//   168     transform mode         0
//   172     stage flags: bit 0 base matrix set    0
enum StageOperation : uint8_t {
  kStageOpUnset = 0,
  kStageOpDisable = 1,
  kStageOpSelectTexture = 2,
  kStageOpSelectDiffuse = 3,
  kStageOpSelectColor = 4,  // the state block's colour constant
  kStageOpModulate = 5,
  kStageOpModulate2x = 6,
  kStageOpAdd = 7,
  kStageOpAddSigned = 8,
  kStageOpAddSigned2x = 9,
  kStageOpBlendDiffuse = 10,
  kStageOpBlendTexture = 11,
  kStageOpBlendColor = 12,
  kStageOpBlendPrevious = 13,
  kStageOpModulateAlphaAdd = 14,
  kStageOpPreviousModulate = 15,
};

enum StageArgument : uint8_t {
  kStageArgPrevious = 1,
  kStageArgDiffuse = 2,
  kStageArgColor = 3,
  kStageArgTexture = 4,
  kStageArgPreviousAlpha = 5,  // previous with alpha replicated
};

enum StageFilter : uint8_t {
  kFilterPoint = 1,
  kFilterBilinearNoMips = 2,
  kFilterBilinear = 3,
  kFilterTrilinear = 4,
  kFilterAnisotropic = 5,
};

enum StageAddress : uint8_t {
  kAddressWrap = 1,
  kAddressClamp = 2,
  kAddressMirror = 3,
};

enum StageTransformKind : uint8_t {
  kTransformOff = 1,
  kTransformMatrix = 3,
  kTransformGenerated = 4,
  kTransformProjected = 32,
};

// Generation flags in the coordinate byte.
enum StageCoordinateFlags : uint8_t {
  kCoordSetMask = 0x07,
  kCoordWorldSpace = 8,
  kCoordWorldOrient = 16,
  kCoordNormal = 32,
  kCoordPosition = 64,
  kCoordReflection = 128,
};

constexpr int kMaxTextureStages = 8;

struct TextureStage {
  uint8_t colorOp = 0;
  uint8_t colorArg = 0;
  uint8_t alphaOp = 0;
  uint8_t alphaArg = 0;
  uint8_t filter = 0;
  uint8_t address = 0;
  uint8_t transformKind = 0;
  uint8_t coordinates = 0;
  int32_t unit = 0;
  int32_t texture = 0;
  int32_t unused = 0;
  float tileU = 1.0f;
  float tileV = 1.0f;
  float panU = 0.0f;
  float panV = 0.0f;
  Matrix baseMatrix = render_detail::kIdentity;
  float rotationSpeed = 0.0f;
  Matrix matrix = render_detail::kIdentity;
  int32_t transformMode = 0;
  int32_t stageFlags = 0;
};

static_assert(sizeof(TextureStage) == 176 && offsetof(TextureStage, unit) == 8 &&
              offsetof(TextureStage, tileU) == 20 && offsetof(TextureStage, baseMatrix) == 36 &&
              offsetof(TextureStage, rotationSpeed) == 100 &&
              offsetof(TextureStage, matrix) == 104 &&
              offsetof(TextureStage, transformMode) == 168);

// Fills a stage record that binds a texture to one stage and changes nothing
// else: operations 0, the unit, the handle, scales 1.0, identity matrices,
// every other number 0.
void InitTextureStage(TextureStage& stage, int unit, int textureHandle);

// ---------------------------------------------------------------------------
// RenderStateBlock: the render states SetRenderStates takes, 28 bytes.
//
//   offset  field                                   default
//   0       test flags (StateTestFlags)             7
//   1       extra flags: 1 always set, 2 specular   1
//   2       depth function (CompareFunction)        3 lessequal
//   3       alpha function                          7 always
//   4       alpha reference                         0
//   5       stencil function                        7
//   6       stencil reference                       0
//   7       stencil mask                            255
//   8-10    stencil fail, depth-fail, pass ops      0 keep
//   11      blend mode (BlendMode)                  0
//   12      cull: 0 none, 1 counter-clockwise, 2 clockwise   1
//   13      fill: 0 solid, 1 lines, 2 points        0
//   14-15   unused
//   16      colour constant, ARGB (texture factor)  0
//   20, 24  two words                               0
enum StateTestFlags : uint8_t {
  kStateDepthTest = 1,
  kStateDepthWrite = 2,
  kStateColorWrite = 4,
  kStateAlphaWrite = 8,
  kStateStencilTest = 16,
  kStateAlphaTest = 32,
  kStateLighting = 128,
};

enum StateExtraFlags : uint8_t {
  kStateExtraAlways = 1,
  kStateSpecular = 2,
};

enum CompareFunction : uint8_t {
  kCompareNever = 0,
  kCompareLess = 1,
  kCompareEqual = 2,
  kCompareLessEqual = 3,
  kCompareGreater = 4,
  kCompareNotEqual = 5,
  kCompareGreaterEqual = 6,
  kCompareAlways = 7,
};

enum StencilOperation : uint8_t {
  kStencilKeep = 0,
  kStencilZero = 1,
  kStencilReplace = 2,
  kStencilIncrSat = 3,
  kStencilDecrSat = 4,
  kStencilInvert = 5,
  kStencilIncr = 6,
  kStencilDecr = 7,
};

enum BlendMode : uint8_t {
  kBlendNone = 0,
  kBlendAlpha = 1,
  kBlendAdd = 2,
  kBlendModulate = 3,
  kBlendFilter = 4,
  kBlendTranslucent = 5,
  kBlendInvModulate = 6,
  kBlendSubtract = 7,
  kBlendRevSubtract = 8,
  kBlendDestTranslucent = 9,
  kBlendDestAlpha = 10,
  kBlendModulate2x = 11,
};

enum CullMode : uint8_t { kCullNone = 0, kCullCounterClockwise = 1, kCullClockwise = 2 };
enum FillMode : uint8_t { kFillSolid = 0, kFillLines = 1, kFillPoints = 2 };

struct RenderStateBlock {
  uint8_t testFlags = kStateDepthTest | kStateDepthWrite | kStateColorWrite;
  uint8_t extraFlags = kStateExtraAlways;
  uint8_t depthFunc = kCompareLessEqual;
  uint8_t alphaFunc = kCompareAlways;
  uint8_t alphaRef = 0;
  uint8_t stencilFunc = kCompareAlways;
  uint8_t stencilRef = 0;
  uint8_t stencilMask = 255;
  uint8_t stencilFail = kStencilKeep;
  uint8_t stencilDepthFail = kStencilKeep;
  uint8_t stencilPass = kStencilKeep;
  uint8_t blend = kBlendNone;
  uint8_t cull = kCullCounterClockwise;
  uint8_t fill = kFillSolid;
  uint8_t unused[2] = {0, 0};
  uint32_t color = 0;
  uint32_t words[2] = {0, 0};

  // The block of 2D drawing: colour writes only, otherwise the defaults.
  void SetDefault2D() {
    *this = RenderStateBlock();
    testFlags = kStateColorWrite;
  }
};

static_assert(sizeof(RenderStateBlock) == 28 && offsetof(RenderStateBlock, blend) == 11 &&
              offsetof(RenderStateBlock, color) == 16);

// ---------------------------------------------------------------------------
// FogSettings: the fog block SetFog takes (render/device/FogSettings.h).

// ---------------------------------------------------------------------------
// Viewport: where and how a view draws; BeginFrame reads the device rectangle
// (x, y, device width and height), the depth range and the clear mask and
// colour. The camera code computes the matrices and the frustum: its
// operations below are defined in render/camera/Viewport.cpp.
class Camera;

struct Viewport {
  int clearMask = kClearColor | kClearDepth | kClearStencil;
  uint32_t clearColor = 0;
  float nearPlane = 1.0f;
  float farPlane = 32768.0f;
  int width = 0;  // the size the projection and screen-space code use
  int height = 0;
  int deviceWidth = 0;  // the rectangle handed to the device
  int deviceHeight = 0;
  float minZ = 0.0f;
  float maxZ = 1.0f;
  int x = 0;
  int y = 0;
  float fieldOfView = 90.0f;  // degrees
  int reserved = 1;
  Matrix view = render_detail::kIdentity;
  Matrix projection = render_detail::kIdentity;
  Matrix worldToScreen = render_detail::kIdentity;  // view * projection
  Matrix clip = render_detail::kIdentity;           // multiplied into the projection
  Vector eye{0.0f, 0.0f, 0.0f};
  ConvexVolume frustum;  // 6 planes after an update, none before

  // Width, height and the device rectangle from the window's client area,
  // x and y 0; nothing when there is no such window.
  void Resize(WindowHandle window);
  // The device rectangle only (x and y 0); callers that draw into a texture
  // set width and height as well.
  void Resize(int newWidth, int newHeight);
  // projection = perspective(field of view / 2, width, height, depthScale *
  // near, depthScale * far) * clip; worldToScreen = view * projection. The
  // flag has no effect. A viewport without a size projects square.
  void SetCameraToScreen(float depthScale, bool unused = false);
  const Matrix& GetCameraToScreen() const { return projection; }
  // ScreenVertex's screen size, the field of view, the eye and the view
  // matrix from the camera; worldToScreen = view * projection (the
  // projection as last set); the frustum from worldToScreen. A change of
  // size or field of view takes Update, SetCameraToScreen, Update.
  void Update(const Camera& camera);
};

// ---------------------------------------------------------------------------
// Effects: LoadEffect turns an effect file's bytes into a RenderEffect, which
// lists its techniques; each technique's passes carry compiled shader code
// that LoadShader takes. The code stays valid while the effect lives; the
// engine deletes the effect when it has made its shaders.
struct EffectPassCode {
  String name;
  const void* vertexCode = nullptr;  // null: no vertex shader in this pass
  int vertexCodeSize = 0;
  const void* pixelCode = nullptr;
  int pixelCodeSize = 0;
};

constexpr int kEffectMaxPasses = 4;

struct EffectTechnique {
  String name;
  int usable = 0;  // 0: the device cannot run it, skip
  int handle = 0;  // names the technique to GetStringAnnotation
  EffectPassCode passes[kEffectMaxPasses];
};

class RenderEffect {
 public:
  virtual ~RenderEffect() = default;
  // Appends one record per technique; false when the effect cannot say.
  virtual bool ListTechniques(DynamicArray<EffectTechnique>& techniques) = 0;
  // The technique's string annotation of that name; false (value untouched)
  // when it has none.
  virtual bool GetStringAnnotation(int technique, const char* name, String& value) = 0;
};

// ---------------------------------------------------------------------------
// The device's public data.

struct DisplayMode {
  int width;
  int height;
  int refreshRate;  // Hz, 0 when not known
  int bitsPerPixel;
};

// Counters and memory figures of the statistics overlay. The counters start
// again at every BeginFrame. Memory figures are in megabytes; the overlay
// labels the ten figures "U:", "D:", "H:", "I:", "L:", "M:", "P:", "S:",
// "S:", "W:", and what each holds is the device's choice.
struct RenderStats {
  int primitives = 0;  // drawn since BeginFrame
  int drawCalls = 0;
  float memory[10] = {};
  uint32_t reserved = 0;
  float memoryTotal = 0.0f;
  float vertexBufferMemory = 0.0f;
  float indexBufferMemory = 0.0f;
};

class RenderDevice {
 public:
  // Binds the device to the window. False: no device could be made (the
  // device may still be shut down and destroyed).
  virtual bool Init(WindowHandle window) = 0;
  // Frees every resource; the device may be Init-ed again.
  virtual void Shutdown() = 0;
  // The back buffer's size and the presentation mode. False when the mode
  // cannot be set (too many samples; a full-screen size the device cannot
  // show). A device whose full screen keeps the display's mode (the OpenGL
  // module's) draws full screen at the display's size, whatever size is
  // asked for: GetBackBufferSize tells.
  virtual bool SetMode(int width, int height, bool fullScreen, int multisamples) = 0;
  virtual void SetContrastGammaAndBrightness(float contrast, float gamma, float brightness) = 0;

  // Begins a frame on the back buffer: the viewport's device rectangle and
  // depth range, cleared as its clear mask says with its clear colour. False:
  // skip the frame, and call no EndFrame.
  virtual bool BeginFrame(const Viewport* viewport) = 0;
  virtual void EndFrame() = 0;
  virtual void Present(WindowHandle window) = 0;
  // Writes the back buffer to a 24-bit bitmap file. False when it cannot.
  virtual bool SaveScreenshot(const char* fileName) = 0;

  virtual void SetViewport(int x, int y, int width, int height, float minZ, float maxZ) = 0;
  virtual void ClearDepth(float depth) = 0;
  virtual void ClearColor(uint32_t argb) = 0;

  // Makes the device texture of the record from its kind, flags, sizes,
  // file bytes and quality class, and writes its handle (-1 when none could
  // be made) and image sizes.
  virtual void CreateDeviceTexture(Texture* texture) = 0;
  // Draws into the colour texture (the face of a cube map) with the depth
  // texture, or the back buffer's depth when null.
  virtual void SetRenderTarget(Texture* color, Texture* depth, int cubeFace) = 0;
  virtual void RestoreBackBuffer() = 0;
  // Copies the window's picture into the texture. False when it cannot.
  virtual bool CopyBackBufferToTexture(Texture* texture, WindowHandle window) = 0;
  virtual void GetBackBufferSize(int* width, int* height) = 0;
  // The texture's pixels, 4 bytes a texel (blue, green, red, alpha), rows
  // pitch bytes apart; null when it cannot be locked.
  virtual unsigned char* LockTexture(Texture* texture, int* pitch) = 0;
  virtual void UnlockTexture(Texture* texture) = 0;
  virtual void SetTexturePriority(Texture* texture, int priority) = 0;
  virtual void PreloadTexture(Texture* texture) = 0;

  // A buffer of count elements of stride bytes, filled from data when given.
  // Handle, or -1.
  virtual int CreateBuffer(const void* data, int format, int count, int stride) = 0;
  // Writable memory for elements first to first + count - 1 (both 0: all);
  // null when the range is not in the buffer.
  virtual void* LockVertexBuffer(int handle, int first, int count) = 0;
  virtual void UnlockVertexBuffer(int handle) = 0;

  // A shader from compiled code of codeSize bytes (null code: the device's
  // own vertex shader for the stream formats); formats are the vertex
  // stream format codes, one a stream. Handle, or -1.
  virtual int LoadShader(int kind, const void* code, int codeSize, const int* formats,
                         int formatCount) = 0;
  // count four-float registers from firstRegister on.
  virtual void SetVertexShaderConstants(int firstRegister, const float* values, int count) = 0;
  virtual void SetPixelShaderConstants(int firstRegister, const float* values, int count) = 0;
  virtual void SetShaderBoolConstants(int firstRegister, const int* values, int count) = 0;
  // handle 0 or -1: no shader of that kind.
  virtual void SetShader(int handle, int kind) = 0;
  // flags is 0. Null when the bytes are no effect the device can read.
  virtual RenderEffect* LoadEffect(int flags, const void* bytes, int size) = 0;

  virtual void SetRenderStates(const RenderStateBlock* states) = 0;
  // Vertex buffers as streams 0 to count - 1, the index buffer (or none) and
  // a byte offset into the vertex streams.
  virtual void SetStreams(const int* handles, int count, int indexBuffer, int offset) = 0;
  virtual void SetTextureStages(const TextureStage* stages, int count) = 0;
  // The following draws fill depth only.
  virtual void BeginDepthFill() = 0;
  virtual void SetFog(const FogSettings& fog) = 0;
  virtual void EnableFog(bool on) = 0;
  // Draws primitives of the kind from the bound streams, starting at vertex
  // (or, with an index buffer, index) first. lowestVertex and vertexCount
  // bound the vertices the indices reach (-1: not given); baseVertex is
  // added to every index (the engine passes 0).
  virtual void Draw(int kind, int first, int primitives, int lowestVertex, int vertexCount,
                    int baseVertex) = 0;
  virtual void Release(int kind, const int* handles, int count) = 0;

  virtual void SetWorldMatrix(const Matrix* matrix) = 0;
  virtual void SetViewMatrix(const Matrix* matrix) = 0;
  virtual void SetProjectionMatrix(const Matrix* matrix) = 0;
  virtual void SetColorWrites(bool color, bool alpha) = 0;

  // Engine-side helpers over SetTextureStages.
  // Binds (or, with 0 or -1, unbinds) a texture without touching the stage's
  // operations.
  void SetStageTexture(int unit, int textureHandle);
  // Stage 0 takes the colour constant without a texture; stage 1 disabled.
  void SetUntexturedStages();

  int hwClass = kHwClassFixedFunction;
  RenderStats stats;
  int textureQuality[4] = {0, 0, 0, 0};  // per quality class of Texture
  unsigned caps = 0;                     // DeviceCaps
  const DisplayMode* displayModes = nullptr;
  int displayModeCount = 0;

 protected:
  RenderDevice() = default;
  // Only the module that made a device destroys it (DestroyDevice).
  ~RenderDevice() = default;
};

// The module's exports.
inline constexpr const char kCreateDeviceExport[] = "CreateDevice";
inline constexpr const char kDestroyDeviceExport[] = "DestroyDevice";
using CreateDeviceFunc = RenderDevice* (*)();
using DestroyDeviceFunc = void (*)(RenderDevice*);
