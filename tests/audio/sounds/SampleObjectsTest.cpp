#include <cmath>
#include <limits>

#include "audio/sounds/SoundObstruction.h"
#include "core/files/GFile.h"
#include "tests/audio/AudioTestSupport.h"

namespace {

// This program's suite name (the fixture is shared with other programs).
using SampleObjects = AudioTest;

// One second of 440 Hz: one pass is 1000 ms, half a pass 22050 frames.
constexpr int32_t kHalfPassBytes = 22050 * 2;

}  // namespace

TEST_F(SampleObjects, PlayOnAFreeVoiceStartsFromTheBeginning) {
  Miles2DSound* sound = New2D(Tone("a"));
  ASSERT_NE(sound, nullptr);
  sound->Play();
  FakeSoundLibrary::Voice* voice = VoiceOf(sound);
  ASSERT_NE(voice, nullptr);
  EXPECT_EQ(voice->status, kSoundPlaying);
  EXPECT_EQ(voice->position, 0);
  EXPECT_EQ(voice->loops, 1);
  EXPECT_EQ(voice->rate, 44100);
  EXPECT_FLOAT_EQ(voice->left, 1.0f);
  EXPECT_EQ(library.log.back(), "StartSample " + std::to_string(Access::Voice2D(*engine, 0)));
  EXPECT_EQ(sound->duration, 1000);
  EXPECT_EQ(sound->file->playingVoices, 1);
  EXPECT_TRUE(sound->IsPlaying());
  voice->status = kSoundDone;  // the library played it to its end
  EXPECT_FALSE(sound->IsPlaying());
}

TEST_F(SampleObjects, AVirtualSoundKeepsTimeUntilItsLoopsAreOver) {
  library.voiceCap2D = 0;
  Miles2DSound* sound = New2D(Tone("a"));
  struct Case {
    int loops;
    int32_t duration;
  };
  for (const Case c : {Case{1, 1000}, Case{3, 3000}, Case{0, -1}}) {
    sound->SetLoopCount(c.loops);
    sound->Play();
    EXPECT_EQ(sound->voice, -1);
    EXPECT_EQ(sound->duration, c.duration);
    clock.Advance(2999);
    EXPECT_EQ(sound->IsPlaying(), c.loops == 0 || c.loops == 3) << c.loops;
    clock.Advance(1);
    EXPECT_EQ(sound->IsPlaying(), c.loops == 0) << c.loops;
  }
  EXPECT_EQ(Access::VoiceLimit2D(*engine), 0);
}

// A sound that waited without a voice starts on one where its timeline
// stands: 2.5 passes after its start, half a pass into the sample, with the
// passes it has left. A voice given back goes to a waiting sound only while
// it still plays; the engine's later attempts (voice rebalancing) start it
// the same way.
TEST_F(SampleObjects, AVirtualSoundStartsOnAVoiceWhereItsTimelineStands) {
  library.voiceCap2D = 1;
  const std::string tone = Tone("a");
  struct Case {
    int loops;
    uint32_t elapsed;
    bool handedOn;
    int voiceLoops;
    int32_t position;
  };
  for (const Case c :
       {Case{4, 2500, true, 2, kHalfPassBytes}, Case{2, 2500, false, 1, kHalfPassBytes},
        Case{0, 2500, true, 0, kHalfPassBytes}, Case{4, 1250, true, 3, kHalfPassBytes / 2}}) {
    Miles2DSound* holder = New2D(tone);
    Miles2DSound* waiting = New2D(tone);
    holder->Play();
    waiting->SetLoopCount(c.loops);
    waiting->Play();
    ASSERT_EQ(waiting->voice, -1);
    clock.Advance(c.elapsed);
    holder->Pause();
    EXPECT_EQ(waiting->voice >= 0, c.handedOn) << c.loops;
    if (!c.handedOn) {
      EXPECT_TRUE(Access::Start(*engine, waiting));
    }
    FakeSoundLibrary::Voice* voice = VoiceOf(waiting);
    ASSERT_NE(voice, nullptr) << c.loops;
    EXPECT_EQ(voice->loops, c.voiceLoops) << c.loops;
    EXPECT_EQ(voice->position, c.position) << c.loops;
    EXPECT_EQ(library.log.back().rfind("ResumeSample", 0), 0u);
    EXPECT_EQ(waiting->loopCount, c.loops);  // its own count stays
    Access::Delete(*engine, holder);
    Access::Delete(*engine, waiting);
  }
}

// A pass shorter than a millisecond once divided by zero when such a sound
// reached a voice.
TEST_F(SampleObjects, ASoundShorterThanAMillisecondStartsFromItsBeginning) {
  library.voiceCap2D = 1;
  ToneSpec tiny;
  tiny.frames = 10;
  const std::string blip = Tone("blip", tiny);
  Miles2DSound* holder = New2D(Tone("a"));
  Miles2DSound* endless = New2D(blip);
  holder->Play();
  endless->SetLoopCount(0);
  endless->Play();
  clock.Advance(2500);
  holder->Pause();
  ASSERT_NE(VoiceOf(endless), nullptr);
  EXPECT_EQ(VoiceOf(endless)->position, 0);
  endless->Pause();
  Miles2DSound* once = New2D(blip);
  once->Play();
  EXPECT_EQ(once->duration, 0);
  ASSERT_NE(VoiceOf(once), nullptr);
  EXPECT_EQ(VoiceOf(once)->position, 0);
}

// A resumed sound goes on from the frame it was paused at: stereo frames are
// four bytes, and twelve-second positions pass the 32-bit arithmetic of
// samples x 8000.
TEST_F(SampleObjects, AResumedSoundGoesOnFromItsKeptFrame) {
  for (int channels : {1, 2}) {
    ToneSpec twelveSeconds;
    twelveSeconds.channels = channels;
    twelveSeconds.frames = 12 * 44100;
    Miles2DSound* sound = New2D(Tone("long" + std::to_string(channels), twelveSeconds));
    sound->Play();
    FakeSoundLibrary::Voice* voice = VoiceOf(sound);
    ASSERT_NE(voice, nullptr);
    const int32_t frameBytes = 2 * channels;
    const int32_t tenSeconds = 10 * 44100 * frameBytes;
    voice->position = tenSeconds + 1;  // mid-frame: the kept position is the frame's start
    sound->Pause();
    EXPECT_EQ(sound->samplePosition, tenSeconds) << channels;
    EXPECT_EQ(sound->loopCount, 1);
    EXPECT_EQ(sound->voice, -1);
    EXPECT_FALSE(sound->IsPlaying());
    sound->Resume();
    EXPECT_EQ(sound->duration, 2000) << channels;
    ASSERT_NE(VoiceOf(sound), nullptr);
    EXPECT_EQ(VoiceOf(sound)->position, tenSeconds) << channels;
    clock.Advance(1999);
    EXPECT_TRUE(sound->IsPlaying());
    Access::Delete(*engine, sound);
    clock.Advance(1);
  }
}

// Resume on a sound that plays on a voice once asked for a second voice and
// left the first owned by the sound, playing, after the sound was deleted.
TEST_F(SampleObjects, ResumingASoundOnAVoiceKeepsItsOneVoice) {
  ASSERT_TRUE(engine->Set3DSoundProvider(0));
  const std::string tone = Tone("a");
  for (bool is3D : {false, true}) {
    MilesSound* sound = is3D ? static_cast<MilesSound*>(New3D(tone)) : New2D(tone);
    ASSERT_NE(sound, nullptr);
    sound->Play();
    clock.Advance(300);
    const int32_t voice = sound->voice;
    ASSERT_GE(voice, 0) << is3D;
    const uint32_t started = sound->startTick;
    sound->Resume();
    EXPECT_EQ(sound->voice, voice) << is3D;
    EXPECT_EQ(sound->startTick, started) << is3D;
    EXPECT_EQ(library.OpenVoices(is3D), 1) << is3D;
    if (is3D)
      Access::Delete(*engine, static_cast<Miles3DSound*>(sound));
    else
      Access::Delete(*engine, static_cast<Miles2DSound*>(sound));
    EXPECT_EQ(library.OpenVoices(is3D), 0) << is3D;
    EXPECT_EQ(is3D ? Access::Voices3D(*engine) : Access::Voices2D(*engine), 0) << is3D;
  }
}

TEST_F(SampleObjects, PausingAVirtualSoundRestartsItFromTheBeginning) {
  library.voiceCap2D = 0;
  Miles2DSound* sound = New2D(Tone("a"));
  sound->Play();
  clock.Advance(600);
  sound->Pause();
  EXPECT_EQ(sound->samplePosition, 0);
  EXPECT_EQ(sound->startTick, 0u);
  sound->Resume();
  EXPECT_EQ(sound->duration, 1000);
}

TEST_F(SampleObjects, ChangingTheLoopsOfAPlayingSoundIgnoresTheRestartInterval) {
  const std::string tone = Tone("a");
  engine->SetSoundProperties(String(tone.c_str()), 100, 10000);
  Miles2DSound* first = New2D(tone);
  Miles2DSound* second = New2D(tone);
  first->Play();
  ASSERT_GE(first->voice, 0);
  second->Play();  // the same file within its restart interval
  EXPECT_EQ(second->voice, -1);
  first->SetLoopCount(3);
  ASSERT_NE(VoiceOf(first), nullptr);
  EXPECT_EQ(VoiceOf(first)->loops, 3);
  EXPECT_EQ(first->GetLoopCount(), 3);
  clock.Advance(10000);
  second->Play();
  EXPECT_GE(second->voice, 0);
}

TEST_F(SampleObjects, ASoundBeyondItsHearingDistanceStaysVirtual) {
  ASSERT_TRUE(engine->Set3DSoundProvider(0));
  Miles3DSound* sound = New3D(Tone("a"));
  sound->SetDistances(1, 50);
  sound->SetPosition(Vector(0, 0, 60));
  sound->Play();
  EXPECT_EQ(sound->voice, -1);
  EXPECT_TRUE(sound->IsPlaying());
  sound->SetPosition(Vector(0, 0, 40));
  sound->Play();
  EXPECT_GE(sound->voice, 0);
}

// The four fades move linearly over their time and reach the voice as they go.
TEST_F(SampleObjects, FadesMoveLinearlyAndReachTheVoice) {
  ASSERT_TRUE(engine->Set3DSoundProvider(0));
  const std::string tone = Tone("a");
  Miles2DSound* flat = New2D(tone);
  Miles3DSound* spatial = New3D(tone);
  spatial->flags |= MilesSound::kObstructable;
  flat->SetLoopCount(0);
  spatial->SetLoopCount(0);
  flat->Play();
  spatial->Play();
  FakeSoundLibrary::Voice* flatVoice = VoiceOf(flat);
  FakeSoundLibrary::Voice* spatialVoice = VoiceOf(spatial);
  ASSERT_TRUE(flatVoice && spatialVoice);

  flat->SetVolume(0.5f, 2);
  flat->SetReverb(0, 2);
  spatial->SetEffectsLevel(0.5f, 2);
  spatial->SetObstruction(0.8f, 2);
  clock.Advance(1000);
  flat->UpdateVolumeFade();
  flat->UpdateReverbFade();
  spatial->UpdateReverbFade();
  spatial->UpdateObstructionFade();
  EXPECT_FLOAT_EQ(flatVoice->left, 0.75f);
  EXPECT_FLOAT_EQ(flatVoice->wet, 0.5f);
  EXPECT_FLOAT_EQ(flatVoice->dry, 1.0f);
  EXPECT_FLOAT_EQ(spatialVoice->effects, 0.75f);
  EXPECT_FLOAT_EQ(spatialVoice->obstruction, 0.4f);
  clock.Advance(1500);
  flat->UpdateVolumeFade();
  spatial->UpdateObstructionFade();
  EXPECT_FLOAT_EQ(flatVoice->left, 0.5f);
  EXPECT_FLOAT_EQ(spatialVoice->obstruction, 0.8f);

  // A fade of no time sets the value at once and sends it.
  spatial->SetVolume(0.25f, 0);
  EXPECT_FLOAT_EQ(spatialVoice->left, 0.25f);
  flat->SetVolume(2.0f, 0);  // clamped
  EXPECT_FLOAT_EQ(flatVoice->left, 1.0f);
}

TEST_F(SampleObjects, ThreeDSettersIgnoreAValueTheyAlreadyHave) {
  ASSERT_TRUE(engine->Set3DSoundProvider(0));
  Miles3DSound* sound = New3D(Tone("a"));
  sound->SetVolume(0.2f, 4);  // fading from 1 toward 0.2
  sound->SetVolume(1.0f, 0);  // equals the current volume: ignored
  EXPECT_FLOAT_EQ(sound->volumeFade.target, 0.2f);
  sound->SetEffectsLevel(0.3f, 4);
  sound->SetEffectsLevel(0.3f, 0);  // equals the target: ignored
  EXPECT_FLOAT_EQ(sound->effectsFade.current, 1.0f);
  Miles2DSound* flat = New2D(Tone("b"));
  flat->SetReverb(0.3f, 4);
  flat->SetReverb(0.3f, 0);  // 2D: no early exit
  EXPECT_FLOAT_EQ(flat->reverbFade.current, 0.3f);
}

TEST_F(SampleObjects, LowPassOnAVoiceHasAFloor) {
  ASSERT_TRUE(engine->Set3DSoundProvider(0));
  const std::string tone = Tone("a");
  Miles2DSound* flat = New2D(tone);
  Miles3DSound* spatial = New3D(tone);
  flat->Play();
  spatial->Play();
  flat->SetLowPass(0.1f);
  spatial->SetLowPass(0.1f);
  EXPECT_FLOAT_EQ(flat->ownLowPass, 0.1f);
  EXPECT_FLOAT_EQ(VoiceOf(flat)->lowPass, 0.2f);
  EXPECT_FLOAT_EQ(spatial->ownLowPass, 0.1f);
  EXPECT_FLOAT_EQ(VoiceOf(spatial)->occlusion, 0.8f);
}

TEST_F(SampleObjects, ThreeDGeometryCrossesWithZNegatedAndComesBack) {
  ASSERT_TRUE(engine->Set3DSoundProvider(0));
  Miles3DSound* sound = New3D(Tone("a"));
  sound->SetPosition(Vector(1, 2, 3));
  sound->SetOrientation(Vector(0, 0, 1), Vector(0, 1, 0));
  sound->SetVelocity(Vector(0, 0, 2000));
  sound->SetDistances(-1, 50);
  sound->Play();
  FakeSoundLibrary::Voice* voice = VoiceOf(sound);
  ASSERT_NE(voice, nullptr);
  EXPECT_FLOAT_EQ(voice->position3D.z, -3);
  EXPECT_FLOAT_EQ(voice->face.z, -1);
  EXPECT_FLOAT_EQ(voice->direction.z, -1);
  EXPECT_FLOAT_EQ(voice->unitsPerMs, 2);  // 2000 units a second
  voice->position3D = {4, 5, -6};         // the library moved it
  sound->Pause();
  EXPECT_EQ(sound->GetPosition(), Vector(4, 5, 6));
  EXPECT_EQ(sound->GetVelocity(), Vector(0, 0, 2000));
}

// Velocities cross as a direction and a speed a ms, however large (a
// float's square of 1e35 overflows), and the sound keeps the velocity it
// was given whatever the library makes of them: a sound whose voice was
// paused saves a record that loads, with the velocity it had.
TEST_F(SampleObjects, AnyFiniteVelocityIsKeptThroughItsVoiceAndItsRecordLoads) {
  ASSERT_TRUE(engine->Set3DSoundProvider(0));
  const std::string tone = Tone("a");
  const Vector velocities[] = {Vector(0, 0, 2000), Vector(2.9e29f, 1.86e34f, 3.2e35f),
                               Vector(-3e38f, 3e38f, 3e38f), Vector(0, 1e-9f, 0)};
  for (const Vector& set : velocities) {
    for (const bool spoiled : {false, true}) {
      Miles3DSound* sound = New3D(tone);
      sound->SetVelocity(set);
      sound->Play();
      FakeSoundLibrary::Voice* voice = VoiceOf(sound);
      ASSERT_NE(voice, nullptr);
      EXPECT_TRUE(std::isfinite(voice->unitsPerMs)) << set.y;
      const double length = std::hypot(double(set.x), double(set.y), double(set.z));
      EXPECT_NEAR(voice->direction.y, set.y / length, 1e-6) << set.y;
      if (spoiled) voice->unitsPerMs = std::numeric_limits<float>::infinity();
      sound->Pause();
      EXPECT_EQ(sound->GetVelocity(), set) << set.y;
      GMemFile record;
      ASSERT_TRUE(record.OpenGrowable("record", "", nullptr));
      ASSERT_TRUE(sound->Save(&record));
      record.Seek(0, SEEK_SET);
      EXPECT_GE(engine->Sound3D_Create(&record), 0) << set.y << (spoiled ? " spoiled" : "");
    }
  }
}

class FixedTrace : public SoundObstruction {
 public:
  bool LineTraceFixedGeom(const Vector&, const Vector&) override { return hit; }
  bool hit = true;
};

TEST_F(SampleObjects, AnObstructedSoundStartsWithTheLevelOfItsDistance) {
  ASSERT_TRUE(engine->Set3DSoundProvider(0));
  FixedTrace trace;
  engine->SetObstructionTrace(&trace);
  Access::SetObstructionRamp(*engine, 0.8f, 0.2f, 10, 110);
  const std::string tone = Tone("a");
  struct Case {
    float z;
    bool hit;
    float level;
  };
  for (const Case c :
       {Case{5, true, 0.8f}, Case{60, true, 0.5f}, Case{150, true, 0.2f}, Case{60, false, 0.0f}}) {
    trace.hit = c.hit;
    Miles3DSound* sound = New3D(tone);
    sound->flags |= MilesSound::kObstructable;
    sound->SetDistances(1, 1000);
    sound->SetPosition(Vector(0, 0, c.z));
    sound->Play();
    ASSERT_NE(VoiceOf(sound), nullptr);
    EXPECT_FLOAT_EQ(VoiceOf(sound)->obstruction, c.level) << c.z;
    Access::Delete(*engine, sound);
  }
}

TEST_F(SampleObjects, ADeletedSoundLeavesPauseLevelsAndHandsOnItsVoice) {
  library.voiceCap2D = 1;
  const std::string tone = Tone("a");
  Miles2DSound* paused = New2D(tone);
  Miles2DSound* other = New2D(tone);
  Miles2DSound* playing = New2D(tone);
  auto* level = new PauseLevel;
  level->sounds2D.Add(paused);
  level->forget2D.Add(1);
  level->sounds2D.Add(other);
  level->forget2D.Add(0);
  Access::PauseStack(*engine).Add(level);
  playing->Play();
  other->SetLoopCount(0);
  other->Play();
  ASSERT_EQ(other->voice, -1);
  const int handle = paused->handle;
  Access::Delete(*engine, paused);
  EXPECT_EQ(level->sounds2D.Size(), 1);
  EXPECT_EQ(level->sounds2D[0], other);
  EXPECT_EQ(level->forget2D[0], 0);
  EXPECT_EQ(engine->Find2DSound(handle), nullptr);
  Access::Delete(*engine, playing);
  EXPECT_GE(other->voice, 0);
  EXPECT_EQ(Access::File(*engine, tone.c_str())->users, 1);
}
