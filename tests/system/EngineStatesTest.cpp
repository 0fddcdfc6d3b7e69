// The engine states: which subsystems each state makes, keeps and frees, in
// which order, and what the scripts hear, recorded through the links.
#include <dlfcn.h>

#include <cmath>

#include "core/objects/ObjectPackageCache.h"
#include "rendmod/null/NullRenderDevice.h"
#include "tests/system/EngineFixture.h"

namespace enginetest {
namespace {

using States = EngineTest;

// What exists in each state (the spine's table).
struct Has {
  // The order is a rule: In fills these fields by position and Letters prints them in the same
  // order, so a reordered field silently changes both. The world has no field of its own, because
  // ExpectSubsystems expects it exactly when the game exists.
  bool graphics, physics, sound, input, network, game;
};

// Only 0, 2, 3, 4 and 5 are meaningful here. State 1 and unknown numbers also fall to the
// all-false default, so callers must use the row of the state being left for those, as a switch to
// them keeps what exists.
Has In(int state) {
  switch (state) {
    case 2:
      return {true, true, true, true, false, true};
    case 3:
      return {false, true, false, false, true, true};
    case 4:
    case 5:
      return {true, true, true, true, true, true};
    default:
      return {false, false, false, false, false, false};
  }
}

// Spells a row as one letter or dash per subsystem, W for the game. State 2 gives GPSI-W, state 3
// gives -P--NW. The result must match the text in the recorded Game:Init line exactly.
std::string Letters(const Has& h) {
  std::string s;
  s += h.graphics ? 'G' : '-';
  s += h.physics ? 'P' : '-';
  s += h.sound ? 'S' : '-';
  s += h.input ? 'I' : '-';
  s += h.network ? 'N' : '-';
  s += h.game ? 'W' : '-';
  return s;
}

const char kSinglePlayerObstruction[] = "sound.Obstruction 4 0.2 0 1 1 1000 1000";
const char kMultiplayerObstruction[] = "sound.Obstruction 3 0.2 0 0.4 0.8 10 30";

// The log a switch from a state reached from start-up to another must
// leave, written from the engine's state table and switch steps.
Log ExpectedSwitch(int from, int to) {
  // The scripts hear this even when the state does not change; on a switch to the current state it
  // is the whole log.
  Log e = {"lua OnSwitchToState " + std::to_string(to)};
  if (from == to) return e;
  e.push_back("lua BeforeChangeGameType " + std::to_string(to));
  const Has had = In(from);
  const bool known = to >= 0 && to <= 5;
  const Has now = to == 1 || !known ? had : In(to);
  // Physics that is kept gets its step rate reset instead of being made again: 0 to 2 logs
  // physics.Create, 2 to 4 logs physics.ResetStepRate.
  auto physicsStep = [&] { e.push_back(had.physics ? "physics.ResetStepRate" : "physics.Create"); };
  // Creation and the start check appear only when there was no sound, but the obstruction settings
  // are expected every time. Going from 2 to 4 keeps the sound engine, yet must still move it from
  // the single-player to the multiplayer values.
  auto soundStep = [&](bool single) {
    if (!had.sound) {
      e.push_back("sound.Create");
      e.push_back("sound.StartedOk");
    }
    e.push_back(single ? "sound.DefaultObstruction off" : "sound.DefaultObstruction on");
    e.push_back(single ? kSinglePlayerObstruction : kMultiplayerObstruction);
  };
  auto inputStep = [&] {
    if (!had.input) e.push_back("input.Create");
  };
  // An existing game skips all of this, view and sound provider included. So 3 to 4 expects no
  // OurView line although graphics are new, while 0 to 4 expects the full list.
  auto gameStep = [&] {
    if (had.game) return;
    e.push_back("OurGame");
    e.push_back("world.Create");
    if (now.graphics) {
      for (const char* step :
           {"OurView", "render.InitView", "render.SetViewWorld", "world.SetPathfinderViewport"})
        e.push_back(step);
    }
    if (now.sound) {
      e.push_back("sound.Set3DSoundProvider OpenAL Soft");
      e.push_back("sound.SetPlayerOrientation 0 0 1 / 0 1 0");
    }
    // Game:Init records what exists at that moment, not at the end of the switch. State 3 makes
    // the network before the game, states 4 and 5 after it, so a first switch to 4 logs GPSI-W
    // even though the network exists once the switch is done.
    Has atInit = now;
    atInit.network = to == 3;
    e.push_back("Game:Init " + std::to_string(to) + " " + Letters(atInit));
  };
  switch (to) {
    case 0:
      e.push_back("lua Cfg:Save");
      // The game is deleted between the world's release and its destruction, and both go before
      // the subsystems.
      if (had.game) {
        for (const char* step : {"world.Release", "game.delete", "world.Destroy"})
          e.push_back(step);
      }
      if (had.input) e.push_back("input.Destroy");
      if (had.network) e.push_back("network.Destroy");
      if (had.sound) e.push_back("sound.Destroy");
      if (had.physics) e.push_back("physics.Destroy");
      break;
    case 2:
      // The network goes before physics, sound and input are touched, since single player is the
      // one game state without it.
      if (had.network) e.push_back("network.Destroy");
      physicsStep();
      soundStep(true);
      inputStep();
      gameStep();
      break;
    case 3:
      // Sound goes first and input only after the network is there, so 2 to 3 reads sound.Destroy,
      // physics.ResetStepRate, network.Create, input.Destroy. The game, already present, adds
      // nothing.
      if (had.sound) e.push_back("sound.Destroy");
      physicsStep();
      if (!had.network) e.push_back("network.Create");
      if (had.input) e.push_back("input.Destroy");
      gameStep();
      break;
    case 4:
    case 5:
      physicsStep();
      soundStep(false);
      inputStep();
      gameStep();
      if (!had.network) e.push_back("network.Create");
      break;
    // State 1 and unknown states add no steps: only the script calls before and after the change
    // remain.
    default:
      break;
  }
  e.push_back("lua AfterChangeGameType");
  return e;
}

void ExpectSubsystems(const ORVSystem& engine, const Has& h, const std::string& where) {
  EXPECT_EQ(engine.graphics != nullptr, h.graphics) << where;
  EXPECT_EQ(engine.physics != nullptr, h.physics) << where;
  EXPECT_EQ(engine.sound != nullptr, h.sound) << where;
  EXPECT_EQ(engine.input != nullptr, h.input) << where;
  EXPECT_EQ(engine.network != nullptr, h.network) << where;
  EXPECT_EQ(engine.game != nullptr, h.game) << where;
  EXPECT_EQ(engine.world != nullptr, h.game) << where;
}

// The log is spelled out by hand rather than taken from ExpectedSwitch, so a mistake in that
// helper cannot hide one in the engine here.
TEST_F(States, SinglePlayerFromStartUpMakesEverySubsystemThenTheGame) {
  engine->SwitchToState(2);
  const Log expected = {
      "lua OnSwitchToState 2",
      "lua BeforeChangeGameType 2",
      "physics.Create",
      "sound.Create",
      "sound.StartedOk",
      "sound.DefaultObstruction off",
      kSinglePlayerObstruction,
      "input.Create",
      "OurGame",
      "world.Create",
      "OurView",
      "render.InitView",
      "render.SetViewWorld",
      "world.SetPathfinderViewport",
      "sound.Set3DSoundProvider OpenAL Soft",
      "sound.SetPlayerOrientation 0 0 1 / 0 1 0",
      "Game:Init 2 GPSI-W",
      "lua AfterChangeGameType",
  };
  EXPECT_EQ(Take(), expected);
  ASSERT_NE(engine->graphics, nullptr);
  ASSERT_EQ(engine->graphics->views.Size(), 1);
  EXPECT_EQ(engine->graphics->GetActiveView(), engine->graphics->views[0]);
  EXPECT_TRUE(engine->game->scriptsActive);
  EXPECT_EQ(engine->state, 2);
}

TEST_F(States, EveryPairOfStatesSwitchesInTheDocumentedOrder) {
  const int froms[] = {0, 2, 3, 4, 5};
  // 1 is the request for no change; 7 and -1 lie on either side of the known range 0 to 5.
  const int tos[] = {0, 1, 2, 3, 4, 5, 7, -1};
  for (int from : froms) {
    for (int to : tos) {
      const std::string where = std::to_string(from) + " -> " + std::to_string(to);
      // Each pair gets a new engine, so nothing an earlier pair made can carry over. GEngine has
      // to follow, or it would still point at the deleted one.
      DeleteEngine();
      engine = new ORVSystem(&clock);
      GEngine = engine;
      // A new engine is already in state 0, so that start needs no switch.
      if (from != 0) engine->SwitchToState(from);
      // Drops the events and boxes of getting to the first state, leaving only the switch under
      // test to compare.
      Take();
      boxes.shown.clear();
      engine->SwitchToState(to);
      EXPECT_EQ(Take(), ExpectedSwitch(from, to)) << where;

      const bool known = to >= 0 && to <= 5 && to != 1;
      ExpectSubsystems(*engine, known ? In(to) : In(from), where);
      EXPECT_EQ(engine->state, known ? to : from) << where;
      EXPECT_EQ(engine->serverFlag, to == 3) << where;
      // Only the client state sets a period of its own, here for 125 frames a second; 5 to 1
      // therefore ends at 0, while 5 to 5 leaves the period alone.
      EXPECT_EQ(engine->framePeriod, to == 5 ? 1.0 / 125 : 0.0) << where;
      EXPECT_EQ(boxes.shown.size(), known || to == 1 || from == to ? 0u : 1u) << where;
      // The pointers alone would miss an object that was dropped but not destroyed, or made twice;
      // the recorders' counts have to agree with them.
      EXPECT_EQ(physics.alive, engine->physics ? 1 : 0) << where;
      EXPECT_EQ(sound.alive, engine->sound ? 1 : 0) << where;
      EXPECT_EQ(input.alive, engine->input ? 1 : 0) << where;
      EXPECT_EQ(network.alive, engine->network ? 1 : 0) << where;
      EXPECT_EQ(world.alive, engine->world ? 1 : 0) << where;
    }
  }
}

// The period and the clock are moved off their fresh values first, so a restart of either would
// show.
TEST_F(States, TheCurrentStateOnlyTellsTheScriptsAndKeepsPeriodAndTimer) {
  engine->SwitchToState(2);
  engine->framePeriod = 0.02;
  clock.AdvanceMs(40);
  Take();
  engine->SwitchToState(2);
  EXPECT_EQ(Take(), Log{"lua OnSwitchToState 2"});
  EXPECT_EQ(engine->framePeriod, 0.02);
  EXPECT_NEAR(engine->driver.GetTimeFromTimerReset(), 0.040, 1e-9);

  // Shut down twice: the second switch only tells the scripts.
  engine->SwitchToState(0);
  Take();
  engine->SwitchToState(0);
  EXPECT_EQ(Take(), Log{"lua OnSwitchToState 0"});
}

// Unlike a switch to the current state, state 1 does go through the change: the period falls from
// 0.02 to 0, while the timer still reads the 40 ms.
TEST_F(States, NoChangeKeepsTheStateButRestartsThePeriodAndNotTheTimer) {
  engine->SwitchToState(2);
  engine->framePeriod = 0.02;
  clock.AdvanceMs(40);
  engine->SwitchToState(1);
  EXPECT_EQ(engine->state, 2);
  EXPECT_EQ(engine->framePeriod, 0.0);
  EXPECT_NEAR(engine->driver.GetTimeFromTimerReset(), 0.040, 1e-9);
}

TEST_F(States, GameStatesRestartTheDriversTimer) {
  // No state follows itself in this list; a repeat would return early and leave the timer at 40
  // ms.
  for (int state : {2, 3, 4, 5}) {
    clock.AdvanceMs(40);
    engine->SwitchToState(state);
    EXPECT_EQ(engine->driver.GetTimeFromTimerReset(), 0.0) << state;
  }
}

TEST_F(States, AnUnknownStateShowsItsBoxAndChangesNothingElse) {
  // Starting from the server state makes the flag true, so the test can see that an unknown state
  // still clears it, and the period too, while the state and subsystems stay.
  engine->SwitchToState(3);
  ASSERT_TRUE(engine->serverFlag);
  engine->framePeriod = 0.01;
  engine->SwitchToState(7);
  ASSERT_EQ(boxes.shown.size(), 1u);
  EXPECT_EQ(boxes.shown[0].text, "ORV System Error: Tried to switch to a unknown system state!\n");
  EXPECT_EQ(boxes.shown[0].caption, "ERROR");
  EXPECT_EQ(boxes.shown[0].flags, unsigned(kMsgOk));
  EXPECT_EQ(engine->state, 3);
  EXPECT_FALSE(engine->serverFlag);
  EXPECT_EQ(engine->framePeriod, 0.0);
  ExpectSubsystems(*engine, In(3), "after 7");
}

TEST_F(States, TheClientsFramePeriodFollowsMaxFpsMP) {
  struct Case {
    const char* setting;
    // The expected rate: settings above 250 are held to 250, and zero, negative or nil settings
    // give 125.
    int fps;
  } cases[] = {{"300", 250}, {"250", 250}, {"60", 60}, {"0", 125}, {"nil", 125}, {"-5", 125}};
  for (const Case& c : cases) {
    GScript.DoString("Cfg.MaxFpsMP = %s", c.setting);
    // Passing through 0 is needed because a switch from 5 to 5 returns early and would keep the
    // previous case's period.
    engine->SwitchToState(0);
    engine->SwitchToState(5);
    EXPECT_DOUBLE_EQ(engine->framePeriod, 1.0 / c.fps) << c.setting;
  }
  // Other states restart the period at 0.
  engine->SwitchToState(4);
  EXPECT_EQ(engine->framePeriod, 0.0);
}

TEST_F(States, ASoundEngineThatFailsToStartIsDroppedWithItsSettings) {
  // The engine is created and then reports a failed start, so it is destroyed before any
  // obstruction setting reaches it, and the switch carries on without sound.
  sound.starts = false;
  engine->SwitchToState(2);
  const Log sounds = Only(Take(), {"sound."});
  EXPECT_EQ(sounds, (Log{"sound.Create", "sound.StartedOk", "sound.Destroy"}));
  EXPECT_EQ(engine->sound, nullptr);
  EXPECT_EQ(sound.alive, 0);
}

TEST_F(States, AGameWithoutA3DProviderRunsWithoutSound) {
  struct Case {
    const char* setting;
    bool named, suitable;
    Log expected;
    bool keeps;
  } cases[] = {
      // The named provider opens.
      {"'OpenAL Soft'",
       true,
       true,
       {"sound.Set3DSoundProvider OpenAL Soft", "sound.SetPlayerOrientation 0 0 1 / 0 1 0"},
       true},
      // It does not: the most suitable one is tried.
      {"'Nowhere 3D'",
       false,
       true,
       {"sound.Set3DSoundProvider Nowhere 3D", "sound.SetMostSuitableProvider",
        "sound.SetPlayerOrientation 0 0 1 / 0 1 0"},
       true},
      {"'Nowhere 3D'",
       false,
       false,
       {"sound.Set3DSoundProvider Nowhere 3D", "sound.SetMostSuitableProvider", "sound.Destroy"},
       false},
      // None named: none is opened, so the sound engine goes.
      {"nil", true, true, {"sound.Destroy"}, false},
  };
  for (const Case& c : cases) {
    GScript.DoString("Cfg.SoundProvider3D = %s", c.setting);
    sound.providerOpens = c.named;
    sound.suitableOpens = c.suitable;
    // The provider is chosen while the game is being made, so the old game must go first or the
    // second case would log no provider lines at all.
    engine->SwitchToState(0);
    Take();
    engine->SwitchToState(2);
    Log provider =
        Only(Take(), {"sound.Set3D", "sound.SetMost", "sound.SetPlayer", "sound.Destroy"});
    EXPECT_EQ(provider, c.expected) << c.setting;
    EXPECT_EQ(engine->sound != nullptr, c.keeps) << c.setting;
  }
}

TEST_F(States, GameAndWorldComeOnceAndGoOnlyInTheShutDownState) {
  engine->SwitchToState(2);
  EngineGame* game = engine->game;
  for (int state : {4, 5, 3, 2}) {
    engine->SwitchToState(state);
    EXPECT_EQ(engine->game, game) << state;
  }
  // Nothing was taken from the log before this, so it covers all five switches: one game and one
  // world in total.
  EXPECT_EQ(Only(Take(), {"OurGame", "world.Create"}), (Log{"OurGame", "world.Create"}));
}

TEST_F(States, APackageCacheIsThereForEveryGame) {
  engine->Initialize(nullptr, "");
  ASSERT_NE(engine->packageCache, nullptr);
  // The shut-down state frees the cache that Initialize made, so the next game state has to make a
  // new one.
  engine->SwitchToState(0);
  EXPECT_EQ(engine->packageCache, nullptr);
  engine->SwitchToState(2);
  EXPECT_NE(engine->packageCache, nullptr);
}

TEST_F(States, WithoutAGameFactoryTheStatesRunWithoutAGame) {
  // The world is made along with the game, so without a factory both stay null while the other
  // subsystems still come up.
  OurGame = nullptr;
  engine->SwitchToState(2);
  EXPECT_EQ(engine->game, nullptr);
  EXPECT_EQ(engine->world, nullptr);
  EXPECT_NE(engine->physics, nullptr);
}

// The null module held open, so the defaults its devices copy (and their
// failure switches) can be set from here.
class NullModule {
 public:
  NullModule() {
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    // Loading the same path again gives the library already in memory, so the defaults changed
    // through this handle are the ones the engine's devices see. The handle also keeps the module,
    // and those values, from being unloaded between devices.
    module = dlopen(VEX_BIN_DIR "/rendmod_null.so", RTLD_NOW | RTLD_LOCAL);
    if (module)
      defaults =
          reinterpret_cast<NullDeviceDefaultsFunc>(dlsym(module, kNullDeviceDefaultsExport))();
  }
  ~NullModule() {
    // The defaults live inside the module, so they are put back before it is closed. If something
    // else still holds the module, a flag left set would make later devices fail too.
    if (defaults) defaults->fail.init = false;
    if (module) dlclose(module);
  }
  void* module = nullptr;
  NullDeviceConfig* defaults = nullptr;
};

TEST(StatesDeathTest, AGraphicsDeviceThatCannotStartEndsTheProcessWithStatus1) {
  NullModule null;
  ASSERT_NE(null.defaults, nullptr) << dlerror();
  NullDeviceConfig* defaults = null.defaults;
  // The block runs in a child process, so its sink, module and failure flag do not reach the other
  // tests. Should SwitchToState return, the exit with 0 fails the expected status of 1.
  EXPECT_EXIT(
      {
        RecordingMessageSink boxes;
        SetMessageSink(&boxes);
        SetRenderModule(VEX_BIN_DIR "/rendmod_null.so");
        defaults->fail.init = true;
        GScript.Init();
        ORVSystem engine;
        GEngine = &engine;
        engine.SwitchToState(2);
        std::exit(0);
      },
      testing::ExitedWithCode(1), "graphics device could not start");
}

TEST(StatesPieces, InitVideoShowsItsBoxAndKeepsTheFailedDevice) {
  NullModule null;
  ASSERT_NE(null.defaults, nullptr) << dlerror();
  RecordingMessageSink boxes;
  MessageSink* previous = SetMessageSink(&boxes);
  SetRenderModule(VEX_BIN_DIR "/rendmod_null.so");
  null.defaults->fail.init = true;
  {
    // The engine has its own scope so that it is destroyed while the sink and the module are still
    // in place.
    ORVSystem engine;
    EXPECT_FALSE(engine.InitVideo());
    EXPECT_NE(engine.graphics, nullptr);
    ASSERT_EQ(boxes.shown.size(), 1u);
    EXPECT_EQ(boxes.shown[0].text,
              "ERROR: could not Initialize DirectX 9 Renderer\nrenderer modules in " VEX_BIN_DIR
              "/: rendmod_gl.so, rendmod_null.so (VEX_RENDER_MODULE=<name> runs on another)");
    EXPECT_EQ(boxes.shown[0].caption, "ERROR");
    // The device stays; asking again does not make another.
    GraphicsDevice* failed = engine.graphics;
    // True here means only that a device exists; it is the same one that failed to start.
    EXPECT_TRUE(engine.InitVideo());
    EXPECT_EQ(engine.graphics, failed);
  }
  SetRenderModule(nullptr);
  // The recording sink is a local, so the former one must be back before it goes out of scope.
  SetMessageSink(previous);
}

// A module that cannot be loaded keeps the box's text and names the module
// on the next line, with the loader's reason, then the modules there are in
// its folder to choose from (the box named no module, and a module's name
// had to be guessed).
TEST(StatesPieces, AModuleThatCannotBeLoadedIsNamedWithTheLoadersReason) {
  setenv("SDL_VIDEODRIVER", "dummy", 1);
  TempFolder folder;
  setenv("VEX_REGISTRY_INI", (folder / "registry.ini").c_str(), 1);
  RecordingMessageSink boxes;
  MessageSink* previous = SetMessageSink(&boxes);
  const std::string missing = folder / "rendmod_missing.so";
  // This file exists but is no library, which draws a different reason from the loader than the
  // missing one. It still appears in the list of modules, as the listing goes by file name.
  const std::string broken = folder.Write("rendmod_broken.so", std::string(4096, 'x'));
  const std::string alone = folder.Write("alone/readme.txt", "no modules here");
  // Keeps the path up to and including the last slash, then adds a module name: a folder that
  // exists, through its readme, but holds no module to offer.
  const std::string nowhere = alone.substr(0, alone.rfind('/') + 1) + "rendmod_dx.so";
  const std::string listed = "renderer modules in " + folder.Path() +
                             "/: rendmod_broken.so (VEX_RENDER_MODULE=<name> runs on another)";
  const struct {
    const std::string& module;
    const char* reason;
    std::string modules;
  } cases[] = {
      {missing, "cannot open shared object file: No such file or directory", listed},
      {broken, "invalid ELF header", listed},
      {nowhere, "cannot open shared object file: No such file or directory",
       "no renderer module (rendmod_*.so) in " + folder.Path() + "/alone/"}};
  for (const auto& c : cases) {
    SetRenderModule(c.module.c_str());
    // A new engine for each case, as one that already has a device would answer true without
    // loading anything.
    ORVSystem engine;
    EXPECT_FALSE(engine.InitVideo());
    ASSERT_EQ(boxes.shown.size(), 1u);
    EXPECT_EQ(boxes.shown[0].text, "ERROR: could not Initialize DirectX 9 Renderer\n" + c.module +
                                       ": " + c.reason + "\n" + c.modules);
    EXPECT_EQ(boxes.shown[0].caption, "ERROR");
    // Emptied so that the next case again finds exactly one box.
    boxes.shown.clear();
  }
  SetRenderModule(nullptr);
  SetMessageSink(previous);
  unsetenv("VEX_REGISTRY_INI");
}

}  // namespace
}  // namespace enginetest
