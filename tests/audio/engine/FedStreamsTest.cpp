// The sound engine's fed streams: slots over the library's fed streams,
// the owner's pause beside the game's pause levels, the stream volume, and
// what happens to slots and levels as owners come and go.
#include <gtest/gtest.h>

#include "tests/audio/AudioTestSupport.h"

namespace {

using Fed = FakeSoundLibrary::FedStream;

class FedStreamsTest : public AudioTest {
 public:
  const Fed* Library(int index) { return library.FindFedStream(engine->FedStreamHandle(index)); }
};

TEST_F(FedStreamsTest, SlotsReachTheLibraryWithTheStreamVolumeAndRefuseWhatItRefuses) {
  EXPECT_EQ(engine->FedStream_Create(7000, 1), -1);
  EXPECT_EQ(engine->FedStream_Create(22050, 5), -1);
  const int a = engine->FedStream_Create(22050, 1);
  const int b = engine->FedStream_Create(44100, 2);
  ASSERT_GE(a, 0);
  ASSERT_GE(b, 0);
  EXPECT_NE(a, b);
  ASSERT_NE(Library(a), nullptr);
  EXPECT_EQ(Library(a)->rate, 22050);
  EXPECT_EQ(Library(b)->channels, 2);
  EXPECT_TRUE(Library(a)->paused) << "a new one waits for its owner";
  EXPECT_TRUE(engine->FedStream_IsPaused(a));

  engine->SetStreamingVolume(0.5f);
  engine->FedStream_SetVolume(a, 0.8f);
  EXPECT_FLOAT_EQ(Library(a)->volume, 0.4f);
  EXPECT_FLOAT_EQ(Library(b)->volume, 0.5f);
  engine->FedStream_SetVolume(a, 7.0f);
  EXPECT_FLOAT_EQ(Library(a)->volume, 0.5f);

  const int16_t samples[4] = {1, 2, 3, 4};
  EXPECT_TRUE(engine->FedStream_Queue(a, samples, 4));
  EXPECT_EQ(engine->FedStream_Queued(a), 4);
  EXPECT_FALSE(engine->FedStream_Queue(a, samples, 0));
  engine->FedStream_Flush(a);
  EXPECT_EQ(engine->FedStream_Queued(a), 0);
  EXPECT_EQ(Library(a)->flushes, 1);

  // A deleted slot is nobody's: every call on it does nothing; the next
  // stream takes it.
  const SoundHandle gone = engine->FedStreamHandle(a);
  engine->FedStream_Delete(a);
  EXPECT_EQ(library.FindFedStream(gone), nullptr);
  EXPECT_FALSE(engine->FedStream_Queue(a, samples, 4));
  engine->FedStream_Pause(a, false);
  EXPECT_TRUE(engine->FedStream_IsPaused(a));
  for (int index : {-1, 99}) {
    EXPECT_FALSE(engine->FedStream_Queue(index, samples, 4));
    EXPECT_EQ(engine->FedStream_Queued(index), 0);
    EXPECT_EQ(engine->FedStreamHandle(index), 0u);
  }
  EXPECT_EQ(engine->FedStream_Create(22050, 1), a);
}

TEST_F(FedStreamsTest, PauseLevelsHoldWhatSoundsAndGiveBackOnlyThat) {
  const int playing = engine->FedStream_Create(22050, 1);
  const int waiting = engine->FedStream_Create(22050, 1);
  engine->FedStream_Pause(playing, false);
  EXPECT_FALSE(Library(playing)->paused);

  const int level = engine->PauseCurrentlyPlayingSounds();
  EXPECT_TRUE(Library(playing)->paused);
  EXPECT_TRUE(engine->FedStream_IsPaused(playing));
  // The owner's switch does not undo the level's hold...
  engine->FedStream_Pause(playing, true);
  engine->FedStream_Pause(playing, false);
  EXPECT_TRUE(Library(playing)->paused);
  // ...and a stream its owner had paused was not held: it plays when asked.
  engine->FedStream_Pause(waiting, false);
  EXPECT_FALSE(Library(waiting)->paused);

  engine->ResumeSounds(level);
  EXPECT_FALSE(Library(playing)->paused);
  EXPECT_FALSE(Library(waiting)->paused);

  // A held stream deleted and its slot taken by a new owner: the level's
  // end leaves the newcomer as its owner set it.
  const int again = engine->PauseCurrentlyPlayingSounds();
  engine->FedStream_Delete(playing);
  const int newcomer = engine->FedStream_Create(22050, 1);
  ASSERT_EQ(newcomer, playing);
  engine->ResumeSounds(again);
  EXPECT_TRUE(Library(newcomer)->paused);
  EXPECT_FALSE(Library(waiting)->paused);

  // LoadReset drops the levels and with them their holds; StopAllSounds
  // pauses every stream for its owner to restart.
  engine->PauseCurrentlyPlayingSounds();
  EXPECT_TRUE(Library(waiting)->paused);
  engine->LoadReset();
  EXPECT_FALSE(Library(waiting)->paused) << "still its owner's";
  engine->StopAllSounds();
  EXPECT_TRUE(Library(waiting)->paused);
  engine->FedStream_Pause(waiting, false);
  EXPECT_FALSE(Library(waiting)->paused);
}

}  // namespace
