// The engine's view in a run: the system object in state 2 on the null
// renderer with its own render link and world, the game's tick drawing one
// frame through the active view, the scripts' frame functions and CAM.
#include <dlfcn.h>

#include "scene/view/View.h"
#include "rendmod/null/NullRenderDevice.h"
#include "tests/support/NullDeviceLogging.h"
#include "tests/system/EngineFixture.h"
#include "world/World.h"

namespace enginetest {
namespace {

constexpr const char kViewFrameScript[] = R"(
function Game_Render(dt) Record("lua Game_Render") end
function Game_PostRender(dt) Record("lua Game_PostRender " .. string.format("%.3f", dt)) end
Tweak = { Gfx = { DetailTextureDistance = 25, SkinShaderLODDistance = 7.5 } }
)";

class ViewFrame : public EngineTest {
 protected:
  // The null device logs its calls for the test to read.
  NullDeviceLogging logging;

  void SetUp() override {
    EngineTest::SetUp();
    // The engine's own world and views; no physics or sound (the world
    // calls the real ones), the rest fakes.
    SetEngineLinks({&noPhysics, &noSound, &input, &network, nullptr, nullptr, &ui});
    ASSERT_TRUE(GScript.DoBuffer(kViewFrameScript, "=frame"));
    engine->SwitchToState(2);
    ASSERT_NE(engine->graphics, nullptr);
    ASSERT_NE(engine->world, nullptr);
    view = AsView(engine->graphics->GetActiveView());
    ASSERT_NE(view, nullptr);
    if (void* module = dlopen(VEX_BIN_DIR "/rendmod_null.so", RTLD_NOW | RTLD_NOLOAD)) {
      auto recordOf =
          reinterpret_cast<NullDeviceRecordOfFunc>(dlsym(module, kNullDeviceRecordOfExport));
      record = recordOf(engine->graphics->device);
      dlclose(module);
    }
    ASSERT_NE(record, nullptr);
    Take();
  }

  PhysicsLink noPhysics;
  SoundLink noSound;
  View* view = nullptr;
  NullDeviceRecord* record = nullptr;
};

TEST_F(ViewFrame, TheGamesTickDrawsAndPresentsOneFrameThroughTheActiveView) {
  EXPECT_EQ(view->flags, View::kInitFlags);
  EXPECT_EQ(view->GetWorld(), engine->world);
  EXPECT_EQ(view->detailTextureDistance, 25.0f);
  EXPECT_EQ(view->skinShaderLodDistance, 7.5f);
  record->ClearLog();
  engine->game->Tick(false, 0.016f);
  const Log expected = {"input.Tick",      "game.HandleInput", "lua Game_Tick",
                        "lua Game_Tick2",  "lua Game_Render",  "lua Game_PostRender 0.016",
                        "ui.console Tick"};
  EXPECT_EQ(Take(), expected);
  int begins = 0, presents = 0;
  for (const NullCall& call : record->log) {
    begins += call.op == NullOp::BeginFrame;
    presents += call.op == NullOp::Present;
  }
  EXPECT_EQ(begins, 1);
  EXPECT_EQ(presents, 1);
  EXPECT_EQ(record->presentedWindow, engine->graphics->FullScreenHWND());

  // While a full-screen screen hides the game, no world frame is drawn.
  engine->game->ShowMenu();
  record->ClearLog();
  Take();
  engine->game->Tick(false, 0.016f);
  for (const NullCall& call : record->log) EXPECT_NE(call.op, NullOp::Present);
  for (const std::string& event : Take()) EXPECT_EQ(event.find("Game_Render"), std::string::npos);
}

TEST_F(ViewFrame, CamAnswersTheActiveViewsCamera) {
  ASSERT_TRUE(GScript.DoBuffer("CAM.SetPos(1, 2, 3) CAM.SetAng(90, 0, 0)", "=cam"));
  EXPECT_EQ(view->GetCamera().GetPosition().x, 1.0f);
  EXPECT_EQ(view->GetCamera().GetPosition().z, 3.0f);
  EXPECT_EQ(LuaText("select(2, CAM.GetPos())"), "2");
  EXPECT_EQ(LuaText("CAM.GetAng()"), "90");
  // The frame takes the camera into the viewport.
  engine->game->Tick(false, 0.016f);
  EXPECT_EQ(view->GetViewport().eye.y, 2.0f);
}

TEST_F(ViewFrame, TheViewGoesWithTheGraphicsDevice) {
  engine->SwitchToState(0);
  EXPECT_EQ(engine->graphics, nullptr);
  EXPECT_EQ(LuaText("CAM.GetPos()"), "0");
}

}  // namespace
}  // namespace enginetest
