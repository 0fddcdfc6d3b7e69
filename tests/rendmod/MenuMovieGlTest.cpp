// The main menu's background movie through the OpenGL module: each frame the
// movie shows reaches the window's picture, across its width (the frames'
// numbers are read back from the bars they show).
#include "platform/movie/MovieWriter.h"
#include "tests/rendmod/GlTestSupport.h"
#include "tests/rendmod/UiGoldenRig.h"
#include "ui/menu/VexMenu.h"
#include "ui/movie/Movie.h"

namespace {

TEST_F(GlDeviceTest, TheMenusBackgroundMovieReachesTheWindowFrameByFrame) {
  VEX_ON_VIRTUAL_DISPLAY();
  ASSERT_NO_FATAL_FAILURE(Open());
  // The frame number a window picture shows in the top half's eight bars.
  auto shownNumber = [](const PngImage& picture) {
    int number = 0;
    for (int bar = 0; bar < 8; ++bar) {
      const uint32_t rgb = Rgb(picture, (2 * bar + 1) * picture.width / 16, picture.height / 4);
      const int level = int((rgb >> 16 & 0xFF) + (rgb >> 8 & 0xFF) + (rgb & 0xFF)) / 3;
      if (level > 64 && level < 192) return -1;
      number = number * 2 + (level >= 192);
    }
    return number;
  };
  const std::string clip = folder / "menu.avi";
  moviewrite::ClipSpec spec;
  spec.width = 320;
  spec.height = 240;
  spec.frameCount = 6;
  spec.framesPerSecond = 10;
  std::string error;
  ASSERT_TRUE(moviewrite::WriteClip(
      clip, spec,
      [](int frame, uint8_t* pixels) { moviewrite::PaintNumberedFrame(frame, 320, 240, pixels); },
      &error))
      << error;
  goldenpictures::WriteSansAndSerifFonts(folder);
  UiGoldenRig rig(device, folder.Path() + "/data/",
                  "Game = {} function Game:ApplySettings() end VexMenu = {} "
                  "function VexMenu:ActivateScreen() end function VexMenu:OpenMenu() end "
                  "function VexMenu_PrintGameVersion() end");
  ASSERT_TRUE(rig.Ready());
  VexMenu& menu = *rig.menu;
  menu.SetBackground(clip.c_str(), kMenuBGMovie);
  ASSERT_NE(menu.GetBackgroundMovie(), nullptr);
  Viewport viewport;
  viewport.Resize(640, 480);
  viewport.clearColor = 0xFF000000u;
  for (int frame = 0; frame < 8; ++frame) {
    menu.UpdateMovie();
    ASSERT_TRUE(device->BeginFrame(&viewport));
    menu.Render();
    device->EndFrame();
    const PngImage picture = Picture();
    EXPECT_EQ(shownNumber(picture), frame % 6) << "frame " << frame;
    // 320 x 240 across 640 pixels fills the window's height.
    EXPECT_NE(Rgb(picture, 320, 470), 0u) << "frame " << frame;
    rig.link.clock.AdvanceMs(101);  // a frame period, and a little more
  }
  for (const std::string& message : record->messages) ADD_FAILURE() << message;
}

}  // namespace
