// The null module and the OpenGL module answer the same calls the same way:
// every render scene, run through a recording device over each, writes the
// same call log, results included (handles, successes, locked memory). A
// difference is a drift between the two modules and fails here, on the first
// line where they part.

#include <gtest/gtest.h>

#include "tests/rendmod/GlTestSupport.h"
#include "tests/support/RecordingDevice.h"
#include "tools/scenes/RenderScenes.h"

namespace {

class ModuleParityTest : public GlDeviceTest {};

std::vector<std::string> Record(RenderDevice& device, const RenderScene& scene) {
  RecordingDevice recording(device);
  scene.draw(recording);
  return recording.log;
}

TEST_F(ModuleParityTest, EveryRenderSceneMakesTheSameCallsWithTheSameAnswersOnBothModules) {
  VEX_ON_VIRTUAL_DISPLAY();
  ASSERT_NO_FATAL_FAILURE(Open());
  OpenedModule null(kNullModulePath);
  ASSERT_TRUE(null.Loaded()) << null.Error();
  RenderDevice* headless = null.create();
  ASSERT_TRUE(headless->Init(windowId));
  ASSERT_TRUE(headless->SetMode(640, 480, false, 0));
  EXPECT_EQ(headless->hwClass, device->hwClass);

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
  headless->Shutdown();
  null.destroy(headless);
}

}  // namespace
