// The system object's start-up: the command line as the scripts see it
// after Initialize, the first state of each kind of start, the machine's
// addresses, and the engine's answers to the core Lua globals.
#include <algorithm>
#include <string>
#include <vector>

#include "core/script/lib/ScriptSystemLink.h"
#include "tests/system/EngineFixture.h"

namespace enginetest {
namespace {

class SystemObject : public EngineTest {
 protected:
  // A fresh engine and menu table, started with the line.
  void Start(const std::string& line) {
    // The old engine goes first, so that the calls its shutdown records are thrown away by the
    // Take below and not counted for the new one.
    DeleteEngine();
    // Lua values survive the engine. Without this an option from an earlier case would still be
    // readable, and a client's name, which is written to Cfg.PlayerName, would serve the next
    // start.
    GScript.DoString("VexMenu = {} Cfg.PlayerName = nil");
    engine = new ORVSystem(&clock);
    GEngine = engine;
    Take();
    boxes.shown.clear();
    // A failed ASSERT leaves only this helper; the test that called it runs on.
    ASSERT_EQ(engine->Initialize(nullptr, line.c_str()), 1) << line;
  }
};

TEST_F(SystemObject, TheOptionsReachTheMenuTableAsLuaValues) {
  const std::string longName(5000, 'n');
  // 70000 keeps its low 16 bits: 70000 - 65536 = 4464. Speeds 7 and -1 come out as 255 while 2
  // stays 2. A name of two letters is not taken. The password cases hold Lua that would end the
  // test process if the text were run instead of stored.
  struct Case {
    std::string line;
    std::string expression;
    std::string value;
  } cases[] = {
      {"+port 70000", "VexMenu.port", "4464"},
      {"+port 3456", "VexMenu.port", "3456"},
      {"+speed 7", "VexMenu.speed", "255"},
      {"+speed -1", "VexMenu.speed", "255"},
      {"+speed 2", "VexMenu.speed", "2"},
      // A value the option does not take: the option is not read (it was
      // read as 0).
      {"+speed abc", "VexMenu.speed", "nil"},
      {"+port abc", "VexMenu.port", "nil"},
      {"+port 80x", "VexMenu.port", "nil"},
      {"+name \"Two Words\"", "VexMenu.playerName", "Two Words"},
      // Only double quotes hold words together; apostrophes around one
      // word are taken off too.
      {"+name 'Solo'", "VexMenu.playerName", "Solo"},
      {"+name 'Two Words'", "VexMenu.playerName", "'Two"},
      {"+name O'Brien", "VexMenu.playerName", "O'Brien"},
      {"+name ab", "VexMenu.playerName", "nil"},
      {"+name " + longName, "#VexMenu.playerName", "5000"},
      // A quote opens a literal that runs to the end of the line.
      {"+password x\");os.exit(3)--", "VexMenu.passwd", "x\");os.exit(3)--"},
      {"+password ]]..os.exit(4)..[[", "VexMenu.passwd", "]]..os.exit(4)..[["},
      {"+connect 10.0.0.7 +name Joe", "VexMenu.host", "10.0.0.7"},
      {"+connect", "VexMenu.host", "nil"},
      {"+map dm_x +port", "VexMenu.port", "nil"},
  };
  for (const Case& c : cases) {
    Start(c.line);
    EXPECT_EQ(LuaText(c.expression), c.value) << c.line;
    // The message is built only when the check fails, and then there is a first box to read.
    EXPECT_TRUE(boxes.shown.empty()) << c.line << ": " << boxes.shown[0].text;
  }
}

TEST_F(SystemObject, TheOptionsAreKeptOnTheSystemObject) {
  // The two options with a dash stand at either end to show that they do not disturb the reading
  // of those with a plus.
  Start(
      "-cfg my.ini +name \"A B\" +map dm_x +interface 10.1.2.3 +private +password pw "
      "+hwclass NV30 +port 70000 +speed 7 -game editorgame");
  EXPECT_STREQ(engine->playerName.AsChar(), "A B");
  EXPECT_STREQ(engine->map.AsChar(), "dm_x");
  EXPECT_STREQ(engine->interfaceAddress.AsChar(), "10.1.2.3");
  EXPECT_STREQ(engine->password.AsChar(), "pw");
  EXPECT_TRUE(engine->isPrivate);
  EXPECT_EQ(engine->hardwareClass, 5);
  EXPECT_EQ(engine->port, 4464);
  EXPECT_EQ(engine->speed, 255);
  EXPECT_FALSE(engine->connect);
  EXPECT_FALSE(engine->dedicated);

  // Case does not matter in the class name, unlike in the option name. With NV30 above giving 5,
  // the values run from 1 to 6, and 0 stands for a name that is not known.
  struct Class {
    const char* name;
    int value;
  } classes[] = {{"tnl", 1}, {"NV20", 2}, {"nv25", 3}, {"R200", 4}, {"nv40", 6}, {"nv50", 0}};
  for (const Class& c : classes) {
    Start(std::string("+hwclass ") + c.name);
    EXPECT_EQ(engine->hardwareClass, c.value) << c.name;
  }
  // Option names are matched exactly.
  Start("+HWCLASS nv30 +Port 4000");
  EXPECT_EQ(engine->hardwareClass, 0);
  // 3455 is the port when no "+port" was read.
  EXPECT_EQ(engine->port, 3455);
}

// "+port" keeps its low 16 bits, as always; a number that does not fit
// was cut without a word (70000 listened on 4464), and now the log names
// the option, the value given and the port used.
TEST_F(SystemObject, APortCutTo16BitsIsSaidInTheLog) {
  // -1 has all bits set and 131071 is 0x1FFFF, so both leave 65535. The own low 16 bits of
  // 99999999999 would be 59391; the 65535 expected is what 2147483647 leaves, the largest 32-bit
  // int. 65535 and 0 are the outermost values that fit and are not mentioned.
  struct Case {
    const char* value;
    int port;
    bool said;
  } cases[] = {
      {"70000", 4464, true},   {"65536", 0, true},
      {"-1", 65535, true},     {"65535", 65535, false},
      {"0", 0, false},         {"3456", 3456, false},
      {"131071", 65535, true}, {"99999999999", 65535, true},
  };
  for (const Case& c : cases) {
    std::vector<std::string> lines;
    GEngineLog.SetCapture(&lines);
    Start(std::string("+port ") + c.value);
    // Released before the vector, which is local to this pass, is destroyed.
    GEngineLog.SetCapture(nullptr);
    EXPECT_EQ(engine->port, c.port) << c.value;
    int said = 0;
    // Counts every line that mentions the option, so a second message in other words would fail
    // the check below as well.
    for (const std::string& line : lines) said += line.find("+port") != std::string::npos;
    if (c.said) {
      const std::string line = std::string("+port ") + c.value +
                               " does not fit in 16 bits: cut to port " + std::to_string(c.port);
      EXPECT_EQ(std::count(lines.begin(), lines.end(), line), 1) << c.value;
    }
    EXPECT_EQ(said, c.said ? 1 : 0) << c.value;
  }
}

// What the command line reads, as the host asks it to name what it does
// not: the options and the arguments each takes, and the values refused.
TEST(SystemObjectOptions, EachOptionSaysWhatItTakes) {
  // The result is the number of arguments, or -1 for what is not an option here: a wrong case, a
  // longer or shorter name, a dash or no sign at all.
  struct Case {
    const char* option;
    int arguments;
  } cases[] = {
      {"+dedicatedserver", 0}, {"+private", 0},     {"+map", 1},
      {"+maxfps", 1},          {"+hwclass", 1},     {"+spectatorsource", 0},
      {"+spectatorpublic", 0}, {"+spectatorport", 1}, {"+spectatorplay", 1},
      {"+mapp", -1},           {"+Map", -1},        {"+spectator", -1},
      {"-cfg", -1},            {"map", -1},         {"", -1},
  };
  for (const Case& c : cases)
    EXPECT_EQ(ORVSystem::OptionArguments(c.option), c.arguments) << c.option;

  // A refusal is a non-null result. Numbers must be whole: "60fps", "-" and the empty text are
  // refused, while 0 and -3 pass. Map and name take any text tried here, even an empty one.
  struct Value {
    const char* option;
    const char* value;
    bool refused;
  } values[] = {
      {"+maxfps", "60", false},  {"+maxfps", "0", false},   {"+maxfps", "-3", false},
      {"+maxfps", "abc", true},  {"+maxfps", "60fps", true}, {"+maxfps", "", true},
      {"+maxfps", "-", true},    {"+port", "3456", false},  {"+port", "x", true},
      {"+speed", "9", false},    {"+speed", "fast", true},  {"+hwclass", "NV30", false},
      {"+hwclass", "nv50", true}, {"+map", "abc", false},   {"+name", "", false},
  };
  for (const Value& v : values)
    EXPECT_EQ(ORVSystem::OptionValueRefused(v.option, v.value) != nullptr, v.refused)
        << v.option << " " << v.value;
}

TEST_F(SystemObject, AValueAnOptionDoesNotTakeLeavesTheOptionUnread) {
  Start("+maxfps abc +hwclass nv99 +speed x");
  EXPECT_FALSE(engine->maxFpsGiven);
  EXPECT_EQ(engine->hardwareClass, 0);
  EXPECT_EQ(engine->speed, ORVSystem::kNoSpeed);
}

// The host is the token after "+connect". With none there, no client is started, and the run falls
// to single player (state 2) without a network.
TEST_F(SystemObject, ConnectAsTheLastTokenIsIgnored) {
  Start("+name Joe +connect");
  EXPECT_FALSE(engine->connect);
  EXPECT_EQ(engine->state, 2);
  EXPECT_EQ(engine->network, nullptr);
}

TEST_F(SystemObject, ARecordingStaysInTheShutDownStateWithoutGraphics) {
  Start("+playrecording ../Recordings/demo1.zjd");
  EXPECT_TRUE(engine->playRecording);
  EXPECT_STREQ(engine->recordingFile.AsChar(), "../Recordings/demo1.zjd");
  EXPECT_EQ(engine->state, 0);
  EXPECT_EQ(engine->graphics, nullptr);
  EXPECT_EQ(engine->game, nullptr);
  // Entering a state calls the script's OnSwitchToState, so an empty list of "lua " records shows
  // that none was entered, not even state 0.
  EXPECT_EQ(Only(Take(), {"lua "}), Log{}) << "no state was entered";
}

TEST_F(SystemObject, StartUpStartsTheServicesThenEntersSinglePlayer) {
  Start("");
  const Log log = Take();
  ASSERT_GE(log.size(), 2u);
  EXPECT_EQ(log[0], "http.Start");
  EXPECT_EQ(log[1], "lua OnSwitchToState 2");
  EXPECT_EQ(engine->state, 2);
  EXPECT_FALSE(engine->gameSpyAvailable);
  EXPECT_NE(engine->packageCache, nullptr);
  EXPECT_EQ(engine->registry.exePath, engine->driver.GetExePath());
  // Two empty paths would pass the comparison above, so this one asks for a path that is there.
  EXPECT_GT(engine->registry.exePath.Len(), 0);
  for (int i = 0; i < engine->ownAddresses.Size(); ++i)
    EXPECT_NE(std::string(engine->ownAddresses[i].AsChar()).rfind("127.", 0), 0u)
        << "loopback is not an address of the machine";
}

TEST_F(SystemObject, MaxFpsHoldsOnceTheFirstStateIsEntered) {
  // The period is in seconds: 1 / 50 = 0.02. Zero and negative rates give 0, the same as no
  // option.
  struct Case {
    const char* line;
    double period;
  } cases[] = {{"+maxfps 50", 0.02}, {"+maxfps 0", 0.0}, {"+maxfps -3", 0.0}, {"", 0.0}};
  for (const Case& c : cases) {
    Start(c.line);
    EXPECT_EQ(engine->state, 2);
    EXPECT_DOUBLE_EQ(engine->framePeriod, c.period) << c.line;
  }
  // Later switches restart the period as always.
  Start("+maxfps 50");
  // Entering a state sets the period to 0. An option applied before the first state was entered
  // would therefore be lost, which is what the cases above guard.
  engine->SwitchToState(4);
  EXPECT_EQ(engine->framePeriod, 0.0);
}

TEST_F(SystemObject, AClientStartsConnectingWithItsNamePresetAndHost) {
  Start("+connect server.example +name \"The Player\" +speed 2 +password secret");
  const Log log = Only(Take(), {"network.", "lua VexMenu", "lua AfterChangeGameType"});
  // The order counts: the script hears of the game type and gets the connection preset before the
  // connection is attempted. "+speed 2" reaches the script as preset 3, one higher.
  const Log expected = {
      "network.Create",
      "lua AfterChangeGameType",
      "network.SetPublicServer yes",
      "lua VexMenu_ConnectionSpeedPreset 3",
      "network.NetworkClientAndConnect server.example secret 0 false",
  };
  EXPECT_EQ(log, expected);
  EXPECT_EQ(engine->state, 5);
  EXPECT_EQ(LuaText("Cfg.PlayerName"), "The Player");
  EXPECT_STREQ(engine->playerName.AsChar(), "The Player");
}

TEST_F(SystemObject, AClientWithoutANameTakesCfgsThenTheRegistrys) {
  Start("+connect server.example");
  EXPECT_STREQ(engine->playerName.AsChar(), "DefaultPlayer");
  // The name came from the registry and is not written back to Cfg, whereas one given by "+name"
  // is.
  EXPECT_EQ(LuaText("Cfg.PlayerName"), "nil");
  EXPECT_EQ(Only(Take(), {"lua VexMenu"}), Log{}) << "no preset without +speed";

  // Start would clear Cfg.PlayerName, so the engine is replaced by hand here.
  DeleteEngine();
  GScript.DoString("Cfg.PlayerName = 'From Cfg'");
  engine = new ORVSystem(&clock);
  GEngine = engine;
  engine->Initialize(nullptr, "+connect server.example");
  EXPECT_STREQ(engine->playerName.AsChar(), "From Cfg");
}

// The failed attempt must leave nothing half open: the network is gone again and a single-player
// game exists.
TEST_F(SystemObject, AClientThatCannotStartConnectingPlaysSinglePlayer) {
  network.clientStarts = false;
  Start("+connect server.example");
  EXPECT_EQ(engine->state, 2);
  EXPECT_EQ(engine->network, nullptr);
  EXPECT_NE(engine->game, nullptr);
}

TEST_F(SystemObject, ADedicatedServerStartsItsMapOrShutsDown) {
  Start("+dedicatedserver +map dm_x +port 3456 +private +password pw +interface 10.1.2.3");
  // "+private" turns the public flag to "no", and the flag is set before the server starts. The
  // map is loaded only once the server is up.
  const Log expected = {"network.Create", "network.SetPublicServer no",
                        "network.NetworkServer dm_x pw 10.1.2.3 3456", "network.LoadNewMap dm_x"};
  EXPECT_EQ(Only(Take(), {"network."}), expected);
  EXPECT_EQ(engine->state, 3);
  EXPECT_TRUE(engine->serverFlag);

  network.serverStarts = false;
  Start("+dedicatedserver +map dm_x");
  // Password and interface are empty here, which leaves three blanks between map and port. The
  // server did not start, so no LoadNewMap follows, and the script is told of state 0 before the
  // network is destroyed.
  EXPECT_EQ(Only(Take(), {"network.", "lua OnSwitchToState"}),
            (Log{"lua OnSwitchToState 3", "network.Create", "network.SetPublicServer yes",
                 "network.NetworkServer dm_x   3455", "lua OnSwitchToState 0", "network.Destroy"}));
  EXPECT_EQ(engine->state, 0);

  // A map that does not load leaves nothing to serve.
  network.serverStarts = true;
  // The server starts again, so that the map alone is the cause. LoadNewMap now appears in the
  // list, followed by the same way down to state 0.
  network.mapLoads = false;
  Start("+dedicatedserver +map missing");
  EXPECT_EQ(Only(Take(), {"network.", "lua OnSwitchToState"}),
            (Log{"lua OnSwitchToState 3", "network.Create", "network.SetPublicServer yes",
                 "network.NetworkServer missing   3455", "network.LoadNewMap missing",
                 "lua OnSwitchToState 0", "network.Destroy"}));
  EXPECT_EQ(engine->state, 0);
  EXPECT_EQ(engine->network, nullptr);
}

TEST_F(SystemObject, WithoutANetworkDeviceADedicatedServerShutsDown) {
  ::NetworkLink absent;  // the engine's link, not the NetworkLink tests' fixture
  SetEngineLinks({&physics, &sound, &input, &absent, &world, &render, &ui});
  Start("+dedicatedserver +map dm_x");
  EXPECT_EQ(engine->state, 0);
  EXPECT_EQ(engine->game, nullptr);
  // The engine has to go while the local link still exists; TearDown runs only after it is gone.
  DeleteEngine();
}

TEST_F(SystemObject, EachAddressIsListedOnce) {
  // On a little-endian machine 0x0100000A lies in memory as 0A 00 00 01, which reads 10.0.0.1. The
  // third entry repeats the first and must not be added.
  const uint32_t addresses[] = {0x0100000A, 0x0200A8C0, 0x0100000A};  // network byte order
  // Emptied first, so that addresses already listed do not count.
  engine->ownAddresses.Clear(0);
  engine->AddOwnAddresses(addresses, 3);
  ASSERT_EQ(engine->ownAddresses.Size(), 2);
  EXPECT_STREQ(engine->ownAddresses[0].AsChar(), "10.0.0.1");
  EXPECT_STREQ(engine->ownAddresses[1].AsChar(), "192.168.0.2");
}

TEST_F(SystemObject, AMenuTableThatIsMissingIsReportedAndStartUpGoesOn) {
  // Start would create the table anew, so this test goes through the steps itself.
  GScript.DoString("VexMenu = nil");
  DeleteEngine();
  engine = new ORVSystem(&clock);
  GEngine = engine;
  engine->Initialize(nullptr, "+port 4000");
  ASSERT_EQ(boxes.shown.size(), 1u);
  EXPECT_NE(boxes.shown[0].text.find("attempt to index global 'VexMenu' (a nil value)"),
            std::string::npos)
      << boxes.shown[0].text;
  // The option is kept on the system object even though handing it to the script failed.
  EXPECT_EQ(engine->port, 4000);
  EXPECT_EQ(engine->state, 2);
}

TEST_F(SystemObject, TheScriptsAskTheEngineWhetherItIsADedicatedServerAndToExit) {
  // The answer follows the state: false in 2, true in 3.
  engine->SwitchToState(2);
  EXPECT_EQ(LuaText("IsDedicatedServer()"), "false");
  engine->SwitchToState(3);
  EXPECT_EQ(LuaText("IsDedicatedServer()"), "true");

  // A dedicated server writes a script's box to stderr instead.
  testing::internal::CaptureStderr();
  GScript.DoString("MsgBox('to the log')");
  EXPECT_NE(testing::internal::GetCapturedStderr().find("Script Message: to the log"),
            std::string::npos);
  EXPECT_TRUE(boxes.shown.empty());

  EXPECT_FALSE(engine->QuitRequested());
  GScript.DoString("Exit()");
  EXPECT_TRUE(engine->QuitRequested());

  // A box elsewhere restarts the engine's timer.
  engine->SwitchToState(2);
  // Moves the timer off zero, so that the 0.0 below can only come from a restart.
  clock.AdvanceMs(500);
  GScript.DoString("MsgBox('seen')");
  EXPECT_EQ(engine->driver.GetTimeFromTimerReset(), 0.0);
}

TEST_F(SystemObject, WithoutAnEngineTheGlobalsDoNothing) {
  DeleteEngine();
  EXPECT_EQ(LuaText("IsDedicatedServer()"), "false");
  // With no engine to ask, the call must return without a crash or a script error, which would
  // show as a box.
  GScript.DoString("Exit()");
  EXPECT_TRUE(boxes.shown.empty());
  EXPECT_EQ(GetScriptSystemLink(), nullptr) << "the engine took its answers with it";
}

}  // namespace
}  // namespace enginetest
