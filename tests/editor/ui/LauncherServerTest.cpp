// The dedicated-server launcher with its window, on a virtual display:
// `VexEditor -dedicated -start` opens the launcher, whose Start runs a
// server on the sample level (the stored map list's level folder holds the
// sample map pack), and a headless VexEditor in a game tree of its own joins
// it on loopback and plays.
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>

#include "tests/support/CopyFolder.h"
#include "tests/support/ShellCommand.h"
#include "tests/support/TempFolder.h"
#include "tests/support/UdpTestSocket.h"
#include "tests/support/VirtualDisplay.h"

extern char** environ;

namespace {

using udptest::ProbeUdpPort;

// Ends the process (ours, by its id) and reaps it.
void EndProcess(pid_t pid) {
  int status = 0;
  if (waitpid(pid, &status, WNOHANG) == pid) return;
  kill(pid, SIGTERM);
  for (int i = 0; i < 100; ++i) {
    if (waitpid(pid, &status, WNOHANG) == pid) return;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  kill(pid, SIGKILL);
  waitpid(pid, &status, 0);
}

TEST(LauncherServer, AHeadlessClientJoinsTheServerTheLauncherStarted) {
  VEX_ON_VIRTUAL_DISPLAY();
  TempFolder serverTree, clientTree;
  const std::string server = serverTree.Path(), client = clientTree.Path();
  const auto program = [](const std::string& root) {
    return "mkdir '" + root + "/Bin' && cp '" VEX_BIN_DIR "/VexEditor' '" + root +
           "/Bin/' && ln -s '" VEX_BIN_DIR "/libengine.so' '" VEX_BIN_DIR "/rendmod_null.so' '" +
           root + "/Bin/'";
  };
  bool taken = false;
  const uint16_t port = ProbeUdpPort(0, taken);
  // The server's Data: the built one with the sample level in the level
  // folder DM_Sample; the client sees the same.
  ASSERT_TRUE(testsupport::CopyFolder(VEX_BIN_DIR "/../Data", server + "/Data"));
  const std::string setup =
      program(server) + " && " + program(client) + " && mkdir -p '" + server +
      "/Data/Levels/DM_Sample' && cp '" + server +
      "/Data/maps/tworooms.mpk' '" + server + "/Data/Levels/DM_Sample/DM_Sample.mpk' && ln -s '" +
      server + "/Data' '" + client + "/Data' && printf 'ServerMapsFFA = { \"DM_Sample\" }\\n" +
      "ServerPort = " + std::to_string(port) + "\\n' > '" + server +
      "/Bin/server.ini' && printf 'QuitWhenPlaying = 1\\nQuitAfterFrames = 4000\\n' > '" + client +
      "/Bin/net.ini'";
  ASSERT_EQ(std::system(setup.c_str()), 0);

  // The launcher on the display, its output in a file.
  const std::string serverOut = server + "/out.txt";
  const std::string command = "cd / && NO_AT_BRIDGE=1 ALSOFT_DRIVERS=null VEX_REGISTRY_INI='" +
                              server + "/registry.ini' exec '" + server +
                              "/Bin/VexEditor' -dedicated -start -cfg server.ini > '" + serverOut +
                              "' 2>&1";
  pid_t pid = 0;
  const char* shellArgv[] = {"/bin/sh", "-c", command.c_str(), nullptr};
  ASSERT_EQ(posix_spawn(&pid, "/bin/sh", nullptr, nullptr, const_cast<char**>(shellArgv), environ),
            0);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  do {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    ProbeUdpPort(port, taken);
  } while (!taken && waitpid(pid, nullptr, WNOHANG) == 0 &&
           std::chrono::steady_clock::now() < deadline);
  const std::string windows = RunShell("xwininfo -root -tree 2>/dev/null");
  if (!taken) {
    EndProcess(pid);
    FAIL() << "the launcher's server never opened its port\n" << RunShell("cat '" + serverOut + "'");
  }
  EXPECT_NE(windows.find("Vexador Dedicated Server ver."), std::string::npos) << windows;

  // The client: no display, its own tree and registry.
  int status = -1;
  const std::string joined = RunShell(
      "cd / && env -u DISPLAY SDL_VIDEODRIVER=dummy ALSOFT_DRIVERS=null VEX_REGISTRY_INI='" +
          client + "/registry.ini' timeout 90 '" + client +
          "/Bin/VexEditor' -cfg net.ini +maxfps 100 +connect 127.0.0.1:" + std::to_string(port),
      &status);
  EndProcess(pid);
  EXPECT_EQ(status, 0) << joined;
  const char* const steps[] = {
      "Sample game: multiplayer client",
      "Sample game: loading level DM_Sample",
      "Sample game: level DM_Sample.mpk",
      "Sample game: world synchronised: DM_Sample.mpk (DM_Sample)",
      "Sample game: playing (multiplayer client)",
  };
  size_t at = 0;
  for (const char* step : steps) {
    const size_t found = joined.find(step, at);
    EXPECT_NE(found, std::string::npos) << step << "\n" << joined;
    if (found != std::string::npos) at = found;
  }
}

}  // namespace
