#pragma once
// NullRenderDevice: the headless renderer module "rendmod_null.so", for
// dedicated servers and tests. It links no graphics library and needs no
// display, yet behaves as a device: it keeps the whole device state, hands out
// handles > 0 (never reused while the device lives), keeps buffers and
// textures in memory that tests read, clears and copies a 32-bit back buffer
// (blue, green, red, alpha; top row first) and writes it as a 24-bit bitmap
// from SaveScreenshot. It draws no primitives, but it reads image files with
// the engine's decoder (render/image/Image.h): a texture made from file bytes
// gets the file's size, scaled by the texture quality of its class (each step
// halves it), and its largest level as pixels; a file the decoder refuses
// gives the handle -1. A record with a surface size (render targets, blank
// textures) gets that size and zeroed pixels, or, for a blank 32-bit texture
// (flag 0x800), the texels its bytes hold. Shader code and effects are read as
// the OpenGL module reads them (rendmod/common/ShaderContainer.h) and kept;
// what that refuses gives -1 or null here too, but nothing is compiled.
//
// Tests open the module with dlopen as the engine does and reach what a device
// keeps through the module's two further exports: "NullDeviceRecordOf" (the
// device's NullDeviceRecord: configuration, log, state, resources, back
// buffer) and "NullDeviceDefaults" (the NullDeviceConfig that CreateDevice
// copies, for devices the engine makes). Everything declared here is data or
// inline, so tests need not link the module.
//
// The call log holds one NullCall per operation in call order; with
// snapshotDraws each Draw also keeps a copy of the whole state it drew with.
// The log is for tests: it is off unless the configuration's logCalls asks
// for it (a test sets it in NullDeviceDefaults before the device is made),
// so a game run on this module keeps its memory flat. Once on, both grow
// until ClearLog.

#include <cstdint>
#include <memory>
#include <vector>

#include "render/device/RenderDevice.h"
#include "rendmod/common/DeviceState.h"

// One per operation of RenderDevice, in slot order.
enum class NullOp : uint8_t {
  Init,
  Shutdown,
  SetMode,
  SetContrastGammaAndBrightness,
  BeginFrame,
  EndFrame,
  Present,
  SaveScreenshot,
  SetViewport,
  ClearDepth,
  ClearColor,
  CreateDeviceTexture,
  SetRenderTarget,
  RestoreBackBuffer,
  CopyBackBufferToTexture,
  GetBackBufferSize,
  LockTexture,
  UnlockTexture,
  SetTexturePriority,
  PreloadTexture,
  CreateBuffer,
  LockVertexBuffer,
  UnlockVertexBuffer,
  LoadShader,
  SetVertexShaderConstants,
  SetPixelShaderConstants,
  SetShaderBoolConstants,
  SetShader,
  LoadEffect,
  SetRenderStates,
  SetStreams,
  SetTextureStages,
  BeginDepthFill,
  SetFog,
  EnableFog,
  Draw,
  Release,
  SetWorldMatrix,
  SetViewMatrix,
  SetProjectionMatrix,
  SetColorWrites,
  Count
};

inline const char* NullOpName(NullOp op) {
  static const char* const kNames[] = {"Init",
                                       "Shutdown",
                                       "SetMode",
                                       "SetContrastGammaAndBrightness",
                                       "BeginFrame",
                                       "EndFrame",
                                       "Present",
                                       "SaveScreenshot",
                                       "SetViewport",
                                       "ClearDepth",
                                       "ClearColor",
                                       "CreateDeviceTexture",
                                       "SetRenderTarget",
                                       "RestoreBackBuffer",
                                       "CopyBackBufferToTexture",
                                       "GetBackBufferSize",
                                       "LockTexture",
                                       "UnlockTexture",
                                       "SetTexturePriority",
                                       "PreloadTexture",
                                       "CreateBuffer",
                                       "LockVertexBuffer",
                                       "UnlockVertexBuffer",
                                       "LoadShader",
                                       "SetVertexShaderConstants",
                                       "SetPixelShaderConstants",
                                       "SetShaderBoolConstants",
                                       "SetShader",
                                       "LoadEffect",
                                       "SetRenderStates",
                                       "SetStreams",
                                       "SetTextureStages",
                                       "BeginDepthFill",
                                       "SetFog",
                                       "EnableFog",
                                       "Draw",
                                       "Release",
                                       "SetWorldMatrix",
                                       "SetViewMatrix",
                                       "SetProjectionMatrix",
                                       "SetColorWrites"};
  static_assert(sizeof(kNames) / sizeof(kNames[0]) == size_t(NullOp::Count));
  return op < NullOp::Count ? kNames[size_t(op)] : "?";
}

// One logged call. args hold the integer arguments in order (handles of
// texture records, window handles, booleans as 0/1, the viewport's x, y, device width and
// height, clear mask and colour for BeginFrame; CreateDeviceTexture kind,
// flags and the decoder's image::Result for file bytes; pointers as 1 when
// given);
// floats the float arguments in order; result what the call answered (1/0,
// a handle, 1 for a pointer) and 0 for operations without one.
struct NullCall {
  NullOp op = NullOp::Count;
  int32_t result = 0;
  int32_t args[6] = {};
  float floats[4] = {};
  int32_t draw = -1;  // Draw: index in draws when a snapshot was taken
};

constexpr int kNullVertexRegisters = kDeviceVertexRegisters;
constexpr int kNullPixelRegisters = kDevicePixelRegisters;
constexpr int kNullBoolRegisters = kDeviceBoolRegisters;
constexpr int kNullMaxStreams = kDeviceMaxStreams;

// Everything a draw depends on: the state every module keeps, as the engine
// set it.
using NullState = DeviceState;

struct NullDraw {
  int kind = 0;
  int first = 0;
  int primitives = 0;
  int lowestVertex = 0;
  int vertexCount = 0;
  int baseVertex = 0;
  NullState state;
};

using NullBuffer = CpuBuffer;

struct NullTexture {
  bool live = false;
  bool locked = false;
  bool preloaded = false;
  int kind = 0;
  uint32_t flags = 0;
  int width = 0;
  int height = 0;
  int faces = 0;  // 6 for cube maps
  int priority = 0;
  std::vector<uint8_t> pixels;  // faces one after another, width * 4 a row
};

struct NullShader {
  bool live = false;
  int kind = 0;
  std::vector<uint8_t> code;
  std::vector<int> formats;
};

// Failure injection: while a switch is on, that operation fails.
struct NullFailures {
  bool init = false;
  bool setMode = false;
  bool beginFrame = false;
  bool copyBackBuffer = false;
  // Render-target textures (kinds 19 to 21) get no handle (-1), as from a
  // device that cannot make a target of that size or format.
  bool renderTargets = false;
  // Kind 21 alone (the depth targets) gets no handle.
  bool depthTargets = false;
};

struct NullDeviceConfig {
  int hwClass = kHwClassFixedFunction;
  unsigned caps = 0;
  // Full-screen modes; a windowed back buffer may take any size up to
  // kNullMaxSide.
  std::vector<DisplayMode> displayModes = {{640, 480, 60, 32},   {800, 600, 60, 32},
                                           {1024, 768, 60, 32},  {1280, 720, 60, 32},
                                           {1280, 1024, 60, 32}, {1920, 1080, 60, 32}};
  int maxMultisamples = 8;
  // The largest texture side the device makes (a device of older or
  // smaller hardware says less); at most kNullMaxSide.
  int maxTextureSide = 8192;
  NullFailures fail;
  bool logCalls = false;  // off in game runs: the log grows with every call
  bool snapshotDraws = true;
};

// The largest back buffer or texture side the device makes.
constexpr int kNullMaxSide = 8192;

// What a device keeps and records; tests read it through NullDeviceRecordOf.
struct NullDeviceRecord {
  NullDeviceConfig config;
  std::vector<NullCall> log;
  std::vector<NullDraw> draws;
  NullState state;
  bool initialised = false;
  WindowHandle window = 0;
  WindowHandle presentedWindow = 0;
  int presents = 0;
  // The mode SetMode set last.
  int width = 0;
  int height = 0;
  bool fullScreen = false;
  int multisamples = 0;
  std::vector<uint8_t> backBuffer;  // width * height * 4
  // Indexed by handle - 1; released entries stay, not live.
  std::vector<NullBuffer> buffers;
  std::vector<NullTexture> textures;
  std::vector<NullShader> shaders;

  void ClearLog() {
    log.clear();
    draws.clear();
  }
  std::vector<NullOp> Ops() const {
    std::vector<NullOp> ops;
    for (const NullCall& call : log) ops.push_back(call.op);
    return ops;
  }
  const NullCall* LastCall(NullOp op) const {
    for (auto it = log.rbegin(); it != log.rend(); ++it)
      if (it->op == op) return &*it;
    return nullptr;
  }
  const NullBuffer* Buffer(int handle) const { return Live(buffers, handle); }
  const NullTexture* TextureOf(int handle) const { return Live(textures, handle); }
  const NullShader* Shader(int handle) const { return Live(shaders, handle); }
  int LiveBuffers() const { return CountLive(buffers); }
  int LiveTextures() const { return CountLive(textures); }
  int LiveShaders() const { return CountLive(shaders); }

  template <class T>
  static T* Live(const std::vector<T>& list, int handle) {
    if (handle <= 0 || handle > int(list.size()) || !list[size_t(handle) - 1].live) return nullptr;
    return const_cast<T*>(&list[size_t(handle) - 1]);
  }
  template <class T>
  static int CountLive(const std::vector<T>& list) {
    int n = 0;
    for (const T& item : list) n += item.live;
    return n;
  }
};

// Gives a device of this module a new configuration: hardware class,
// capabilities, display modes, failures and logging switches apply from the
// next call on.
inline void NullConfigure(RenderDevice* device, NullDeviceRecord* record,
                          const NullDeviceConfig& configuration) {
  record->config = configuration;
  device->hwClass = record->config.hwClass;
  device->caps = record->config.caps;
  device->displayModes = record->config.displayModes.data();
  device->displayModeCount = int(record->config.displayModes.size());
}

#define VEX_MODULE_EXPORT __attribute__((visibility("default")))

extern "C" {
VEX_MODULE_EXPORT RenderDevice* CreateDevice();
VEX_MODULE_EXPORT void DestroyDevice(RenderDevice* device);
// The configuration CreateDevice gives new devices; tests change it first.
VEX_MODULE_EXPORT NullDeviceConfig* NullDeviceDefaults();
// The record of a device this module made.
VEX_MODULE_EXPORT NullDeviceRecord* NullDeviceRecordOf(RenderDevice* device);
// What the engine's start-up report says of the device.
VEX_MODULE_EXPORT const char* DeviceDescription(RenderDevice* device);
}

inline constexpr const char kNullDeviceDefaultsExport[] = "NullDeviceDefaults";
inline constexpr const char kNullDeviceRecordOfExport[] = "NullDeviceRecordOf";
using NullDeviceDefaultsFunc = NullDeviceConfig* (*)();
using NullDeviceRecordOfFunc = NullDeviceRecord* (*)(RenderDevice*);
