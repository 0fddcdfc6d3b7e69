// SOUND, SOUND3D and SOUND2D as the scripts see them, over the in-memory
// sound library, in a scratch game tree (Bin/ the working folder, the
// sounds in Data/Sounds/ and the music in Data/Music/).
#include "audio/engine/GameSoundEngine.h"
#include "tests/audio/AudioTestSupport.h"
#include "tests/core/script/lib/LuaFixture.h"

namespace {

// Runs Lua snippets through Run, Value and Text, then checks both what the script gets back and
// the state of the engine and library behind it. SetUp builds a MilesEngine on the fake library
// and a manual clock and installs it as the global sound engine, which is how the script functions
// find it. The Play and Create calls return integer handles, and the tests pass these to
// Find2DSound or Find3DSound to inspect the sound itself. TearDown must empty the stream slots
// while that engine is still installed.
class SoundLuaTest : public LuaTest {
 protected:
  void SetUp() override {
    LuaTest::SetUp();
    ASSERT_TRUE(tree.Entered());
    engine = std::make_unique<MilesEngine>(library, clock);
    // Library and engine read the same clock, so they agree on the time.
    library.clock = [this] { return clock.Now(); };
    ASSERT_TRUE(engine->Set3DSoundProvider(0));
    SetGameSoundEngine(engine.get());
    ToneFile("a");
  }
  void TearDown() override {
    // The slot table is reached without an engine object, so a slot left filled could carry a
    // stale stream number into the next test.
    Run("for i = 0, 3 do SOUND.StreamDelete(i) end");
    // Cleared before the engine is destroyed, so the global pointer never dangles.
    SetGameSoundEngine(nullptr);
    engine.reset();
    LuaTest::TearDown();
  }
  // The sound and the music <name>, and the Lua global `name` naming them.
  void ToneFile(const std::string& name) {
    // A failed ASSERT returns from this helper only, not from its caller.
    ASSERT_TRUE(tree.AddSound(name) && tree.AddMusic(name));
    SetText(name.c_str(), name);
  }

  SoundGameTree tree;
  FakeSoundLibrary library;
  ManualSoundClock clock{100000};
  // Declared last and so destroyed first, while the library and clock it was built on still exist.
  std::unique_ptr<MilesEngine> engine;
};


TEST_F(SoundLuaTest, PlayCallsGiveSoundsThatPlayAndForgetThemselves) {
  const int flat = int(Value("SOUND.Play2D(a)"));
  ASSERT_GE(flat, 0);
  Miles2DSound* sound = engine->Find2DSound(flat);
  EXPECT_FLOAT_EQ(sound->volumeFade.current, 0.8f);
  EXPECT_TRUE(sound->flags & MilesSound::kForget);
  EXPECT_TRUE(sound->IsPlaying());
  const int spatial = int(Value("SOUND.Play3D(a, 0, 0, 0, 10)"));
  ASSERT_GE(spatial, 0);
  EXPECT_FLOAT_EQ(engine->Find3DSound(spatial)->minDistance, 10.0f);
  // With no far distance given, it falls 24 beyond the near one: 10 gives 34 here, and the default
  // 6 gives 30 below.
  EXPECT_FLOAT_EQ(engine->Find3DSound(spatial)->maxDistance, 34.0f);
  EXPECT_TRUE(engine->Find3DSound(spatial)->flags & MilesSound::kForget);
  const int other = int(Value("SOUND.Play3D(a)"));
  EXPECT_FLOAT_EQ(engine->Find3DSound(other)->minDistance, 6.0f);
  EXPECT_FLOAT_EQ(engine->Find3DSound(other)->maxDistance, 30.0f);
  EXPECT_EQ(Value("SOUND.Play2D('no such sound')"), -1);
}

TEST_F(SoundLuaTest, SettingsTakeTheirDocumentedDefaults) {
  // Volumes are percentages on the script side and fractions in the engine: 80 becomes 0.8 and 90
  // becomes 0.9.
  Run("SOUND.ApplySoundSettings(80, 50, 90, 'Headphones')");
  EXPECT_FLOAT_EQ(library.masterVolume, 0.8f);
  EXPECT_FLOAT_EQ(engine->Get3DDigitalEffectsVolume(), 0.9f);
  EXPECT_EQ(library.SpeakerType3D(library.OpenProvider()), 1);
  Run("SOUND.SetMasterVolume()");
  // Without an argument the volume drops to a tiny floor, not to exactly zero.
  EXPECT_FLOAT_EQ(library.masterVolume, 0.0001f);
  struct Case {
    const char* call;
    const char* check;
    double expected;
  };
  // Rows run in order on one engine, so settings carry over: the room type 5 and low pass 0.4 set
  // here are checked after the loop. SOUND2D.GetLowPass(-1) still answers 1.0 after the 0.4, so a
  // handle without a sound does not report the global default. Expected values are compared as
  // doubles; 2.5 survives storage in a float exactly, while 0.4 would not.
  const Case cases[] = {
      {"SOUND.SetRoomType(5)", "SOUND3D.GetLowPass()", 1.0},
      {"SOUND.Set3DSoundFalloff()", "SOUND.Get3DSoundFalloff()", 1.0},
      {"SOUND.Set3DSoundFalloff(2.5)", "SOUND.Get3DSoundFalloff()", 2.5},
      {"SOUND.GlobalSetLowPass(0.4)", "SOUND2D.GetLowPass(-1)", 1.0},
      {"", "SOUND.GetNumOfProviders()", 1},
      {"", "SOUND.StreamGetVolume(0)", 0},
      {"", "SOUND.StreamGetLowPass(0)", 1.0},
      {"", "SOUND.StreamGetLowPass(9)", 1.0},
      {"", "SOUND3D.IsPlaying()", 0},
      {"", "SOUND3D.Create('no such sound')", -1},
  };
  for (const Case& c : cases) {
    Run(c.call);
    EXPECT_DOUBLE_EQ(Value(c.check), c.expected) << c.call << " " << c.check;
  }
  EXPECT_EQ(engine->GetCurrentRoomType(), 5);
  EXPECT_FLOAT_EQ(engine->GetDefaultLowPass(), 0.4f);
  EXPECT_EQ(Text("SOUND.GetCurrent3DSoundProviderName()"), "OpenAL Soft");
  EXPECT_EQ(Text("SOUND.Get3DSoundProviderName(5)"), "");
  // With a single provider, the step to the next one comes back to the same one.
  EXPECT_EQ(Text("SOUND.SetNextSuccesful3DSoundProvider()"), "OpenAL Soft");
  Run("SOUND.SetObstructionProperties()");
  EXPECT_FLOAT_EQ(Access::ObstructionFarDistance(*engine), 30.0f);
  Run("SOUND.SetSoundSpeedRandomizer(-2)");
  // The out-of-range -2 ends up as 0.99, not as a negative amount.
  EXPECT_FLOAT_EQ(Access::SpeedRandomizer(*engine), 0.99f);
}

TEST_F(SoundLuaTest, ProviderSettingsKeepTheOpenProviderWhenTheNamedOneFails) {
  // The last argument names a provider that does not exist; provider 0, opened in SetUp, has to
  // stay current.
  Run("SOUND.ApplySoundSettings(100, 0, 100, 'Surround', 0, false, 'Nothing Like It')");
  EXPECT_EQ(Text("SOUND.GetCurrent3DSoundProviderName()"), "OpenAL Soft");
  EXPECT_EQ(Value("SOUND.Set3DSoundProvider('Nothing Like It')"), 0);
}

TEST_F(SoundLuaTest, StreamSlotsLoadPlaySilentlyAndAreRangeChecked) {
  Run("SOUND.StreamLoad(1, a) SOUND.StreamPlay(1)");
  // Scripts use the slot number, the engine its own stream number; the table maps one to the
  // other.
  const int stream = MilesEngine::ScriptStreamSlots()[1];
  ASSERT_GE(stream, 0);
  EXPECT_TRUE(engine->StreamingSound_IsPlaying(stream));
  // A loaded stream plays at volume 0 until the script sets one.
  EXPECT_EQ(Value("SOUND.StreamGetVolume(1)"), 0);
  Run("SOUND.StreamSetVolume(1, 50)");
  EXPECT_DOUBLE_EQ(Value("SOUND.StreamGetVolume(1)"), 50);
  EXPECT_EQ(engine->StreamingSound_GetLoopCount(stream), 0);
  Run("SOUND.StreamPause(1)");
  EXPECT_FALSE(engine->StreamingSound_IsPlaying(stream));
  Run("SOUND.StreamResume(1)");
  EXPECT_TRUE(engine->StreamingSound_IsPlaying(stream));
  // A new file in a held slot deletes the old stream first, even when the
  // new one cannot open.
  Run("SOUND.StreamLoad(1, 'no such music')");
  EXPECT_EQ(MilesEngine::ScriptStreamSlots()[1], -1);
  EXPECT_EQ(engine->StreamHandle(stream), 0u);
  // Slots outside 0-3 are empty slots, never memory beside the table.
  Run("SOUND.StreamLoad(4, a) SOUND.StreamLoad(-1, a) SOUND.StreamPlay(1000000) "
      "SOUND.StreamDelete(-5)");
  // The single entry dates from the first load, so the refused slots 4 and -1 added no stream.
  EXPECT_EQ(Access::StreamSlots(*engine), 1);
}

TEST_F(SoundLuaTest, HandleLibrariesDriveTheirSounds) {
  const int h3 = int(Value("SOUND3D.Create(a)"));
  ASSERT_GE(h3, 0);
  EXPECT_EQ(Value("SOUND3D.IsPlaying(" + std::to_string(h3) + ")"), 0);
  const std::string s3 = std::to_string(h3);
  Run("SOUND3D.SetVolume(" + s3 + ", 50) SOUND3D.Play(" + s3 + ")");
  EXPECT_FLOAT_EQ(engine->Sound3D_GetVolume(h3), 0.5f);
  EXPECT_EQ(Value("SOUND3D.IsPlaying(" + s3 + ")"), 1);
  Run("SOUND3D.Pause(" + s3 + ")");
  EXPECT_EQ(Value("SOUND3D.IsPlaying(" + s3 + ")"), 0);
  // SetVolume without a value means 0, unlike Play2D, whose default is 0.8.
  Run("SOUND3D.Resume(" + s3 + ") SOUND3D.SetPosition(" + s3 + ", 1, 2, 3) SOUND3D.SetVolume(" +
      s3 + ")");
  EXPECT_FLOAT_EQ(engine->Sound3D_GetVolume(h3), 0.0f);
  EXPECT_EQ(engine->Find3DSound(h3)->position, Vector(1, 2, 3));
  Run("SOUND3D.SetHearingDistance(" + s3 + ", 2, 40) SOUND3D.Delete(" + s3 + ")");
  EXPECT_EQ(engine->Find3DSound(h3), nullptr);

  const int h2 = int(Value("SOUND2D.Create(a)"));
  ASSERT_GE(h2, 0);
  const std::string s2 = std::to_string(h2);
  EXPECT_EQ(Value("SOUND2D.IsPlaying(" + s2 + ")"), 0);  // Create does not start it
  Run("SOUND2D.SetLoopCount(" + s2 + ") SOUND2D.Play(" + s2 + ") SOUND2D.SetLowPass(" + s2 +
      ", 0.5)");
  EXPECT_EQ(Value("SOUND2D.IsPlaying(" + s2 + ")"), 1);
  EXPECT_DOUBLE_EQ(Value("SOUND2D.GetLowPass(" + s2 + ")"), 0.5);
  Run("SOUND2D.SetSoundSpeed(" + s2 + ", 2)");
  EXPECT_FLOAT_EQ(engine->Find2DSound(h2)->speedFactor, 2.0f);
}

TEST_F(SoundLuaTest, WithoutASoundEngineFunctionsAnswerTheirNeutralValues) {
  // Only the global pointer is cleared; the fixture still owns the engine and reinstalls it at the
  // end for TearDown.
  SetGameSoundEngine(nullptr);
  EXPECT_EQ(Value("SOUND.Play2D(a)"), -1);
  EXPECT_EQ(Value("SOUND.Play3D(a)"), -1);
  // These getters return no value at all, so the number of results is checked instead of a result.
  EXPECT_EQ(Values("SOUND.StreamGetVolume(0)").size(), 0u);
  EXPECT_EQ(Values("SOUND.Get3DSoundFalloff()").size(), 0u);
  EXPECT_EQ(Value("SOUND.GetNumOfProviders()"), 0);
  EXPECT_EQ(Value("SOUND.Set3DSoundProvider('OpenAL Soft')"), 0);
  EXPECT_EQ(Text("SOUND.SetNextSuccesful3DSoundProvider()"), "None");
  EXPECT_EQ(Text("SOUND.GetCurrent3DSoundProviderName()"), "No Audio");
  EXPECT_EQ(Value("SOUND3D.Create(a)"), -1);
  EXPECT_EQ(Value("SOUND2D.IsPlaying(0)"), 0);
  EXPECT_DOUBLE_EQ(Value("SOUND2D.GetLowPass(0)"), 1.0);
  Run("SOUND.Reset() SOUND.StopAllSounds() SOUND.SetRoomType(3) SOUND.StreamLoad(0, a)");
  SetGameSoundEngine(engine.get());
}

TEST_F(SoundLuaTest, ResetsReachTheEngine) {
  const int h = int(Value("SOUND2D.Create(a)"));
  const std::string s = std::to_string(h);
  Run("SOUND2D.SetLoopCount(" + s + ") SOUND2D.Play(" + s + ") SOUND.StopAllSounds()");
  EXPECT_EQ(Value("SOUND2D.IsPlaying(" + s + ")"), 0);
  Run("SOUND2D.Resume(" + s + ") SOUND.Reset()");
  // Reset leaves the handle valid and the resumed sound playing, whereas StopAllSounds silenced
  // it.
  EXPECT_EQ(Value("SOUND2D.IsPlaying(" + s + ")"), 1);
}

}  // namespace
