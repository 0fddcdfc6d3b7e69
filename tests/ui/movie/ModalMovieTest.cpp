// PlayMovieModal: plays a movie to its end inside the caller's frame, ends
// on a key's release (not while a key is held), shows subtitles in Polish
// only, and refuses movies it cannot play.
#include "ui/movie/ModalMovie.h"

#include <gtest/gtest.h>

#include "scene/view/FrameLinks.h"
#include "tests/ui/movie/MovieFixture.h"

namespace movietest {
namespace {

// The program as the loop sees it: in front or not, and a key pressed and
// released at given passes of the loop on the fake keyboard.
class ScriptedHost : public ModalMovieHost {
 public:
  explicit ScriptedHost(FakeInputDevice& keyboard) : keyboard(keyboard) {}
  bool InFront() override { return inFront; }
  void TickInput() override {
    ++passes;
    if (passes == pressAt) Press(keyboard);
    if (passes == releaseAt) Release(keyboard);
    ModalMovieHost::TickInput();
  }
  void ResetInput() override {
    ++resets;
    ModalMovieHost::ResetInput();
  }

  static constexpr int kScancodeA = 4;
  // The key as the keyboard holds it and as its events report it.
  static void Press(FakeInputDevice& keyboard) {
    keyboard.keysDown.insert(kScancodeA);
    keyboard.Press(kScancodeA);
  }
  static void Release(FakeInputDevice& keyboard) {
    keyboard.keysDown.erase(kScancodeA);
    keyboard.Release(kScancodeA);
  }
  FakeInputDevice& keyboard;
  bool inFront = true;
  int passes = 0;
  int pressAt = -1;
  int releaseAt = -1;
  int resets = 0;
};

class ModalMovieTest : public MovieTest {
 public:
  void SetUp() override {
    MovieTest::SetUp();
    previousHost = SetModalMovieHost(&host);
  }
  void TearDown() override {
    SetModalMovieHost(previousHost);
    MovieTest::TearDown();
  }
  // Plays the movie; how long it took on the test's clock.
  double Play(const std::string& path, bool* played = nullptr) {
    const double start = Now();
    const bool result = PlayMovieModal(path.c_str());
    if (played) *played = result;
    return Now() - start;
  }

  ScriptedHost host{device};
  ModalMovieHost* previousHost = nullptr;
};

TEST_F(ModalMovieTest, PlaysToItsEndPresentingItsFramesAndGivesTheTextureBack) {
  const std::string path = WriteClip("intro.avi", 320, 240, 24, 24);
  const int textures = null.record->LiveTextures();
  const int presents = null.record->presents;
  bool played = false;
  const double seconds = Play(path, &played);
  EXPECT_TRUE(played);
  EXPECT_NEAR(seconds, 1.0, 0.05) << "24 frames at 24 a second";
  EXPECT_GE(null.record->presents - presents, 24);
  EXPECT_EQ(null.record->LiveTextures(), textures);
  EXPECT_EQ(host.resets, 0);
}

TEST_F(ModalMovieTest, HoldingAKeyDoesNotEndTheMovieReleasingItDoes) {
  const std::string path = WriteClip("intro.avi", 320, 240, 48, 24);
  host.pressAt = 5;
  bool played = false;
  EXPECT_NEAR(Play(path, &played), 2.0, 0.05) << "held to the end";
  EXPECT_TRUE(played);
  EXPECT_EQ(host.resets, 0);

  ScriptedHost::Release(device);
  host.passes = 0;
  host.pressAt = 5;
  host.releaseAt = 300;
  const double seconds = Play(path, &played);
  EXPECT_TRUE(played);
  EXPECT_LT(seconds, 0.5) << "ended by the release";
  EXPECT_GT(seconds, 0.05);
  EXPECT_EQ(host.resets, 1) << "the input system forgets the key";
}

TEST_F(ModalMovieTest, AKeyHeldAsTheMovieStartsEndsItWhenReleased) {
  const std::string path = WriteClip("intro.avi", 320, 240, 48, 24);
  ScriptedHost::Press(device);
  host.releaseAt = 100;
  EXPECT_LT(Play(path), 0.5);
}

TEST_F(ModalMovieTest, NothingPlaysOutOfFrontOrForAMovieThatCannotOpen) {
  const std::string path = WriteClip("intro.avi", 320, 240, 12, 24);
  const int presents = null.record->presents;
  bool played = true;
  host.inFront = false;
  Play(path, &played);
  EXPECT_FALSE(played);
  host.inFront = true;
  Play(scratch / "data/movies/missing.avi", &played);
  EXPECT_FALSE(played);
  EXPECT_EQ(null.record->presents, presents);
}

TEST_F(ModalMovieTest, SubtitlesShowOnlyInPolish) {
  const std::string path = WriteClip("intro.avi", 320, 240, 12, 24);
  scratch.Write("data/movies/intro.srt",
                "1\n00:00:00,000 --> 00:00:05,000\nA line under the whole movie\n");
  // Draws a presented frame: the movie's quad, and the line's with it.
  struct Case {
    const char* cfg;
    double draws = 0;
  } cases[] = {{"Cfg = {Language = 'english'}"}, {"Cfg = {Language = 'polish'}"}, {"Cfg = nil"}};
  for (Case& c : cases) {
    GScript.DoString("%s", c.cfg);
    null.record->ClearLog();
    const int presents = null.record->presents;
    Play(path);
    c.draws = double(Draws().size()) / double(null.record->presents - presents);
  }
  EXPECT_DOUBLE_EQ(cases[0].draws, 1.0);
  EXPECT_GE(cases[1].draws, 2.0) << "the line over every frame";
  EXPECT_DOUBLE_EQ(cases[2].draws, 1.0);
}

TEST_F(ModalMovieTest, TheFramesMovieLinkAndTheMenuLibraryPlayThroughTheModalPlayer) {
  const std::string path = WriteClip("intro.avi", 320, 240, 6, 24);
  int presents = null.record->presents;
  GetFrameLinks().effects->PlayMovieModal(String(path.c_str()), -1);
  EXPECT_GE(null.record->presents - presents, 6);
  presents = null.record->presents;
  GScript.DoString("VMENU.PlayMovie('%s', 5)", path.c_str());
  EXPECT_GE(null.record->presents - presents, 6);
}

}  // namespace
}  // namespace movietest
