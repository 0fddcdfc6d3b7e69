// The query tool against a serving device in a child process: it prints
// what the scripts told the server, for each query kind the server
// answers.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include "net/query/ResponderQueryLink.h"
#include "netgame/lib/NetLibrary.h"
#include "tests/net/NetTestSupport.h"
#include "tests/support/ShellCommand.h"

namespace nettest {
namespace {

class QueryToolTest : public NetTest {
 protected:
  // Serves in a child process until killed; returns the query port.
  uint16_t ServeInChild() {
    int ends[2];
    EXPECT_EQ(pipe(ends), 0);
    child = fork();
    if (child == 0) {
      close(ends[0]);
      MasterServerReporter reporter(&clock);
      ResponderQueryLink link(&reporter);
      NetworkDevice2& server = NewDevice(serverMenu);
      server.SetLinks({&serverMenu, &channels, nullptr, &link});
      server.isPublic = true;
      if (!server.LowLayer_Open(0, true, "127.0.0.1") || !server.LowLayer_StartServer()) _exit(2);
      SetNetLibraryDevice(&server);
      GScript.DoBuffer(
          "GAMESPY.SetServerInfo('1.0', 'Tool Test', '', 'tworooms', 'Free For All', 8)"
          " GAMESPY.SetPlayerInfo(0, 'Ann', 3, 25) GAMESPY.SetPlayerInfo(4, 'Bob', 1, 40)",
          "=server");
      const uint16_t port = reporter.QueryPort();
      if (write(ends[1], &port, sizeof port) != sizeof port) _exit(2);
      const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
      while (std::chrono::steady_clock::now() < deadline) {
        server.PreTick();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
      }
      _exit(3);
    }
    close(ends[1]);
    uint16_t port = 0;
    EXPECT_EQ(read(ends[0], &port, sizeof port), ssize_t(sizeof port));
    close(ends[0]);
    return port;
  }
  void TearDown() override {
    if (child > 0) {
      kill(child, SIGKILL);
      waitpid(child, nullptr, 0);
    }
    NetTest::TearDown();
  }
  pid_t child = -1;
};

TEST_F(QueryToolTest, ThePrintedAnswersShowWhatTheScriptsSet) {
  const uint16_t port = ServeInChild();
  ASSERT_NE(port, 0);
  const std::string tool = std::string(VEX_QUERYTOOL) + " 127.0.0.1 " + std::to_string(port) + " ";
  int status = -1;
  const std::string out = RunShell(tool + "s", &status);
  EXPECT_EQ(status, 0) << out;
  for (const char* line : {"name: Tool Test\n", "map: tworooms\n", "players: 2/8\n",
                           "player: Ann (team Undefined, skin blue, score 3, ping 25)\n",
                           "player: Bob (team Undefined, skin blue, score 1, ping 40)\n",
                           "rule cfg_gamemode: \n"})
    EXPECT_NE(out.find(line), std::string::npos) << line << out;
  EXPECT_EQ(RunShell(tool + "g", &status), "game: vexador\n");
  EXPECT_EQ(status, 0);
  EXPECT_EQ(RunShell(tool + "p", &status), "ping answered: 10 bytes\n");
  EXPECT_EQ(status, 0);
  const std::string wrong = RunShell(tool + "x", &status);
  EXPECT_EQ(status, 2) << wrong;
}

}  // namespace
}  // namespace nettest
