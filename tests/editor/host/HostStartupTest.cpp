#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "core/files/GFileManager.h"
#include "core/files/GPack.h"
#include "core/script/Script.h"
#include "core/script/ScriptObject.h"
#include "editor/host/HostCommandLine.h"
#include "editor/host/InstanceLock.h"
#include "editor/host/VexEditorApp.h"
#include "tests/editor/host/HostProcess.h"
#include "tests/support/AudioFileLockProbe.h"
#include "tests/support/ScopedDirectory.h"
#include "tests/support/UdpTestSocket.h"

namespace {

using hostprocess::RunResult;
using udptest::ProbeUdpPort;

// A game tree of the test's own (HostProcess.h).
class HostStartup : public testing::Test {
 protected:
  void SetUp() override {
    root = NewTree();
    ASSERT_FALSE(root.empty());
  }
  void TearDown() override { std::system(("rm -rf '" + root + "'").c_str()); }

  static std::string NewTree() { return hostprocess::NewTree(); }

  // Runs the tree's VexEditor from another folder, with the shell's quoting.
  RunResult RunEditor(const std::string& arguments, const std::string& environment = "") {
    return hostprocess::RunEditor(root, arguments, environment);
  }

  std::string root;
};

TEST_F(HostStartup, ScriptOptionRunsTheTextAndEndsWithSuccess) {
  const RunResult run = RunEditor("-script \"print(table.isconstant('while'))\"");
  EXPECT_EQ(run.status, 0) << run.out;
  EXPECT_EQ(run.out, "true\n");
}

// --help and --version answer and end: no game starts and nothing is
// written in the game tree (they used to start the game and run until
// killed, writing Bin/config.ini).
TEST_F(HostStartup, HelpAndVersionPrintAndEndWithSuccess) {
  struct Case {
    const char* arguments;
    std::vector<std::string> said;
  } cases[] = {
      // A +dedicatedserver holds the lock too: a client beside it needs a
      // Bin/ of its own (the usage once said it did not).
      {"--help",
       {"-cfg <file.ini>", "-lscripts <file.pak>", "-script <lua>", "-editor", "-dedicated",
        "-start", "+map <map>", "+connect", "Bin/ORVVexEditor.lock",
        "One editor, game or +dedicatedserver runs per game folder", "run from two Bin/ folders"}},
      {"-h", {"Usage: VexEditor"}},
      {"-dedicated --help +map x", {"Usage: VexEditor"}},
      {"--version", {"VexEditor 1.6.0 (the editor", "Vexador engine 1.4 ("}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.arguments);
    const RunResult run =
        RunEditor(c.arguments, "SDL_VIDEODRIVER=dummy ALSOFT_DRIVERS=null timeout 60");
    EXPECT_EQ(run.status, 0) << run.out;
    for (const std::string& text : c.said)
      EXPECT_NE(run.out.find(text), std::string::npos) << text << "\n" << run.out;
    for (const char* file : {"config.ini", "vexador.log", "ORVVexEditor.lock"})
      EXPECT_NE(access((root + "/Bin/" + file).c_str(), F_OK), 0) << file;
  }
  // After -script they are its Lua text (here a comment).
  const RunResult script = RunEditor("-script \"print('x')\" --help");
  EXPECT_EQ(script.status, 0) << script.out;
  EXPECT_EQ(script.out, "x\n");
}

TEST_F(HostStartup, TheProgramsFolderBecomesTheWorkingDirectory) {
  const RunResult run =
      RunEditor("-script \"local f = io.open('../Data/lscripts/main/cfg.lua') print(f ~= nil)\"");
  EXPECT_EQ(run.status, 0) << run.out;
  EXPECT_EQ(run.out, "true\n");
}

TEST_F(HostStartup, AFailingScriptEndsWithFailure) {
  const RunResult run = RunEditor("-script \"error('stop here')\"");
  EXPECT_EQ(run.status, 1) << run.out;
  EXPECT_NE(run.out.find("stop here"), std::string::npos) << run.out;
}

TEST_F(HostStartup, TheScriptOptionRunsNoConfigurationScripts) {
  const RunResult run = RunEditor("-script \"print(Cfg, Tweak, CfgFile)\"");
  EXPECT_EQ(run.status, 0) << run.out;
  EXPECT_EQ(run.out, "nil\tnil\tnil\n");
}

TEST_F(HostStartup, TheRandomSeedCanBeFixedFromTheEnvironment) {
  const std::string draw = "-script \"print(math.random(1000000), math.random(1000000))\"";
  const RunResult first = RunEditor(draw, "VEX_RANDOM_SEED=2024");
  const RunResult second = RunEditor(draw, "VEX_RANDOM_SEED=2024");
  EXPECT_EQ(first.status, 0) << first.out;
  EXPECT_EQ(first.out, second.out);
}

TEST_F(HostStartup, ASecondEditorOfTheSameFolderIsRefused) {
  InstanceLock held;
  ASSERT_TRUE(held.Acquire((root + "/Bin/ORVVexEditor.lock").c_str()));
  const RunResult refused = RunEditor("-script \"print('ran')\"");
  EXPECT_NE(refused.status, 0);
  // The box names the lock file and the process holding it.
  EXPECT_NE(refused.out.find("[ERROR] Already running!\n  process " + std::to_string(getpid()) +
                             " holds the lock file " + root + "/Bin/ORVVexEditor.lock: one "
                             "VexEditor runs per game folder"),
            std::string::npos)
      << refused.out;
  EXPECT_EQ(refused.out.find("ran"), std::string::npos);
  // The dedicated-server launcher does not ask for the lock.
  const RunResult dedicated = RunEditor("-dedicated -script \"print('ran')\"");
  EXPECT_EQ(dedicated.status, 0) << dedicated.out;
  EXPECT_EQ(dedicated.out, "ran\n");
}

// The normal run starts the engine on the sample game, headless under SDL's
// dummy video driver and again with no display at all (no window: the
// frames, the menu's included, are drawn into the device's own picture);
// the sample game goes from its menu into the game and closes the engine
// after the ticks its configuration asks for.
TEST_F(HostStartup, ANormalRunPlaysTheSampleGameUntilItClosesTheEngine) {
  ASSERT_EQ(std::system(("echo 'QuitAfterFrames = 3' > '" + root + "/Bin/quick.ini'").c_str()), 0);
  const std::string settings = "ALSOFT_DRIVERS=null VEX_REGISTRY_INI='" + root + "/registry.ini'";
  for (const char* video : {"SDL_VIDEODRIVER=dummy",
                            "timeout 120 env -u DISPLAY -u WAYLAND_DISPLAY -u SDL_VIDEODRIVER"}) {
    SCOPED_TRACE(video);
    const RunResult run =
        RunEditor("-cfg quick.ini +maxfps 100", std::string(video) + " " + settings);
    EXPECT_EQ(run.status, 0) << run.out;
    EXPECT_NE(run.out.find("Sample game: into the game"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("Sample game: 3 boxes dropped into the store"), std::string::npos)
        << run.out;
    EXPECT_NE(run.out.find("Sample game: single player, closing after 3 ticks"), std::string::npos)
        << run.out;
    // The game time depends on the machine's pace: a slow pass gathers more
    // than one period.
    EXPECT_NE(run.out.find("Sample game: 3 ticks, "), std::string::npos) << run.out;
    // Its level, loaded through WORLD, saved after the first tick and
    // loaded again after the second.
    EXPECT_NE(run.out.find("Sample game: level tworooms.mpk"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("Sample game: saved ../Data/quicksave.sav at tick 1"), std::string::npos)
        << run.out;
    EXPECT_NE(run.out.find("Sample game: loaded ../Data/quicksave.sav at tick 2"),
              std::string::npos)
        << run.out;
    EXPECT_EQ(run.out.find("failed!!!"), std::string::npos) << run.out;
    // Its scene: made, named, found, moved, parented and hidden through
    // ENTITY and read back (after the level's meshes took the first ids);
    // released when the game closes, the lid with it.
    EXPECT_NE(run.out.find("Sample game: crate 16 with its lid 17 at 4 1 2, hidden"),
              std::string::npos)
        << run.out;
    EXPECT_NE(run.out.find("Sample game: crate deleted, lid deleted"), std::string::npos)
        << run.out;
    // Its sounds on OpenAL Soft's null output: the hum is a sound entity the
    // crate holds, made through ENTITY and played through SND.
    const size_t sounds = run.out.find("Sample game: sounds playing (2D ");
    ASSERT_NE(sounds, std::string::npos) << run.out;
    const std::string line = run.out.substr(sounds, run.out.find('\n', sounds) - sounds);
    EXPECT_EQ(line.find("-1"), std::string::npos) << line;
  }
}

// The minimal game of the documents (docs/minimal-game/lscripts) in place of
// the sample's scripts, the rest of the tree as built: it loads its level,
// makes its player and crates, plays its chime on OpenAL Soft's null output,
// saves while the first crate falls and loads that save after it landed,
// ticks until its own setting closes it, and the crates fall while the
// player stands on the floor.
TEST_F(HostStartup, TheDocumentsMinimalGameLoadsItsLevelAndTicksItsPlayerAndBoxes) {
  const std::string data = root + "/Data";
  ASSERT_EQ(std::system(("rm '" + data + "' && mkdir '" + data + "' && for f in '" VEX_BIN_DIR
                         "/../Data'/*; do ln -s \"$f\" '" + data + "/'; done && rm '" + data +
                         "/lscripts' && ln -s '" VEX_SOURCE_DIR "/docs/minimal-game/lscripts' '" +
                         data + "/lscripts' && printf 'QuitAfterTicks = 90\nSaveAtTick = 10\n" +
                         "LoadAtTick = 60\n' > '" + root + "/Bin/minimal.ini'")
                            .c_str()),
            0);
  const RunResult run = RunEditor("-cfg minimal.ini +maxfps 60",
                                  "SDL_VIDEODRIVER=dummy ALSOFT_DRIVERS=null VEX_REGISTRY_INI='" +
                                      root + "/registry.ini'");
  EXPECT_EQ(run.status, 0) << run.out;
  EXPECT_NE(run.out.find("Minimal game: level tworooms.mpk, player "), std::string::npos)
      << run.out;
  EXPECT_NE(run.out.find(", 3 boxes\n"), std::string::npos) << run.out;
  EXPECT_EQ(run.out.find("Error"), std::string::npos) << run.out;
  // Its configuration opens the sound output: Play2D answers a handle.
  const size_t chime = run.out.find("Minimal game: the chime plays, handle ");
  ASSERT_NE(chime, std::string::npos) << run.out;
  int handle = -1;
  ASSERT_EQ(std::sscanf(run.out.c_str() + chime, "Minimal game: the chime plays, handle %d",
                        &handle),
            1);
  EXPECT_GE(handle, 0) << run.out;
  // F5's save while box 1 falls, F9's load after it landed: the crates come
  // back under their ids, where the save had them.
  double saved = 99, loaded = -99;
  const size_t save = run.out.find("Minimal game: saved at tick 10, box 1 at height ");
  const size_t load = run.out.find("Minimal game: loaded at tick 60, box 1 at height ");
  ASSERT_NE(save, std::string::npos) << run.out;
  ASSERT_NE(load, std::string::npos) << run.out;
  ASSERT_EQ(std::sscanf(run.out.c_str() + save,
                        "Minimal game: saved at tick 10, box 1 at height %lf", &saved),
            1);
  ASSERT_EQ(std::sscanf(run.out.c_str() + load,
                        "Minimal game: loaded at tick 60, box 1 at height %lf", &loaded),
            1);
  EXPECT_NEAR(loaded, saved, 0.01) << run.out;
  EXPECT_NE(run.out.find("Minimal game: 3 boxes back after the load"), std::string::npos)
      << run.out;
  const size_t end = run.out.find("Minimal game: 90 ticks; ");
  ASSERT_NE(end, std::string::npos) << run.out;
  double box = 99, feet = 99;
  ASSERT_EQ(std::sscanf(run.out.c_str() + end,
                        "Minimal game: 90 ticks; box 1 at height %lf, the player's feet at %lf",
                        &box, &feet),
            2)
      << run.out;
  // Half a second after the load, from 2.1 m at most: on the store's floor.
  EXPECT_LT(box, 1.0) << run.out;
  EXPECT_GT(box, -0.5) << run.out;
  EXPECT_NEAR(feet, 0.0, 0.3) << run.out;
}

TEST_F(HostStartup, TheDedicatedServerLauncherRunsOnItsStoredSettingsWithoutADisplay) {
  // A Data folder of its own, with a second level folder (the sample's
  // level under another name: the server must find the map it starts on).
  ASSERT_TRUE(hostprocess::OwnData(root));
  const std::string setup = "mkdir -p '" + root + "/Data/Levels/DM_Other' && cp '" + root +
                            "/Data/Levels/DM_Sample/DM_Sample.mpk' '" + root +
                            "/Data/Levels/DM_Other/DM_Other.mpk'";
  ASSERT_EQ(std::system(setup.c_str()), 0);
  const std::string environment =
      "SDL_VIDEODRIVER=dummy ALSOFT_DRIVERS=null VEX_REGISTRY_INI='" + root + "/registry.ini'";
  const RunResult waiting = RunEditor("-dedicated", environment);
  EXPECT_EQ(waiting.status, 1) << waiting.out;
  EXPECT_NE(waiting.out.find("the dedicated-server launcher needs a display"), std::string::npos)
      << waiting.out;

  // No map on the server's list: nothing starts and nothing is written.
  const RunResult empty = RunEditor("-dedicated -start -cfg server.ini", environment);
  EXPECT_EQ(empty.status, 1) << empty.out;
  EXPECT_NE(empty.out.find("Please select a map!"), std::string::npos) << empty.out;
  // The next line says which setting holds the maps, with a level that is
  // there, and where the documents describe it (the box alone said nothing
  // of where a map is chosen without its page).
  EXPECT_NE(empty.out.find("Please select a map!\nlauncher: the server's maps are the "
                           "configuration's ServerMapsFFA, the list of its game mode (Free For "
                           "All; each mode has its own, ServerMapsFFA, ServerMapsTDM, "
                           "ServerMapsCTF ...), of level folders in Data/Levels/: such as "
                           "ServerMapsFFA = { \"DM_Other\" } (docs/running.md"),
            std::string::npos)
      << empty.out;

  // A stored map: the pages' settings are saved and the engine starts as a
  // server on it (on a free port; the sample game closes it after 3 ticks).
  bool taken = false;
  const uint16_t port = ProbeUdpPort(0, taken);
  ASSERT_EQ(std::system(("printf 'ServerMapsFFA = { \"dm_other\", \"DM_Sample\" }\n"
                         "ServerName = \"A \\\"quoted\\\" name\"\nQuitAfterFrames = 3\n"
                         "SoundVolume = 101\n"
                         "ServerPort = " +
                         std::to_string(port) + "\n' > '" + root + "/Bin/server.ini'")
                            .c_str()),
            0);
  const RunResult started = RunEditor("-dedicated -start -cfg server.ini", environment);
  EXPECT_EQ(started.status, 0) << started.out;
  EXPECT_NE(started.out.find("state 3 (dedicated server) started"), std::string::npos)
      << started.out;
  EXPECT_NE(started.out.find("Sample game: dedicated server"), std::string::npos) << started.out;
  EXPECT_NE(started.out.find("Sample game: playing (dedicated server)"), std::string::npos)
      << started.out;
  EXPECT_NE(started.out.find(" on port " + std::to_string(port)), std::string::npos) << started.out;
  // A setting the file gives and the game does not take is said once,
  // where the file had it (it was said again at the line the launcher's
  // Start wrote it to, in the fresh Lua state).
  const std::string refused = "configuration: server.ini:4: SoundVolume = 101 is out of range";
  EXPECT_NE(started.out.find(refused), std::string::npos) << started.out;
  EXPECT_EQ(started.out.find("SoundVolume = 101"), started.out.rfind("SoundVolume = 101"))
      << started.out;
  std::string saved;
  if (FILE* file = std::fopen((root + "/Bin/server.ini").c_str(), "r")) {
    char line[256];
    while (std::fgets(line, sizeof line, file)) saved += line;
    std::fclose(file);
  }
  EXPECT_NE(saved.find("ServerMaps = { \"DM_Other\", \"DM_Sample\" }"), std::string::npos) << saved;
  EXPECT_NE(saved.find("ServerName = \"A \\\"quoted\\\" name\""), std::string::npos) << saved;
  EXPECT_NE(saved.find("LimitServerFPS = false"), std::string::npos) << saved;
}

// The whole path: a headless dedicated server on the sample level
// and a headless client joining it on loopback, each in its own game tree,
// both saying the lifecycle's steps; each closes once the client plays.
TEST_F(HostStartup, AHeadlessClientJoinsADedicatedServerOnTheSampleLevel) {
  const std::string clientRoot = NewTree();
  ASSERT_FALSE(clientRoot.empty());
  const std::string quit = "QuitWhenPlaying = 1\nQuitAfterFrames = 4000\n";
  ASSERT_EQ(std::system(("printf '" + quit + "' > '" + root + "/Bin/net.ini' && printf '" + quit +
                         "' > '" + clientRoot + "/Bin/net.ini'")
                            .c_str()),
            0);
  bool taken = false;
  const uint16_t port = ProbeUdpPort(0, taken);
  const std::string environment = "SDL_VIDEODRIVER=dummy ALSOFT_DRIVERS=null ";

  const std::string serverCommand = "cd / && " + environment + "VEX_REGISTRY_INI='" + root +
                                    "/registry.ini' timeout 90 '" + root +
                                    "/Bin/VexEditor' -cfg net.ini +dedicatedserver +map "
                                    "../Data/maps/tworooms.mpk +port " +
                                    std::to_string(port) + " 2>&1";
  FILE* server = popen(serverCommand.c_str(), "r");
  ASSERT_NE(server, nullptr);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  do {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    ProbeUdpPort(port, taken);
  } while (!taken && std::chrono::steady_clock::now() < deadline);
  EXPECT_TRUE(taken) << "the server never opened its port";

  RunResult client;
  if (taken) {
    const std::string clientCommand = "cd / && " + environment + "VEX_REGISTRY_INI='" + clientRoot +
                                      "/registry.ini' timeout 90 '" + clientRoot +
                                      "/Bin/VexEditor' -cfg net.ini +maxfps 100 +connect "
                                      "127.0.0.1:" +
                                      std::to_string(port) + " 2>&1";
    FILE* pipe = popen(clientCommand.c_str(), "r");
    std::array<char, 4096> buffer;
    size_t got;
    while (pipe && (got = std::fread(buffer.data(), 1, buffer.size(), pipe)) > 0)
      client.out.append(buffer.data(), got);
    const int status = pipe ? pclose(pipe) : -1;
    client.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  std::string serverOut;
  std::array<char, 4096> buffer;
  size_t got;
  while ((got = std::fread(buffer.data(), 1, buffer.size(), server)) > 0)
    serverOut.append(buffer.data(), got);
  const int status = pclose(server);
  std::system(("rm -rf '" + clientRoot + "'").c_str());

  EXPECT_EQ(WIFEXITED(status) ? WEXITSTATUS(status) : -1, 0) << serverOut;
  EXPECT_EQ(client.status, 0) << client.out;
  // The server: its level (loaded and set up by the game), then the client.
  const char* const serverSteps[] = {
      "Sample game: dedicated server",
      "Sample game: loading level ../Data/maps/tworooms.mpk",
      "Sample game: level tworooms.mpk",
      "Sample game: world synchronised: tworooms.mpk (tworooms)",
      "Sample game: playing (dedicated server)",
      "Sample game: client 0 joined",
  };
  size_t at = 0;
  for (const char* step : serverSteps) {
    const size_t found = serverOut.find(step, at);
    EXPECT_NE(found, std::string::npos) << step << "\n" << serverOut;
    if (found != std::string::npos) at = found;
  }
  const char* const clientSteps[] = {
      "Sample game: multiplayer client",
      "Sample game: loading level ../Data/maps/tworooms.mpk",
      "Sample game: level tworooms.mpk",
      "Sample game: world synchronised: tworooms.mpk (tworooms)",
      "Sample game: playing (multiplayer client)",
  };
  at = 0;
  for (const char* step : clientSteps) {
    const size_t found = client.out.find(step, at);
    EXPECT_NE(found, std::string::npos) << step << "\n" << client.out;
    if (found != std::string::npos) at = found;
  }
}

// A browser's view of a running sample server: the query tool asks the
// query port (the game port + 123) for the status while a headless client
// plays on it, and prints the server's name, map and player as the sample
// game's scripts describe them (the player under the name its client set,
// which the client tells once it plays).
TEST_F(HostStartup, TheQueryToolShowsARunningSampleServerAndItsPlayer) {
  const std::string clientRoot = NewTree();
  ASSERT_FALSE(clientRoot.empty());
  bool taken = true, queryTaken = true;
  uint16_t port = 0;
  for (int i = 0; i < 20 && (taken || queryTaken); ++i) {
    port = ProbeUdpPort(0, taken);
    if (port > 0xFFFF - 123) continue;
    ProbeUdpPort(uint16_t(port + 123), queryTaken);
  }
  ASSERT_FALSE(queryTaken);
  const std::string config = "ServerName = \"Query Test\"\nMaxPlayers = 6\nQuitAfterFrames = 0\n";
  ASSERT_EQ(std::system(("printf '" + config + "' > '" + root + "/Bin/q.ini' && printf '" +
                         config + "PlayerName = \"Querier\"\n' > '" + clientRoot +
                         "/Bin/q.ini'")
                            .c_str()),
            0);
  const std::string environment = "SDL_VIDEODRIVER=dummy ALSOFT_DRIVERS=null ";
  // Each program in the background, its process number kept to end it.
  auto launch = [&](const std::string& tree, const std::string& arguments) {
    const std::string command = "cd / && " + environment + "VEX_REGISTRY_INI='" + tree +
                                "/registry.ini' timeout 120 '" + tree + "/Bin/VexEditor' -cfg q.ini " +
                                arguments + " > '" + tree + "/out.txt' 2>&1 & echo $! > '" + tree +
                                "/pid.txt'";
    return std::system(command.c_str()) == 0;
  };
  auto stop = [](const std::string& tree) {
    std::system(("kill $(cat '" + tree + "/pid.txt') 2>/dev/null; sleep 0.2").c_str());
  };
  ASSERT_TRUE(launch(root, "+dedicatedserver +map ../Data/maps/tworooms.mpk +port " +
                               std::to_string(port)));
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  do {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    ProbeUdpPort(uint16_t(port + 123), queryTaken);
  } while (!queryTaken && std::chrono::steady_clock::now() < deadline);
  EXPECT_TRUE(queryTaken) << "the server never opened its query port";
  EXPECT_TRUE(launch(clientRoot, "+maxfps 60 +connect 127.0.0.1:" + std::to_string(port)));

  const std::string query =
      std::string(VEX_QUERYTOOL) + " 127.0.0.1 " + std::to_string(port + 123) + " s 2>&1";
  std::string answer;
  while (queryTaken && std::chrono::steady_clock::now() < deadline &&
         answer.find("player: Querier (") == std::string::npos) {
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    answer.clear();
    if (FILE* pipe = popen(query.c_str(), "r")) {
      std::array<char, 4096> buffer;
      for (size_t got; (got = std::fread(buffer.data(), 1, buffer.size(), pipe)) > 0;)
        answer.append(buffer.data(), got);
      pclose(pipe);
    }
  }
  stop(clientRoot);
  stop(root);
  for (const char* line : {"name: Query Test\n", "map: tworooms\n",
                           "players: 1/6\n", "player: Querier ("})
    EXPECT_NE(answer.find(line), std::string::npos) << line << "\n" << answer;
  std::system(("rm -rf '" + clientRoot + "'").c_str());
}

// SIGTERM (a service manager's stop, or kill) closes a server as its
// scripts would: the settings are written and the client is told at once,
// instead of waiting for its timeout.
TEST_F(HostStartup, AServerStoppedBySigtermClosesCleanlyAndTellsItsClient) {
  const std::string clientRoot = NewTree();
  ASSERT_FALSE(clientRoot.empty());
  bool taken = true;
  const uint16_t port = ProbeUdpPort(0, taken);
  const std::string config = "ServerName = \"Stop Test\"\nQuitAfterFrames = 0\n";
  ASSERT_EQ(std::system(("printf '" + config + "' > '" + root + "/Bin/s.ini' && printf '" +
                         config + "' > '" + clientRoot + "/Bin/s.ini'")
                            .c_str()),
            0);
  auto launch = [&](const std::string& tree, const std::string& arguments) {
    // The exit status lands in rc.txt once the program ends; the scripts'
    // printed lines reach out.txt as they are printed (stdbuf's preloaded
    // library comes before the sanitizer's runtime, which is told so).
    const std::string command = "cd / && ( ASAN_OPTIONS=\"$ASAN_OPTIONS:verify_asan_link_order=0\" "
                                "SDL_VIDEODRIVER=dummy ALSOFT_DRIVERS=null "
                                "VEX_REGISTRY_INI='" + tree + "/registry.ini' timeout 120 stdbuf -oL '" +
                                tree + "/Bin/VexEditor' -cfg s.ini " + arguments + " > '" + tree +
                                "/out.txt' 2>&1 & echo $! > '" + tree + "/pid.txt'; wait $!; echo $? > '" +
                                tree + "/rc.txt' ) &";
    return std::system(command.c_str()) == 0;
  };
  const auto read = hostprocess::ReadWhole;
  auto waitFor = [&](const std::string& path, const char* text, int seconds) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (read(path).find(text) == std::string::npos &&
           std::chrono::steady_clock::now() < deadline)
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    return read(path).find(text) != std::string::npos;
  };
  ASSERT_TRUE(launch(root, "+dedicatedserver +map ../Data/maps/tworooms.mpk +port " +
                               std::to_string(port)));
  EXPECT_TRUE(waitFor(root + "/out.txt", "Sample game: playing (dedicated server)", 60))
      << read(root + "/out.txt");
  EXPECT_TRUE(launch(clientRoot, "+maxfps 60 +connect 127.0.0.1:" + std::to_string(port)));
  EXPECT_TRUE(waitFor(root + "/out.txt", "Sample game: client 0 joined", 60))
      << read(root + "/out.txt");

  // timeout hands the signal on to the server.
  const std::string serverPid = read(root + "/pid.txt");
  ASSERT_EQ(std::system(("kill -TERM " + serverPid).c_str()), 0);
  EXPECT_TRUE(waitFor(clientRoot + "/out.txt", "Connection closed from other side", 15))
      << read(clientRoot + "/out.txt");
  std::system(("kill $(cat '" + clientRoot + "/pid.txt') 2>/dev/null").c_str());
  // The server's process ends by itself, with success.
  EXPECT_TRUE(waitFor(root + "/rc.txt", "\n", 15)) << "the server did not end";
  EXPECT_EQ(read(root + "/rc.txt"), "0\n");
  const std::string out = read(root + "/out.txt");
  EXPECT_NE(out.find("VexEditor: SIGTERM received: closing"), std::string::npos) << out;
  EXPECT_NE(out.find("Sample game: client 0 left"), std::string::npos) << out;
  // Cfg:Save rewrote the configuration it started with, sorted, whole.
  const std::string saved = read(root + "/Bin/s.ini");
  EXPECT_NE(saved.find("ServerName = \"Stop Test\""), std::string::npos) << saved;
  EXPECT_GT(saved.size(), config.size()) << saved;
  std::system(("sleep 0.3; rm -rf '" + clientRoot + "'").c_str());
}

// The README's examples, through the program: arguments reach the engine
// one by one, whatever blanks they hold.
TEST_F(HostStartup, TheReadmeExamplesReachTheEngineWhole) {
  ASSERT_EQ(std::system(("echo 'QuitAfterFrames = 2' > '" + root + "/Bin/quick.ini'").c_str()), 0);
  const std::string environment =
      "SDL_VIDEODRIVER=dummy ALSOFT_DRIVERS=null VEX_REGISTRY_INI='" + root + "/registry.ini'";
  const RunResult named = RunEditor("-cfg quick.ini +maxfps 30 +name \"A Player\"", environment);
  EXPECT_EQ(named.status, 0) << named.out;
  EXPECT_NE(named.out.find("Sample game: player \"A Player\""), std::string::npos) << named.out;
  EXPECT_NE(named.out.find("Sample game: 2 ticks"), std::string::npos) << named.out;

  const RunResult server =
      RunEditor("-cfg quick.ini +dedicatedserver +map ../Data/maps/tworooms.mpk", environment);
  EXPECT_EQ(server.status, 0) << server.out;
  EXPECT_NE(server.out.find("Sample game: dedicated server"), std::string::npos) << server.out;
}

// A server whose map is missing has nothing to serve: it names the map and
// ends as a failure (it ran on with an empty world, and for good with
// QuitAfterFrames 0).
TEST_F(HostStartup, ADedicatedServerWhoseMapIsMissingSaysSoAndEnds) {
  ASSERT_EQ(std::system(("echo 'QuitAfterFrames = 0' > '" + root + "/Bin/forever.ini'").c_str()), 0);
  const std::string environment = "SDL_VIDEODRIVER=dummy ALSOFT_DRIVERS=null VEX_REGISTRY_INI='" +
                                  root + "/registry.ini' timeout 60";
  bool taken = true;
  const uint16_t port = ProbeUdpPort(0, taken);
  for (const char* map : {"m", "../Data/maps/no_such_level.mpk"}) {
    const RunResult run = RunEditor(std::string("-cfg forever.ini +dedicatedserver +map ") + map +
                                        " +port " + std::to_string(port),
                                    environment);
    EXPECT_EQ(run.status, 1) << run.out;
    EXPECT_NE(run.out.find("could not be loaded"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("VexEditor: the dedicated server did not start; closing"),
              std::string::npos)
        << run.out;
    EXPECT_EQ(run.out.find("Sample game: playing"), std::string::npos) << run.out;
  }
}

// A double quote cannot be written in the engine's line (it swallowed the
// rest of the line into the password): the run is refused and says why.
TEST_F(HostStartup, AnArgumentWithADoubleQuoteIsRefusedBeforeTheEngineStarts) {
  ASSERT_EQ(std::system(("echo 'QuitAfterFrames = 2' > '" + root + "/Bin/quick.ini'").c_str()), 0);
  const std::string environment =
      "SDL_VIDEODRIVER=dummy ALSOFT_DRIVERS=null VEX_REGISTRY_INI='" + root + "/registry.ini'";
  const RunResult run = RunEditor("-cfg quick.ini +password 'p\"]]w' +name x", environment);
  EXPECT_EQ(run.status, 1) << run.out;
  EXPECT_NE(run.out.find("cannot hold a double quote: \"p\"]]w\""), std::string::npos) << run.out;
  EXPECT_EQ(run.out.find("Sample game"), std::string::npos) << run.out;
}

// Options are whole arguments: "+name my-scripter" is no "-script" and
// "+map dm-dedicated" no dedicated mode.
TEST_F(HostStartup, OptionsInsideOtherArgumentsAreNotOptions) {
  ASSERT_EQ(std::system(("echo 'QuitAfterFrames = 2' > '" + root + "/Bin/quick.ini'").c_str()), 0);
  const std::string environment =
      "SDL_VIDEODRIVER=dummy ALSOFT_DRIVERS=null VEX_REGISTRY_INI='" + root + "/registry.ini'";
  const RunResult scripter = RunEditor("-cfg quick.ini +name my-scripter", environment);
  EXPECT_EQ(scripter.status, 0) << scripter.out;
  EXPECT_NE(scripter.out.find("Sample game: single player"), std::string::npos) << scripter.out;
  EXPECT_NE(scripter.out.find("Sample game: player \"my-scripter\""), std::string::npos)
      << scripter.out;
  // There is no such map: the single-player run names it and ends.
  const RunResult map = RunEditor("-cfg quick.ini +map dm-dedicated", environment);
  EXPECT_EQ(map.status, 1) << map.out;
  EXPECT_NE(map.out.find("state 2 (single player) started"), std::string::npos) << map.out;
  EXPECT_EQ(map.out.find("state 3"), std::string::npos) << map.out;
}

// A configuration file that is not there is named in the log; the run goes
// on with the game's defaults.
TEST_F(HostStartup, AMissingConfigurationFileIsReported) {
  const std::string environment =
      "SDL_VIDEODRIVER=dummy ALSOFT_DRIVERS=null VEX_REGISTRY_INI='" + root + "/registry.ini'";
  const RunResult run = RunEditor("-dedicated -start -cfg missing.ini", environment);
  EXPECT_NE(run.out.find("configuration: missing.ini ("), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("missing.ini) not found"), std::string::npos) << run.out;
  // The launcher runs on the defaults, which name no map.
  EXPECT_EQ(run.status, 1) << run.out;
  EXPECT_NE(run.out.find("Please select a map!"), std::string::npos) << run.out;
}

TEST(InstanceLockTest, OneHolderPerFileAndNoneAcrossFolders) {
  char first[] = "/tmp/vexlockXXXXXX";
  char second[] = "/tmp/vexlockXXXXXX";
  ASSERT_NE(mkdtemp(first), nullptr);
  ASSERT_NE(mkdtemp(second), nullptr);
  const std::string a = std::string(first) + "/ORVVexEditor.lock";
  const std::string b = std::string(second) + "/ORVVexEditor.lock";
  {
    InstanceLock one, two, other;
    long holder = -1;
    EXPECT_TRUE(one.Acquire(a.c_str(), &holder));
    EXPECT_EQ(holder, 0);
    EXPECT_FALSE(two.Acquire(a.c_str(), &holder));
    EXPECT_EQ(holder, long(getpid())) << "the holder's id, written in the file";
    EXPECT_TRUE(other.Acquire(b.c_str()));
  }
  InstanceLock again;  // released with its holder
  EXPECT_TRUE(again.Acquire(a.c_str()));
  std::remove(a.c_str());
  std::remove(b.c_str());
  rmdir(first);
  rmdir(second);
}

TEST(HostStartupPieces, CfgFileIsSetAsAStringNotAsSource) {
  Script script;
  ASSERT_TRUE(script.Init());
  const char* names[] = {"myserver.ini", "a]]b.ini", "x]] os.exit(3) --[[.ini", ""};
  for (const char* name : names) {
    SetCfgFile(script, name);
    EXPECT_STREQ(script.Globals()["CfgFile"].GetString(), name);
  }
}

TEST(HostStartupPieces, TheGameStartsFullScreenUnlessItsConfigurationSaysOtherwise) {
  Script script;
  EXPECT_TRUE(ConfiguredFullScreen(script)) << "no Lua state yet";
  ASSERT_TRUE(script.Init());
  const struct {
    const char* cfg;
    bool fullScreen;
  } cases[] = {{"Cfg = nil", true},
               {"Cfg = {}", true},
               {"Cfg = { FullScreen = true }", true},
               {"Cfg = { FullScreen = false }", false},
               {"Cfg = { FullScreen = 0 }", false},
               {"Cfg = { FullScreen = 1 }", true},
               {"Cfg = { FullScreen = 'no' }", true}};
  for (const auto& c : cases) {
    ASSERT_TRUE(script.DoBuffer(c.cfg, "=cfg"));
    EXPECT_EQ(ConfiguredFullScreen(script), c.fullScreen) << c.cfg;
  }
}

TEST(HostStartupPieces, ScriptTextIsNeverAFormat) {
  Script script;
  ASSERT_TRUE(script.Init());
  EXPECT_TRUE(RunScriptOption(script, "percent = '%s %d %n'"));
  EXPECT_STREQ(script.Globals()["percent"].GetString(), "%s %d %n");
  EXPECT_FALSE(RunScriptOption(script, "this is not lua"));
}

TEST(SampleGame, ConfigurationSavesAndLoadsBack) {
  Script script;
  ASSERT_TRUE(script.Init());
  ASSERT_TRUE(script.DoFile(VEX_SOURCE_DIR "/data/lscripts/main/tweak.lua", true));
  ASSERT_TRUE(script.DoFile(VEX_SOURCE_DIR "/data/lscripts/main/cfg.lua", true));
  char folder[] = "/tmp/vexcfgXXXXXX";
  ASSERT_NE(mkdtemp(folder), nullptr);
  const std::string file = std::string(folder) + "/test config.ini";
  SetCfgFile(script, file.c_str());
  script.DoString(
      "Cfg.PlayerName = 'Quote\" back\\\\slash\\nline' Cfg.MaxFpsMP = 60 Cfg.InvertMouse = true "
      "Cfg.Tweak_GlobalData_Gravity = -5 saved = Cfg:Save()\n"
      "Cfg.PlayerName, Cfg.MaxFpsMP, Cfg.InvertMouse = nil, nil, nil\n"
      "Cfg.Tweak_GlobalData_Gravity = nil\n"
      "loaded = Cfg:Load() Tweak:Load()");
  ScriptObject cfg = script.Globals()["Cfg"];
  EXPECT_TRUE(script.Globals()["saved"].GetBool());
  EXPECT_TRUE(script.Globals()["loaded"].GetBool());
  EXPECT_STREQ(cfg["PlayerName"].GetString(), "Quote\" back\\slash\nline");
  EXPECT_EQ(cfg["MaxFpsMP"].GetInt(), 60);
  EXPECT_TRUE(cfg["InvertMouse"].GetBool());
  EXPECT_EQ(script.Globals()["Tweak"]["GlobalData"]["Gravity"].GetInt(), -5);
  std::remove(file.c_str());
  rmdir(folder);
}

TEST(SampleGame, AConfigurationFileIsReadNotRun) {
  Script script;
  ASSERT_TRUE(script.Init());
  ASSERT_TRUE(script.DoFile(VEX_SOURCE_DIR "/data/lscripts/main/cfg.lua", true));
  char path[] = "/tmp/vexcfgXXXXXX";
  const int fd = mkstemp(path);
  ASSERT_GE(fd, 0);
  const std::string text =
      "PlayerName = \"a\" .. os.exit(7)\nbroken line\nMaxFpsMP = 99\nLanguage = \"ok\"\n";
  ASSERT_EQ(write(fd, text.data(), text.size()), ssize_t(text.size()));
  close(fd);
  SetCfgFile(script, path);
  script.DoString("Cfg:Load()");
  ScriptObject cfg = script.Globals()["Cfg"];
  EXPECT_STREQ(cfg["PlayerName"].GetString(), "Player");  // the unreadable line was skipped
  EXPECT_EQ(cfg["MaxFpsMP"].GetInt(), 99);
  EXPECT_STREQ(cfg["Language"].GetString(), "ok");
  std::remove(path);
}

// A line that does not read, or a value of the wrong kind or out of range,
// is said in the log with the file and the line; the setting keeps its
// value, and the line is written back as it was (each was taken silently,
// or skipped, and lost when the game wrote the file).
TEST(SampleGame, ConfigurationLinesThatAreNotTakenAreSaidAndKept) {
  Script script;
  ASSERT_TRUE(script.Init());
  ASSERT_TRUE(script.DoFile(VEX_SOURCE_DIR "/data/lscripts/main/cfg.lua", true));
  char folder[] = "/tmp/vexcfgXXXXXX";
  ASSERT_NE(mkdtemp(folder), nullptr);
  const std::string path = std::string(folder) + "/my.ini";
  const std::string kept = " (the line is kept in the file)";
  const struct {
    const char* line;
    const char* name;
    const char* value;  // Cfg[name] as text after the load
    std::string said;   // "" when the line is taken
  } cases[] = {
      {"Resolution = \"1024x768\"", "Resolution", "1024x768", ""},
      // A later line that is not taken keeps the value the file gave before.
      {"Resolution = \"huge\"", "Resolution", "1024x768",
       "is no resolution (width X height, such as \"800X600\"); it stays \"1024x768\""},
      {"Resolution = 800x600", "Resolution", "1024x768",
       "is no value (a number, true, false, \"text\" or { \"a\", \"b\" }); it stays "
       "\"1024x768\""},
      {"ServerPort = 99999", "ServerPort", "3455",
       "is out of range (a whole number from 1 to 65535); it stays 3455"},
      {"ServerPort = 80.5", "ServerPort", "3455",
       "is out of range (a whole number from 1 to 65535); it stays 3455"},
      {"ServerPort = 0", "ServerPort", "3455",
       "is out of range (a whole number from 1 to 65535); it stays 3455"},
      {"ServerPort = \"abc\"", "ServerPort", "3455", "is a text, not a number; it stays 3455"},
      {"SoundVolume = 101", "SoundVolume", "80",
       "is out of range (a whole number from 0 to 100); it stays 80"},
      {"MaxFpsMP = nan", "MaxFpsMP", "125", "is no number; it stays 125"},
      {"MaxFpsMP = -inf", "MaxFpsMP", "125", "is no number; it stays 125"},
      {"MaxFpsMP = true", "MaxFpsMP", "125", "is true or false, not a number; it stays 125"},
      {"FullScreen = \"yes\"", "FullScreen", "false",
       "is a text, not true or false; it stays false"},
      {"InvertMouse = 1", "InvertMouse", "true", ""},
      {"KeyPrimaryWeapon1 = 7", "KeyPrimaryWeapon1", "7", ""},
      {"ServerName = { \"a\" }", "ServerName", "Vexador Server",
       "is a list, not a text; it stays \"Vexador Server\""},
      {"Load = 5", "Load", "function", "is the name of a function of the game"},
      {"MyOwnSetting = 5", "MyOwnSetting", "5", ""},
      {"Language = \"unterminated", "Language", "english",
       "is no value (a number, true, false, \"text\" or { \"a\", \"b\" }); it stays \"english\""},
      {"broken line", "", "", "is no setting (Name = value)"},
      {"  ", "", "", ""},
  };
  std::string text;
  for (const auto& c : cases) text += std::string(c.line) + "\n";
  ASSERT_TRUE(hostprocess::WriteWhole(path, text));
  SetCfgFile(script, path.c_str());
  script.DoString(
      "said = {} print = function(text) said[#said + 1] = text end loaded = Cfg:Load()");
  EXPECT_TRUE(script.Globals()["loaded"].GetBool());
  std::vector<std::string> expected, said;
  int number = 0;
  for (const auto& c : cases) {
    ++number;
    if (!c.said.empty())
      expected.push_back("configuration: " + path + ":" + std::to_string(number) + ": " + c.line +
                         " " + c.said + kept);
    if (*c.name) {
      script.DoString((std::string("shown = tostring(Cfg.") + c.name + ")").c_str());
      const std::string value = script.Globals()["shown"].GetString();
      EXPECT_EQ(value.substr(0, std::strlen(c.value)), c.value) << c.line;
    }
  }
  ScriptObject lines = script.Globals()["said"];
  for (int i = 1; lines[i].IsString(); ++i) said.push_back(lines[i].GetString());
  EXPECT_EQ(said, expected);
  // Loaded again (the host loads it twice as it starts), it says nothing more.
  script.DoString("Cfg:Load()");
  said.clear();
  for (int i = 1; lines[i].IsString(); ++i) said.push_back(lines[i].GetString());
  EXPECT_EQ(said, expected);

  // Written back: the settings, then every line not taken, as written.
  script.DoString("saved = Cfg:Save()");
  EXPECT_TRUE(script.Globals()["saved"].GetBool());
  const std::string written = hostprocess::ReadWhole(path);
  std::string notTaken;
  for (const auto& c : cases)
    if (!c.said.empty()) notTaken += std::string(c.line) + "\n";
  ASSERT_GE(written.size(), notTaken.size());
  EXPECT_EQ(written.substr(written.size() - notTaken.size()), notTaken) << written;
  EXPECT_NE(written.find("ServerPort = 3455\n"), std::string::npos) << written;
  EXPECT_NE(written.find("Resolution = \"1024x768\"\n"), std::string::npos) << written;
  std::remove(path.c_str());
  rmdir(folder);
}

// Each line is trimmed, then matched, so long runs of blanks anywhere in a
// line read in time with the line's length (a run of 40,000 blanks inside a
// value once took seconds to match, and longer runs hung the start-up).
TEST(SampleGame, LongRunsOfBlanksInConfigurationLinesReadQuickly) {
  Script script;
  ASSERT_TRUE(script.Init());
  ASSERT_TRUE(script.DoFile(VEX_SOURCE_DIR "/data/lscripts/main/cfg.lua", true));
  char path[] = "/tmp/vexcfgXXXXXX";
  const int fd = mkstemp(path);
  ASSERT_GE(fd, 0);
  const std::string blanks(200000, ' ');
  const std::string tabs(200000, '\t');
  const std::string text = "PlayerName = \"a" + blanks + "b\"\n" +      // inside a quoted value
                           "Resolution = 800" + blanks + "X600\n" +     // inside a bare value
                           "MaxFpsMP = 60" + blanks + "\r\n" +          // after the value
                           blanks + "Language" + tabs + "=" + blanks +  // around the name
                           "\"german\"\n" + blanks + "\n" +             // a blank line
                           "Sensitivity" + blanks + "\n" +              // no "="
                           "InvertMouse =" + tabs + "true\n";
  ASSERT_EQ(write(fd, text.data(), text.size()), ssize_t(text.size()));
  close(fd);
  SetCfgFile(script, path);
  script.DoString("loaded = Cfg:Load()");
  std::remove(path);
  ScriptObject cfg = script.Globals()["Cfg"];
  EXPECT_TRUE(script.Globals()["loaded"].GetBool());
  EXPECT_EQ(std::string(cfg["PlayerName"].GetString()), "a" + blanks + "b");
  EXPECT_STREQ(cfg["Resolution"].GetString(), "640X480") << "not a number, not a text: skipped";
  EXPECT_EQ(cfg["MaxFpsMP"].GetInt(), 60);
  EXPECT_STREQ(cfg["Language"].GetString(), "german");
  EXPECT_TRUE(cfg["InvertMouse"].GetBool());
  EXPECT_TRUE(cfg["Sensitivity"].IsNil());
}

}  // namespace

namespace {

// A game tree under /tmp: an empty Bin/ and one pack at packPath (from the
// tree's root) holding one file; removed with everything in it.
struct PackTree {
  PackTree(const std::string& packPath, const char* file, const std::string& bytes, bool compress) {
    char pattern[] = "/tmp/vexpackXXXXXX";
    if (!mkdtemp(pattern)) return;
    root = pattern;
    const std::string pack = root + "/" + packPath;
    const std::string folder = pack.substr(0, pack.rfind('/'));
    PakWriter writer;
    written =
        std::system(("mkdir -p '" + root + "/Bin' '" + folder + "'").c_str()) == 0 &&
        writer.Begin(pack.c_str(), compress) &&
        writer.AddFile(file, reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size()) &&
        writer.Finish();
  }
  ~PackTree() {
    if (!root.empty()) std::system(("rm -rf '" + root + "'").c_str());
  }
  PackTree(const PackTree&) = delete;
  PackTree& operator=(const PackTree&) = delete;

  std::string root;
  bool written = false;
};

TEST(HostStartupPieces, TheScriptPackNamedOnTheCommandLineServesTheScriptFolder) {
  const PackTree tree("data/test.pak", "main/hello.lua", "from_pack = 'test.pak'", true);
  ASSERT_TRUE(tree.written);

  const int packsBefore = GFileMan.PackCount();
  {
    ScopedDirectory bin(tree.root + "/Bin");
    ASSERT_TRUE(bin.entered);
    const char* argv[] = {"VexEditor", "-lscripts", "test.pak"};
    const HostOptions options = ParseHostArguments(3, argv);
    RegisterScriptPacks(options.scriptPack);
    // levels.pak and scripts.pak do not exist: dropped without a word.
    ASSERT_EQ(GFileMan.PackCount(), packsBefore + 1);
    Script script;
    ASSERT_TRUE(script.Init());
    EXPECT_TRUE(script.DoFile("../Data/LScripts/Main/Hello.lua", true));
    EXPECT_STREQ(script.Globals()["from_pack"].GetString(), "test.pak");
    GFileMan.UnregisterPack(GFileMan.PackAt(GFileMan.PackCount() - 1));
  }
}

TEST(HostStartupPieces, EveryZjmFileInDataIsMountedOverData) {
  const PackTree tree("Data/extra.zjm", "extra/init.lua", "from_zjm = true", false);
  ASSERT_TRUE(tree.written);

  const int packsBefore = GFileMan.PackCount();
  {
    ScopedDirectory bin(tree.root + "/Bin");
    ASSERT_TRUE(bin.entered);
    RegisterDataPacks();
    ASSERT_EQ(GFileMan.PackCount(), packsBefore + 1);
    Script script;
    ASSERT_TRUE(script.Init());
    EXPECT_TRUE(script.DoFile("../Data/Extra/Init.lua", true));
    EXPECT_TRUE(script.Globals()["from_zjm"].GetBool());
    GFileMan.UnregisterPack(GFileMan.PackAt(GFileMan.PackCount() - 1));
  }
}

TEST(HostStartupPieces, SoundPacksAreMountedUnderTheAudioFileLock) {
  const PackTree tree("data/sounds.pak", "ui/click.wav", "RIFF", true);
  ASSERT_TRUE(tree.written);

  const int packsBefore = GFileMan.PackCount();
  const int soundPacksBefore = GFileManAudio.PackCount();
  {
    ScopedDirectory bin(tree.root + "/Bin");
    ASSERT_TRUE(bin.entered);
    const AudioFileLockProbe probe = ProbeAudioFileLock(RegisterGamePacks);
    EXPECT_FALSE(probe.returnedUnderLock);
    EXPECT_TRUE(probe.returned);
    AudioFileLock lock;
    // No other pack exists in this tree: only the sound pack is mounted.
    EXPECT_EQ(GFileMan.PackCount(), packsBefore);
    ASSERT_EQ(GFileManAudio.PackCount(), soundPacksBefore + 1);
    EXPECT_TRUE(GFileManAudio.FileExist("../data/sounds/ui/click.wav"));
    GFileManAudio.UnregisterPack(GFileManAudio.PackAt(GFileManAudio.PackCount() - 1));
  }
}

}  // namespace
