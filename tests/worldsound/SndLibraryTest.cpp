// SND as the scripts see it: sound entities by id, over the in-memory sound
// library, in a world of the test's own.
#include "audio/engine/GameSoundEngine.h"
#include "worldsound/SoundEntity.h"
#include "tests/audio/AudioTestSupport.h"
#include "tests/core/script/lib/LuaFixture.h"
#include "tests/support/HostileSetters.h"
#include "world/World.h"
#include "world/registry/ScriptEntities.h"

namespace {

class SndTest : public LuaTest {
 protected:
  void SetUp() override {
    LuaTest::SetUp();
    ASSERT_TRUE(tree.Entered() && tree.AddSound("a"));
    library.clock = [this] { return clock.Now(); };
    engine = std::make_unique<MilesEngine>(library, clock);
    ASSERT_TRUE(engine->Set3DSoundProvider(0));
    SetGameSoundEngine(engine.get());
    previousWorld = SetEngineWorld(&world);
    // Made the way scripts make them.
    id = std::to_string(int(Value("ENTITY.Create(11, '', 'a')")));
    sound = AsSoundEntity(world.GetEntityByIndex(std::stoi(id)));
    ASSERT_NE(sound, nullptr);
    other = std::to_string(int(Value("ENTITY.Create(0, 'crate.dat', 'plain')")));
  }
  void TearDown() override {
    world.Release();
    SetEngineWorld(previousWorld);
    SetGameSoundEngine(nullptr);
    engine.reset();
    LuaTest::TearDown();
  }

  SoundGameTree tree;
  FakeSoundLibrary library;
  ManualSoundClock clock{100000};
  std::unique_ptr<MilesEngine> engine;
  World world;
  World* previousWorld = nullptr;
  Sound* sound = nullptr;
  std::string id, other;
};


TEST_F(SndTest, SetupTakesItsDefaultsAndPlayStartsTheSound) {
  sound->SetVelocityScaleFactor(3);
  Run("SND.Setup3D(" + id + ", 'a')");
  EXPECT_FLOAT_EQ(sound->minDistance, 10.0f);
  EXPECT_FLOAT_EQ(sound->maxDistance, 20.0f);
  EXPECT_FLOAT_EQ(sound->repeatInterval, -1.0f);
  EXPECT_FLOAT_EQ(sound->repeatRandom, 10.0f);
  EXPECT_TRUE(sound->soundFlags & Sound::kDeleteWhenDone);
  EXPECT_EQ(Value("SND.GetSound3DPtr(" + id + ")"), -1) << "nothing played yet";
  Run("SND.Play(" + id + ")");
  const int handle = int(Value("SND.GetSound3DPtr(" + id + ")"));
  ASSERT_GE(handle, 0);
  EXPECT_TRUE(engine->Sound3D_IsPlaying(handle));
  EXPECT_FLOAT_EQ(sound->fadeTime, -1.0f);
  Run("SND.Stop(" + id + ")");
  EXPECT_FALSE(engine->Sound3D_IsPlaying(handle));
  EXPECT_TRUE(sound->soundFlags & Sound::kStopped);
  Run("SND.SetVelocityScaleFactor(" + id + ")");
  EXPECT_FLOAT_EQ(sound->velocityScale, 0.0f);
  // A fade-in starts silent; replays when finished keep the entity.
  Run("SND.Setup3D(" + id + ", 'a', 1, 2, 0, 0, true) SND.Play(" + id + ", 2)");
  EXPECT_FLOAT_EQ(sound->fadeTime, 2.0f);
  EXPECT_FALSE(sound->soundFlags & Sound::kDeleteWhenDone);
  const int faded = int(Value("SND.GetSound3DPtr(" + id + ")"));
  ASSERT_GE(faded, 0);
  EXPECT_FLOAT_EQ(engine->Sound3D_GetVolume(faded), 0.0f);
}

// An id naming nothing and an entity of another kind are a missing sound
// alike: nothing is written into the other entity, the answers are neutral.
TEST_F(SndTest, IdsThatNameNoSoundAreRefused) {
  EXPECT_EQ(Value("SND.IsPlaying(" + id + ")"), 1) << "any sound entity, sounding or not";
  Entity* plain = world.GetEntityByIndex(std::stoi(other));
  ASSERT_NE(plain, nullptr);
  const String plainName = plain->name;
  for (const std::string& bad : {std::string("0"), other, std::string("99999"), std::string("-3"),
                                 std::string("nil")}) {
    EXPECT_EQ(Value("SND.IsPlaying(" + bad + ")"), 0) << bad;
    EXPECT_EQ(Value("SND.GetSound3DPtr(" + bad + ")"), -1) << bad;
    Run("SND.Setup3D(" + bad + ", 'b') SND.Play(" + bad + ") SND.Stop(" + bad +
        ") SND.SetVelocityScaleFactor(" + bad + ", 4)");
  }
  EXPECT_EQ(Value("SND.IsPlaying()"), 0);
  EXPECT_TRUE(plain->name == plainName);
  EXPECT_TRUE(sound->name == "a");
  EXPECT_FLOAT_EQ(sound->velocityScale, 1.0f);
  // Without a world nothing is named at all.
  SetEngineWorld(nullptr);
  EXPECT_EQ(Value("SND.IsPlaying(" + id + ")"), 0);
  SetEngineWorld(&world);
}

// Whatever numbers the scripts give SND's and SOUND3D's setters, the sound
// entity's save record (its 3D sound's own included) reads back; a list of
// sounds longer than the record holds sets nothing up.
TEST_F(SndTest, HostileSetterCallsLeaveARecordThatReadsBack) {
  Run("SND.Setup3D(" + id + ", 'a') SND.Play(" + id + ")");
  const std::string calls[] = {"SND.Setup3D(ID, 'a', %, %, %, %)",
                               "SND.Setup3D(ID, string.rep('a;', 2048), %, %)",
                               "SND.SetVelocityScaleFactor(ID, %)",
                               "SOUND3D.SetPosition(SND.GetSound3DPtr(ID), %, %, %)",
                               "SOUND3D.SetHearingDistance(SND.GetSound3DPtr(ID), %, %)",
                               "SOUND3D.SetIntensity(SND.GetSound3DPtr(ID), %, %)"};
  // The record is read back into a sound engine of its own, as a save is
  // loaded after the running sounds went.
  FakeSoundLibrary spareLibrary;
  spareLibrary.clock = [this] { return clock.Now(); };
  MilesEngine spare(spareLibrary, clock);
  ASSERT_TRUE(spare.Set3DSoundProvider(0));
  std::mt19937 random(85);
  for (int round = 0; round < 200; ++round) {
    const std::string call = FillHostile(calls[random() % std::size(calls)], random);
    Run("local ID = " + id + " " + call);
    const std::string record = SavedRecord(*sound);
    ASSERT_FALSE(record.empty()) << call;
    SetGameSoundEngine(&spare);
    {
      // Read back in a world of its own: the record takes its saved id.
      World loaded;
      Entity* fresh = loaded.CreateEntity(kEntitySound, nullptr, "fresh");
      ASSERT_NE(fresh, nullptr);
      EXPECT_TRUE(RecordReadsBack(record, *fresh)) << call;
      loaded.Release();
    }
    SetGameSoundEngine(engine.get());
  }
}

}  // namespace
