// The engine's own main routine on the sample game in Data/: the null
// renderer under SDL's dummy video driver, the subsystems that do not exist
// yet absent, frames until the game's script closes the engine.
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>
#include <stdexcept>
#include <string>

#include "core/base/MessageSink.h"
#include "core/files/DataPath.h"
#include "core/script/Script.h"
#include "core/script/ScriptObject.h"
#include "system/EngineGame.h"
#include "system/ORVSystem.h"
#include "render/device/RenderModule.h"
#include "render/graphics/GraphicsDevice.h"
#include "tests/support/ScopedDirectory.h"
#include "tests/support/TempFolder.h"

namespace {

// A UDP port nothing on this machine holds just now.
int FreeUdpPort() {
  const int fd = socket(AF_INET, SOCK_DGRAM, 0);
  if (fd < 0) return 0;
  sockaddr_in address{};
  address.sin_family = AF_INET;
  socklen_t length = sizeof(address);
  int port = 0;
  if (bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0 &&
      getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) == 0)
    port = ntohs(address.sin_port);
  close(fd);
  return port;
}

class HostGame : public EngineGame {
 public:
  void HandleInput() override { ++handled; }
  static inline int handled = 0;
};

EngineGame* MakeHostGame() { return new HostGame; }

class EngineMainTest : public testing::Test {
 protected:
  void SetUp() override {
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    setenv("ALSOFT_DRIVERS", "null", 1);
    setenv("VEX_REGISTRY_INI", (folder / "registry.ini").c_str(), 1);
    SetRenderModule(VEX_BIN_DIR "/rendmod_null.so");
    previousSink = SetMessageSink(&boxes);
    OurGame = MakeHostGame;
    HostGame::handled = 0;
  }
  void TearDown() override {
    GScript.Release();
    OurGame = nullptr;
    SetMessageSink(previousSink);
    SetRenderModule(nullptr);
    SetDataFolder(nullptr);
    unsetenv("VEX_REGISTRY_INI");
  }

  // The host's start-up scripts, then the configuration from the folder.
  void LoadSampleGame(const std::string& settings) {
    ASSERT_TRUE(GScript.Init());
    for (const char* file :
         {"../Data/LScripts/Main/Tweak.lua", "../Data/LScripts/Main/Cfg.lua",
          "../Data/LScripts/Main/Definitions.lua", "../Data/LScripts/Loader.lua"})
      ASSERT_TRUE(GScript.DoFile(file, true)) << file;
    const std::string config = folder.Write("config.ini", settings);
    lua_State* L = GScript.GetState();
    lua_pushstring(L, config.c_str());
    lua_setfield(L, LUA_GLOBALSINDEX, "CfgFile");
    GScript.DoString("Cfg:Load();Tweak:Load()");
  }

  // The sample game's run of 8 ticks that does `lua` at the start of the
  // tick given; its output. The run must end well, without a box.
  std::string RunSampleGameDoingAtTick(int tick, const std::string& lua) {
    ScopedDirectory bin(VEX_BIN_DIR);
    EXPECT_TRUE(bin.entered);
    LoadSampleGame("QuitAfterFrames = 8\n");
    GScript.DoString("local tick = Game_Tick "
                     "function Game_Tick(seconds) "
                     "  if Game.Ticks == %d then %s end "
                     "  tick(seconds) "
                     "end",
                     tick, lua.c_str());
    testing::internal::CaptureStdout();
    const int result = EngineMain(nullptr, "-game editorgame");
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(result, 0) << out;
    EXPECT_TRUE(boxes.shown.empty()) << boxes.shown[0].text;
    return out;
  }

  TempFolder folder;
  RecordingMessageSink boxes;
  MessageSink* previousSink = nullptr;
};

TEST_F(EngineMainTest, TheSampleGameRunsItsFramesUntilItsScriptClosesTheEngine) {
  ScopedDirectory bin(VEX_BIN_DIR);
  ASSERT_TRUE(bin.entered);
  LoadSampleGame("QuitAfterFrames = 5\n");
  testing::internal::CaptureStdout();
  const int result = EngineMain(nullptr, "-game editorgame");
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_EQ(result, 0);
  EXPECT_EQ(GEngine, nullptr);
  EXPECT_EQ(GScript.Globals()["Game"]["Ticks"].GetInt(), 5);
  EXPECT_EQ(HostGame::handled, 5);
  EXPECT_NE(out.find("Sample game: single player, closing after 5 ticks"), std::string::npos)
      << out;
  EXPECT_NE(out.find("Sample game: 5 ticks"), std::string::npos) << out;
  EXPECT_TRUE(boxes.shown.empty()) << boxes.shown[0].text;
  // The shut-down state saved the configuration.
  EXPECT_NE(TempFolder::Read(folder / "config.ini").find("QuitAfterFrames = 5"), std::string::npos);
}

// The sample game's lit scene is made through its scripts (lights, an
// environment and a corona placed with WORLD.AddEntity, the sky loaded, a
// decal where its traced line hits the wall),
// and the first box, dropped into a region and thrown out of it by the
// explosion, reaches the scripts as "REGION_ENTERED" and "REGION_LEFT".
TEST_F(EngineMainTest, TheSampleGameLightsItsLevelAndHearsABoxCrossItsRegion) {
  ScopedDirectory bin(VEX_BIN_DIR);
  ASSERT_TRUE(bin.entered);
  // The run saves into the scratch folder, which stands for the data folder
  // that saves must lie in.
  SetDataFolder(folder.Path().c_str());
  LoadSampleGame("QuitAfterFrames = 150\nSaveFile = \"" + (folder / "quick.sav") + "\"\n");
  testing::internal::CaptureStdout();
  const int result = EngineMain(nullptr, "-game editorgame +maxfps 60");
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_EQ(result, 0) << out;
  EXPECT_NE(out.find("Sample game: lit by lights "), std::string::npos) << out;
  EXPECT_EQ(out.find("Sample game: lit by lights 0"), std::string::npos) << out;
  EXPECT_EQ(out.find(", corona 0;"), std::string::npos) << out;
  EXPECT_NE(out.find("; sky of 1 layer(s)"), std::string::npos) << out;
  // The line traced through the doorway leaves a mark on the store's wall.
  EXPECT_NE(out.find("Sample game: the line leaves mark "), std::string::npos) << out;
  EXPECT_EQ(out.find("Sample game: the line leaves mark 0 "), std::string::npos) << out;
  const size_t entered = out.find("Sample game: box1 entered the landing at tick ");
  const size_t left = out.find("Sample game: box1 left the landing at tick ");
  ASSERT_NE(entered, std::string::npos) << out;
  ASSERT_NE(left, std::string::npos) << out;
  EXPECT_LT(entered, left) << out;
  // Its own quick load at tick 100 brings the crate's hum back.
  EXPECT_NE(out.find("Sample game: the hum plays after the load"), std::string::npos) << out;
  EXPECT_TRUE(boxes.shown.empty()) << boxes.shown[0].text;
}

// The menu's Join and Start end the level being played with the engine's
// own chunk before they hand the game over to the network: the sample game
// answers it (its scene goes) and plays on to its close.
TEST_F(EngineMainTest, TheSampleGameEndsItsLevelAsTheMenusHandOverAsks) {
  const std::string out = RunSampleGameDoingAtTick(
      5,
      "local ok, message = pcall(loadstring(\"Game:NewLevel('NoName','','',0.3); "
      "WORLD.Release()\")) "
      "handOver = ok and 'ended' or tostring(message)");
  const char* handOver = GScript.Globals()["handOver"].GetString();
  EXPECT_STREQ(handOver ? handOver : "(not run)", "ended");
  EXPECT_NE(out.find("Sample game: new level NoName"), std::string::npos) << out;
  EXPECT_NE(out.find("Sample game: 8 ticks"), std::string::npos) << out;
}

// A network game joined or hosted from the menu is played at once: when the
// network code says the play begins, the sample game closes the menu.
TEST_F(EngineMainTest, TheSampleGameClosesTheMenuAsANetworkGameBegins) {
  const std::string out = RunSampleGameDoingAtTick(
      3,
      "VMENU.ShowMenu() "
      "local state = Game.State "
      "for _, network in ipairs({EngineState.MultiplayerClient, "
      "                          EngineState.MultiplayerServer}) do "
      "  Game.State = network "
      "  Game:OnPlay(true) "
      "end "
      "Game.State = state");
  // Closed there and then, not by the menu's own way into the game later.
  EXPECT_NE(out.find("Sample game: playing (multiplayer client)\nSample game: menu closed\n"),
            std::string::npos)
      << out;
}

// A level folder's level (what a server started from the menu plays) is lit
// as the game's own level is: the release before it took the lights.
TEST_F(EngineMainTest, TheSampleGameLightsALevelFolderItLoads) {
  const std::string out = RunSampleGameDoingAtTick(6, "Game:LoadLevel('DM_Sample')");
  const size_t loaded = out.find("Sample game: loading level DM_Sample");
  ASSERT_NE(loaded, std::string::npos) << out;
  const size_t lit = out.find("Sample game: lit by lights ", loaded);
  ASSERT_NE(lit, std::string::npos) << out;
  EXPECT_EQ(out.find("Sample game: lit by lights 0", loaded), std::string::npos) << out;
}

// Start on the menu's host page: the engine serves and ends the level being
// played, and the game loads the rotation's first map (before, the host
// was left in the released world: black but for the zones' outlines).
TEST_F(EngineMainTest, AServerStartedFromTheMenuPlaysTheRotationsFirstMap) {
  const int port = FreeUdpPort();
  ASSERT_GT(port, 0);
  const std::string out = RunSampleGameDoingAtTick(
      6, "Cfg.ServerPort = " + std::to_string(port) +
             " Cfg.ServerMapsFFA = { 'DM_Sample' } "
             "VMENU.ShowMenu() VexMenu:ActivateScreen(HostMenu) VexMenu:StartServer()");
  const size_t started = out.find("Sample game: starting a server on DM_Sample");
  ASSERT_NE(started, std::string::npos) << out;
  const size_t loading = out.find("Sample game: loading level DM_Sample", started);
  ASSERT_NE(loading, std::string::npos) << out;
  EXPECT_NE(out.find("Sample game: playing (multiplayer server)", loading), std::string::npos)
      << out;
}

TEST_F(EngineMainTest, WithNothingToRunTheSampleGameSaysSoAndCloses) {
  ScopedDirectory bin(VEX_BIN_DIR);
  ASSERT_TRUE(bin.entered);
  LoadSampleGame("");
  // A server whose password the cipher cannot carry does not start.
  for (const char* line :
       {"+playrecording demo.zjd", "+dedicatedserver +map dm_x +password a~b"}) {
    testing::internal::CaptureStdout();
    EXPECT_EQ(EngineMain(nullptr, line), 0) << line;
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("nothing to run in the shut-down state"), std::string::npos) << out;
    GScript.DoString("Game.Closing = nil");
  }
  EXPECT_TRUE(boxes.shown.empty()) << boxes.shown[0].text;
}

// Nothing in the engine throws by design; what does reaches EngineMain,
// which reports the crash and ends as a failure, never with status 0. The
// engine object goes as on the way out (its destructor writes the settings
// file) and GEngine names it no longer.
TEST_F(EngineMainTest, AnExceptionEndsTheEngineWithTheCrashReportAndFreesIt) {
  ScopedDirectory scratch(folder.Path());  // crash.log lands here
  ASSERT_TRUE(scratch.entered);
  ASSERT_TRUE(GScript.Init());
  GScript.DoString(
      "function Game_GC() end Game = {} function Game:OnSwitchToState() end "
      "function Game:BeforeChangeGameType() end function Game:AfterChangeGameType() end "
      "Cfg = {} function Cfg:Save() end");
  OurGame = []() -> EngineGame* { throw std::runtime_error("no game today"); };
  EXPECT_EQ(EngineMain(nullptr, ""), 1);
  EXPECT_EQ(GEngine, nullptr);
  EXPECT_TRUE(TempFolder::Exists(folder / "registry.ini"));
  EXPECT_EQ(TempFolder::Read(folder / "crash.log").rfind("SHIT HIT THE FAN\n\n", 0), 0u);
  ASSERT_EQ(boxes.shown.size(), 1u) << (boxes.shown.size() > 1 ? boxes.shown[1].text : "");
  EXPECT_EQ(boxes.shown[0].caption, "SHIT HIT THE FAN");
}

// The subsystems that exist are the machine's: the input system over its
// keyboard and mouse, the sound engine over OpenAL Soft (its null output
// here), reached by the INP library through the engine, the physics engine
// and the world, made with the game and freed in state 0.
TEST_F(EngineMainTest, TheEngineMakesTheMachinesInputAndSound) {
  ScopedDirectory bin(VEX_BIN_DIR);
  ASSERT_TRUE(bin.entered);
  LoadSampleGame("");
  ORVSystem engine;
  GEngine = &engine;
  engine.SwitchToState(2);
  EXPECT_NE(engine.input, nullptr);
  EXPECT_NE(engine.sound, nullptr) << "OpenAL Soft's null output and its provider";
  EXPECT_NE(engine.physics, nullptr);
  EXPECT_NE(engine.world, nullptr) << "the world comes with the game";
  ASSERT_NE(engine.graphics, nullptr);
  EXPECT_TRUE(engine.graphics->coronas) << "the sample's Cfg.Coronas, read as the device started";

  engine.lastStep = 0.25f;
  GScript.DoString(
      "INP.SetTimeMultiplier(2) multiplier = INP.GetTimeMultiplier() delta = INP.GetTimeDelta()");
  EXPECT_EQ(engine.timeMultiplier, 2.0);
  EXPECT_EQ(GScript.Globals()["multiplier"].GetFloat(), 2.0f);
  EXPECT_EQ(GScript.Globals()["delta"].GetFloat(), 0.25f);

  engine.SwitchToState(3);
  EXPECT_EQ(engine.input, nullptr);
  EXPECT_EQ(engine.sound, nullptr);
  EXPECT_NE(engine.world, nullptr);
  engine.SwitchToState(0);
  EXPECT_EQ(engine.world, nullptr);
  EXPECT_EQ(engine.physics, nullptr);
  GEngine = nullptr;
  EXPECT_TRUE(boxes.shown.empty()) << boxes.shown[0].text;
}

}  // namespace
