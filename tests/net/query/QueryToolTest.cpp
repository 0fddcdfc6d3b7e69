// The query tool against a serving device in a child process: it prints
// what the scripts told the server, for each query kind the server
// answers, a hostile server's texts escaped.
#include "net/query/QueryReplyReader.h"
#include "tests/net/query/ServingChild.h"
#include "tests/support/ShellCommand.h"

namespace nettest {
namespace {

using QueryToolTest = ServingChildTest;

// Runs the tool as a separate program against the child and judges it by its output and exit
// status. The kind letters "s", "g" and "p" each answer with status 0.
TEST_F(QueryToolTest, ThePrintedAnswersShowWhatTheScriptsSet) {
  // Returns only after the child has run the scripts, since the child writes its port to the pipe
  // after them, so the tool can ask at once without a wait.
  const uint16_t port = ServeInChild(
      0, "127.0.0.1",
      "GAMESPY.SetServerInfo('1.0', 'Tool Test', '', 'tworooms', 'Free For All', 8)"
      " GAMESPY.SetPlayerInfo(0, 'Ann', 3, 25) GAMESPY.SetPlayerInfo(4, 'Bob', 1, 40)");
  ASSERT_NE(port, 0);
  const std::string tool = std::string(VEX_QUERYTOOL) + " 127.0.0.1 " + std::to_string(port) + " ";
  int status = -1;
  const std::string out = RunShell(tool + "s", &status);
  EXPECT_EQ(status, 0) << out;
  // Each line is searched for on its own because the status also prints other rules. Slots 0 and 4
  // are filled, which gives "2/8". The scripts set no team, hence "Undefined", and the game type
  // given to SetServerInfo does not show up in cfg_gamemode, which stays empty.
  for (const char* line : {"name: Tool Test\n", "map: tworooms\n", "players: 2/8\n",
                           "player: Ann (team Undefined, skin blue, score 3, ping 25)\n",
                           "player: Bob (team Undefined, skin blue, score 1, ping 40)\n",
                           "rule cfg_gamemode: \n"})
    EXPECT_NE(out.find(line), std::string::npos) << line << out;
  EXPECT_EQ(RunShell(tool + "g", &status), "game: vexador\n");
  EXPECT_EQ(status, 0);
  EXPECT_EQ(RunShell(tool + "p", &status), "ping answered: 10 bytes\n");
  EXPECT_EQ(status, 0);
  // "x" is no query kind; the tool has to end with status 2, distinct from the 0 of an answered
  // query.
  const std::string wrong = RunShell(tool + "x", &status);
  EXPECT_EQ(status, 2) << wrong;
}

// A hostile server's texts reach the terminal with their control
// characters escaped; well-formed characters of any language stay.
TEST(QueryToolOutput, AServersTextsArePrintedWithControlCharactersEscaped) {
  struct Case {
    std::string text;
    std::string printed;
  };
  // Each refused byte becomes four characters, so 0x1b prints as \x1b. Line breaks are escaped
  // too, so a text cannot start an output line of its own. U+009B is well-formed UTF-8 but a
  // control character, so both its bytes are escaped. The literals are split before "31m" because
  // the compiler would read 3 and 1 as further hex digits, and the text with a NUL needs its
  // length, 6, spelled out.
  const Case cases[] = {
      {"\x1b[2J\x1b]0;owned\x07", "\\x1b[2J\\x1b]0;owned\\x07"},
      {"two\nlines\r", "two\\x0alines\\x0d"},
      {std::string("nul\0in", 6), "nul\\x00in"},
      {"del\x7f", "del\\x7f"},
      {"Caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x98\x80", "Caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x98\x80"},
      {"c1 \xc2\x9b" "31m", "c1 \\xc2\\x9b" "31m"},
      {"raw \x9b" "31m", "raw \\x9b" "31m"},
      {"cut \xe2\x82", "cut \\xe2\\x82"},
      {"overlong \xe0\x80\x80", "overlong \\xe0\\x80\\x80"},
      {"surrogate \xed\xa0\x80", "surrogate \\xed\\xa0\\x80"},
      {"past U+10FFFF \xf4\x90\x80\x80", "past U+10FFFF \\xf4\\x90\\x80\\x80"},
  };
  for (const Case& c : cases) EXPECT_EQ(queryreply::Printable(c.text), c.printed);

  queryreply::StatusReply reply;
  reply.gameName = "vexador";
  reply.gamePort = "3455";
  reply.status = {"\x1b[31mEvil", "FFA", "map\r", "1.0", "0", "1", "8"};
  reply.rules = {{"admin\x1b", "\x1b[2J"}};
  queryreply::StatusPlayer player;
  player.fields[0] = "\x1b]2;x\x07";
  reply.players.push_back(player);
  const std::string out = queryreply::FormatStatus(reply);
  // Newlines cannot be checked this way, since FormatStatus ends its own lines with them.
  EXPECT_EQ(out.find('\x1b'), std::string::npos) << out;
  EXPECT_EQ(out.find('\r'), std::string::npos) << out;
  EXPECT_NE(out.find("name: \\x1b[31mEvil\n"), std::string::npos) << out;
  EXPECT_NE(out.find("rule admin\\x1b: \\x1b[2J\n"), std::string::npos) << out;
  EXPECT_NE(out.find("player: \\x1b]2;x\\x07 (team"), std::string::npos) << out;
}

}  // namespace
}  // namespace nettest
