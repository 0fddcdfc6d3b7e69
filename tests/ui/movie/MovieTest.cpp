// Movie: opening known clips, the frame texture's size, playing every frame
// at the clip's rate, loops, ranges, seeks, pauses, and files that are no
// movie.
#include "ui/movie/Movie.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/system/diagnostics/EngineLog.h"
#include "tests/support/HeapPeak.h"
#include "tests/ui/movie/MovieFixture.h"

namespace movietest {
namespace {

// Follows the current frame through a movie's life: 0 once it is open but not yet played, and -1
// after Close, when the texture is gone too. A maintainer can rely on -1 meaning that no video is
// held.
TEST_F(MovieTest, AKnownClipOpensWithItsSizeFrameCountAndRate) {
  const std::string path = WriteClip("known.avi", 320, 240, 30, 24);
  Movie movie;
  ASSERT_TRUE(movie.Open(path.c_str())) << movie.LastError().AsChar();
  EXPECT_EQ(movie.GetWidth(), 320);
  EXPECT_EQ(movie.GetHeight(), 240);
  EXPECT_EQ(movie.GetFrameCount(), 30);
  EXPECT_DOUBLE_EQ(movie.GetFramesPerSecond(), 24.0);
  EXPECT_EQ(movie.GetCurrentFrame(), 0);
  EXPECT_FALSE(movie.IsPlaying());
  ASSERT_NE(movie.GetTexture(), nullptr);
  // The texture is square and the longer side decides: 240 would fit in 256, but 320 needs 512.
  EXPECT_EQ(movie.GetTexture()->surfaceWidth, 512);
  EXPECT_EQ(movie.LastError(), String());
  movie.Close();
  EXPECT_EQ(movie.GetTexture(), nullptr);
  EXPECT_EQ(movie.GetCurrentFrame(), -1);
}

TEST_F(MovieTest, TheFrameTextureIsThePowerOfTwoThatHoldsTheVideo) {
  struct Case {
    // The side is the longer of the two rounded up to a power of two. 512 is already one and
    // stays, while 513 x 10 goes up to 1024 however short the other side is.
    int width, height, side;
  } cases[] = {
      {640, 480, 1024}, {512, 384, 512}, {320, 240, 512},   {512, 512, 512},
      {513, 10, 1024},  {10, 700, 1024}, {1920, 1080, 2048}, {4096, 2160, 4096},
  };
  for (const Case& c : cases)
    EXPECT_EQ(Movie::TextureSideFor(c.width, c.height), c.side) << c.width << " x " << c.height;
}

TEST_F(MovieTest, AWideVideoGetsATextureThatHoldsItOrIsScaledIntoTheLargestTheDeviceMakes) {
  const std::string path = WriteClip("wide.avi", 1920, 1080, 3, 24);
  struct Case {
    // The scaled sizes keep the video's shape: at a limit of 1024 the width shrinks from 1920 to
    // 1024 and the height to 1080 * 1024 / 1920 = 576; at 256 it becomes 144.
    int deviceLimit, side, pictureWidth, pictureHeight;
  } cases[] = {
      {8192, 2048, 1920, 1080},  // the next power of two
      {1024, 1024, 1024, 576},   // the device's largest, the frame scaled into it
      {256, 256, 256, 144},
  };
  for (const Case& c : cases) {
    // Set before Open, because the texture is made there and its side is chosen against this
    // limit.
    null.record->config.maxTextureSide = c.deviceLimit;
    Movie movie;
    ASSERT_TRUE(movie.Open(path.c_str())) << c.deviceLimit << ": " << movie.LastError().AsChar();
    EXPECT_EQ(movie.GetTexture()->surfaceWidth, c.side) << c.deviceLimit;
    EXPECT_EQ(movie.GetPictureWidth(), c.pictureWidth) << c.deviceLimit;
    EXPECT_EQ(movie.GetPictureHeight(), c.pictureHeight) << c.deviceLimit;
    movie.Play(false);
    ASSERT_TRUE(movie.Update());
    // The number is read back from the texture's pixels using the picture's width and height, so a
    // cropped frame, or one scaled to another size than the movie reports, would not read as 0.
    EXPECT_EQ(Shown(movie), 0) << "the whole frame is in the texture at " << c.deviceLimit;
    // At 24 frames a second a frame lasts about 0.042 s, so 0.05 s makes frame 1 due but not yet
    // frame 2.
    Advance(0.05);
    ASSERT_TRUE(movie.Update());
    EXPECT_EQ(Shown(movie), 1);
  }
}

TEST_F(MovieTest, AVideoNoTextureCanHoldIsRefusedWithAMessage) {
  const std::string path = WriteClip("wide.avi", 1920, 1080, 2, 24);
  const int textures = null.record->LiveTextures();
  null.record->config.maxTextureSide = Movie::kSmallestTexture / 2;
  std::vector<std::string> lines;
  GEngineLog.SetCapture(&lines);
  Movie movie;
  EXPECT_FALSE(movie.Open(path.c_str()));
  // The capture points at a local vector, so it ends before a failing ASSERT below can leave the
  // test and destroy the vector.
  GEngineLog.SetCapture(nullptr);
  EXPECT_NE(std::string(movie.LastError().AsChar()).find("1920 x 1080"), std::string::npos)
      << movie.LastError().AsChar();
  ASSERT_FALSE(lines.empty());
  EXPECT_NE(lines.back().find("wide.avi"), std::string::npos) << lines.back();
  EXPECT_EQ(movie.GetTexture(), nullptr);
  EXPECT_FALSE(movie.IsOpen());
  EXPECT_EQ(null.record->LiveTextures(), textures) << "no refused texture is kept";
}

// What a movie holds is bounded: frames past what a movie decodes are
// decoded at a half of their size (this clip's decoder can), the texture is
// no larger than kMaxTexture, and the log says both. The movie keeps its
// own size and plays every frame. (The 4800 x 4800 clip held 8192 x 8192
// texels and full-size pictures in its decoder: 641 MB at once.)
TEST_F(MovieTest, AHugeVideoIsDecodedSmallerIntoABoundedTextureAndSaysSo) {
  const std::string path = WriteClip("huge.avi", 4800, 4800, 2, 24);
  std::vector<std::string> lines;
  GEngineLog.SetCapture(&lines);
  {
    Movie movie;
    // Created before Open, so that the memory taken while opening counts towards the peak as well.
    HeapPeak peak;
    ASSERT_TRUE(movie.Open(path.c_str())) << movie.LastError().AsChar();
    EXPECT_LE(movie.GetTexture()->surfaceWidth, Movie::kMaxTexture);
    EXPECT_EQ(movie.GetWidth(), 4800);
    EXPECT_EQ(movie.GetHeight(), 4800);
    // GetWidth keeps the clip's own 4800, while the picture size is what is decoded into the
    // texture: 4800 / 2 = 2400. That rounds up to a side of 4096, which at 4 bytes a texel is the
    // 64 MB counted below.
    EXPECT_EQ(movie.GetPictureWidth(), 2400);
    EXPECT_EQ(movie.GetPictureHeight(), 2400);
    movie.Play(false);
    const std::vector<Shot> shots = PlayOut(movie, 0.01, 1.0);
    ASSERT_EQ(shots.size(), 2u);
    EXPECT_EQ(shots[0].number, 0);
    EXPECT_EQ(shots[1].number, 1);
    // (185 MB: the texture's 64 MB, which the null device keeps twice, and
    // the decoder's half-size pictures.)
    EXPECT_LT(peak.Bytes(), size_t(256) << 20) << "bytes held at once while it opened and played";
  }
  GEngineLog.SetCapture(nullptr);
  bool said = false;
  for (const std::string& line : lines)
    said = said || (line.find("huge.avi") != std::string::npos &&
                    line.find("4800 x 4800 are decoded at 2400 x 2400") != std::string::npos);
  EXPECT_TRUE(said) << ::testing::PrintToString(lines);

  // A texture is never larger than kMaxTexture a side, whatever the frame.
  const struct {
    // 4096 reaches the bound exactly; 4097 would round up to 8192 and is held at the bound
    // instead. Either side alone can trigger it, as 10 x 9000 shows.
    int width, height;
  } sizes[] = {{4096, 2160}, {4097, 10}, {16384, 500}, {10, 9000}};
  for (const auto& c : sizes)
    EXPECT_EQ(Movie::TextureSideFor(c.width, c.height), Movie::kMaxTexture)
        << c.width << " x " << c.height;
}

TEST_F(MovieTest, PlaysEveryFrameIntoTheTextureAtItsRateThenStops) {
  const std::string path = WriteClip("known.avi", 320, 240, 30, 24);
  Movie movie;
  ASSERT_TRUE(movie.Open(path.c_str()));
  movie.Play(false);
  // The clip lasts 30 / 24 = 1.25 s, so the limit of 5 s only ends a movie that fails to stop. The
  // clock moves 1 ms at a time, which lets the times below be held to 3 ms.
  const std::vector<Shot> shots = PlayOut(movie, 0.001, 5.0);
  ASSERT_EQ(shots.size(), 30u);
  for (size_t n = 0; n < shots.size(); ++n) {
    EXPECT_EQ(shots[n].number, int(n));
    EXPECT_NEAR(shots[n].time, double(n) / 24.0, 0.003) << "frame " << n;
  }
  // Running out leaves the same state as Stop: rewound and paused. Playing it again therefore
  // needs Pause(false) as well as Play.
  EXPECT_FALSE(movie.IsPlaying());
  EXPECT_EQ(movie.GetCurrentFrame(), 0) << "stopped: back at the start";
  EXPECT_TRUE(movie.IsPaused());
}

TEST_F(MovieTest, ALoopGoesBackToItsFirstFrameAndARangePlaysOnlyItsFrames) {
  const std::string path = WriteClip("known.avi", 320, 240, 20, 20);
  Movie movie;
  ASSERT_TRUE(movie.Open(path.c_str()));
  struct Case {
    // Both ends are inclusive and are brought into the clip's 20 frames: a first of -3 becomes 0
    // and a last of 500 becomes 19. A last of -1 stands for the final frame, so 16 to -1 loops
    // over 16 to 19.
    int first, last;
    bool loop;
    std::vector<int> shown;
  } cases[] = {
      {5, 9, false, {5, 6, 7, 8, 9}},
      {-3, 2, false, {0, 1, 2}},
      {17, 500, false, {17, 18, 19}},
      {16, -1, true, {16, 17, 18, 19, 16, 17, 18, 19, 16}},
      {3, 4, true, {3, 4, 3, 4, 3, 4}},
  };
  for (const Case& c : cases) {
    movie.PlayFrames(c.first, c.last, c.loop);
    // A range that ran out leaves the movie paused. If it were still paused here, IsPlaying would
    // stay true while Update showed nothing, and the loop below would never end.
    movie.Pause(false);
    std::vector<int> shown;
    while (movie.IsPlaying() && shown.size() < c.shown.size()) {
      if (movie.Update()) shown.push_back(Shown(movie));
      Advance(0.002);
    }
    EXPECT_EQ(shown, c.shown) << c.first << " to " << c.last;
    // The loop makes no further Update after the last expected frame, so a range that does not
    // loop must stop in the very Update that shows its last frame.
    EXPECT_EQ(movie.IsPlaying(), c.loop) << c.first << " to " << c.last;
  }
}

TEST_F(MovieTest, ASeekShowsThatFrameNextAndCanPause) {
  // The key interval is 10, so the targets 25, 3, 11 and 39 all lie between key frames, and 3 and
  // 11 cover seeks both backwards and forwards.
  const std::string path = WriteClip("known.avi", 320, 240, 40, 24, 10);
  Movie movie;
  ASSERT_TRUE(movie.Open(path.c_str()));
  movie.Play(false);
  ASSERT_TRUE(movie.Update());
  struct Case {
    // Targets outside the 40 frames are clamped: 1000 gives 39 and -4 gives 0.
    int seek, shown;
  } cases[] = {{25, 25}, {3, 3}, {11, 11}, {39, 39}, {1000, 39}, {-4, 0}};
  for (const Case& c : cases) {
    Advance(0.05);
    ASSERT_TRUE(movie.Seek(c.seek, false));
    // The position changes with the Seek itself; the texture follows at the next Update, which
    // needs no wait for a frame's time.
    EXPECT_EQ(movie.GetCurrentFrame(), c.shown);
    ASSERT_TRUE(movie.Update()) << c.seek;
    EXPECT_EQ(Shown(movie), c.shown) << c.seek;
    // The last frame stops (and pauses) the movie.
    movie.Play(false);
    // Play keeps a pause, so without this the Update of the case after frame 39 would show
    // nothing.
    movie.Pause(false);
  }
  // Paused at a frame: nothing moves, however long, until resumed.
  ASSERT_TRUE(movie.Seek(12, true));
  Advance(2.0);
  EXPECT_FALSE(movie.Update());
  movie.Pause(false);
  ASSERT_TRUE(movie.Update());
  EXPECT_EQ(Shown(movie), 12);
  EXPECT_FALSE(Movie().Seek(3, false)) << "no video";
}

TEST_F(MovieTest, APauseStopsTheClockSoTheMovieDoesNotRaceAfterIt) {
  const std::string path = WriteClip("known.avi", 320, 240, 30, 10);
  Movie movie;
  ASSERT_TRUE(movie.Open(path.c_str()));
  movie.Play(false);
  ASSERT_TRUE(movie.Update());
  // A frame lasts 0.1 s here, so the pause falls halfway through frame 0. The remaining 0.05 s
  // must survive the three paused seconds, and the later step of 0.051 s just passes it.
  Advance(0.05);
  movie.Pause(true);
  Advance(3.0);
  movie.Pause(false);
  EXPECT_FALSE(movie.Update()) << "half the frame's wait is still to come";
  Advance(0.051);
  ASSERT_TRUE(movie.Update());
  EXPECT_EQ(Shown(movie), 1);
  EXPECT_FALSE(movie.Update()) << "one frame, not the three seconds' worth";
}

TEST_F(MovieTest, StopRewindsAndPausesAndPlayKeepsThePause) {
  const std::string path = WriteClip("known.avi", 320, 240, 10, 10);
  Movie movie;
  ASSERT_TRUE(movie.Open(path.c_str()));
  movie.Play(false);
  movie.Update();
  // Two frame times, so that the movie has left frame 0 and the rewind by Stop can be seen.
  Advance(0.2);
  movie.Update();
  movie.Stop();
  EXPECT_FALSE(movie.IsPlaying());
  EXPECT_EQ(movie.GetCurrentFrame(), 0);
  EXPECT_TRUE(movie.IsPaused());
  movie.Play(false);
  EXPECT_TRUE(movie.IsPlaying());
  EXPECT_FALSE(movie.Update()) << "still paused";
  movie.Pause(false);
  ASSERT_TRUE(movie.Update());
  EXPECT_EQ(Shown(movie), 0);
}

TEST_F(MovieTest, FilesThatAreNoMovieFailToOpenWithAMessage) {
  const std::string good = ReadFile(WriteClip("known.avi", 320, 240, 24, 24));
  const int textures = null.record->LiveTextures();
  std::string garbage(4000, '\0');
  // A fixed pattern, the same on every run: it begins 0, 138, 25, which matches no AVI header.
  for (size_t i = 0; i < garbage.size(); ++i) garbage[i] = char((i * 7919) % 251);
  std::string header = good.substr(0, 12) + garbage;  // an AVI's first bytes, then noise
  struct Case {
    const char* name;
    std::string bytes;
    // Text the message must contain. An empty one is found in any string, so for those cases only
    // the check for a non-empty message counts.
    const char* says;
  } cases[] = {
      {"half.avi", good.substr(0, good.size() / 2), "ends early"},
      {"start.avi", good.substr(0, 300), ""},
      {"garbage.avi", garbage, "not a video"},
      {"header.avi", header, ""},
      {"empty.avi", "", "empty"},
  };
  for (const Case& c : cases) {
    const std::string path = scratch.Write(std::string("data/movies/") + c.name, c.bytes);
    std::vector<std::string> lines;
    GEngineLog.SetCapture(&lines);
    Movie movie;
    EXPECT_FALSE(movie.Open(path.c_str())) << c.name;
    GEngineLog.SetCapture(nullptr);
    // Building a std::string from a null pointer is undefined, so a null message is turned into an
    // empty one and fails the check below instead of crashing.
    const std::string why = movie.LastError().AsChar() ? movie.LastError().AsChar() : "";
    EXPECT_FALSE(why.empty()) << c.name;
    EXPECT_NE(why.find(c.says), std::string::npos) << c.name << ": " << why;
    // A failed open logs exactly one line, and that line names the file.
    ASSERT_EQ(lines.size(), 1u) << c.name;
    EXPECT_NE(lines[0].find(c.name), std::string::npos) << lines[0];
    EXPECT_FALSE(movie.IsOpen());
    EXPECT_FALSE(movie.Update());
  }
  Movie missing;
  EXPECT_FALSE(missing.Open((scratch / "data/movies/none.avi").c_str()));
  EXPECT_NE(std::string(missing.LastError().AsChar()).find("missing"), std::string::npos);
  // Compared with the count taken before the first bad file, so a texture left behind by any of
  // the failed opens would show here.
  EXPECT_EQ(null.record->LiveTextures(), textures);
}

}  // namespace
}  // namespace movietest
