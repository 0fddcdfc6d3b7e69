// The sample game's movies as the build writes them (data/movies.txt): the
// main menu's page built by the sample scripts loops its background movie
// and the options page has none; the intro clip plays full screen with its
// subtitles in Polish and its tone through the sound engine.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>

#include "audio/engine/MilesEngine.h"
#include "platform/movie/MovieWriter.h"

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

// The intro's sound is the build's known 440 Hz tone: played through the
// sound engine whole and in order, in the modal player too, whose stream
// goes when it ends.
TEST_F(SampleMoviesTest, TheIntrosToneReachesTheSoundEngine) {
  // The sound engine's files live in a folder of their own: the intro by
  // its full name.
  const std::string intro = std::string(VEX_BIN_DIR) + "/../Data/movies/intro.avi";
  StartSound({});
  // The sound plays by the menu's clock here.
  library.clock = [this] { return uint32_t(int64_t(Now() * 1000.0)); };
  Movie movie;
  ASSERT_TRUE(movie.Open(intro.c_str())) << movie.LastError().AsChar();
  const FakeSoundLibrary::FedStream* fed =
      library.FindFedStream(sound->FedStreamHandle(movie.GetSoundStream()));
  ASSERT_NE(fed, nullptr);
  EXPECT_EQ(fed->rate, 22050);
  EXPECT_EQ(fed->channels, 1);
  movie.Play(false);
  const std::vector<Shot> shots = PlayOut(movie, 0.001, 5.0);
  EXPECT_EQ(shots.size(), 72u);
  // Three seconds of it, a sine of 440 Hz at the writer's level.
  ASSERT_NEAR(double(fed->received.size()), 3.0 * 22050, 22050 / 50);
  double sxy = 0, sxx = 0, syy = 0;
  for (size_t i = 0; i < fed->received.size(); ++i) {
    const double x = fed->received[i];
    const double y = std::sin(2.0 * M_PI * 440.0 * double(i) / 22050.0);
    sxy += x * y;
    sxx += x * x;
    syy += y * y;
  }
  EXPECT_GT(sxy / std::sqrt(sxx * syy), 0.99);
  EXPECT_NEAR(std::sqrt(sxx / syy), moviewrite::kToneLevel, moviewrite::kToneLevel * 0.05);
  movie.Close();

  library.log.clear();
  ASSERT_TRUE(PlayMovieModal(intro.c_str()));
  const auto has = [&](const char* call) {
    return std::any_of(library.log.begin(), library.log.end(),
                       [&](const std::string& line) { return line.rfind(call, 0) == 0; });
  };
  EXPECT_TRUE(has("OpenFedStream"));
  EXPECT_TRUE(has("PauseFedStream"));
  EXPECT_TRUE(has("CloseFedStream"));
  EXPECT_TRUE(library.FedStreams().empty());
}

}  // namespace
}  // namespace movietest
