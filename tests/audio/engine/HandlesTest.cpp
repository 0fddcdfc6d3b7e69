// The handle interface: creation with its options, the answers for handles
// that name nothing, the two independent counters, the recorder's view of
// every operation and the speed change that rescales a sound's time.
#include <cmath>

#include "core/files/GFile.h"
#include "tests/audio/AudioTestSupport.h"

namespace {

class HandlesTest : public ToneTest {};


// A handle that names no sound (never given, deleted, or of the other kind)
// makes every operation do nothing and every getter give its default.
TEST_F(HandlesTest, OperationsOnAMissingHandleDoNothingAndGettersAnswerDefaults) {
  const int deleted = engine->Sound3D_Create(tone.c_str(), 0);
  engine->Sound3D_Delete(deleted);
  GMemFile out;
  out.OpenGrowable("saved", "", nullptr);
  for (int h : {-1, 99, deleted}) {
    engine->Sound2D_Play(h);
    engine->Sound2D_PlayAndForget(h);
    engine->Sound2D_Resume(h);
    engine->Sound2D_Stop(h);
    engine->Sound2D_Forget(h);
    engine->Sound2D_Delete(h);
    engine->Sound2D_SetDontSave(h);
    engine->Sound2D_SetLoopCount(h, 3);
    engine->Sound2D_SetVolume(h, 0.5f, 1);
    engine->Sound2D_NoSpeedRandomize(h);
    engine->Sound2D_SetSoundSpeed(h, 2);
    engine->Sound2D_SetAlwaysSameSpeed(h, true);
    engine->Sound2D_SetLowPass(h, 0.5f);
    engine->Sound3D_Play(h);
    engine->Sound3D_PlayAndForget(h);
    engine->Sound3D_Resume(h);
    engine->Sound3D_Stop(h);
    engine->Sound3D_Forget(h);
    engine->Sound3D_Delete(h);
    engine->Sound3D_SetDontSave(h);
    engine->Sound3D_SetPosition(h, Vector(1, 2, 3));
    engine->Sound3D_SetLoopCount(h, 3);
    engine->Sound3D_SetVolume(h, 0.5f, 1);
    engine->Sound3D_SetIntensity(h, 0.5f, 1);
    engine->Sound3D_SetHearingDistance(h, 1, 2);
    engine->Sound3D_SetObstructed(h, true);
    engine->Sound3D_SetNoSpeedRandomize(h);
    engine->Sound3D_SetSoundSpeed(h, 2);
    engine->Sound3D_SetVelocity(h, Vector(1, 0, 0));
    engine->Sound3D_SetLowPass(h, 0.5f);
    engine->Sound3D_SetOrientation(h, Vector(0, 0, 1), Vector(0, 1, 0));

    EXPECT_FALSE(engine->Sound2D_IsPlaying(h)) << h;
    EXPECT_EQ(engine->Sound2D_GetVolume(h), 1.0f) << h;
    EXPECT_EQ(engine->Sound2D_GetLowPass(h), 1.0f) << h;
    EXPECT_FALSE(engine->Sound2D_Save(h, &out)) << h;
    EXPECT_FALSE(engine->Sound3D_IsPlaying(h)) << h;
    EXPECT_FALSE(engine->Sound3D_IsObstructed(h)) << h;
    EXPECT_FALSE(engine->Sound3D_HasAlwaysSameSpeed(h)) << h;
    EXPECT_EQ(engine->Sound3D_GetVolume(h), 1.0f) << h;
    EXPECT_EQ(engine->Sound3D_GetLowPass(h), 1.0f) << h;
    EXPECT_FALSE(engine->Sound3D_Save(h, &out)) << h;
  }
  EXPECT_EQ(out.GetSize(), 0);
  EXPECT_EQ(Access::Sounds2D(*engine), 0);
  EXPECT_EQ(Access::Sounds3D(*engine), 0);
  EXPECT_EQ(Access::Voices2D(*engine), 0);
  EXPECT_EQ(Access::Voices3D(*engine), 0);
}

TEST_F(HandlesTest, CreationAnswersMinusOneWithoutDriverProviderOrFile) {
  EXPECT_EQ(engine->Sound2D_Create("missing", 0), -1);
  EXPECT_EQ(engine->Sound2D_CreateEx("missing", 0, 1, false, false, true, 1, false), -1);
  EXPECT_EQ(engine->Sound3D_Create("missing", 0), -1);
  EXPECT_EQ(engine->Sound3D_CreateEx("missing", 0, true, 1, Vector(0, 0, 0), 1, 10, 1, false, false,
                                     false, 1),
            -1);
  // A failed creation consumes no handle.
  EXPECT_EQ(engine->Sound2D_Create(tone.c_str(), 0), 0);
  EXPECT_EQ(engine->Sound3D_Create(tone.c_str(), 0), 0);
}

// 2D and 3D handles are counted apart, from 0, and never reused.
TEST_F(HandlesTest, TwoDAndThreeDCountTheirHandlesApart) {
  EXPECT_EQ(engine->Sound2D_Create(tone.c_str(), 0), 0);
  EXPECT_EQ(engine->Sound3D_Create(tone.c_str(), 0), 0);
  EXPECT_EQ(engine->Sound3D_Create(tone.c_str(), 0), 1);
  engine->Sound2D_Delete(0);
  EXPECT_EQ(engine->Find2DSound(0), nullptr);
  EXPECT_NE(engine->Find3DSound(0), nullptr);
  EXPECT_EQ(engine->Sound2D_Create(tone.c_str(), 0), 1);
  engine->Sound3D_Play(0);
  EXPECT_TRUE(engine->Sound3D_IsPlaying(0));
  EXPECT_FALSE(engine->Sound2D_IsPlaying(0));
}

// Every operation with an opcode reports it (with its arguments) before it
// looks the handle up, so calls on handles that name nothing are recorded
// too; 3D creation without a provider records nothing, 2D creation without
// a driver does.
TEST_F(HandlesTest, EveryOperationReportsItsOpcodeBeforeTheLookUp) {
  CallLog log;
  engine->SetAudioRecorder(&log);
  engine->Sound2D_CreateEx("x", 3, 0.5f, true, false, false, 0.25f, true);
  engine->Sound2D_Play(7);
  engine->Sound2D_PlayAndForget(7);
  engine->Sound2D_Resume(7);
  engine->Sound2D_Stop(7);
  engine->Sound2D_Forget(7);
  engine->Sound2D_Delete(7);
  engine->Sound2D_SetDontSave(7);
  engine->Sound2D_SetLoopCount(7, 4);
  engine->Sound2D_SetVolume(7, 0.5f, 2);
  engine->Sound2D_NoSpeedRandomize(7);
  engine->Sound2D_SetSoundSpeed(7, 1.5f);
  engine->Sound2D_SetAlwaysSameSpeed(7, true);
  engine->Sound2D_SetLowPass(7, 0.75f);
  engine->Sound3D_CreateEx("x", 1, true, 2.9f, Vector(1, 2, 3), 0.5f, 9, 1, true, false, true,
                           0.5f);
  engine->Sound3D_Play(7);
  engine->Sound3D_PlayAndForget(7);
  engine->Sound3D_Resume(7);
  engine->Sound3D_Stop(7);
  engine->Sound3D_Forget(7);
  engine->Sound3D_Delete(7);
  engine->Sound3D_SetDontSave(7);
  engine->Sound3D_SetPosition(7, Vector(1, 2, 3));
  engine->Sound3D_SetLoopCount(7, 4);
  engine->Sound3D_SetVolume(7, 0.5f, 2);
  engine->Sound3D_SetIntensity(7, 0.25f, 1);
  engine->Sound3D_SetHearingDistance(7, 1, 20);
  engine->Sound3D_SetObstructed(7, false);
  engine->Sound3D_SetNoSpeedRandomize(7);
  engine->Sound3D_SetSoundSpeed(7, 0.5f);
  engine->Sound3D_SetVelocity(7, Vector(0, 0, 4));
  engine->Sound3D_SetLowPass(7, 0.75f);
  engine->Sound3D_SetOrientation(7, Vector(0, 0, 1), Vector(0, 1, 0));
  engine->Sound2D_IsPlaying(7);  // getters record nothing
  engine->Sound3D_GetVolume(7);
  EXPECT_FALSE(engine->Set3DSoundProvider(-1));  // closes the provider
  engine->Sound3D_Create("x", 1);
  engine->Sound3D_CreateEx("x", 1, true, 1, Vector(0, 0, 0), 1, 2, 1, false, false, false, 1);
  engine->SetAudioRecorder(nullptr);
  EXPECT_EQ(log.calls, (std::vector<std::string>{
                           "22 x 3 0.50 1 0 0 0.25 1",
                           "23 7",
                           "24 7",
                           "25 7",
                           "26 7",
                           "27 7",
                           "28 7",
                           "29 7",
                           "30 7 4",
                           "31 7 0.50 2.00",
                           "32 7",
                           "33 7 1.50",
                           "34 7 1",
                           "35 7 0.75",
                           "37 x 1 1 2.90 (1 2 3) 0.50 9.00 1.00 1 0 1 0.50",
                           "38 7",
                           "39 7",
                           "40 7",
                           "41 7",
                           "42 7",
                           "43 7",
                           "44 7",
                           "45 7 (1 2 3)",
                           "46 7 4",
                           "47 7 0.50 2.00",
                           "48 7 0.25 1.00",
                           "49 7 1.00 20.00",
                           "50 7 0",
                           "51 7",
                           "52 7 0.50",
                           "53 7 (0 0 4)",
                           "54 7 0.75",
                           "55 7 (0 0 1) (0 1 0)",
                       }));
}

TEST_F(HandlesTest, TwoDCreateExAppliesItsOptions) {
  Access::SpeedRandomizer(*engine) = 0.5f;
  engine->SetRoomIntensity2D(0.5f, 0);
  const int h = engine->Sound2D_CreateEx(tone.c_str(), 9, 0.25f, true, true, true, 0.5f, true);
  Miles2DSound* sound = engine->Find2DSound(h);
  ASSERT_NE(sound, nullptr);
  EXPECT_EQ(sound->priority, 9);
  EXPECT_FLOAT_EQ(engine->Sound2D_GetVolume(h), 0.25f);
  EXPECT_EQ(sound->flags, MilesSound::kSameSpeed | MilesSound::kDontSave | MilesSound::kForget |
                              MilesSound::kPlaying);
  EXPECT_EQ(sound->speedFactor, 1.0f);
  EXPECT_FLOAT_EQ(sound->ownReverb, 0.5f);
  EXPECT_FLOAT_EQ(sound->reverbFade.current, 0.25f);
  EXPECT_GE(sound->voice, 0);
  EXPECT_EQ(VoiceOf(sound)->rate, 44100);
}

// Loops are truncated (2.9 plays twice); obstructable is set or cleared
// whatever the default; the effects level is the room's share of reverb.
TEST_F(HandlesTest, ThreeDCreateExAppliesItsOptions) {
  Access::DefaultObstruction(*engine) = true;
  engine->SetRoomIntensity3D(0.5f, 0);
  const int h = engine->Sound3D_CreateEx(tone.c_str(), 4, true, 2.9f, Vector(1, 2, 3), 0.5f, 40,
                                         0.75f, true, true, false, 0.5f);
  Miles3DSound* sound = engine->Find3DSound(h);
  ASSERT_NE(sound, nullptr);
  EXPECT_EQ(sound->loopCount, 2);
  EXPECT_EQ(sound->duration, 2000);
  EXPECT_TRUE(engine->Sound3D_IsPlaying(h));
  EXPECT_FALSE(engine->Sound3D_IsObstructed(h));
  EXPECT_EQ(sound->flags & MilesSound::kDontSave, MilesSound::kDontSave);
  EXPECT_FLOAT_EQ(sound->minDistance, 0.5f);
  EXPECT_FLOAT_EQ(sound->maxDistance, 40);
  EXPECT_FLOAT_EQ(engine->Sound3D_GetVolume(h), 0.75f);
  EXPECT_FLOAT_EQ(sound->effectsFade.current, 0.25f);
  ASSERT_NE(VoiceOf(sound), nullptr);
  EXPECT_EQ(VoiceOf(sound)->loops, 2);
  EXPECT_FLOAT_EQ(VoiceOf(sound)->position3D.z, -3);
  clock.Advance(1999);
  EXPECT_TRUE(engine->Sound3D_IsPlaying(h));
  VoiceOf(sound)->status = kSoundDone;
  EXPECT_FALSE(engine->Sound3D_IsPlaying(h));

  const int plain = engine->Sound3D_Create(tone.c_str(), 0);
  EXPECT_TRUE(engine->Sound3D_IsObstructed(plain));  // the default
  engine->Sound3D_SetObstructed(plain, false);
  EXPECT_FALSE(engine->Sound3D_IsObstructed(plain));
  engine->Sound3D_SetIntensity(plain, 0.8f, 0);
  EXPECT_FLOAT_EQ(engine->Find3DSound(plain)->effectsFade.current, 0.4f);
}

// Stop keeps the place, Resume goes on from it, Forget deletes once done.
TEST_F(HandlesTest, StopResumeAndForgetByHandle) {
  const int h = engine->Sound2D_Create(tone.c_str(), 0);
  engine->Sound2D_SetLoopCount(h, 3);
  engine->Sound2D_Play(h);
  Miles2DSound* sound = engine->Find2DSound(h);
  VoiceOf(sound)->position = 22050 * 2;
  VoiceOf(sound)->loops = 2;
  engine->Sound2D_Stop(h);
  EXPECT_FALSE(engine->Sound2D_IsPlaying(h));
  EXPECT_EQ(sound->samplePosition, 22050 * 2);
  engine->Sound2D_Resume(h);
  EXPECT_EQ(sound->duration, 1500);
  EXPECT_EQ(VoiceOf(sound)->position, 22050 * 2);
  engine->Sound2D_Forget(h);
  engine->StopFinishedSounds();
  EXPECT_NE(engine->Find2DSound(h), nullptr);
  VoiceOf(sound)->status = kSoundDone;
  engine->StopFinishedSounds();
  EXPECT_EQ(engine->Find2DSound(h), nullptr);
}

// Halving the speed of a sound 400 ms into a one-second pass: the 400 ms
// played count as 800 at the new speed, and 1200 ms are left, not 600.
TEST_F(HandlesTest, ASpeedChangeRescalesTheTimeAlreadyPlayedAndTheTimeLeft) {
  library.voiceCap2D = 0;
  const int h = engine->Sound2D_Create(tone.c_str(), 0);
  engine->Sound2D_NoSpeedRandomize(h);
  engine->Sound2D_Play(h);
  Miles2DSound* sound = engine->Find2DSound(h);
  clock.Advance(400);
  engine->Sound2D_SetSoundSpeed(h, 0.5f);
  EXPECT_EQ(sound->startTick, clock.Now() - 800);
  EXPECT_EQ(sound->duration, 2000);
  clock.Advance(1199);
  EXPECT_TRUE(engine->Sound2D_IsPlaying(h));
  clock.Advance(1);
  EXPECT_FALSE(engine->Sound2D_IsPlaying(h));
}

// The voice's rate follows the sound's speed and the world's, unless the
// sound keeps its own speed (slow motion does not reach it).
TEST_F(HandlesTest, TheVoiceRateFollowsTheSpeedAndTheWorldUnlessTheSoundKeepsItsOwn) {
  Access::CurrentSpeed(*engine) = 0.5f;
  struct Case {
    bool sameSpeed;
    float speed;
    int rate;
  };
  for (const Case c : {Case{false, 1.5f, 33075}, Case{true, 1.5f, 66150}, Case{true, 0, 44},
                       Case{false, 2, 44100}}) {
    const int h = engine->Sound3D_Create(tone.c_str(), 0);
    engine->Sound3D_SetNoSpeedRandomize(h);
    Miles3DSound* sound = engine->Find3DSound(h);
    sound->SetAlwaysSameSpeed(c.sameSpeed);
    engine->Sound3D_Play(h);
    engine->Sound3D_SetSoundSpeed(h, c.speed);
    EXPECT_EQ(VoiceOf(sound)->rate, c.rate) << c.speed;
    EXPECT_EQ(engine->Sound3D_HasAlwaysSameSpeed(h), c.sameSpeed);
    engine->Sound3D_Delete(h);
  }
}

// Speeds that could divide by zero or reach a float-to-int conversion: 0 is
// raised to 0.001, a speed that is not finite is refused, and a speed factor
// that was never positive gives no ratio to rescale the timeline by.
TEST_F(HandlesTest, ASpeedOfZeroIsRaisedAndWildSpeedsChangeNothing) {
  library.voiceCap2D = 0;
  const int h = engine->Sound2D_Create(tone.c_str(), 0);
  Miles2DSound* sound = engine->Find2DSound(h);
  engine->Sound2D_NoSpeedRandomize(h);
  engine->Sound2D_Play(h);
  clock.Advance(10);
  engine->Sound2D_SetSoundSpeed(h, 0);
  EXPECT_FLOAT_EQ(sound->speedFactor, 0.001f);
  EXPECT_NEAR(double(clock.Now() - sound->startTick), 10000, 1);
  EXPECT_NEAR(sound->duration, 1000000, 1);
  for (float wild : {NAN, INFINITY, -INFINITY}) {
    engine->Sound2D_SetSoundSpeed(h, wild);
    EXPECT_FLOAT_EQ(sound->speedFactor, 0.001f);
  }
  sound->speedFactor = 0;
  const uint32_t start = sound->startTick;
  const int32_t duration = sound->duration;
  engine->Sound2D_SetSoundSpeed(h, 1);
  EXPECT_EQ(sound->speedFactor, 1.0f);
  EXPECT_EQ(sound->startTick, start);
  EXPECT_EQ(sound->duration, duration);
}

}  // namespace
