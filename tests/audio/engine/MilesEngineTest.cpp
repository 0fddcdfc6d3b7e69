#include <cstdlib>

#include "tests/audio/AudioTestSupport.h"

// This program's suite name (the fixture is shared with other programs).
using MilesEngineAudio = AudioTest;

TEST_F(MilesEngineAudio, StartsOnTheLibraryAndFindsItsProvider) {
  EXPECT_TRUE(engine->StartedOk());
  EXPECT_TRUE(library.HasLog("OpenDigitalDriver 1 44100 16 2"));
  ASSERT_EQ(engine->NumOfProviders(), 1);
  EXPECT_EQ(engine->GetProviderName(0), String("OpenAL Soft"));
  EXPECT_EQ(engine->GetCurrentSoundProvider(), -1);
  EXPECT_TRUE(engine->Set3DSoundProvider(String("OpenAL Soft")));
  EXPECT_EQ(engine->GetCurrentSoundProvider(), 0);
}

TEST(MilesEngineStart, FailedStartOrDriverLeavesNoSound) {
  struct Case {
    bool startupFails, driverFails;
    const char* why;
  };
  for (const Case c : {Case{true, false, "start-up refused (scripted)"},
                       Case{false, true, "no output device (scripted)"}}) {
    FakeSoundLibrary library;
    library.startupFails = c.startupFails;
    library.driverFails = c.driverFails;
    ManualSoundClock clock;
    {
      MilesEngine engine(library, clock);
      EXPECT_FALSE(engine.StartedOk());
      // The start-up report says why the game runs silent.
      EXPECT_EQ(engine.StartError(), String(c.why));
      EXPECT_EQ(engine.OutputName().Len(), 0);
      EXPECT_EQ(engine.Sound2D_Create("any", 0), -1);
      EXPECT_FLOAT_EQ(engine.GetMasterVolumeLevel(), 1.0f);
    }
    EXPECT_FALSE(library.HasLog("CloseDigitalDriver 1"));
  }
}

// What the start-up report names as the output: OpenAL Soft's device.
TEST(MilesEngineStart, AStartedEngineNamesItsOutput) {
  OpenALOptions options;
  options.loopback = true;
  OpenALSoundLibrary openal(options);
  ManualSoundClock clock;
  MilesEngine engine(openal, clock);
  ASSERT_TRUE(engine.StartedOk()) << engine.StartError().AsChar();
  EXPECT_EQ(engine.OutputName(), String("OpenAL Soft loopback (into memory)"));
}

TEST_F(MilesEngineAudio, ProviderNameIsACopyAndOutOfRangeIsEmpty) {
  String name = engine->GetProviderName(0);
  name += "x";
  EXPECT_EQ(engine->GetProviderName(0), String("OpenAL Soft"));
  EXPECT_EQ(engine->GetProviderName(5), String(""));
  EXPECT_EQ(engine->GetProviderName(-1), String(""));
}

TEST_F(MilesEngineAudio, AProviderThatFailsLeavesNoneOpen) {
  library.providerNames = {"Broken", "OpenAL Soft"};
  library.failingProviders = {"Broken"};
  MilesEngine second(library, clock);  // enumerates the new list
  engine.reset();
  EXPECT_TRUE(second.Set3DSoundProvider(1));
  EXPECT_FALSE(second.Set3DSoundProvider(String("Nobody")));
  EXPECT_EQ(second.GetCurrentSoundProvider(), 1);
  EXPECT_FALSE(second.Set3DSoundProvider(0));
  EXPECT_EQ(second.GetCurrentSoundProvider(), -1);
  EXPECT_FALSE(second.Set3DSoundProvider(7));
}

TEST_F(MilesEngineAudio, SoundCountsLineCountsSoundsAndRealVoices) {
  const std::string tone = Tone("a");
  ASSERT_TRUE(engine->Set3DSoundProvider(0));
  Miles2DSound* playing = New2D(tone);
  New2D(tone);
  Miles3DSound* far = New3D(tone);
  ASSERT_TRUE(playing && far);
  playing->Play();
  far->SetPosition(Vector(0, 0, 500));  // out of hearing: stays virtual
  far->Play();
  EXPECT_EQ(engine->SoundCountsLine(),
            String("Sounds 2D: 2, 3D: 1, streams: 0, playing 2D: 1, 3D: 0, streams: 0\n"));
}

TEST_F(MilesEngineAudio, RoomsReachDriverAndProviderAndResetOnShutDown) {
  ASSERT_TRUE(engine->Set3DSoundProvider(0));
  engine->SetRoom(30, false);
  EXPECT_EQ(engine->GetCurrentRoomType(), 0);
  engine->SetRoom(25, true);
  EXPECT_EQ(engine->GetCurrentRoomType(), 25);
  EXPECT_EQ(library.masterRoom, 25);
  EXPECT_TRUE(library.HasLog("SetRoomType3D 101 25"));
  engine.reset();
  EXPECT_EQ(library.masterRoom, 0);
}

TEST_F(MilesEngineAudio, RoomIntensityScalesEverySoundsOwnLevel) {
  ASSERT_TRUE(engine->Set3DSoundProvider(0));
  const std::string tone = Tone("a");
  Miles2DSound* flat = New2D(tone);
  Miles3DSound* spatial = New3D(tone);
  flat->ownReverb = 0.5f;
  engine->SetRoomIntensity2D(0.5f, 0);
  engine->SetRoomIntensity3D(0.25f, 0);
  EXPECT_FLOAT_EQ(flat->reverbFade.current, 0.25f);
  EXPECT_FLOAT_EQ(spatial->effectsFade.current, 0.25f);
  engine->SetRoomIntensity2D(-1, 2);  // the current level: nothing changes
  EXPECT_FLOAT_EQ(engine->GetCurrent2DIntensity(), 0.5f);
}

TEST_F(MilesEngineAudio, SettersReportToTheRecorderFirst) {
  CallLog log;
  engine->SetAudioRecorder(&log);
  engine->PreloadFile("missing");
  engine->LoadFilesOffMemory();
  engine->SetSoundProperties("default", 3, 250);
  engine->Sound2D_Create("missing", 7);
  engine->Sound3D_Create("missing", 7);  // no provider: not recorded
  engine->SetRoom(4, false);
  engine->SetAudioRecorder(nullptr);
  engine->SetRoom(5, false);
  EXPECT_EQ(log.calls, (std::vector<std::string>{"0 missing", "19", "20 default 3 250",
                                                 "21 missing 7", "13 4 0"}));
}

// OpenAL Soft's own devices. The tests ask for its silent "null" back end,
// so no sound card is needed. OpenAL Soft reads its list of back ends once,
// when the program first opens a device or a loopback, so the list is set
// before any test of the program runs, whichever test opens OpenAL first.
namespace {
const bool kOpenALNullBackEnd = setenv("ALSOFT_DRIVERS", "null", 1) == 0;
}  // namespace

class OpenALEngine : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(kOpenALNullBackEnd); }
};

TEST_F(OpenALEngine, StartsOnTheNullDevice) {
  std::unique_ptr<MilesEngine> engine(MilesEngine::Create());
  ASSERT_TRUE(engine->StartedOk());
  EXPECT_TRUE(engine->Set3DSoundProvider(String("OpenAL Soft")));
}

TEST_F(OpenALEngine, MissingDeviceMeansNoSoundEngine) {
  OpenALOptions options;
  options.device = "no such output device";
  OpenALSoundLibrary library(options);
  MilesEngine engine(library, SystemSoundClock());
  EXPECT_FALSE(engine.StartedOk());
  EXPECT_EQ(engine.Sound2D_Create("any", 0), -1);
}
