// The null module and the OpenGL module answer the same calls the same way:
// every render scene, run through a recording device over each, writes the
// same call log, results included (handles, successes, locked memory). A
// difference is a drift between the two modules and fails here, on the first
// line where they part. Textures whose texels the engine gives (blank
// textures, surface sizes, the built-in warp texture) hold the same texels
// on both.

#include <gtest/gtest.h>

#include <cstring>

#include "render/materials/MaterialSystem.h"
#include "tests/rendmod/GlTestSupport.h"
#include "tests/support/ImageFiles.h"
#include "tests/support/RecordingDevice.h"
#include "tools/scenes/RenderScenes.h"

namespace {

class ModuleParityTest : public GlDeviceTest {};

// The null module on a 640 x 480 mode, closed with the object.
struct Headless {
  OpenedModule module{kNullModulePath};
  RenderDevice* device = nullptr;
  bool Open(WindowHandle window) {
    if (!module.Loaded()) return false;
    device = module.create();
    return device->Init(window) && device->SetMode(640, 480, false, 0);
  }
  ~Headless() {
    if (!device) return;
    device->Shutdown();
    module.destroy(device);
  }
};

// The texels a device holds for the texture, every face: the OpenGL module
// reads a texture it has drawn into back from the driver when it is locked,
// so a texture made a render target once shows what the driver holds, not
// the device's own copy.
std::vector<uint8_t> HeldTexels(RenderDevice& device, Texture& texture, int faces) {
  device.SetRenderTarget(&texture, nullptr, 0);
  device.RestoreBackBuffer();
  int pitch = 0;
  const unsigned char* pixels = device.LockTexture(&texture, &pitch);
  if (!pixels || pitch != texture.imageWidth * 4) return {};
  std::vector<uint8_t> texels(pixels, pixels + size_t(pitch) * size_t(texture.imageHeight) *
                                                   size_t(faces));
  device.UnlockTexture(&texture);
  return texels;
}

std::vector<std::string> Record(RenderDevice& device, const RenderScene& scene) {
  RecordingDevice recording(device);
  scene.draw(recording);
  return recording.log;
}

TEST_F(ModuleParityTest, EveryRenderSceneMakesTheSameCallsWithTheSameAnswersOnBothModules) {
  VEX_ON_VIRTUAL_DISPLAY();
  ASSERT_NO_FATAL_FAILURE(Open());
  Headless null;
  ASSERT_TRUE(null.Open(windowId)) << null.module.Error();
  RenderDevice* headless = null.device;
  // Both report the class the OpenGL module was given (the scenes of
  // materials pose as each class in turn anyway).
  headless->hwClass = device->hwClass;

  int count = 0;
  const RenderScene* scenes = RenderScenes(&count);
  for (int i = 0; i < count; ++i) {
    const std::vector<std::string> expected = Record(*headless, scenes[i]);
    const std::vector<std::string> got = Record(*device, scenes[i]);
    ASSERT_GT(expected.size(), 3u) << scenes[i].name;
    size_t line = 0;
    while (line < expected.size() && line < got.size() && expected[line] == got[line]) ++line;
    EXPECT_EQ(line, std::max(expected.size(), got.size()))
        << scenes[i].name << ": the modules part at call " << line << ": null "
        << (line < expected.size() ? expected[line] : "(end)") << ", OpenGL "
        << (line < got.size() ? got[line] : "(end)");
  }
}

TEST_F(ModuleParityTest, TexturesOfTheEnginesOwnTexelsHoldTheSameTexelsOnBothModules) {
  VEX_ON_VIRTUAL_DISPLAY();
  ASSERT_NO_FATAL_FAILURE(Open());
  Headless null;
  ASSERT_TRUE(null.Open(windowId)) << null.module.Error();

  testimage::Tga tga;
  tga.width = 8;
  tga.height = 4;
  tga.texels = testimage::Pattern(8, 4, 5);
  const std::string image = testimage::TgaFile(tga);
  struct Case {
    const char* what;
    uint8_t kind;
    uint32_t flags;
    int width, height;  // the surface size
    int bytes;          // -1: 32-bit texels of exactly the surface size
    bool imageFile;     // the bytes are an image file
  };
  const Case cases[] = {
      {"the warp texture's kind", kTextureImage, kTexResident | kTexBlank32, 16, 16, -1, false},
      {"a blank 32-bit texture", kTextureImage, kTexBlank32 | kTexHint2, 8, 4, -1, false},
      {"a movie frame", kTextureImage, kTexMovieFrame | kTexBlank32 | kTexHint2, 8, 4, -1, false},
      {"a blank cube map", kTextureCube, kTexBlank32, 4, 0, -1, false},
      {"blank bytes of another size", kTextureImage, kTexBlank32, 8, 4, 8 * 4 * 4 - 4, false},
      {"a blank 16-bit texture", kTextureImage, kTexBlank, 8, 4, 8 * 4 * 2, false},
      {"a surface size without a blank flag", kTextureImage, 0, 8, 4, -1, false},
      {"a blank flag over an image file", kTextureImage, kTexBlank32, 0, 0, 0, true},
  };
  for (const Case& c : cases) {
    const int faces = c.kind == kTextureCube ? 6 : 1;
    const int height = c.height > 0 ? c.height : c.width;
    std::string bytes = c.imageFile ? image : std::string();
    if (!c.imageFile) {
      bytes.resize(c.bytes >= 0 ? size_t(c.bytes) : size_t(c.width) * size_t(height) * 4 * faces);
      for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = char(i * 29 + 7);
    }
    std::vector<uint8_t> held[2];
    RenderDevice* devices[2] = {null.device, device};
    for (int m = 0; m < 2; ++m) {
      Texture texture(c.kind, c.flags);
      texture.surfaceWidth = c.width;
      texture.surfaceHeight = c.height;
      texture.fileSize = int32_t(bytes.size());
      texture.fileBytes = static_cast<uint8_t*>(m_malloc_a16(bytes.size()));
      std::memcpy(texture.fileBytes, bytes.data(), bytes.size());
      devices[m]->CreateDeviceTexture(&texture);
      ASSERT_GT(texture.handle, 0) << c.what << (m ? " (OpenGL)" : " (null)");
      EXPECT_EQ(texture.imageWidth, c.imageFile ? 8 : c.width) << c.what;
      held[m] = HeldTexels(*devices[m], texture, faces);
      devices[m]->Release(kReleaseTextures, &texture.handle, 1);
    }
    ASSERT_FALSE(held[0].empty()) << c.what;
    EXPECT_TRUE(held[0] == held[1]) << c.what << ": the modules hold different texels";
  }

  // The built-in warp texture: its file bytes are its texels on both.
  MaterialSystem materials(device);
  materials.Init();
  Texture* warp = materials.GetBuiltIn(MaterialSystem::kWarp);
  ASSERT_GT(warp->handle, 0);
  const std::vector<uint8_t> texels = HeldTexels(*device, *warp, 1);
  EXPECT_TRUE(texels == std::vector<uint8_t>(warp->fileBytes, warp->fileBytes + warp->fileSize))
      << "the warp texture is not its noise on OpenGL";
}

}  // namespace
