#pragma once
// A graphics device on the null renderer module from Bin/ with an active
// view, for tests of what is drawn through its line renderer: the draws
// and render states the null device logged and the ring's vertices as the
// device holds them (the device's call log switched on). Test programs
// that use it depend on the rendmod_null target.

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <vector>

#include "core/files/DataPath.h"
#include "core/system/window/MessageHandler.h"
#include "render/device/RenderModule.h"
#include "render/graphics/GraphicsDevice.h"
#include "render/lines/LineRender.h"
#include "rendmod/null/NullRenderDevice.h"
#include "scene/view/View.h"
#include "tests/support/NullDeviceLogging.h"
#include "tests/support/TempFolder.h"

class LineRenderFixture : public ::testing::Test {
 protected:
  static constexpr const char kNullModule[] = VEX_BIN_DIR "/rendmod_null.so";

  struct Draw {
    int kind, first, primitives;
    bool operator==(const Draw&) const = default;
  };
  // The colour and primitive count of a draw.
  struct Stroke {
    int kind, primitives;
    uint32_t colour;
    bool operator==(const Stroke&) const = default;
  };

  void SetUp() override {
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    setenv("VEX_REGISTRY_INI", (settings / "registry.ini").c_str(), 1);
    SetDataFolder((settings.Path() + "/data/").c_str());
    ClearWindowMessages();
    ASSERT_TRUE(logging.On());
    SetRenderModule(kNullModule);
    module = dlopen(kNullModule, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(module, nullptr) << dlerror();
    auto recordOf =
        reinterpret_cast<NullDeviceRecordOfFunc>(dlsym(module, kNullDeviceRecordOfExport));
    graphics = new GraphicsDevice;
    ASSERT_EQ(graphics->Init(1, 0, 0, 0), 1) << RenderModuleError();
    record = recordOf(graphics->device);
    View* view = AsView(graphics->CreateView());
    view->Init();
    graphics->SetViewAsActive(view);
    lines = &graphics->lines;
    ASSERT_GT(lines->buffer, 0);
    record->ClearLog();
  }
  void TearDown() override {
    delete graphics;
    dlclose(module);
    SetRenderModule(nullptr);
    SetDataFolder(nullptr);
    unsetenv("VEX_REGISTRY_INI");
    ClearWindowMessages();
  }

  // The draws in the call log since it was cleared.
  std::vector<Draw> Draws() const {
    std::vector<Draw> out;
    for (const NullCall& call : record->log)
      if (call.op == NullOp::Draw) out.push_back({call.args[0], call.args[1], call.args[2]});
    return out;
  }
  // The draws with their states since the draw list was cleared.
  std::vector<Stroke> Strokes() const {
    std::vector<Stroke> out;
    for (const NullDraw& draw : record->draws)
      out.push_back({draw.kind, draw.primitives, draw.state.states.color});
    return out;
  }
  // The ring's vertex i as the device holds it.
  Vector RingVertex(int i) const {
    const NullBuffer* ring = record->Buffer(lines->buffer);
    Vector v;
    std::memcpy(&v, &ring->bytes[size_t(i) * 12], 12);
    return v;
  }
  const RenderStateBlock& States() const { return record->state.states; }

  TempFolder settings;
  NullDeviceLogging logging;
  void* module = nullptr;
  GraphicsDevice* graphics = nullptr;
  NullDeviceRecord* record = nullptr;
  LineRender* lines = nullptr;
};
