// The global mix and the streams: clamps, rooms, low pass, the world's
// speed and its blend, and the stream slots.
#include <cmath>

#include "core/system/diagnostics/EngineLog.h"
#include "tests/audio/AudioTestSupport.h"

namespace {

// Sets the engine's world-wide values, then compares what its getters store with what reaches the
// fake library's voices, streams and master level. A test usually starts sounds on the shared
// tone, calls a setter and reads the voice back through VoiceOf. The library takes its time from
// the test's manual clock, so it and the engine move together. A change given 0 seconds applies at
// once; a longer one needs the clock advanced and then a Tick. Stream calls take a slot index,
// which StreamHandle turns into the library's own handle.
class MixTest : public ToneTest {
 protected:
  void SetUp() override {
    ToneTest::SetUp();
    // The lambda reads the clock on each call, so time added later with Advance reaches the
    // library too.
    library.clock = [this] { return clock.Now(); };
  }
  Miles2DSound* Playing2D() {
    Miles2DSound* sound = New2D(tone);
    sound->Play();
    return sound;
  }
  Miles3DSound* Playing3D() {
    Miles3DSound* sound = New3D(tone);
    sound->Play();
    return sound;
  }
};


// The world's cut-off is kept within 0.2 to 1: 3 is stored as 1 and 0.05 as 0.2. A 2D voice takes
// the cut-off itself, a 3D voice its complement as occlusion, so 0.2 arrives there as 0.8.
TEST_F(MixTest, WorldLowPassIsClampedAndReachesVoicesAndStreams) {
  Miles2DSound* flat = Playing2D();
  Miles3DSound* spatial = Playing3D();
  const int stream = engine->StreamingSound_Create(tone.c_str());
  ASSERT_GE(stream, 0);
  struct Case {
    float set, stored;
  };
  // Falling values: each reaches the voices (a raised one would pass them
  // by, below).
  for (const Case c : {Case{3, 1}, Case{0.5f, 0.5f}, Case{0.05f, 0.2f}}) {
    engine->SetLowPass(c.set);
    EXPECT_FLOAT_EQ(engine->GetLowPass(), c.stored) << c.set;
    EXPECT_FLOAT_EQ(VoiceOf(flat)->lowPass, c.stored) << c.set;
    EXPECT_FLOAT_EQ(VoiceOf(spatial)->occlusion, 1 - c.stored) << c.set;
  }
  // A stream keeps the lowest cut-off it was given (0.2) until its own is set.
  EXPECT_FLOAT_EQ(library.FindStream(engine->StreamHandle(stream))->lowPass, 0.2f);
  engine->StreamingSound_SetLowPass(stream, 0.9f);
  EXPECT_FLOAT_EQ(engine->StreamingSound_GetLowPass(stream), 0.9f);
}

// The world's low pass reaches only the voices whose own cut-off lies above
// the new value; a voice at or below it keeps what it hears, also when the
// world's value rises past its own.
TEST_F(MixTest, WorldLowPassReachesOnlyVoicesWhoseOwnValueIsAbove) {
  struct Case {
    float own, world;   // the sound's own cut-off, the world's new value
    float heard;        // the cut-off its voice has then
  };
  // Each voice first hears 0.3 (the world's value below every own one).
  for (const Case c : {Case{0.5f, 0.8f, 0.3f}, Case{0.9f, 0.8f, 0.8f}, Case{0.8f, 0.8f, 0.3f},
                       Case{0.4f, 0.25f, 0.25f}, Case{1.0f, 1.0f, 0.3f}}) {
    Miles2DSound* flat = Playing2D();
    Miles3DSound* spatial = Playing3D();
    // The own cut-offs go in before the world drops to 0.3. The lowest of them is 0.4, so both
    // voices are pulled down to 0.3 and every case starts from the same heard value.
    flat->SetLowPass(c.own);
    spatial->SetLowPass(c.own);
    engine->SetLowPass(0.3f);
    ASSERT_FLOAT_EQ(VoiceOf(flat)->lowPass, 0.3f) << c.own;
    // The comparison is strict: an own value of 0.9 lies above 0.8 and its voice moves to 0.8,
    // while an own value of exactly 0.8 is passed by and its voice stays at 0.3.
    engine->SetLowPass(c.world);
    EXPECT_FLOAT_EQ(VoiceOf(flat)->lowPass, c.heard) << c.own << " under " << c.world;
    EXPECT_FLOAT_EQ(VoiceOf(spatial)->occlusion, 1 - c.heard) << c.own << " under " << c.world;
    // The pair stays in the engine but stops playing, so the next case checks two sounds of its
    // own.
    flat->Pause();
    spatial->Pause();
  }
}

// A voice hears the lower of the two cut-offs: own 0.8 under the world's 0.6 gives 0.6, or 0.4 as
// occlusion. A sound that keeps its own speed is left out and stays at 1. The default for all
// sounds may fall to 0, unlike the world's value, which stops at 0.2.
TEST_F(MixTest, AllSoundsLowPassSetsOwnValuesAndTheDefault) {
  Miles2DSound* flat = Playing2D();
  Miles3DSound* spatial = Playing3D();
  Miles2DSound* same = Playing2D();
  same->SetAlwaysSameSpeed(true);
  engine->SetLowPass(0.6f);
  engine->SetAllSoundsToLowPass(0.8f);
  EXPECT_FLOAT_EQ(flat->ownLowPass, 0.8f);
  EXPECT_FLOAT_EQ(VoiceOf(flat)->lowPass, 0.6f);
  EXPECT_FLOAT_EQ(VoiceOf(spatial)->occlusion, 0.4f);
  EXPECT_FLOAT_EQ(same->ownLowPass, 1.0f);
  EXPECT_FLOAT_EQ(engine->GetDefaultLowPass(), 0.8f);
  engine->SetAllSoundsToLowPass(-4);
  EXPECT_FLOAT_EQ(engine->GetDefaultLowPass(), 0.0f);
}

TEST_F(MixTest, RoomsSelectTheirPresetsAndIntensitiesFade) {
  struct Case {
    int set, room;
  };
  // A room number outside the accepted range selects room 0 instead of keeping the previous room:
  // 30 and -1 both end as 0.
  for (const Case c : {Case{30, 0}, Case{25, 25}, Case{-1, 0}, Case{7, 7}}) {
    engine->SetRoom(c.set, true);
    EXPECT_EQ(engine->GetCurrentRoomType(), c.room);
    EXPECT_EQ(library.masterRoom, c.room);
  }
  Miles2DSound* flat = Playing2D();
  // Zero seconds puts the level at 0 at once, giving the two-second fade that follows a known
  // start. After 1000 ms it is half way, at 0.5.
  engine->SetRoomIntensity2D(0, 0);
  engine->SetRoomIntensity2D(1, 2);
  clock.Advance(1000);
  // Tick is passed 0, so the fade's progress comes from the clock and not from the argument.
  engine->Tick(0);
  EXPECT_NEAR(flat->reverbFade.current, 0.5f, 0.01f);
  EXPECT_NEAR(VoiceOf(flat)->wet, 0.5f, 0.01f);
  clock.Advance(1000);
  engine->Tick(0);
  EXPECT_FLOAT_EQ(flat->reverbFade.current, 1.0f);
  engine->SetRoomIntensity2D(-1, 2);  // the current level: nothing changes
  EXPECT_FLOAT_EQ(engine->GetCurrent2DIntensity(), 1.0f);
}

// The effects volume is held multiplied by the master level, while its getter answers the ratio.
// With effects at 0.5 and master at 0.8 the product is 0.4, which the voice plays at, and 0.4 /
// 0.8 gives back 0.5. A master level of 0 is stored as 0.0001, so that ratio keeps a divisor above
// zero.
TEST_F(MixTest, MasterLevelHasAFloorAndEffectsKeepTheirRatio) {
  Miles3DSound* spatial = Playing3D();
  engine->Set3DDigitalEffectsVolume(0.5f);
  EXPECT_FLOAT_EQ(VoiceOf(spatial)->left, 0.5f);
  engine->SetMasterVolumeLevel(0.8f);
  EXPECT_FLOAT_EQ(library.masterVolume, 0.8f);
  EXPECT_FLOAT_EQ(Access::EffectsVolume(*engine), 0.4f);
  EXPECT_FLOAT_EQ(engine->Get3DDigitalEffectsVolume(), 0.5f);
  EXPECT_FLOAT_EQ(VoiceOf(spatial)->left, 0.4f);
  engine->SetMasterVolumeLevel(0);
  EXPECT_FLOAT_EQ(library.masterVolume, 0.0001f);
  engine->SetStreamingVolume(7);
  float volume = 0;
  engine->GetStreamingVolume(volume);
  EXPECT_FLOAT_EQ(volume, 1.0f);
}

TEST_F(MixTest, SpeedHalvesRatesAtOnceAndBlendsBackOverFrames) {
  Miles2DSound* flat = Playing2D();
  Miles3DSound* spatial = Playing3D();
  // Speed factors of exactly 1 take any random spread out of the rates, so 44100 at half speed
  // must be exactly 22050.
  flat->speedFactor = spatial->speedFactor = 1;
  flat->ApplyPlaybackRate();
  const int32_t duration = flat->duration;
  engine->SetSpeed(0.5f, 0);
  EXPECT_EQ(VoiceOf(flat)->rate, 22050);
  EXPECT_EQ(VoiceOf(spatial)->rate, 22050);
  EXPECT_EQ(flat->duration, 2 * duration);
  // Blending from 0.5 to 1 over two seconds gives 0.75 after the first 1000 ms.
  engine->SetSpeed(1, 2);
  clock.Advance(1000);
  engine->Tick(0);
  EXPECT_NEAR(engine->GetSpeed(), 0.75f, 0.001f);
  clock.Advance(1000);
  engine->Tick(0);
  EXPECT_FLOAT_EQ(engine->GetSpeed(), 1.0f);
  EXPECT_EQ(VoiceOf(flat)->rate, 44100);
}

// Zero and negative speeds are raised to 0.001. Speeds that are not finite are ignored, with or
// without a blend time, so both the current and the target speed stay at the 2 set just before.
TEST_F(MixTest, SpeedsThatAreNoSpeedAreHandledAsASoundsOwn) {
  engine->SetSpeed(0, 0);
  EXPECT_FLOAT_EQ(engine->GetSpeed(), 0.001f);
  engine->SetSpeed(-3, 0);
  EXPECT_FLOAT_EQ(engine->GetSpeed(), 0.001f);
  engine->SetSpeed(2, 0);
  engine->SetSpeed(NAN, 0);
  engine->SetSpeed(INFINITY, 1);
  EXPECT_FLOAT_EQ(engine->GetSpeed(), 2.0f);
  EXPECT_FLOAT_EQ(engine->GetTargetSpeed(), 2.0f);
}

TEST_F(MixTest, SpreadAndObstructionSettingsAreClamped) {
  engine->SetSoundSpeedRandomizer(-2);
  // The spread stays below 1: even -2 ends as 0.99.
  EXPECT_FLOAT_EQ(Access::SpeedRandomizer(*engine), 0.99f);
  // Both distances are given as 1000; the far one is stored 0.01 further out, so the range between
  // them is never empty.
  engine->SetObstructionProperties(4, 0.2f, 0, 1, 1, 1000, 1000);
  EXPECT_FLOAT_EQ(Access::ObstructionFarDistance(*engine), 1000.01f);
  engine->SetDefaultObstruction(true);
  EXPECT_TRUE(engine->GetDefaultObstruction());
}

// Each expected line is the opcode followed by the arguments, floats with two decimals and a bool
// as 1 or 0.
TEST_F(MixTest, MixSettersAreRecordedUnderTheirOpcodes) {
  CallLog log;
  engine->SetAudioRecorder(&log);
  engine->SetSpeed(0.5f, 1);
  engine->SetLowPass(0.5f);
  engine->SetMasterVolumeLevel(1);
  engine->SetStreamingVolume(0.5f);
  engine->Set3DDigitalEffectsVolume(1);
  engine->SetSoundSpeedRandomizer(0.1f);
  engine->SetAllSoundsToLowPass(1);
  engine->SetDefaultObstruction(true);
  engine->SetObstructionProperties(1, 2, 0, 1, 1, 3, 4);
  // The log is a local, so the engine must let go of it before the test ends.
  engine->SetAudioRecorder(nullptr);
  EXPECT_EQ(log.calls, (std::vector<std::string>{"1 0.50 1.00", "2 0.50", "3 1.00", "5 0.50",
                                                 "6 1.00", "9 0.10", "10 1.00", "11 1",
                                                 "12 1.00 2.00 0.00 1.00 1.00 3.00 4.00"}));
}

// ---------------------------------------------------------------- streams

TEST_F(MixTest, StreamSlotsAreReusedAndKeepTheVolumeTheyWereLeftWith) {
  const int first = engine->StreamingSound_Create(tone.c_str());
  ASSERT_EQ(first, 0);
  float volume = -1;
  engine->StreamingSound_GetVolume(first, volume);
  EXPECT_FLOAT_EQ(volume, 0.0f);  // a slot never used starts silent
  EXPECT_FLOAT_EQ(library.FindStream(engine->StreamHandle(first))->left, 0.0f);
  // Deleting frees the slot for the next stream, which then starts at volume 1 and not at the 0 of
  // a slot never used.
  engine->StreamingSound_Delete(first);
  EXPECT_FLOAT_EQ(engine->StreamingSound_GetLowPass(first), 1.0f);
  const int again = engine->StreamingSound_Create(tone.c_str());
  EXPECT_EQ(again, first);
  engine->StreamingSound_GetVolume(again, volume);
  EXPECT_FLOAT_EQ(volume, 1.0f);
  struct Case {
    float set, stored;
  };
  // Stream volume has a floor of 0 but is not capped at 1: 2 is kept as it is.
  for (const Case c : {Case{-3, 0}, Case{2, 2}, Case{0.5f, 0.5f}}) {
    engine->StreamingSound_SetVolume(again, c.set);
    engine->StreamingSound_GetVolume(again, volume);
    EXPECT_FLOAT_EQ(volume, c.stored);
  }
  // A file that cannot be opened answers -1 and leaves the slot table at its one entry.
  EXPECT_EQ(engine->StreamingSound_Create((folder / "missing.mp3").c_str()), -1);
  EXPECT_EQ(Access::StreamSlots(*engine), 1);
}

TEST_F(MixTest, StreamIndicesThatNameNoStreamDoNothing) {
  const int stream = engine->StreamingSound_Create(tone.c_str());
  engine->StreamingSound_Delete(stream);
  // The indices are a negative one, the slot just emptied, the first one past the table and one
  // far beyond it.
  for (const int bad : {-1, stream, 1, 1000000}) {
    engine->StreamingSound_Play(bad);
    engine->StreamingSound_SetVolume(bad, 1);
    engine->StreamingSound_SetLoopCount(bad, 0);
    engine->StreamingSound_Delete(bad);
    // The volume getter leaves its argument alone when there is no stream, so the 7 must survive;
    // the low pass and loop count getters answer 1 and 0 instead.
    float volume = 7;
    engine->StreamingSound_GetVolume(bad, volume);
    EXPECT_FLOAT_EQ(volume, 7.0f);
    EXPECT_FLOAT_EQ(engine->StreamingSound_GetLowPass(bad), 1.0f);
    EXPECT_EQ(engine->StreamingSound_GetLoopCount(bad), 0);
    EXPECT_FALSE(engine->StreamingSound_IsPlaying(bad));
  }
}

// A new stream is opened at its file's rate times the world's speed, 22050 * 0.5 = 11025, and a
// later speed change reaches it while it is open. Its first user data entry holds the slot index.
TEST_F(MixTest, AStreamTakesTheWorldsSpeedAndPlaysAndPauses) {
  const std::string slow = Tone("slow", ToneSpec{.rate = 22050, .frames = 22050});
  engine->SetSpeed(0.5f, 0);
  const int stream = engine->StreamingSound_Create(slow.c_str());
  FakeSoundLibrary::Stream* s = library.FindStream(engine->StreamHandle(stream));
  EXPECT_EQ(s->rate, 11025);
  EXPECT_EQ(s->userData[0], stream);
  engine->StreamingSound_Play(stream);
  EXPECT_TRUE(engine->StreamingSound_IsPlaying(stream));
  engine->StreamingSound_Stop(stream);
  EXPECT_FALSE(engine->StreamingSound_IsPlaying(stream));
  engine->StreamingSound_Resume(stream);
  EXPECT_TRUE(engine->StreamingSound_IsPlaying(stream));
  engine->SetSpeed(1, 0);
  EXPECT_EQ(s->rate, 22050);
}

TEST_F(MixTest, AStreamWhoseFileBrokeOffIsReportedOnce) {
  std::vector<std::string> lines;
  GEngineLog.SetCapture(&lines);
  GEngineLog.SetTerminal(false);
  const int stream = engine->StreamingSound_Create(tone.c_str());
  engine->StreamingSound_Play(stream);
  // StopFinishedSounds is the call that notices a broken stream; a healthy one must log nothing.
  engine->StopFinishedSounds();
  EXPECT_TRUE(lines.empty());
  library.FindStream(engine->StreamHandle(stream))->failed = true;
  engine->StopFinishedSounds();
  engine->StopFinishedSounds();
  // The capture is released before the first ASSERT, which could leave the test early with the log
  // still pointing at a local vector.
  GEngineLog.SetCapture(nullptr);
  GEngineLog.SetTerminal(true);
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_NE(lines[0].find("ended early"), std::string::npos) << lines[0];
}

}  // namespace
