// A movie's sound through the sound engine (over the in-memory library,
// which keeps every sample handed in and plays by the sound clock, moved
// here with the menu's): in step with the picture, paused with it, moved
// by seeks, loops and ranges, gone with the movie; silent without a sound
// engine or a track.
#include <gtest/gtest.h>

#include <vector>

#include "audio/engine/MilesEngine.h"
#include "platform/movie/MovieDecoder.h"
#include "tests/ui/movie/MovieFixture.h"
#include "ui/movie/Movie.h"

namespace movietest {
namespace {

class MovieSoundTest : public MovieTest {
 public:
  void SetUp() override {
    MovieTest::SetUp();
    StartSound({});
    // The library plays by the picture's clock (which an early Update's
    // wait moves too).
    library.clock = [this] { return uint32_t(int64_t(Now() * 1000.0)); };
  }

  const FakeSoundLibrary::FedStream* Fed(const Movie& movie) {
    return sound ? library.FindFedStream(sound->FedStreamHandle(movie.GetSoundStream()))
                 : nullptr;
  }

};

// The decoder's view of the same file, to compare what reached the engine.
struct Reference {
  explicit Reference(const std::string& path) : bytes(MovieTest::ReadFile(path)) {
    clip = moviedecode::Open(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
  }
  ~Reference() { moviedecode::Close(clip); }
  std::vector<int16_t> From(int first, int frames) const {
    const moviedecode::SoundSpan span = moviedecode::SoundOfFrames(clip, first, frames);
    const int channels = moviedecode::Info(clip).soundChannels;
    return std::vector<int16_t>(span.samples, span.samples + span.frames * channels);
  }
  int64_t At(int frame) const { return moviedecode::SoundFrameAt(moviedecode::Info(clip), frame); }
  std::string bytes;
  moviedecode::Clip* clip = nullptr;
};

TEST_F(MovieSoundTest, TheTrackReachesTheSoundEngineInStepWithThePictureAndPlaysOut) {
  const std::string path = WriteToneClip("tone.avi", 22050, 1, 24, 24);
  const Reference track(path);
  ASSERT_NE(track.clip, nullptr);
  Movie movie;
  ASSERT_TRUE(movie.Open(path.c_str())) << movie.LastError().AsChar();
  ASSERT_GE(movie.GetSoundStream(), 0);
  const FakeSoundLibrary::FedStream* fed = Fed(movie);
  ASSERT_NE(fed, nullptr);
  EXPECT_EQ(fed->rate, 22050);
  EXPECT_EQ(fed->channels, 1);
  EXPECT_TRUE(fed->paused);
  EXPECT_TRUE(fed->received.empty()) << "nothing before it plays";

  movie.Play(false);
  const double start = Now();
  const int64_t lead = int64_t(Movie::kSoundLead * 22050);
  int shown = 0;
  while (movie.IsPlaying() && Now() - start < 3.0) {
    if (movie.Update()) {
      SCOPED_TRACE("frame " + std::to_string(shown));
      EXPECT_FALSE(fed->paused);
      const int64_t got = int64_t(fed->received.size());
      // The shown frame's sound is queued, and about the lead beyond it.
      EXPECT_GE(got, std::min<int64_t>(track.At(shown + 1), track.At(24)));
      EXPECT_LE(got, track.At(shown + 1) + lead + track.At(1) + 1);
      // What has played of it is where the picture is.
      const int64_t played = got - sound->FedStream_Queued(movie.GetSoundStream());
      EXPECT_NEAR(double(played), double(track.At(shown)), 22050 * 0.01);
      ++shown;
    }
    Advance(0.001);
  }
  EXPECT_EQ(shown, 24);
  // In order, every sample once: the whole track.
  EXPECT_EQ(fed->received, track.From(0, 24));
  // The end lets the last frames' sound play out.
  EXPECT_FALSE(fed->paused);
  EXPECT_EQ(fed->flushes, 1) << "only the start's";
  EXPECT_GT(sound->FedStream_Queued(movie.GetSoundStream()), 0);

  movie.Close();
  EXPECT_TRUE(library.FedStreams().empty());
  EXPECT_EQ(movie.GetSoundStream(), -1);
}

TEST_F(MovieSoundTest, PausesSeeksLoopsAndRangesMoveTheSoundWithThePicture) {
  const std::string path = WriteToneClip("tone.avi", 22050, 2, 20, 20);
  const Reference track(path);
  Movie movie;
  ASSERT_TRUE(movie.Open(path.c_str()));
  const FakeSoundLibrary::FedStream* fed = Fed(movie);
  ASSERT_NE(fed, nullptr);

  // Paused: the sound stops where it is and waits.
  movie.Play(true);
  ASSERT_TRUE(movie.Update());
  movie.Pause(true);
  EXPECT_TRUE(fed->paused);
  const int64_t waiting = sound->FedStream_Queued(movie.GetSoundStream());
  Advance(1.0);
  EXPECT_EQ(sound->FedStream_Queued(movie.GetSoundStream()), waiting);
  movie.Pause(false);
  EXPECT_FALSE(fed->paused);

  // Each start drops what was queued and hands in the sound of the frames
  // the picture shows from there, in the picture's order.
  struct Case {
    const char* what;
    int first, last;  // a range played; first < 0: a seek to -first - 1
    bool loop;
    std::vector<int> frames;
  } cases[] = {
      {"seek to 12", -13, 0, false, {12, 13, 14}},
      {"range 5 to 7", 5, 7, false, {5, 6, 7}},
      {"loop of 16 to 19", 16, 19, true, {16, 17, 18, 19, 16, 17, 18, 19, 16}},
      {"loop of 3 and 4", 3, 4, true, {3, 4, 3, 4, 3, 4, 3}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const int flushes = fed->flushes;
    const size_t before = fed->received.size();
    if (c.first < 0) {
      movie.Play(false);
      ASSERT_TRUE(movie.Seek(-c.first - 1, false));
    } else {
      movie.PlayFrames(c.first, c.last, c.loop);
    }
    EXPECT_EQ(fed->flushes, flushes + (c.first < 0 ? 2 : 1));
    EXPECT_FALSE(fed->paused);
    std::vector<int16_t> expected;
    for (int frame : c.frames) {
      const std::vector<int16_t> one = track.From(frame, 1);
      expected.insert(expected.end(), one.begin(), one.end());
    }
    int updates = 0;
    while (fed->received.size() - before < expected.size() && updates < 1000) {
      if (movie.Update()) ++updates;
      Advance(0.002);
    }
    ASSERT_GE(fed->received.size() - before, expected.size());
    EXPECT_EQ(std::vector<int16_t>(fed->received.begin() + std::ptrdiff_t(before),
                                   fed->received.begin() +
                                       std::ptrdiff_t(before + expected.size())),
              expected);
  }
  // Stop pauses the sound with the picture and drops what waited.
  movie.Stop();
  EXPECT_TRUE(fed->paused);
  EXPECT_EQ(sound->FedStream_Queued(movie.GetSoundStream()), 0);
  // The game's pause levels hold the movie's sound like any stream.
  movie.Play(true);
  movie.Pause(false);
  ASSERT_TRUE(movie.Update());
  const int level = sound->PauseCurrentlyPlayingSounds();
  EXPECT_TRUE(fed->paused);
  sound->ResumeSounds(level);
  EXPECT_FALSE(fed->paused);
}

TEST_F(MovieSoundTest, WithoutASoundEngineOrATrackTheMoviePlaysSilent) {
  const std::string tone = WriteToneClip("tone.avi", 22050, 1, 12, 24);
  const std::string silent = WriteClip("silent.avi", 64, 48, 12, 24);
  {
    Movie movie;
    ASSERT_TRUE(movie.Open(silent.c_str()));
    EXPECT_EQ(movie.GetSoundStream(), -1);
    EXPECT_TRUE(library.FedStreams().empty());
  }
  SetGameSoundEngine(nullptr);
  Movie movie;
  ASSERT_TRUE(movie.Open(tone.c_str()));
  EXPECT_EQ(movie.GetSoundStream(), -1);
  movie.Play(false);
  const std::vector<Shot> shots = PlayOut(movie, 0.001, 2.0);
  EXPECT_EQ(shots.size(), 12u);
  EXPECT_TRUE(library.FedStreams().empty());
  SetGameSoundEngine(sound.get());
  // A movie whose slot went to another owner while it was open (a new
  // sound engine) forgets its stream without deleting the other's.
  Movie held;
  ASSERT_TRUE(held.Open(tone.c_str()));
  const int slot = held.GetSoundStream();
  ASSERT_GE(slot, 0);
  sound->FedStream_Delete(slot);
  const int other = sound->FedStream_Create(22050, 1);
  ASSERT_EQ(other, slot);
  held.Close();
  EXPECT_NE(sound->FedStreamHandle(other), 0u) << "not the movie's to delete";
}

}  // namespace
}  // namespace movietest
