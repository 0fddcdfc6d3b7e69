// The main menu's credits: they run while their movie plays, roll the text
// and end at the movie's closing frame, end at once on a key's release, and
// do not start without their movies or text.
#include <gtest/gtest.h>
#include <unistd.h>

#include "tests/ui/movie/MovieFixture.h"
#include "ui/menu/VexMenu.h"
#include "ui/movie/ModalMovie.h"

namespace movietest {
namespace {

// The program in front, and a key released at a given pass.
class CreditsHost : public ModalMovieHost {
 public:
  bool InFront() override { return true; }
  void TickInput() override { ++passes; }
  bool KeyReleased() override { return passes == releaseAt; }
  void ResetInput() override { ++resets; }
  int passes = 0;
  int releaseAt = -1;
  int resets = 0;
};

class CreditsTest : public MovieTest {
 public:
  void SetUp() override {
    MovieTest::SetUp();
    ASSERT_EQ(getcwd(home, sizeof home), home);
    // The credits read "../Data/..." from the program's folder, beside the
    // data folder.
    ASSERT_EQ(chdir(scratch.MakeFolders("bin").c_str()), 0);
    previousHost = SetModalMovieHost(&host);
    GScript.DoString("Tweak = {HUD = {CreditsScrollSpeed = 1}}");
  }
  void TearDown() override {
    SetModalMovieHost(previousHost);
    ASSERT_EQ(chdir(home), 0);
    MovieTest::TearDown();
  }
  void WriteCredits(int frames) {
    const std::string clip = ReadFile(WriteClip("clip.avi", 64, 48, frames, 100));
    for (const char* name : {"credits", "left", "right"})
      scratch.Write(std::string("data/movies/") + name + ".bik", clip);
    scratch.Write("data/lscripts/main/credits.txt",
                  "11Vexador\n23A sample game\n#not shown\n5x\n43The team\n");
  }

  char home[4096] = {};
  CreditsHost host;
  ModalMovieHost* previousHost = nullptr;
};

TEST_F(CreditsTest, TheCreditsRollTheirTextAndEndAtTheMoviesClosingFrame) {
  WriteCredits(250);
  Calls();
  const int presents = null.record->presents;
  const double start = Now();
  menu->ShowCredits(false);
  const double seconds = Now() - start;
  // Frame 100 starts the text, 240 ends the closing part.
  EXPECT_GT(seconds, 1.0);
  EXPECT_LT(seconds, 60.0);
  EXPECT_GT(null.record->presents - presents, 100);
  EXPECT_EQ(Calls(), "screen:main");
  EXPECT_EQ(host.resets, 0);
}

TEST_F(CreditsTest, ACreditsMovieShorterThanItsClosingPartEndsAtItsLastFrame) {
  WriteCredits(150);
  const double start = Now();
  menu->ShowCredits(false);
  EXPECT_LT(Now() - start, 60.0);
  EXPECT_EQ(Calls(), "screen:main");
}

TEST_F(CreditsTest, AKeysReleaseEndsTheCreditsAtOnce) {
  WriteCredits(250);
  host.releaseAt = 40;
  Calls();
  menu->ShowCredits(false);
  EXPECT_EQ(host.passes, 40);
  EXPECT_EQ(host.resets, 1);
  EXPECT_EQ(Calls(), "screen:main");
}

TEST_F(CreditsTest, CreditsWithoutTheirMoviesOrTextDoNotStart) {
  WriteCredits(20);
  struct Case {
    const char* missing;
  } cases[] = {{"data/lscripts/main/credits.txt"}, {"data/movies/right.bik"},
               {"data/movies/credits.bik"}};
  for (const Case& c : cases) {
    std::remove((scratch / c.missing).c_str());
    Calls();
    const int presents = null.record->presents;
    menu->ShowCredits(false);
    EXPECT_EQ(null.record->presents, presents) << c.missing;
    EXPECT_EQ(Calls(), "") << c.missing << ": the page stays";
  }
  // The expansion's text is another file.
  WriteCredits(20);
  menu->ShowCredits(true);
  EXPECT_EQ(Calls(), "");
}

}  // namespace
}  // namespace movietest
