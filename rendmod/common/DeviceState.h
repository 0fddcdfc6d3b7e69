#pragma once
// DeviceState: the state a renderer module keeps as the engine sets it, and
// the rules by which the setting operations change it. Every module keeps
// one, so that no two modules read a call two ways (the null module shows
// it to tests as it is; the OpenGL module turns it into OpenGL state when it
// draws).
//
// Rules:
//   - SetStreams keeps at most kDeviceMaxStreams handles; an index buffer
//     handle of 0 or below means none (-1).
//   - SetTextureStages: a record changes the stage its unit names (0 to 7,
//     others are skipped). A record with both operations 0 only binds its
//     texture; otherwise it replaces the stage, except that an operation of
//     0 keeps that operation and its argument. Texture handles of 0 or below
//     are stored as 0.
//   - Constants: the registers of a call that lie inside the register file
//     are stored, the rest dropped.
//   - BufferBytes: the size CreateBuffer may allocate: index buffers take a
//     stride of 2, and nothing above 256 MB is made (no buffer of the
//     engine comes near it; a size past it is a caller's mistake).

#include <cstdint>
#include <vector>

#include "render/device/RenderDevice.h"

constexpr int kDeviceVertexRegisters = 256;
constexpr int kDevicePixelRegisters = 256;
constexpr int kDeviceBoolRegisters = 16;
constexpr int kDeviceMaxStreams = 8;

struct DeviceState {
  bool inFrame = false;
  bool depthFill = false;
  int viewportX = 0;
  int viewportY = 0;
  int viewportWidth = 0;
  int viewportHeight = 0;
  float minZ = 0.0f;
  float maxZ = 1.0f;
  int renderTarget = 0;  // texture handle; 0: the back buffer
  int depthTarget = 0;
  int cubeFace = 0;
  int vertexShader = -1;
  int pixelShader = -1;
  int streams[kDeviceMaxStreams] = {};
  int streamCount = 0;
  int indexBuffer = -1;
  int streamOffset = 0;
  TextureStage stages[kMaxTextureStages];
  RenderStateBlock states;
  FogSettings fog;
  bool fogEnabled = false;
  Matrix world = render_detail::kIdentity;
  Matrix view = render_detail::kIdentity;
  Matrix projection = render_detail::kIdentity;
  bool colorWrites = true;
  bool alphaWrites = true;
  float contrast = 0.5f;
  float gamma = 1.0f;
  float brightness = 0.5f;
  float vertexConstants[kDeviceVertexRegisters][4] = {};
  float pixelConstants[kDevicePixelRegisters][4] = {};
  int boolConstants[kDeviceBoolRegisters] = {};

  // Stage i sets unit i; everything else as the fields say.
  DeviceState() {
    for (int i = 0; i < kMaxTextureStages; ++i) stages[i].unit = i;
  }

  void SetStreams(const int* handles, int count, int indexBufferHandle, int offset);
  // True when a stage changed.
  bool SetTextureStages(const TextureStage* records, int count);
  void SetVertexConstants(int firstRegister, const float* values, int count);
  void SetPixelConstants(int firstRegister, const float* values, int count);
  void SetBoolConstants(int firstRegister, const int* values, int count);
};

// A buffer as every module keeps it: its bytes on the CPU side, which Lock
// hands out.
struct CpuBuffer {
  bool live = false;
  bool index = false;  // 16-bit index buffer
  bool locked = false;
  int format = 0;
  int count = 0;
  int stride = 0;
  int lockFirst = 0;  // the range locked last
  int lockCount = 0;
  std::vector<uint8_t> bytes;

  // Fills a new buffer for CreateBuffer (stride as BufferBytes gave it):
  // from data when given, else zeroed.
  void Make(const void* data, int bufferFormat, int elements, int elementStride);
  // LockVertexBuffer's rules: first and count both 0 mean all; null for a
  // range outside the buffer or a buffer locked already.
  uint8_t* Lock(int first, int elements);
};

// The bytes of a buffer CreateBuffer (format, count, stride) may make, with
// stride set to the stride it gets; -1 when none may be made.
int64_t BufferBytes(int format, int count, int* stride);

// How a texture record of kind 0 or 1 becomes a device texture, the same on
// every module: decoded from its file bytes when it has bytes and no
// surface size; otherwise a texture of its surface size (the height taken
// from the width when it has none).
bool DecodesFileBytes(const Texture& texture);
// The texels such a surface-sized texture starts with: the record's file
// bytes when it is a blank 32-bit texture (flag 0x800, as the warp texture
// and CreateEmptyTexture's 32-bit textures are) and they are exactly `size`
// bytes (every face's 32-bit texels, top row first); else null: it starts
// zeroed.
const uint8_t* EngineTexels(const Texture& texture, size_t size);
