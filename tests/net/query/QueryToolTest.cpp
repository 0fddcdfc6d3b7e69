// The query tool against a serving device in a child process: it prints
// what the scripts told the server, for each query kind the server
// answers.
#include "tests/net/query/ServingChild.h"
#include "tests/support/ShellCommand.h"

namespace nettest {
namespace {

using QueryToolTest = ServingChildTest;

TEST_F(QueryToolTest, ThePrintedAnswersShowWhatTheScriptsSet) {
  const uint16_t port = ServeInChild(
      0, "127.0.0.1",
      "GAMESPY.SetServerInfo('1.0', 'Tool Test', '', 'tworooms', 'Free For All', 8)"
      " GAMESPY.SetPlayerInfo(0, 'Ann', 3, 25) GAMESPY.SetPlayerInfo(4, 'Bob', 1, 40)");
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
