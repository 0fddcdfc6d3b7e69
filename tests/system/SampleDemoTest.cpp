// The sample game records its run and plays it back headless as a time
// demo, both through its configuration, on the null renderer from Bin/:
// every recorded frame comes back with the same camera and the same entity
// positions, and the time demo prints its figure.
#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "netgame/demo/DemoRecording2.h"
#include "render/graphics/DeviceView.h"
#include "render/graphics/GraphicsDevice.h"
#include "system/links/NetworkDeviceLink.h"
#include "tests/system/SampleGame.h"
#include "world/World.h"

namespace enginetest {
namespace {

constexpr float kDemoTick = 1.0f / 30;
// Each test records under a name of its own: CTest runs the tests of the
// shared game tree side by side, and one recording must not be another's.
std::string DemoName() {
  return std::string("sample_demo_") +
         ::testing::UnitTest::GetInstance()->current_test_info()->name();
}

struct Frame {
  Vector camera;
  std::map<int, Vector> positions;
};

class SampleDemo : public SampleGameTest {
 protected:
  const std::string demo = DemoName();
  void TearDown() override {
    std::remove(("../Recordings/" + demo + ".zjd").c_str());
    SampleGameTest::TearDown();
  }

  // The network link's demo recorder is the engine's own (single player
  // makes no network device, so nothing else of the link runs).
  void UseDemoRecorder() {
    SetEngineLinks({nullptr, &noSound, &input, NetworkDeviceLink(), nullptr, nullptr, nullptr});
  }

  // One engine pass: the demo recorder before the game tick, as the
  // engine's frame runs them. True when the recorder wrote or played a
  // frame; `frame` then holds what that frame carried, taken before the
  // game tick moves anything on.
  bool Pass(Frame& frame) {
    clock.AdvanceMs(33);
    const int before = gDemoRec ? gDemoRec->FrameCount() : 0;
    const bool active = gDemoRec && !gDemoRec->IsIdle();
    GetEngineLinks().network->UpdateDemoRecorder();
    const bool took = active && gDemoRec->FrameCount() > before && !gDemoRec->IsIdle();
    if (took) frame = Take();
    engine->game->Tick(false, kDemoTick);
    return took;
  }

  // What the frame the recorder last wrote or read holds: the camera and
  // the entities it carried updates for.
  Frame Take() {
    Frame frame;
    const Camera& camera = engine->graphics->GetActiveView()->GetCamera();
    // Recording writes the camera with its displacement; playback sets it.
    frame.camera = gDemoRec->IsRecording() ? camera.GetPosition() : camera.GetRawPosition();
    const DynamicArray<int>& ids = gDemoRec->FrameUpdateIds();
    for (int i = 0; i < ids.Size(); ++i)
      if (Entity* e = EngineWorld()->GetEntityByIndex(ids[i]))
        frame.positions[ids[i]] = e->GetPosition();
    return frame;
  }
};

TEST_F(SampleDemo, ARecordedRunPlaysBackFrameByFrameAsATimeDemo) {
  UseDemoRecorder();
  ASSERT_TRUE(Run(std::string("Cfg.RecordDemo = '") + demo + "'"));
  std::vector<Frame> recorded;
  for (int pass = 0; pass < 120; ++pass) {
    Frame frame;
    if (Pass(frame)) recorded.push_back(frame);
  }
  ASSERT_TRUE(Run("Game:Close()"));
  ASSERT_TRUE(gDemoRec->IsIdle());
  // 120 passes 33 ms apart: a frame every second pass.
  ASSERT_GE(recorded.size(), 55u);
  size_t moving = 0;
  for (size_t i = 1; i < recorded.size(); ++i)
    for (const auto& [id, at] : recorded[i].positions)
      if (recorded[i - 1].positions.count(id) && !(recorded[i - 1].positions[id] == at)) ++moving;
  EXPECT_GT(moving, 0u) << "nothing recorded moved";

  // A new run of the game plays the recording.
  DeleteEngine();
  ASSERT_NO_FATAL_FAILURE(StartSampleGame());
  UseDemoRecorder();
  ASSERT_TRUE(Run("Cfg.RecordDemo = nil"));
  ASSERT_TRUE(Run(std::string("Cfg.PlayDemo = '") + demo + "'"));
  testing::internal::CaptureStdout();
  size_t played = 0;
  for (int pass = 0; pass < 400 && (pass < 2 || (gDemoRec && gDemoRec->IsPlaying())); ++pass) {
    Frame frame;
    if (!Pass(frame)) continue;
    ASSERT_LT(played, recorded.size());
    const Frame& want = recorded[played];
    EXPECT_NEAR((frame.camera - want.camera).Length(), 0.0f, 1e-4f) << "frame " << played;
    ASSERT_EQ(frame.positions.size(), want.positions.size()) << "frame " << played;
    for (const auto& [id, at] : want.positions) {
      ASSERT_TRUE(frame.positions.count(id)) << "frame " << played << " entity " << id;
      EXPECT_NEAR((frame.positions.at(id) - at).Length(), 0.0f, 1e-4f)
          << "frame " << played << " entity " << id;
    }
    ++played;
  }
  const std::string output = testing::internal::GetCapturedStdout();
  EXPECT_EQ(played, recorded.size());
  ASSERT_NE(gDemoRec, nullptr);
  EXPECT_TRUE(gDemoRec->IsIdle());
  EXPECT_FALSE(gDemoRec->StoppedOnDamage());
  EXPECT_GT(gDemoRec->GetFPS(), 0.0f);
  char figure[64];
  std::snprintf(figure, sizeof figure, "%.2f frames per second", gDemoRec->GetFPS());
  EXPECT_NE(output.find(std::string("Sample game: time demo ") + demo + ": " + figure),
            std::string::npos)
      << output;
}

// Playback with screenshots is a time demo that saves every frame's picture
// as Data/DemoScreenshots/<name><frame>.bmp, then returns to the menu.
TEST_F(SampleDemo, ScreenshotsNameEachPlayedFrameAfterTheDemo) {
  UseDemoRecorder();
  ASSERT_TRUE(Run(std::string("CONSOLE.DemoRecord('") + demo + "')"));
  Frame frame;
  int recorded = 0;
  for (int pass = 0; pass < 12; ++pass) recorded += Pass(frame) ? 1 : 0;
  ASSERT_TRUE(Run("CONSOLE.DemoStop()"));
  ASSERT_GE(recorded, 4);
  ASSERT_EQ(LuaText("VMENU.Active()"), "false");

  const std::string folder = "../Data/DemoScreenshots/";
  ASSERT_TRUE(Run(std::string("CONSOLE.DemoPlay('") + demo + "', false, true)"));
  int played = 0;
  for (int pass = 0; pass < 50 && gDemoRec->IsPlaying(); ++pass) played += Pass(frame) ? 1 : 0;
  EXPECT_TRUE(gDemoRec->IsIdle());
  EXPECT_EQ(played, recorded);
  for (int i = 0; i <= played; ++i) {
    char name[128];
    std::snprintf(name, sizeof name, "%s%04d.bmp", demo.c_str(), i);
    FILE* shot = std::fopen((folder + name).c_str(), "rb");
    EXPECT_EQ(shot != nullptr, i < played) << name;
    if (shot) std::fclose(shot);
    std::remove((folder + name).c_str());
  }
  std::remove(folder.c_str());
  // A time demo (forced by the screenshots) gives its figure and the game
  // is back in its menu.
  EXPECT_GT(gDemoRec->GetFPS(), 0.0f);
  EXPECT_EQ(LuaText("VMENU.Active()"), "true");
}

}  // namespace
}  // namespace enginetest
