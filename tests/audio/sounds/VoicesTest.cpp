// Which sounds get the few real voices: the pool learning its size, the two
// stealing orders, finished sounds and the frame update, all on the fake
// library and the hand-moved clock.
#include <map>
#include <set>

#include "audio/sounds/SoundObstruction.h"
#include "tests/audio/AudioTestSupport.h"

namespace {

class VoicesTest : public ToneTest {
 protected:
  // A 3D sound of full volume up to minDistance, heard up to maxDistance,
  // at `at` (the listener stands at the origin).
  Miles3DSound* Place(const Vector& at, float minDistance, unsigned char priority = 0,
                      float maxDistance = 100, const std::string& file = "") {
    Miles3DSound* sound = New3D(file.empty() ? tone : file, priority);
    EXPECT_NE(sound, nullptr);
    sound->SetPosition(at);
    sound->SetDistances(minDistance, maxDistance);
    return sound;
  }
};

// Records the points it was asked about; everything is behind a wall.
class RecordingTrace : public SoundObstruction {
 public:
  bool LineTraceFixedGeom(const Vector&, const Vector& to) override {
    targets.push_back(to);
    return true;
  }
  std::vector<Vector> targets;
};


// The pool grows until the library refuses; the size at the refusal is the
// limit, and later starts beyond it never ask the library again.
TEST_F(VoicesTest, ThePoolLearnsItsLimitFromTheFirstRefusalAndNeverAsksAgain) {
  library.voiceCap2D = 12;
  library.voiceCap3D = 5;
  std::vector<Miles2DSound*> flat;
  std::vector<Miles3DSound*> spatial;
  for (int i = 0; i < 14; ++i) {
    flat.push_back(New2D(tone));
    flat.back()->Play();
    spatial.push_back(Place(Vector(0, 0, 1), 1));
    spatial.back()->Play();
  }
  EXPECT_EQ(Access::VoiceLimit2D(*engine), 12);
  EXPECT_EQ(Access::Voices2D(*engine), 12);
  EXPECT_EQ(library.allocateCalls2D, 13);
  EXPECT_EQ(Access::VoiceLimit3D(*engine), 5);
  EXPECT_EQ(library.allocateCalls3D, 6);
  EXPECT_EQ(flat[12]->voice, -1);
  EXPECT_TRUE(flat[12]->IsPlaying());  // virtual, keeping time

  // A voice given back goes to a waiting sound without a new allocation.
  flat[0]->Pause();
  EXPECT_GE(flat[12]->voice, 0);
  for (int i = 0; i < 5; ++i) New2D(tone)->Play();
  engine->Tick(0);
  EXPECT_EQ(library.allocateCalls2D, 13);
  EXPECT_EQ(library.allocateCalls3D, 6);
}

// A new 2D sound with no voice left takes the voice of the least important
// sound, among equals the one started longest ago, provided that one started
// before it. Its own priority is not compared.
TEST_F(VoicesTest, TwoDStealingTakesTheLeastImportantThenTheOldest) {
  library.voiceCap2D = 3;
  struct Start {
    const char* name;
    unsigned char priority;
    bool privileged;
    uint32_t advance;  // ms before this start
  };
  const Start starts[] = {
      {"A", 5, false, 0},    {"B", 2, false, 10},
      {"C", 2, false, 10},   {"D", 9, false, 10},  // takes B's voice (priority 2, older than C)
      {"E", 0, false, 10},                         // takes C's: D (9) and A (5) matter more
      {"F", 0, false, 0},                          // E started in the same ms: no voice for F
      {"G", 200, false, 10},                       // E (0) is the least important left
  };
  std::map<std::string, Miles2DSound*> sounds;
  for (const Start& s : starts) {
    clock.Advance(s.advance);
    sounds[s.name] = New2D(tone, s.priority);
    if (s.privileged) sounds[s.name]->flags |= MilesSound::kPrivileged;
    sounds[s.name]->Play();
  }
  std::string holders;
  for (const auto& [name, sound] : sounds)
    if (sound->voice >= 0) holders += name;
  EXPECT_EQ(holders, "ADG");
  EXPECT_EQ(Access::Voices2D(*engine), 3);

  // Privileged sounds count as 256: above every byte priority.
  sounds["A"]->flags |= MilesSound::kPrivileged;
  sounds["D"]->flags |= MilesSound::kPrivileged;
  sounds["G"]->flags |= MilesSound::kPrivileged;
  clock.Advance(10);
  Miles2DSound* late = New2D(tone, 255);
  late->Play();
  EXPECT_EQ(sounds["A"]->voice, -1);  // the oldest of three equals
  EXPECT_GE(late->voice, 0);
}

// A file allowed one voice at a time and 200 ms between starts: a second
// start within 200 ms stays virtual; a later one takes the voice of the
// file's sound started longest ago.
TEST_F(VoicesTest, AFilesOwnLimitsHoldBackAndRedirectTwoDStarts) {
  engine->SetSoundProperties(tone.c_str(), 1, 200);
  Miles2DSound* first = New2D(tone);
  Miles2DSound* second = New2D(tone);
  Miles2DSound* other = New2D(Tone("b"));
  first->Play();
  clock.Advance(10);
  other->Play();
  clock.Advance(90);
  second->Play();
  EXPECT_EQ(second->voice, -1);
  clock.Advance(150);
  second->Play();
  EXPECT_EQ(first->voice, -1);
  EXPECT_GE(second->voice, 0);
  EXPECT_GE(other->voice, 0);  // another file's voice is never looked at
  EXPECT_EQ(first->file->playingVoices, 1);
}

// The ratio rules of 3D stealing with every voice taken: the search reports
// 10 for a voice chosen on priority alone and only equal priorities lower
// it; the newcomer needs a ratio above the reported one plus 0.1.
TEST_F(VoicesTest, ThreeDStealingComparesRatiosAsTheSearchReportsThem) {
  struct Holder {
    float minDistance;
    unsigned char priority;
  };
  struct Case {
    const char* what;
    std::vector<Holder> holders;
    float newcomer;  // its minDistance at distance 1: its ratio
    int taken;       // index of the holder that loses its voice, -1: none
  };
  const Case cases[] = {
      {"equal priorities: 0.45 is reported, 0.5 is too little", {{0.3f, 0}, {0.45f, 0}}, 0.5f, -1},
      {"equal priorities: 0.6 takes the second", {{0.3f, 0}, {0.45f, 0}}, 0.6f, 1},
      {"one voice is reported at 10", {{0.3f, 0}}, 10.0f, -1},
      {"above 10.1 takes it", {{0.3f, 0}}, 10.2f, 0},
      {"the least important is chosen, whatever the newcomer's priority",
       {{5.0f, 200}, {0.1f, 201}},
       10.2f,
       0},
  };
  engine.reset();  // the fake library serves one engine at a time
  for (const Case& c : cases) {
    library.voiceCap3D = int(c.holders.size());
    MilesEngine local(library, clock);
    ASSERT_TRUE(local.Set3DSoundProvider(0));
    std::vector<Miles3DSound*> holders;
    for (const Holder& h : c.holders) {
      Miles3DSound* sound = local.Find3DSound(local.Sound3D_Create(tone.c_str(), h.priority));
      sound->SetPosition(Vector(0, 0, 1));
      sound->SetDistances(h.minDistance, 100);
      sound->Play();
      ASSERT_GE(sound->voice, 0) << c.what;
      holders.push_back(sound);
    }
    Miles3DSound* newcomer = local.Find3DSound(local.Sound3D_Create(tone.c_str(), 0));
    newcomer->SetPosition(Vector(0, 0, -1));
    newcomer->SetDistances(c.newcomer, 100);
    newcomer->Play();
    EXPECT_EQ(newcomer->voice >= 0, c.taken >= 0) << c.what;
    for (size_t i = 0; i < holders.size(); ++i)
      EXPECT_EQ(holders[i]->voice == -1, int(i) == c.taken) << c.what << " holder " << i;
  }
}

// Out of hearing wins over every voice in hearing; among those out of
// hearing the least important, then the farthest.
TEST_F(VoicesTest, AVoiceOutOfHearingIsTakenFirstTheLeastImportantAndFarthest) {
  library.voiceCap3D = 4;
  Miles3DSound* near = Place(Vector(0, 0, 1), 0.01f, 0);
  Miles3DSound* farLow = Place(Vector(0, 0, 5), 1, 3, 10);
  Miles3DSound* fartherLow = Place(Vector(0, 0, 8), 1, 3, 10);
  Miles3DSound* farthestHigh = Place(Vector(0, 0, 9), 1, 7, 10);
  for (Miles3DSound* s : {near, farLow, fartherLow, farthestHigh}) s->Play();
  // The listener walks away: all but `near` fall out of hearing.
  engine->SetPlayerPosition(Vector(0, 0, -20));
  Miles3DSound* newcomer = Place(Vector(0, 0, -20), 0.01f, 0);
  newcomer->Play();
  EXPECT_EQ(fartherLow->voice, -1);
  EXPECT_GE(newcomer->voice, 0);
  EXPECT_GE(near->voice, 0);
  EXPECT_GE(farLow->voice, 0);
  EXPECT_GE(farthestHigh->voice, 0);
}

// When the file has reached its own limit, only its voices are candidates:
// a voice of another file out of hearing, which would win any other search,
// is left alone.
TEST_F(VoicesTest, AThreeDFileAtItsLimitStealsOnlyFromItself) {
  engine->SetSoundProperties(tone.c_str(), 1, 0);
  Miles3DSound* otherGone = Place(Vector(0, 0, 50), 0.1f, 0, 100, Tone("b"));
  Miles3DSound* sameNear = Place(Vector(0, 0, 2), 0.2f);
  otherGone->Play();
  sameNear->Play();
  otherGone->SetDistances(0.1f, 10);
  Miles3DSound* sameClose = Place(Vector(0, 0, 0.01f), 0.5f);
  sameClose->Play();  // ratio 50 against the 10 reported for its file's voice
  EXPECT_EQ(sameNear->voice, -1);
  EXPECT_GE(sameClose->voice, 0);
  EXPECT_GE(otherGone->voice, 0);
}

TEST_F(VoicesTest, FinishedSoundsStopAndPlayAndForgetOnesAreDeleted) {
  library.voiceCap2D = 1;
  const int forgotten = engine->Sound2D_Create(tone.c_str(), 0);
  engine->Sound2D_PlayAndForget(forgotten);
  Miles2DSound* waiting = New2D(tone);
  waiting->SetLoopCount(0);
  waiting->Play();
  Miles2DSound* virtualForget = New2D(tone);
  virtualForget->flags |= MilesSound::kForget;
  virtualForget->Play();
  const int virtualHandle = virtualForget->handle;
  ASSERT_EQ(waiting->voice, -1);

  VoiceOf(engine->Find2DSound(forgotten))->status = kSoundDone;  // played out
  engine->StopFinishedSounds();
  EXPECT_EQ(engine->Find2DSound(forgotten), nullptr);
  EXPECT_GE(waiting->voice, 0);                            // the freed voice went on
  EXPECT_NE(engine->Find2DSound(virtualHandle), nullptr);  // still in time

  clock.Advance(1000);
  engine->StopFinishedSounds();
  EXPECT_EQ(engine->Find2DSound(virtualHandle), nullptr);
  EXPECT_TRUE(waiting->IsPlaying());

  // A finished sound that is not forgotten stays, no longer playing, and its
  // voice goes back when nobody waits.
  VoiceOf(waiting)->status = kSoundStopped;
  engine->StopFinishedSounds();
  EXPECT_EQ(waiting->voice, -1);
  EXPECT_FALSE(waiting->flags & MilesSound::kPlaying);
  EXPECT_EQ(Access::Voices2D(*engine), 0);
  EXPECT_EQ(Access::Sounds2D(*engine), 1);
}

// The deletion lists are fixed buffers of 1024: more finished sounds than
// that are left for the next call.
TEST_F(VoicesTest, MoreThan1024FinishedSoundsAreDeletedOverTwoCalls) {
  library.voiceCap3D = 0;
  library.voiceCap2D = 0;
  for (int i = 0; i < 1500; ++i) {
    engine->Sound2D_PlayAndForget(engine->Sound2D_Create(tone.c_str(), 0));
    engine->Sound3D_PlayAndForget(engine->Sound3D_Create(tone.c_str(), 0));
  }
  clock.Advance(1000);
  engine->StopFinishedSounds();
  EXPECT_EQ(Access::Sounds2D(*engine), 1500 - 1024);
  EXPECT_EQ(Access::Sounds3D(*engine), 1500 - 1024);
  engine->StopFinishedSounds();
  EXPECT_EQ(Access::Sounds2D(*engine), 0);
  EXPECT_EQ(Access::Sounds3D(*engine), 0);
}

// A sound out of hearing never gets a voice; one whose listener walked away
// loses its voice at the next frame to the most important audible waiting
// sound.
TEST_F(VoicesTest, TheFrameUpdateMovesVoicesToTheSoundsThatCanBeHeard) {
  library.voiceCap3D = 1;
  Miles3DSound* here = Place(Vector(0, 0, 5), 1, 0, 20);
  Miles3DSound* there = Place(Vector(0, 0, 100), 1, 0, 20);
  Miles3DSound* thereImportant = Place(Vector(0, 0, 110), 1, 4, 20);
  Miles3DSound* nowhere = Place(Vector(0, 0, 1000), 1, 9, 20);
  for (Miles3DSound* s : {here, there, thereImportant, nowhere}) {
    s->SetLoopCount(0);
    s->Play();
  }
  engine->Tick(0);
  EXPECT_GE(here->voice, 0);
  EXPECT_EQ(there->voice, -1);

  engine->SetPlayerPosition(Vector(0, 0, 105));
  engine->Tick(0);
  EXPECT_EQ(here->voice, -1);
  EXPECT_GE(thereImportant->voice, 0);
  EXPECT_EQ(nowhere->voice, -1);
  EXPECT_TRUE(here->IsPlaying());  // virtual, not stopped
}

// Changing the provider silences the 3D sounds; the next frame gives them
// voices on the new one.
TEST_F(VoicesTest, ANewProviderGivesPlayingSoundsVoicesAtTheNextFrame) {
  library.providerNames = {"OpenAL Soft", "Second"};
  engine.reset();
  MilesEngine local(library, clock);
  ASSERT_TRUE(local.Set3DSoundProvider(0));
  const int a = local.Sound3D_CreateEx(tone.c_str(), 0, true, 0, Vector(0, 0, 1), 1, 50, 1, false,
                                       false, false, 1);
  const int b = local.Sound3D_CreateEx(tone.c_str(), 0, true, 0, Vector(0, 0, 2), 1, 50, 1, false,
                                       false, false, 1);
  ASSERT_TRUE(local.Set3DSoundProvider(1));
  EXPECT_EQ(local.Find3DSound(a)->voice, -1);
  EXPECT_EQ(library.OpenVoices(true), 0);
  local.Tick(0);
  EXPECT_GE(local.Find3DSound(a)->voice, 0);
  EXPECT_GE(local.Find3DSound(b)->voice, 0);
}

// One obstructable voice is traced per frame, in turn; the turn survives the
// pool shrinking below it.
TEST_F(VoicesTest, EachObstructableVoiceIsTracedOnceEveryNFrames) {
  RecordingTrace trace;
  engine->SetObstructionTrace(&trace);
  Access::DefaultObstruction(*engine) = true;
  std::vector<Miles3DSound*> sounds;
  for (int i = 0; i < 6; ++i) {
    sounds.push_back(Place(Vector(float(i), 0, 1), 1));
    sounds.back()->SetLoopCount(0);
    sounds.back()->Play();
  }
  trace.targets.clear();
  for (int frame = 0; frame < 6; ++frame) engine->Tick(0);
  std::set<float> traced;
  for (const Vector& at : trace.targets) traced.insert(at.x);
  EXPECT_EQ(trace.targets.size(), 6u);
  EXPECT_EQ(traced.size(), 6u);

  // Turn to the last voice, then drop four voices.
  while (trace.targets.back().x != 5.0f) engine->Tick(0);
  for (int i = 0; i < 4; ++i) sounds[size_t(i)]->Pause();
  ASSERT_EQ(Access::Voices3D(*engine), 2);
  trace.targets.clear();
  engine->Tick(0);
  engine->Tick(0);
  ASSERT_EQ(trace.targets.size(), 2u);
  EXPECT_NE(trace.targets[0].x, trace.targets[1].x);

  // A voice that is not playing is skipped in its turn.
  VoiceOf(sounds[4])->status = kSoundStopped;
  trace.targets.clear();
  engine->Tick(0);
  engine->Tick(0);
  ASSERT_EQ(trace.targets.size(), 1u);
  EXPECT_EQ(trace.targets[0].x, 5.0f);
}

// The traced level fades in over the rise time and out over the fall time.
TEST_F(VoicesTest, ObstructionRisesAndFallsOverItsOwnTimes) {
  RecordingTrace trace;
  Miles3DSound* sound = Place(Vector(0, 0, 5), 1);
  sound->flags |= MilesSound::kObstructable;
  sound->SetLoopCount(0);
  sound->Play();
  Access::SetObstructionTimes(*engine, 2, 0.5f);
  Access::SetObstructionRamp(*engine, 0.8f, 0.8f, 14, 100);
  engine->SetObstructionTrace(&trace);
  engine->Tick(0);
  EXPECT_FLOAT_EQ(sound->obstructionFade.target, 0.8f);
  EXPECT_EQ(sound->obstructionFade.endTick, clock.Now() + 2000);
  engine->SetObstructionTrace(nullptr);
  clock.Advance(3000);
  engine->Tick(0);
  EXPECT_FLOAT_EQ(sound->obstructionFade.target, 0);
  EXPECT_EQ(sound->obstructionFade.endTick, clock.Now() + 500);
}

}  // namespace
