// A serving device's status reply through the responder its query link
// starts: the status, the rules from its ServerInfo and the scripts' Cfg
// and MPCfg, its players; and the responder following the device that
// serves.
#include <map>

#include "net/query/QueryReplyReader.h"
#include "net/query/ResponderQueryLink.h"
#include "tests/net/NetTestSupport.h"

namespace nettest {
namespace {

class ServerQueryRepliesTest : public NetTest {
 protected:
  void TearDown() override {
    devices.clear();
    NetTest::TearDown();
  }
  NetworkDevice2& Serve() {
    NetworkDevice2& d = NewDevice(serverMenu);
    d.SetLinks({&serverMenu, &channels, nullptr, &link});
    EXPECT_TRUE(d.LowLayer_Open(0, true, "127.0.0.1"));
    EXPECT_TRUE(d.LowLayer_StartServer());
    EXPECT_TRUE(d.queryResponder);
    return d;
  }
  queryreply::StatusReply Status(NetworkDevice2& server) {
    browser.SendTo(reporter.QueryPort(), {'s'});
    server.PreTick();
    queryreply::Bytes whole;
    queryreply::StatusReply read;
    EXPECT_TRUE(queryreply::Reassemble(browser.ReceiveAll(), whole));
    EXPECT_TRUE(queryreply::ReadStatusReply(whole, read));
    clock.AdvanceMs(1000);
    return read;
  }
  static std::map<std::string, std::string> Rules(const queryreply::StatusReply& r) {
    return {r.rules.begin(), r.rules.end()};
  }
  static std::vector<std::string> RuleKeys(const queryreply::StatusReply& r) {
    std::vector<std::string> keys;
    for (const auto& rule : r.rules) keys.push_back(rule.first);
    return keys;
  }

  MasterServerReporter reporter{&clock};
  ResponderQueryLink link{&reporter};
  TestSocket browser;
};

TEST_F(ServerQueryRepliesTest, TheStatusAndPlayersComeFromTheServerInformation) {
  NetworkDevice2& server = Serve();
  ASSERT_EQ(reporter.GamePort(), server.ownPort);
  ServerInfo& info = server.serverInfo;
  info.hostName = "Den";
  info.mapName = "tworooms";
  info.password = "pw";
  info.maxPlayers = 8;
  info.teams[1].name = "Reds";
  for (int slot : {2, 9}) {
    info.players[slot].present = 1;
    info.players[slot].name = String::Sprintf("p%d", slot);
    info.players[slot].score = slot;
    info.players[slot].ping = uint16_t(40 + slot);
    info.players[slot].team = slot == 2 ? 1 : 40;  // 40: no team slot
  }
  const queryreply::StatusReply r = Status(server);
  EXPECT_EQ(r.gameName, "vexador");
  EXPECT_EQ(r.gamePort, std::to_string(server.ownPort));
  EXPECT_EQ(r.status, (std::vector<std::string>{"Den", "Default", "tworooms", "0.0", "1", "2", "8"}));
  ASSERT_EQ(r.players.size(), 2u);
  const std::string first[6] = {"p2", "Reds", "red", "2", "42", ""};
  const std::string second[6] = {"p9", "", "blue", "9", "49", ""};
  for (int i = 0; i < 6; ++i) {
    EXPECT_EQ(r.players[0].fields[i], first[i]) << i;
    EXPECT_EQ(r.players[1].fields[i], second[i]) << i;
  }
  EXPECT_EQ(r.players[0].flags, 0x3F);
}

TEST_F(ServerQueryRepliesTest, RulesFollowTheConfigurationInTheirOrder) {
  ASSERT_TRUE(GScript.DoBuffer(
      "Cfg = { Admin = 'ann', URL = '', ServerPassword = 'x', AllowBunnyhopping = true,"
      " NoWarmup = 1, ServerPort = 3455, GameMode = 'Team Deathmatch', ServerName = 'Den',"
      " UserAllowBrightskins = true, UserKick = true, UserStartupWeapon = 1 }"
      " MPCfg = { GameMode = 'Team Deathmatch' }",
      "=cfg"));
  NetworkDevice2& server = Serve();
  // A script key with an empty name would read as the rules' end: it is
  // left out of the reply.
  ASSERT_TRUE(server.AddServerKey("", true, "lost"));
  ASSERT_TRUE(server.AddServerKey("rounds", false, "7"));
  for (int slot : {0, 4, 5}) {
    server.serverInfo.players[slot].present = 1;
    server.serverInfo.players[slot].score = 10 + slot;
    server.serverInfo.players[slot].team = slot == 4 ? 1 : 2;
  }
  queryreply::StatusReply r = Status(server);
  const std::vector<std::string> expected = {
      "gamevariant", "gamestate", "teamplay", "fraglimit", "teamfraglimit", "timeelapsed",
      "timelimit", "numplayers", "numspectators", "maxplayers", "maxspectators", "redteamscore",
      "blueteamscore", "redteam", "blueteam", "admin", "cfg_allowbrightskins",
      "cfg_allowbunnyhopping", "cfg_allowforwardrj", "cfg_capturelimit", "cfg_dedicatedserver",
      "cfg_fraglimit", "cfg_gamemode", "cfg_limitfps", "cfg_maxplayers", "cfg_maxspectators",
      "cfg_nowarmup", "cfg_powerupdrop", "cfg_powerups", "cfg_public", "cfg_serverfps",
      "cfg_servername", "cfg_serverport", "cfg_password", "cfg_stopmatchonteamquit",
      "cfg_teamdamage", "cfg_timelimit", "cfg_warmuptime", "cfg_weaponrespawntime",
      "cfg_weaponsstay", "cfg_votingallowed", "RUVEProxy", "rounds"};
  EXPECT_EQ(RuleKeys(r), expected);
  std::map<std::string, std::string> rules = Rules(r);
  const std::map<std::string, std::string> values = {
      {"gamestate", "Finished"},       {"redteamscore", "14"},          {"blueteamscore", "25"},
      {"redteam", "5"},                {"blueteam", "1 6"},             {"admin", "ann"},
      {"cfg_allowbunnyhopping", "true"}, {"cfg_allowforwardrj", "false"}, {"cfg_nowarmup", "true"},
      {"cfg_serverport", "3455"},      {"cfg_capturelimit", "0"},       {"cfg_servername", "Den"},
      {"cfg_password", "1"},           {"cfg_gamemode", "Team Deathmatch"},
      {"cfg_votingallowed", "10000001000000000001"}, {"RUVEProxy", ""}, {"rounds", "7"},
  };
  for (const auto& [key, value] : values) EXPECT_EQ(rules[key], value) << key;

  // Outside the team modes there are no team rules; the password rule reads
  // Cfg, not the server's own password.
  ASSERT_TRUE(
      GScript.DoBuffer("MPCfg.GameMode = 'Free For All' Cfg.ServerPassword = ''", "=cfg"));
  r = Status(server);
  rules = Rules(r);
  EXPECT_EQ(rules.count("redteam"), 0u);
  EXPECT_EQ(rules["cfg_password"], "0");
  EXPECT_EQ(r.status[4], "0");

  // A server with no host name yet: the empty name's length byte is the
  // one that ends the rules, and the reply still reads by position.
  server.serverInfo.hostName = "";
  r = Status(server);
  EXPECT_EQ(r.status[0], "");
  EXPECT_EQ(RuleKeys(r).back(), "rounds");
  EXPECT_EQ(r.players.size(), 3u);
}

TEST_F(ServerQueryRepliesTest, TheResponderAnswersForTheDeviceThatServesLast) {
  NetworkDevice2& first = Serve();
  first.serverInfo.hostName = "first";
  NetworkDevice2& second = Serve();
  second.serverInfo.hostName = "second";
  EXPECT_EQ(link.Serving(), &second);
  // The first one's poll tells it that the responder left it; its close
  // leaves the second one's running.
  first.PreTick();
  EXPECT_FALSE(first.queryResponder);
  first.LowLayer_Close();
  EXPECT_TRUE(reporter.Active());
  EXPECT_EQ(Status(second).status[0], "second");
  second.LowLayer_Close();
  EXPECT_FALSE(reporter.Active());
  EXPECT_EQ(link.Serving(), nullptr);
}

}  // namespace
}  // namespace nettest
