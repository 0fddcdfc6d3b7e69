// The launcher's Start, Stop, Exit, Lua command and Console page, over a
// recording host with a real Lua state: the engine's line, what reaches
// Cfg and the configuration file, a server that does not start, and the
// console's routing.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "core/files/GFileManager.h"
#include "core/files/GPack.h"
#include "core/script/Script.h"
#include "core/script/ScriptObject.h"
#include "core/system/diagnostics/EngineLog.h"
#include "editor/game/HostLuaFunctions.h"
#include "editor/launcher/DedicatedServerLauncher.h"
#include "editor/launcher/NetworkInterfaces.h"
#include "tests/support/ScopedDirectory.h"
#include "tests/support/TempFolder.h"

namespace {

using Lines = std::vector<std::string>;

// The Lua state's Cfg with a Save that writes its plain values to a file,
// as the game's own does.
const char* const kCfgScript = R"(
Cfg = { ServerPort = 3455, MaxPlayers = 8, MaxSpectators = 2, ServerName = "srv" }
function Cfg:Save()
  local f = io.open(CfgFile, "w")
  local names = {}
  for k, v in pairs(self) do if type(v) ~= "function" and type(v) ~= "table" then names[#names + 1] = k end end
  table.sort(names)
  for _, k in ipairs(names) do f:write(k, " = ", tostring(self[k]), "\n") end
  f:close()
end
)";

struct RecordingHost : LauncherHost {
  Script& Lua() override { return script; }
  void RestartLua() override {
    log.push_back("restart");
    script.Release();
    script.Init();
    script.DoBuffer("Marker = nil", "=restart");
  }
  bool StartServer(const std::string& line) override {
    log.push_back("start " + line);
    engine = true;
    if (serverStarts) script.DoBuffer("VexMenu = {} Console = {} Game = {} function Game:Close() Closed = true end", "=game");
    return serverStarts;
  }
  void StopServer() override {
    log.push_back(engine ? "stop" : "stop (none)");
    engine = false;
  }
  bool EngineExists() override { return engine; }
  void ResetEngineTimer() override { log.push_back("reset timer"); }
  GFileManager& Files() override { return files; }
  bool ZJInstalled() override { return true; }
  void ShowBox(const std::string& text) override { log.push_back("box " + text); }
  void Quit() override { log.push_back("quit"); }

  Script script;
  GFileManager files;
  Lines log;
  bool engine = false;
  bool serverStarts = true;
};

struct RecordingView : LauncherView {
  bool ExchangeIn(LauncherPage page) override {
    log.push_back("in " + std::to_string(page));
    return page != refused;
  }
  void SetStartText(const char* text) override { log.push_back(std::string("button ") + text); }
  Lines log;
  int refused = -1;
};

class Launcher : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(host.script.Init());
    const std::string cfg = "CfgFile = [[" + folder.Path() + "/server.ini]]";
    ASSERT_TRUE(host.script.DoBuffer(cfg.c_str(), "=cfg"));
    ASSERT_TRUE(host.script.DoBuffer(kCfgScript, "=cfg"));
    launcher.LoadPages();
    launcher.general.interfaceAddress.clear();
    launcher.general.publicServer = true;
  }
  void TearDown() override { host.script.Release(); }
  std::string File() {
    std::ifstream in(folder.Path() + "/server.ini");
    std::stringstream all;
    all << in.rdbuf();
    return all.str();
  }
  TempFolder folder;
  RecordingHost host;
  RecordingView view;
  CDedicatedServerLauncher launcher{host, &view};
};

TEST_F(Launcher, TheEngineLineFromThePages) {
  launcher.maps.server = {"DM_Sacred", "DM_Cursed"};
  launcher.general.interfaceAddress = "192.168.1.20";
  EXPECT_EQ(launcher.CommandLine(),
            "+dedicatedserver +map DM_Sacred +port 3455 +interface 192.168.1.20");
  EXPECT_EQ(launcher.MapsOnServerLine(), "VexMenu.mapsOnServer = {'DM_Sacred','DM_Cursed',}");
  launcher.general.publicServer = false;
  launcher.general.interfaceAddress.clear();
  launcher.maps.server = {"DM_Cursed", "DM_Sacred"};  // the first entry starts
  EXPECT_EQ(launcher.CommandLine(), "+dedicatedserver +map DM_Cursed +port 3455 +private");
  // An address of 5 characters or fewer is no interface.
  launcher.general.interfaceAddress = "1.2.3";
  EXPECT_EQ(launcher.CommandLine(), "+dedicatedserver +map DM_Cursed +port 3455 +private");
  // The pages' own choice binds every address (it was the loopback).
  launcher.LoadPages();
  EXPECT_EQ(launcher.general.interfaceAddress, "0.0.0.0");
}

TEST_F(Launcher, StartWritesCfgThenStartsAFreshStateAndStopEndsIt) {
  launcher.maps.server = {"DM_Sacred", "DM_Cursed"};
  launcher.general.serverName = "it's \"mine\"";
  ASSERT_TRUE(host.script.DoBuffer("Marker = 1", "=hand"));
  launcher.StartStop();
  ASSERT_TRUE(launcher.Running());
  EXPECT_EQ(host.log, (Lines{"restart", "start +dedicatedserver +map DM_Sacred +port 3455"}));
  EXPECT_EQ(view.log, (Lines{"in 0", "in 2", "in 1", "in 3", "button Stop"}));
  // The settings reached the file before the state was replaced.
  const std::string file = File();
  EXPECT_NE(file.find("ServerName = it's \"mine\""), std::string::npos) << file;
  EXPECT_NE(file.find("LimitServerFPS = false"), std::string::npos) << file;
  EXPECT_NE(file.find("UserMapChange = false"), std::string::npos) << file;
  // The new state has the map line and not what was set by hand.
  EXPECT_TRUE(host.script.Globals()["Marker"].IsNil());
  EXPECT_EQ(std::string(host.script.Globals()["VexMenu"]["mapsOnServer"][2].GetString()),
            "DM_Cursed");

  host.log.clear();
  view.log.clear();
  launcher.StartStop();
  EXPECT_FALSE(launcher.Running());
  EXPECT_TRUE(host.script.Globals()["Closed"].GetBool());
  EXPECT_EQ(host.log, (Lines{"stop"}));
  EXPECT_EQ(view.log, (Lines{"in 0", "in 2", "button Start"}));
}

TEST_F(Launcher, NothingHappensWithoutAMapOrWithARefusedValue) {
  std::vector<std::string> said;
  GEngineLog.SetCapture(&said);
  GEngineLog.SetTerminal(false);
  launcher.maps.available.clear();
  launcher.StartStop();
  // The box is followed by the setting that holds the maps; without a
  // level of the mode, by the folder its levels come from.
  launcher.maps.mode = 5;
  launcher.maps.available = {"CTF_Mine"};
  launcher.StartStop();
  GEngineLog.SetTerminal(true);
  GEngineLog.SetCapture(nullptr);
  EXPECT_EQ(said, (Lines{
                      "launcher: the server's maps are the configuration's ServerMapsFFA, the "
                      "list of its game mode (Free For All; each mode has its own, "
                      "ServerMapsFFA, ServerMapsTDM, ServerMapsCTF ...), of level folders in "
                      "Data/Levels/: none is there (../Data/Levels/DM_*.*) (docs/running.md, "
                      "\"The sample game's configuration\")",
                      "launcher: the server's maps are the configuration's ServerMapsCTF, the "
                      "list of its game mode (Capture The Flag; each mode has its own, "
                      "ServerMapsFFA, ServerMapsTDM, ServerMapsCTF ...), of level folders in "
                      "Data/Levels/: such as ServerMapsCTF = { \"CTF_Mine\" } (docs/running.md, "
                      "\"The sample game's configuration\")"}));
  EXPECT_EQ(host.log, (Lines{"box Please select a map!", "box Please select a map!"}));
  EXPECT_EQ(File(), "");  // nothing written
  EXPECT_TRUE(host.script.Globals()["Cfg"]["LimitServerFPS"].IsNil());

  host.log.clear();
  launcher.maps.server = {"DM_Sacred"};
  view.refused = kRulesPage;
  launcher.StartStop();
  EXPECT_TRUE(host.log.empty());
  EXPECT_FALSE(launcher.Running());
}

TEST_F(Launcher, AServerThatDoesNotStartIsReportedAndTheLauncherStaysStopped) {
  launcher.maps.server = {"DM_Sacred"};
  host.serverStarts = false;
  launcher.StartStop();
  EXPECT_FALSE(launcher.Running());
  EXPECT_EQ(host.log, (Lines{"restart", "start +dedicatedserver +map DM_Sacred +port 3455", "stop",
                             std::string("box ") + CDedicatedServerLauncher::kServerFailed}));
  EXPECT_EQ(view.log.back(), "in 3");  // the button still reads Start
  EXPECT_TRUE(host.script.Globals()["VexMenu"].IsNil());
}

// Without controls to point at, the box names the stored setting it
// refused (it gave only the control's prompt: "Please enter an integer
// between 1 and 65535." for a configuration without ServerPort).
TEST_F(Launcher, WithoutAViewTheStoredValuesAreChecked) {
  struct Case {
    const char* name;
    void (*spoil)(CDedicatedServerLauncher&);
    const char* box;
  } cases[] = {
      {"no players", [](CDedicatedServerLauncher& l) { l.general.maxPlayers = 0; },
       "box The server's setting MaxPlayers is refused: Please enter an integer between 1 and "
       "16."},
      {"no port", [](CDedicatedServerLauncher& l) { l.general.port = 0; },
       "box The server's setting ServerPort is refused: Please enter an integer between 1 and "
       "65535."},
      {"a long respawn", [](CDedicatedServerLauncher& l) { l.rules.weaponRespawnTime = 601; },
       "box The server's setting WeaponRespawnTime is refused: Please enter an integer between 0 "
       "and 600."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    host.log.clear();
    CDedicatedServerLauncher alone(host);
    alone.LoadPages();
    alone.maps.server = {"DM_Sacred"};
    c.spoil(alone);
    alone.StartStop();
    EXPECT_EQ(host.log, (Lines{c.box}));
  }
}

TEST_F(Launcher, ExitWritesEveryPageAndQuits) {
  view.refused = kGeneralPage;  // its stored values are written all the same
  launcher.general.serverName = "kept";
  launcher.Exit();
  EXPECT_EQ(host.log, (Lines{"quit"}));
  EXPECT_EQ(view.log, (Lines{"in 0", "in 2", "in 1", "in 3"}));
  EXPECT_NE(File().find("ServerName = kept"), std::string::npos) << File();
}

TEST_F(Launcher, TheConsoleReachesTheGameOnlyWhileItsConsoleExists) {
  launcher.SendConsoleCommand("map dm_x");
  EXPECT_EQ(host.log, (Lines{std::string("box ") + CDedicatedServerLauncher::kNotStarted}));
  host.log.clear();
  ASSERT_TRUE(host.script.DoBuffer(
      "Console = {} function Hud_OnConsoleCommand(text) Got = text end", "=hud"));
  launcher.SendConsoleCommand("say \"%s\" ]]");
  EXPECT_TRUE(host.log.empty());
  EXPECT_EQ(std::string(host.script.Globals()["Got"].GetString()), "say \"%s\" ]]");

  // The Lua command runs as typed, between two timer resets when an engine
  // exists.
  launcher.RunLuaCommand("Typed = '%d'");
  EXPECT_EQ(std::string(host.script.Globals()["Typed"].GetString()), "%d");
  host.engine = true;
  launcher.RunLuaCommand("Typed = 2");
  EXPECT_EQ(host.log, (Lines{"reset timer", "reset timer"}));
}

// The launcher over the sample game's own scripts, as the host starts them
// (no engine: the launcher's side and the scripts' are what is tried).
struct SampleGameHost : RecordingHost {
  void RestartLua() override {
    script.Release();
    script.Init();
    RegisterHostLuaFunctions(script);
    for (const char* file :
         {"../Data/LScripts/Main/Tweak.lua", "../Data/LScripts/Main/Cfg.lua",
          "../Data/LScripts/Main/Definitions.lua"})
      script.DoFile(file, true);
  }
  // The engine's start reads the saved configuration and runs the loader.
  bool StartServer(const std::string& line) override {
    log.push_back("start " + line);
    engine = true;
    const std::string load = "CfgFile = [[" + cfgFile + "]] Cfg:Load()";
    return script.DoBuffer(load.c_str(), "=start") &&
           script.DoFile("../Data/LScripts/Loader.lua", true);
  }
  std::string cfgFile;
};

struct ShownConsole : DedicatedConsole {
  void AddMessage(const String& text) override { shown += text.AsChar(); }
  void SetCommandText(const String&) override {}
  std::string shown;
};

TEST(LauncherConsole, TheSampleServerSaysWhatItDoesOnTheConsolePageAndTakesItsCommands) {
  ScopedDirectory bin(VEX_BIN_DIR);
  ASSERT_TRUE(bin.entered);
  TempFolder folder;
  ShownConsole page;
  HostLuaSettings& settings = GetHostLuaSettings();
  const HostLuaSettings saved = settings;
  settings = {true, &page};
  SampleGameHost host;
  host.RestartLua();
  host.cfgFile = folder.Path() + "/server.ini";
  const std::string cfg = "CfgFile = [[" + host.cfgFile + "]]";
  ASSERT_TRUE(host.script.DoBuffer(cfg.c_str(), "=cfg"));
  CDedicatedServerLauncher launcher(host);
  launcher.LoadPages();
  launcher.maps.server = {"DM_Sample"};
  launcher.general.serverName = "Sample";

  launcher.SendConsoleCommand("return 1");
  EXPECT_EQ(host.log, (Lines{std::string("box ") + CDedicatedServerLauncher::kNotStarted}));
  host.log.clear();
  launcher.StartStop();
  ASSERT_TRUE(launcher.Running()) << host.log.back();
  // What the game says once the launcher runs it, colour codes and all.
  EXPECT_NE(page.shown.find("Sample game: serving Sample on port 3455\n"), std::string::npos)
      << page.shown;
  ASSERT_TRUE(host.script.DoBuffer("print('#1red', 2, nil)", "=test"));
  EXPECT_NE(page.shown.find("red\t2\tnil\n"), std::string::npos) << page.shown;

  // Commands run in the game; their answers and errors come back.
  page.shown.clear();
  launcher.SendConsoleCommand("return 6 * 7");
  launcher.SendConsoleCommand("error('refused', 0)");
  launcher.SendConsoleCommand("this is not Lua");
  ASSERT_EQ(host.log.size(), 1u);  // the start: no box
  const std::string expected = "> return 6 * 7\n42\n> error('refused', 0)\nrefused\n> this is not Lua\n";
  EXPECT_EQ(page.shown.substr(0, expected.size()), expected) << page.shown;
  EXPECT_NE(page.shown.find("console:1:", expected.size()), std::string::npos) << page.shown;

  // Stopped, the game is closed: the page's commands are refused again and
  // print is the terminal's.
  launcher.StartStop();
  EXPECT_FALSE(launcher.Running());
  page.shown.clear();
  host.log.clear();
  launcher.SendConsoleCommand("return 1");
  EXPECT_EQ(host.log, (Lines{std::string("box ") + CDedicatedServerLauncher::kNotStarted}));
  ASSERT_TRUE(host.script.DoBuffer("print('to the terminal')", "=test"));
  EXPECT_EQ(page.shown, "");
  host.script.Release();
  settings = saved;
}

TEST(LauncherInterfaces, TheListHoldsEachAddressOnce) {
  Lines list;
  AddInterface(list, "10.0.0.1");
  AddInterface(list, "127.0.0.1");
  AddInterface(list, "10.0.0.1");
  EXPECT_EQ(list, (Lines{"10.0.0.1", "127.0.0.1"}));
  FillInterfaces();
  FillInterfaces();
  const Lines& found = ServerInterfaces();
  // Every address comes first, so a server started with the launcher's
  // choice answers the network, not the loopback alone.
  ASSERT_FALSE(found.empty());
  EXPECT_EQ(found.front(), "0.0.0.0");
  // The loopback interface is up on every machine the tests run on.
  EXPECT_NE(std::find(found.begin(), found.end(), "127.0.0.1"), found.end());
  for (size_t i = 0; i < found.size(); ++i)
    EXPECT_EQ(std::count(found.begin(), found.end(), found[i]), 1);
}

}  // namespace
