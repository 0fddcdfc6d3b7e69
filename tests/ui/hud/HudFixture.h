#pragma once
// A HUD over the null renderer module and a material system whose data
// folder holds the fonts of Debian's DejaVu package under the names the
// engine asks for ("arial", "courbd"), with the view 1024 x 768.

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "core/files/DataPath.h"
#include "core/math/VertexTypes.h"
#include "platform/fonts/FontRaster.h"
#include "render/materials/MaterialSystem.h"
#include "tests/support/NullRenderModule.h"
#include "tests/support/TempFolder.h"
#include "ui/hud/HUD.h"

namespace hudtest {

inline const char kSansFont[] = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
inline const char kMonoFont[] = "/usr/share/fonts/truetype/dejavu/DejaVuSansMono-Bold.ttf";

inline std::string ReadWhole(const char* path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

// The advance FreeType gives a byte's glyph at a pixel size, read here
// through the rasteriser directly (hinted for one bit a pixel at 12 pixels
// and below, as plain fonts of those sizes are).
inline int FreeTypeAdvance(const char* file, int size, unsigned long code) {
  const std::string bytes = ReadWhole(file);
  fontraster::Library* library = fontraster::OpenLibrary();
  fontraster::Face* face = fontraster::OpenFace(
      library, reinterpret_cast<const uint8_t*>(bytes.data()), long(bytes.size()), size);
  fontraster::Glyph glyph;
  const int advance =
      face && fontraster::RenderGlyph(face, code, &glyph, size <= 12) ? glyph.advance : -1;
  fontraster::CloseFace(face);
  fontraster::CloseLibrary(library);
  return advance;
}

// Vertices of the ring buffer.
struct Vertex {
  float x, y, z;
  uint32_t color;
  float u, v;
};

class HudTest : public ::testing::Test {
 public:
  void SetUp() override {
    ASSERT_TRUE(null.Loaded()) << RenderModuleError();
    ScreenVertex::FX = 1024.0f;
    ScreenVertex::FY = 768.0f;
    SetDataFolder((scratch.Path() + "/data/").c_str());
    scratch.Write("data/fonts/arial.ttf", ReadWhole(kSansFont));
    scratch.Write("data/fonts/courbd.ttf", ReadWhole(kMonoFont));
    materials.Init();
    ASSERT_EQ(hud.Init(null.device, &materials), 1);
    ring = null.record->LastCall(NullOp::CreateBuffer)->result;
    null.record->ClearLog();
  }
  void TearDown() override {
    SetDataFolder(nullptr);
    ScreenVertex::FX = 0.0f;
    ScreenVertex::FY = 0.0f;
  }

  const Vertex* Vertices(int first) const {
    const NullBuffer* buffer = null.record->Buffer(ring);
    return reinterpret_cast<const Vertex*>(buffer->bytes.data()) + first;
  }
  // Clip coordinates back to pixels of the 1024 x 768 view.
  static float PixelX(float cx) { return (cx + 1.0f) * 1024.0f / 2.0f; }
  static float PixelY(float cy) { return (1.0f - cy) * 768.0f / 2.0f; }

  const std::vector<NullDraw>& Draws() const { return null.record->draws; }

  TempFolder scratch;
  NullRenderModule null;
  MaterialSystem materials{null.device};
  HUD hud;
  int ring = -1;
};

}  // namespace hudtest
