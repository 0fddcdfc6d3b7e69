#pragma once
// What the OpenGL module's tests share: the module opened from Bin/ as the
// engine opens it, a window of the engine's window layer, a device on it
// with a 640 x 480 back buffer, and the back buffer read as a picture.
// Every test that uses it runs on a virtual display (VirtualDisplay.h). The
// data folder is the sample game's (data/) while a device is open: the
// scenes of materials read its shaders.

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <string>

#include "core/files/DataPath.h"
#include "platform/sdl/SdlVideo.h"
#include "render/device/RenderDevice.h"
#include "rendmod/gl/GlRenderDevice.h"
#include "tests/support/Bitmap24Reader.h"
#include "tests/support/PngImage.h"
#include "tests/support/TempFolder.h"
#include "tests/support/VirtualDisplay.h"

inline constexpr const char kGlModulePath[] = VEX_BIN_DIR "/rendmod_gl.so";
inline constexpr const char kNullModulePath[] = VEX_BIN_DIR "/rendmod_null.so";

// A renderer module opened with dlopen, closed with the object. The module
// stays mapped after the close (RTLD_NODELETE), and with it the GL libraries
// it stands on: unloading them leaves their thread-local storage stale, and
// LeakSanitizer's tracer crashes reading it at the test program's exit
// (VirtualDisplay.h's KeepMesaLoaded is the same rule for the children).
class OpenedModule {
 public:
  explicit OpenedModule(const char* path)
      : handle_(dlopen(path, RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE)) {
    if (!handle_) {
      error_ = dlerror();
      return;
    }
    create = reinterpret_cast<CreateDeviceFunc>(dlsym(handle_, kCreateDeviceExport));
    destroy = reinterpret_cast<DestroyDeviceFunc>(dlsym(handle_, kDestroyDeviceExport));
  }
  ~OpenedModule() {
    if (handle_) dlclose(handle_);
  }
  OpenedModule(const OpenedModule&) = delete;
  OpenedModule& operator=(const OpenedModule&) = delete;

  bool Loaded() const { return handle_ && create && destroy; }
  const std::string& Error() const { return error_; }
  template <class F>
  F Find(const char* name) const {
    return reinterpret_cast<F>(dlsym(handle_, name));
  }

  CreateDeviceFunc create = nullptr;
  DestroyDeviceFunc destroy = nullptr;

 private:
  void* handle_;
  std::string error_;
};

class GlDeviceTest : public ::testing::Test {
 protected:
  void TearDown() override { Close(); }

  // The module, a window and a device with a windowed 640 x 480 back buffer;
  // skips the test when the display gives no OpenGL 3.3.
  void Open(const GlDeviceConfig& config = GlDeviceConfig()) {
    ASSERT_TRUE(module.Loaded()) << module.Error();
    recordOf = module.Find<GlDeviceRecordOfFunc>(kGlDeviceRecordOfExport);
    GlDeviceConfig* defaults = module.Find<GlDeviceDefaultsFunc>(kGlDeviceDefaultsExport)();
    ASSERT_TRUE(recordOf && defaults);
    window = sdlvideo::CreateWindow("rendmod_gl test", 0, 0, 640, 480, true, &windowId);
    ASSERT_NE(window, nullptr) << sdlvideo::LastError();
    *defaults = config;
    device = module.create();
    *defaults = GlDeviceConfig();
    ASSERT_NE(device, nullptr);
    record = recordOf(device);
    if (!device->Init(windowId)) {
      const std::string why = record->messages.empty() ? "" : record->messages.back();
      Close();
      GTEST_SKIP() << "the display gives no OpenGL 3.3 context: " << why;
    }
    ASSERT_TRUE(device->SetMode(640, 480, false, 0));
    SetDataFolder(VEX_SOURCE_DIR "/data/");
  }

  void Close() {
    SetDataFolder(nullptr);
    if (device) module.destroy(device);
    device = nullptr;
    record = nullptr;
    if (window) sdlvideo::DestroyWindow(window);
    window = nullptr;
  }

  // The back buffer as written by SaveScreenshot.
  PngImage Picture() {
    const std::string path = folder / "shot.bmp";
    PngImage picture;
    if (!device->SaveScreenshot(path.c_str())) {
      ADD_FAILURE() << "no screenshot";
      return picture;
    }
    Bitmap bitmap;
    if (!Bitmap::Decode(TempFolder::Read(path), bitmap)) {
      ADD_FAILURE() << "the screenshot is no 24-bit bitmap";
      return picture;
    }
    picture.width = bitmap.width;
    picture.height = bitmap.height;
    for (uint32_t rgb : bitmap.pixels)
      for (int shift : {16, 8, 0}) picture.rgb.push_back(uint8_t(rgb >> shift));
    return picture;
  }

  // 0xRRGGBB of one pixel of a picture.
  static uint32_t Rgb(const PngImage& picture, int x, int y) {
    const uint8_t* p = picture.At(x, y);
    return uint32_t(p[0]) << 16 | uint32_t(p[1]) << 8 | p[2];
  }

  OpenedModule module{kGlModulePath};
  GlDeviceRecordOfFunc recordOf = nullptr;
  sdlvideo::NativeWindow* window = nullptr;
  uint32_t windowId = 0;
  RenderDevice* device = nullptr;
  GlDeviceRecord* record = nullptr;
  TempFolder folder;
};

// Whether two colours differ by at most tolerance in every channel.
// A shader file of the sample game as the build copied it into Data/shaders/
// (empty when missing).
inline std::string SampleShaderFile(const std::string& name) {
  return TempFolder::Read(VEX_BIN_DIR "/../Data/shaders/" + name);
}

// The identity in vertex registers first to first + 3.
inline void IdentityRegisters(RenderDevice& device, int first) {
  for (int row = 0; row < 4; ++row) {
    const float identity[4] = {row == 0 ? 1.0f : 0.0f, row == 1 ? 1.0f : 0.0f,
                               row == 2 ? 1.0f : 0.0f, row == 3 ? 1.0f : 0.0f};
    device.SetVertexShaderConstants(first + row, identity, 1);
  }
}

// A frame begun over the render scenes' kit (tools/scenes/SceneKit.h) for a
// compiled program pair: the kit's 2D states, the programs, stage 0 reading
// the texture, the identity in vertex registers 0 to 3.
template <class Kit>
bool BeginProgramFrame(Kit& kit, RenderDevice& device, int vertex, int pixel, int texture) {
  if (!kit.Begin(0xFF000000u)) return false;
  kit.States2D();
  device.SetShader(vertex, kVertexShader);
  device.SetShader(pixel, kPixelShader);
  kit.Stage(0, kStageOpSelectTexture, 0, kStageOpSelectTexture, 0, texture);
  kit.DisableStage(1);
  IdentityRegisters(device, 0);
  return true;
}

inline bool Near(uint32_t a, uint32_t b, int tolerance = 2) {
  for (int shift : {16, 8, 0}) {
    const int d = int((a >> shift) & 0xFF) - int((b >> shift) & 0xFF);
    if (d > tolerance || d < -tolerance) return false;
  }
  return true;
}

// The picture against tests/rendmod/golden/<name>.png (VEX_WRITE_GOLDENS=1
// writes it instead and skips): a failure when more than allowedOff of its
// pixels differ by more than tolerance in a channel, the picture then
// written as <name>.got.png in the working folder.
#define VEX_EXPECT_GOLDEN(picture, name, tolerance, allowedOff)                                 \
  do {                                                                                          \
    const std::string golden_ = std::string(VEX_SOURCE_DIR) + "/tests/rendmod/golden/" + (name) + \
                                ".png";                                                         \
    if (std::getenv("VEX_WRITE_GOLDENS")) {                                                     \
      std::ofstream(golden_, std::ios::binary) << PngImage::Encode(picture);                    \
      GTEST_SKIP() << "wrote " << golden_;                                                      \
    }                                                                                           \
    PngImage expected_;                                                                         \
    ASSERT_TRUE(PngImage::Decode(TempFolder::Read(golden_), expected_)) << "no golden " << golden_; \
    ASSERT_EQ(expected_.width, (picture).width);                                                \
    ASSERT_EQ(expected_.height, (picture).height);                                              \
    int off_ = 0;                                                                               \
    for (int y = 0; y < (picture).height; ++y)                                                  \
      for (int x = 0; x < (picture).width; ++x)                                                 \
        off_ += !Near(GlDeviceTest::Rgb(picture, x, y), GlDeviceTest::Rgb(expected_, x, y),     \
                      tolerance);                                                               \
    if (off_ > int((allowedOff) * (picture).width * (picture).height)) {                        \
      const std::string got_ = std::string(name) + ".got.png";                                  \
      std::ofstream(got_, std::ios::binary) << PngImage::Encode(picture);                       \
      ADD_FAILURE() << off_ << " pixels differ from " << golden_ << "; the picture is " << got_; \
    }                                                                                           \
  } while (false)
