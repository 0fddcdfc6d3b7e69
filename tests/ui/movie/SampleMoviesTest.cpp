// The sample game's movies as the build writes them (data/movies.txt): the
// main menu's page built by the sample scripts loops its background movie
// and the options page has none; the intro clip plays full screen with its
// subtitles in Polish.
#include <gtest/gtest.h>
#include <unistd.h>

#include "tests/ui/movie/MovieFixture.h"
#include "ui/menu/VexMenu.h"
#include "ui/movie/ModalMovie.h"

namespace movietest {
namespace {

class InFrontHost : public ModalMovieHost {
 public:
  bool InFront() override { return true; }
  bool KeyReleased() override { return false; }
};

class SampleMoviesTest : public MovieTest {
 public:
  void SetUp() override {
    MovieTest::SetUp();
    // The scripts name "../Data/movies/..." from the program's folder.
    ASSERT_EQ(getcwd(home, sizeof home), home);
    ASSERT_EQ(chdir(VEX_BIN_DIR), 0);
    ASSERT_TRUE(GScript.DoFile(VEX_SOURCE_DIR "/data/lscripts/main/cfg.lua"));
    ASSERT_TRUE(GScript.DoFile(VEX_SOURCE_DIR "/data/lscripts/menu.lua"));
    previousHost = SetModalMovieHost(&host);
  }
  void TearDown() override {
    SetModalMovieHost(previousHost);
    ASSERT_EQ(chdir(home), 0);
    MovieTest::TearDown();
  }

  char home[4096] = {};
  InFrontHost host;
  ModalMovieHost* previousHost = nullptr;
};

// The sample's main page loops the movie its configuration names.
TEST_F(SampleMoviesTest, TheMainPageLoopsItsMovieAndTheOptionsPageHasNone) {
  GScript.DoString("Cfg.MenuMovie = '../Data/movies/menu.avi'");
  GScript.DoString("VexMenu:ActivateScreen(MainMenu)");
  Movie* movie = menu->GetBackgroundMovie();
  ASSERT_NE(movie, nullptr) << "Data/movies/menu.avi, written by the build";
  EXPECT_TRUE(menu->PlayingMovie());
  EXPECT_EQ(movie->GetWidth(), 320);
  EXPECT_EQ(movie->GetFrameCount(), 96);
  std::vector<int> shown;
  for (int pass = 0; pass < 500 && shown.size() < 100; ++pass) {
    menu->UpdateMovie();
    if (shown.empty() || Shown(*movie) != shown.back()) shown.push_back(Shown(*movie));
    Advance(0.01);
  }
  ASSERT_GE(shown.size(), 97u);
  for (size_t i = 0; i < 97; ++i) EXPECT_EQ(shown[i], int(i % 96)) << i;

  GScript.DoString("VexMenu:ActivateScreen(OptionsMenu)");
  EXPECT_EQ(menu->GetBackgroundMovie(), nullptr);
  GScript.DoString("VexMenu:ActivateScreen(MainMenu)");
  EXPECT_TRUE(menu->PlayingMovie());
}

TEST_F(SampleMoviesTest, TheIntroPlaysWithItsSubtitlesInPolish) {
  double drawsPerFrame[2] = {};
  const char* languages[2] = {"english", "polish"};
  for (int i = 0; i < 2; ++i) {
    GScript.DoString("Cfg.Language = '%s'", languages[i]);
    null.record->ClearLog();
    const int presents = null.record->presents;
    ASSERT_TRUE(PlayMovieModal("../Data/movies/intro.avi"));
    drawsPerFrame[i] = double(Draws().size()) / double(null.record->presents - presents);
  }
  EXPECT_DOUBLE_EQ(drawsPerFrame[0], 1.0);
  EXPECT_GE(drawsPerFrame[1], 2.0) << "a subtitle over every frame of the three seconds";
}

}  // namespace
}  // namespace movietest
