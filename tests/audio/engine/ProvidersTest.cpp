// 3D providers, speakers and the listener, on the fake library; the last
// tests listen through OpenAL Soft's loopback device.
#include <cstdlib>
#include <set>

#include "tests/audio/AudioTestSupport.h"

namespace {

// An engine over a fake library offering the given providers (the fixture's
// own engine is dropped: the fake serves one engine at a time).
class ProvidersTest : public AudioTest {
 protected:
  MilesEngine& Offer(std::vector<std::string> names, std::set<std::string> failing = {}) {
    engine.reset();
    library.providerNames = std::move(names);
    library.failingProviders = std::move(failing);
    engine = std::make_unique<MilesEngine>(library, clock);
    library.providerAttempts.clear();
    return *engine;
  }
  // Indices of the providers the engine tried to open, in order.
  std::vector<int> Attempts() const {
    std::vector<int> indices;
    for (SoundHandle h : library.providerAttempts)
      indices.push_back(int(h - FakeSoundLibrary::kFirstProvider));
    return indices;
  }
};

TEST_F(ProvidersTest, TheMostSuitableProviderIsTheEarliestOfThePreferenceList) {
  MilesEngine& e = Offer({"DirectSound3D Software Emulation", "Miles Fast 2D Positional Audio"});
  EXPECT_TRUE(e.SetMostSuitableProvider());
  EXPECT_EQ(e.GetCurrentSoundProvider(), 1);

  MilesEngine& ours = Offer({"Something else", "OpenAL Soft"});
  EXPECT_TRUE(ours.SetMostSuitableProvider());
  EXPECT_EQ(ours.GetCurrentSoundProvider(), 1);

  MilesEngine& broken = Offer({"OpenAL Soft", "RAD Game Tools RSX 3D Audio", "Unlisted"},
                              {"OpenAL Soft", "RAD Game Tools RSX 3D Audio"});
  EXPECT_FALSE(broken.SetMostSuitableProvider());
  EXPECT_EQ(broken.GetCurrentSoundProvider(), -1);
  EXPECT_EQ(Attempts(), (std::vector<int>{0, 1}));  // the unlisted one is never tried

  EXPECT_FALSE(Offer({}).SetMostSuitableProvider());
}

// The walk starts after `start`, wraps round and ends at `start`; each
// provider is tried once even when all fail, and a start outside the list
// (-1 while none is open) walks from 0.
TEST_F(ProvidersTest, TheFirstSuccessfulProviderIsSoughtOnceRoundFromTheNext) {
  const std::vector<std::string> five = {"p0", "p1", "p2", "p3", "p4"};
  struct Case {
    int start;
    std::set<std::string> failing;
    bool opened;
    int current;
    std::vector<int> tried;
  };
  const Case cases[] = {
      {2, {"p0", "p1", "p2", "p3", "p4"}, false, -1, {3, 4, 0, 1, 2}},
      {2, {"p3", "p4"}, true, 0, {3, 4, 0}},
      {4, {}, true, 0, {0}},
      {-1, {"p0", "p1", "p2", "p3", "p4"}, false, -1, {0, 1, 2, 3, 4}},
      {9, {"p0"}, true, 1, {0, 1}},
  };
  for (const Case& c : cases) {
    MilesEngine& e = Offer(five, c.failing);
    library.providerAttempts.clear();
    EXPECT_EQ(e.SetFirstSuccesfulProvider(c.start), c.opened) << c.start;
    EXPECT_EQ(e.GetCurrentSoundProvider(), c.current) << c.start;
    EXPECT_EQ(Attempts(), c.tried) << c.start;
  }
  EXPECT_FALSE(Offer({}).SetFirstSuccesfulProvider(0));
}

TEST_F(ProvidersTest, AnUnknownNameKeepsTheOpenProviderAndAFailedOneLeavesNone) {
  MilesEngine& e = Offer({"OpenAL Soft", "Broken"}, {"Broken"});
  ASSERT_TRUE(e.Set3DSoundProvider(String("OpenAL Soft")));
  EXPECT_FALSE(e.Set3DSoundProvider(String("openal soft")));  // names match exactly
  EXPECT_EQ(e.GetCurrentSoundProvider(), 0);
  EXPECT_NE(Access::Listener(e), 0u);
  EXPECT_FALSE(e.Set3DSoundProvider(String("Broken")));
  EXPECT_EQ(e.GetCurrentSoundProvider(), -1);
  EXPECT_EQ(Access::Listener(e), 0u);
  EXPECT_EQ(e.Sound3D_Create(Tone("a").c_str(), 0), -1);
}

// Engine z points the other way from the library's; flipped speakers turn
// the listener round (forward x and y reversed, z not negated), so a
// listener facing (0, 0, 1) faces (0, 0, 1) in library coordinates too.
TEST_F(ProvidersTest, TheListenerCrossesWithZNegatedAndFlippedSpeakersTurnItRound) {
  ASSERT_TRUE(engine->Set3DSoundProvider(0));
  const SoundHandle listener = Access::Listener(*engine);
  engine->SetPlayerPosition(Vector(1, 2, 3));
  EXPECT_TRUE(library.HasLog("Set3DPosition " + std::to_string(listener) + " 1 2 -3"));
  EXPECT_EQ(engine->GetPlayerPosition().z, 3);

  SoundVector face, up;
  engine->SetPlayerOrientation(Vector(0.6f, 0, 0.8f), Vector(0, 1, 0));
  library.Orientation3D(listener, face, up);
  EXPECT_FLOAT_EQ(face.x, 0.6f);
  EXPECT_FLOAT_EQ(face.z, -0.8f);
  engine->SetSpeakersFlip(true);
  engine->SetPlayerOrientation(Vector(0, 0, 1), Vector(0, 1, 0));
  library.Orientation3D(listener, face, up);
  EXPECT_FLOAT_EQ(face.z, 1);
  engine->SetPlayerOrientation(Vector(0.6f, 0, 0.8f), Vector(0, 1, 0));
  library.Orientation3D(listener, face, up);
  EXPECT_FLOAT_EQ(face.x, -0.6f);
  EXPECT_FLOAT_EQ(face.z, 0.8f);
  Vector forward, top;
  engine->GetPlayerOrientation(forward, top);
  EXPECT_FLOAT_EQ(forward.x, 0.6f);
  EXPECT_FLOAT_EQ(forward.z, 0.8f);
  EXPECT_FLOAT_EQ(top.y, 1);

  // Velocity: units per second in, a direction and units per ms out.
  engine->SetPlayerVelocity(Vector(0, 3, 4));
  const SoundVector perMs = library.Velocity3D(listener);
  EXPECT_FLOAT_EQ(perMs.y, 0.003f);
  EXPECT_FLOAT_EQ(perMs.z, -0.004f);
  const Vector back = engine->GetPlayerVelocity();
  EXPECT_FLOAT_EQ(back.y, 3);
  EXPECT_FLOAT_EQ(back.z, 4);

  // Without a listener nothing reaches the library and the getters read 0.
  EXPECT_FALSE(engine->Set3DSoundProvider(-1));
  engine->SetPlayerPosition(Vector(5, 5, 5));
  EXPECT_EQ(engine->GetPlayerPosition().x, 0);
  EXPECT_EQ(engine->GetPlayerVelocity().y, 0);
}

TEST_F(ProvidersTest, SpeakerTypesOutsideOneToFiveBecomeTwoSpeakers) {
  engine->SetSpeakerType(3);  // no provider: nothing happens
  ASSERT_TRUE(engine->Set3DSoundProvider(0));
  const SoundHandle provider = FakeSoundLibrary::kFirstProvider;
  EXPECT_EQ(library.SpeakerType3D(provider), 0);
  struct Case {
    int asked, set;
  };
  for (const Case c : {Case{1, 1}, Case{5, 5}, Case{6, 0}, Case{-1, 0}, Case{3, 3}}) {
    engine->SetSpeakerType(c.asked);
    EXPECT_EQ(library.SpeakerType3D(provider), c.set) << c.asked;
  }
}

// The rolloff factor set before any provider opens is given to each
// provider that opens later; with a provider open it is read back from it.
TEST_F(ProvidersTest, TheFalloffSpeedWaitsForTheNextProvider) {
  EXPECT_FLOAT_EQ(engine->GetFalloffSpeed(), 0.5f);
  engine->SetFalloffSpeed(2.5f);
  EXPECT_FLOAT_EQ(engine->GetFalloffSpeed(), 2.5f);
  ASSERT_TRUE(engine->Set3DSoundProvider(0));
  EXPECT_FLOAT_EQ(library.RolloffFactor3D(FakeSoundLibrary::kFirstProvider), 2.5f);
  engine->SetFalloffSpeed(0.75f);
  EXPECT_FLOAT_EQ(engine->GetFalloffSpeed(), 0.75f);
  engine->SetDopplerFactor(0.25f);
  EXPECT_FLOAT_EQ(library.DopplerFactor3D(FakeSoundLibrary::kFirstProvider), 0.25f);
}

TEST_F(ProvidersTest, ListenerAndSpeakerSettersReportToTheRecorder) {
  CallLog log;
  engine->SetAudioRecorder(&log);
  engine->SetSpeakerType(2);  // no provider: not recorded
  engine->SetSpeakersFlip(true);
  engine->SetFalloffSpeed(2);
  engine->SetPlayerPosition(Vector(1, 2, 3));
  engine->SetPlayerVelocity(Vector(0, 0, 1));
  engine->SetPlayerOrientation(Vector(0, 0, 1), Vector(0, 1, 0));
  ASSERT_TRUE(engine->Set3DSoundProvider(0));
  engine->SetSpeakerType(9);
  engine->SetAudioRecorder(nullptr);
  EXPECT_EQ(log.calls, (std::vector<std::string>{"8 1", "4 2.00", "64 (1 2 3)", "65 (0 0 1)",
                                                 "66 (0 0 1) (0 1 0)", "7 9"}));
}

// ---------------------------------------------------------------- OpenAL Soft

constexpr int kRate = 44100;

// Energy of each channel of a stereo render.
void ChannelEnergy(const std::vector<int16_t>& stereo, double& left, double& right) {
  left = right = 0;
  for (size_t i = 0; i + 1 < stereo.size(); i += 2) {
    left += double(stereo[i]) * stereo[i];
    right += double(stereo[i + 1]) * stereo[i + 1];
  }
}

}  // namespace

// A 3D sound five units to the listener's left (the listener faces -z in
// engine coordinates) is louder on the left; with the speakers flipped it is
// louder on the right; with headphones OpenAL Soft renders it through HRTF,
// and the left ear still hears more.
TEST(LoopbackListener, AThreeDSoundToTheLeftIsLouderInTheLeftChannel) {
  setenv("ALSOFT_DRIVERS", "null", 1);
  TempFolder folder;
  const std::string path = folder / "tone.wav";
  ASSERT_TRUE(WriteTone(path, ToneSpec()));
  struct Case {
    const char* what;
    bool flipped;
    int speakers;
    bool leftLouder;
  };
  for (const Case c : {Case{"speakers", false, 0, true}, Case{"flipped", true, 0, false},
                       Case{"headphones", false, 1, true}}) {
    OpenALOptions options;
    options.loopback = true;
    OpenALSoundLibrary library(options);
    ManualSoundClock clock(100000);
    MilesEngine engine(library, clock);
    ASSERT_TRUE(engine.StartedOk());
    ASSERT_TRUE(engine.SetMostSuitableProvider());
    engine.SetSpeakerType(c.speakers);
    EXPECT_EQ(library.HrtfActive(), c.speakers == 1) << c.what;
    engine.SetSpeakersFlip(c.flipped);
    engine.SetPlayerPosition(Vector(0, 0, 0));
    engine.SetPlayerOrientation(Vector(0, 0, -1), Vector(0, 1, 0));
    const int h = engine.Sound3D_CreateEx(path.c_str(), 0, true, 0, Vector(-5, 0, 0), 1, 100, 1,
                                          true, false, false, 0);
    ASSERT_GE(engine.Find3DSound(h)->voice, 0) << c.what;
    std::vector<int16_t> render(size_t(2 * kRate / 2));  // half a second
    ASSERT_TRUE(library.Render(render.data(), kRate / 2));
    double left = 0, right = 0;
    ChannelEnergy(render, left, right);
    EXPECT_GT(left + right, 1e6) << c.what;
    if (c.leftLouder)
      EXPECT_GT(left, 2 * right) << c.what;
    else
      EXPECT_GT(right, 2 * left) << c.what;
  }
}

// Headphones switch HRTF on by resetting the device; the surround layouts
// cannot be switched while OpenAL Soft plays, so they are kept and reported
// and the output stays plain stereo.
TEST(LoopbackListener, SpeakerTypesSwitchHrtfAndKeepTheOtherLayouts) {
  setenv("ALSOFT_DRIVERS", "null", 1);
  OpenALOptions options;
  options.loopback = true;
  OpenALSoundLibrary library(options);
  MilesEngine engine(library, SystemSoundClock());
  ASSERT_TRUE(engine.StartedOk());
  ASSERT_TRUE(engine.Set3DSoundProvider(String("OpenAL Soft")));
  int32_t next = 0;
  SoundHandle provider = 0;
  const char* name = nullptr;
  ASSERT_TRUE(library.Enumerate3DProviders(next, provider, name));
  struct Case {
    int type;
    bool hrtf;
  };
  for (const Case c : {Case{1, true}, Case{4, false}, Case{1, true}, Case{0, false}}) {
    engine.SetSpeakerType(c.type);
    EXPECT_EQ(library.SpeakerType3D(provider), c.type);
    EXPECT_EQ(library.HrtfActive(), c.hrtf) << c.type;
  }
}
