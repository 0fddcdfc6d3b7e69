// The sample game played by two headless clients through a dedicated
// server, each program of its own and every datagram through a lossy relay
// (10 % lost, some held back or doubled): the server makes a player for
// each client, each client walks its own the way it was told, each sees
// both walk and the boxes the server dropped.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <array>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/editor/host/HostProcess.h"
#include "tests/net/LossyRelay.h"
#include "tests/support/UdpTestSocket.h"

namespace {

// A game tree of its own under /tmp (HostProcess.h) with the configuration
// given; "" when it cannot be made.
std::string NewTree(const std::string& configuration) {
  const std::string tree = hostprocess::NewTree();
  if (tree.empty()) return "";
  const std::string setup = "printf '" + configuration + "' > '" + tree + "/Bin/net.ini'";
  return std::system(setup.c_str()) == 0 ? tree : "";
}

// Starts the tree's VexEditor headless with the arguments; its output is
// read from the pipe.
FILE* Launch(const std::string& tree, const std::string& arguments) {
  const std::string command = "cd / && SDL_VIDEODRIVER=dummy ALSOFT_DRIVERS=null VEX_REGISTRY_INI='" +
                              tree + "/registry.ini' timeout 150 '" + tree +
                              "/Bin/VexEditor' -cfg net.ini " + arguments + " 2>&1";
  return popen(command.c_str(), "r");
}

struct Finished {
  int status = -1;
  std::string out;
};

Finished Wait(FILE* pipe) {
  Finished f;
  if (!pipe) return f;
  std::array<char, 4096> buffer;
  size_t got;
  while ((got = std::fread(buffer.data(), 1, buffer.size(), pipe)) > 0)
    f.out.append(buffer.data(), got);
  const int status = pclose(pipe);
  f.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return f;
}

// Whether a program holds the UDP port within the seconds given.
bool PortTakenWithin(uint16_t port, int seconds) {
  bool taken = false;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  do {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    udptest::ProbeUdpPort(port, taken);
  } while (!taken && std::chrono::steady_clock::now() < deadline);
  return taken;
}

struct Place {
  float x, y, z;
};

// The places a program's output reports in lines "<prefix>N<rest> x y z"
// (the prefix and the format after it), in order, by N.
std::map<int, std::vector<Place>> Places(const std::string& out, const char* prefix,
                                         const char* format) {
  std::map<int, std::vector<Place>> places;
  std::istringstream lines(out);
  std::string line;
  const std::string pattern = std::string(prefix) + format;
  while (std::getline(lines, line)) {
    int n;
    Place p;
    const size_t at = line.find(prefix);
    if (at != std::string::npos &&
        std::sscanf(line.c_str() + at, pattern.c_str(), &n, &p.x, &p.y, &p.z) == 4)
      places[n].push_back(p);
  }
  return places;
}

// Where each client's player was, report by report ("Sample game: client
// N's player at x y z").
std::map<int, std::vector<Place>> Reports(const std::string& out) {
  return Places(out, "Sample game: client ", "%d's player at %f %f %f");
}

// Where each of the server's boxes a client reported lay ("Sample game:
// boxN at x y z").
std::map<int, std::vector<Place>> Boxes(const std::string& out) {
  return Places(out, "Sample game: box", "%d at %f %f %f");
}

// Where a player ended against where it was first seen.
Place Moved(const std::vector<Place>& places) {
  return {places.back().x - places.front().x, places.back().y - places.front().y,
          places.back().z - places.front().z};
}

// How far a player got from where it was first seen.
float Walked(const std::vector<Place>& places) {
  float farthest = 0;
  for (const Place& p : places)
    farthest = std::max(farthest, std::hypot(p.x - places.front().x, p.z - places.front().z));
  return farthest;
}

// A dedicated server on the sample level and two clients, each joined
// through a relay of its own (losing, holding back and doubling datagrams
// when lossy), played until every program closed.
struct TwoClientRun {
  Finished served, played[2];
  int dropped[2] = {0, 0};
  size_t largest[2] = {0, 0};
};

TwoClientRun PlayTwoClients(const std::string& serverConfig, const std::string (&clientConfig)[2],
                            bool lossy) {
  TwoClientRun run;
  const std::string server = NewTree(serverConfig);
  const std::string clients[] = {NewTree(clientConfig[0]), NewTree(clientConfig[1])};
  EXPECT_FALSE(server.empty());
  EXPECT_FALSE(clients[0].empty());
  EXPECT_FALSE(clients[1].empty());
  if (server.empty() || clients[0].empty() || clients[1].empty()) return run;

  bool taken = false;
  const uint16_t port = udptest::ProbeUdpPort(0, taken);
  FILE* serverPipe = Launch(server, "+dedicatedserver +map ../Data/maps/tworooms.mpk +port " +
                                        std::to_string(port));
  EXPECT_NE(serverPipe, nullptr);
  if (!serverPipe) return run;
  taken = PortTakenWithin(port, 60);
  EXPECT_TRUE(taken) << "the server never opened its port";

  nettest::LossyRelay relays[] = {{port, 75, 10}, {port, 76, 10}};
  for (nettest::LossyRelay& relay : relays) relay.SetLossy(lossy);
  std::atomic<bool> pumping{true};
  std::thread pump([&] {
    while (pumping) {
      for (nettest::LossyRelay& relay : relays) relay.Pump();
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  });
  if (taken) {
    FILE* pipes[2];
    for (int i = 0; i < 2; ++i) {
      pipes[i] = Launch(clients[i], "+maxfps 100 +connect 127.0.0.1:" +
                                        std::to_string(relays[i].Front().port));
    }
    for (int i = 0; i < 2; ++i) run.played[i] = Wait(pipes[i]);
  }
  run.served = Wait(serverPipe);
  pumping = false;
  pump.join();
  for (const std::string& tree : {server, clients[0], clients[1]})
    std::system(("rm -rf '" + tree + "'").c_str());
  for (int i = 0; i < 2; ++i) {
    run.dropped[i] = relays[i].dropped;
    run.largest[i] = relays[i].largest;
  }
  return run;
}

TEST(TwoClientGame, TwoHeadlessClientsWalkTheSampleLevelThroughALossyLinkAndSeeEachOther) {
  // Each client waits until it has both players and three seconds more (on
  // a busy machine one client may learn of the other's player late, and
  // must not miss the start of its walk), walks for two seconds (its own
  // way: yaw 90 along +x, yaw 0 along -z), and closes a few seconds later,
  // once it has seen both players walk. The one along +x starts six
  // seconds later still (as a client on a loaded machine may): the other,
  // which would have closed by then, waits to see it walk. Players stand
  // 1.5 apart along +x, so the one along -z must have gone first: the one
  // along +x, started first, walked into the other's player and stopped.
  const std::string clientConfig =
      "NetWaitPlayers = 2\\nNetWalkTicks = 200\\nNetReportTicks = 25\\n"
      "NetQuitTicks = 500\\nNetQuitMoved = 1.5\\n";
  const TwoClientRun run = PlayTwoClients(
      "QuitWhenEmpty = 1\\nNetReportTicks = 25\\n",
      {clientConfig + "NetWalkYaw = 90\\nNetWalkDelay = 900\\n",
       clientConfig + "NetWalkYaw = 0\\nNetWalkDelay = 300\\n"},
      true);
  const Finished& served = run.served;
  const Finished(&played)[2] = run.played;

  EXPECT_EQ(served.status, 0) << served.out;
  EXPECT_NE(served.out.find("for client 0"), std::string::npos) << served.out;
  EXPECT_NE(served.out.find("for client 1"), std::string::npos) << served.out;
  EXPECT_NE(served.out.find("the last player left; closing"), std::string::npos) << served.out;
  // Each side saw both players walk away from where they stood.
  const std::pair<const char*, const Finished*> sides[] = {
      {"server", &served}, {"client A", &played[0]}, {"client B", &played[1]}};
  for (const auto& [name, side] : sides) {
    if (side != &served) {
      EXPECT_EQ(side->status, 0) << name << "\n" << side->out;
      EXPECT_NE(side->out.find("done walking; closing"), std::string::npos) << name << side->out;
    }
    const auto reports = Reports(side->out);
    EXPECT_EQ(reports.size(), 2u) << name << "\n" << side->out;
    for (const auto& [client, places] : reports)
      EXPECT_GT(Walked(places), 1.0f) << name << " saw client " << client << "\n" << side->out;
  }
  // Each client has the three boxes the server dropped into the store
  // (from 2.1 m and higher), lying on its floor (a box at rest stands at
  // 0.48; a copy the frames carry on may be a little off it).
  for (const Finished& side : played) {
    const std::map<int, std::vector<Place>> boxes = Boxes(side.out);
    EXPECT_EQ(boxes.size(), 3u) << side.out;
    for (const auto& [box, places] : boxes) {
      const Place& p = places.back();
      EXPECT_LT(p.y, 1.0f) << "box " << box << "\n" << side.out;
      EXPECT_GT(p.x, 8.2f) << "box " << box << "\n" << side.out;
    }
  }
  // The server saw one player walk along +x and the other along -z (which
  // client number either one got depends on who joined first).
  int alongX = 0, alongMinusZ = 0;
  for (const auto& [client, places] : Reports(served.out)) {
    const Place d = Moved(places);
    if (d.x > 1.0f && std::fabs(d.z) < 0.5f * d.x) ++alongX;
    if (d.z < -1.0f && std::fabs(d.x) < 0.5f * -d.z) ++alongMinusZ;
  }
  EXPECT_EQ(alongX, 1) << served.out;
  EXPECT_EQ(alongMinusZ, 1) << served.out;
  for (int i = 0; i < 2; ++i) {
    EXPECT_GT(run.dropped[i], 0);
    EXPECT_LE(run.largest[i], 1400u);
  }
}

// Two clients told to roam (Cfg.NetRoam; 1 walks the round in its order, 2
// the other way) keep moving for the whole run: through the doorway into
// the store and back into the hall, into the boxes, jumping, and still
// walking at the end (a client told only to walk stood in a corner after
// its walk).
TEST(TwoClientGame, RoamingClientsWalkBothRoomsAndJumpUntilTheyClose) {
  const std::string clientConfig =
      "NetWaitPlayers = 2\\nNetReportTicks = 25\\nNetQuitTicks = 2000\\n";
  const TwoClientRun run =
      PlayTwoClients("QuitWhenEmpty = 1\\nNetReportTicks = 25\\n",
                     {clientConfig + "NetRoam = 1\\n", clientConfig + "NetRoam = 2\\n"}, false);
  const Finished& served = run.served;
  const Finished(&played)[2] = run.played;

  EXPECT_EQ(served.status, 0) << served.out;
  for (const Finished& side : played) {
    EXPECT_EQ(side.status, 0) << side.out;
    EXPECT_NE(side.out.find("done walking; closing"), std::string::npos) << side.out;
    for (const char* box : {"box1", "box2", "box3"})
      EXPECT_NE(side.out.find(std::string("roaming to ") + box), std::string::npos) << side.out;
  }
  // Each goes its own way round: one from box1 to box2, the other back.
  const auto next = [](const std::string& out, const std::string& from, const std::string& to) {
    const size_t at = out.find("roaming to " + from + "\n");
    const size_t then = at == std::string::npos ? at : out.find("roaming to ", at + 1);
    return then != std::string::npos && out.compare(then, to.size() + 11, "roaming to " + to) == 0;
  };
  EXPECT_TRUE(next(played[0].out, "box1", "box2")) << played[0].out;
  EXPECT_TRUE(next(played[1].out, "box2", "box1")) << played[1].out;

  // The server saw each player in the store and in the hall after it, in
  // the air (its eyes at 2.05 standing), and walking in the run's last
  // quarter.
  const std::string logs =
      served.out + "\nclient A:\n" + played[0].out + "\nclient B:\n" + played[1].out;
  const auto reports = Reports(served.out);
  EXPECT_EQ(reports.size(), 2u) << served.out;
  for (const auto& [client, places] : reports) {
    size_t inStore = places.size(), backInHall = places.size();
    float highest = 0;
    for (size_t i = 0; i < places.size(); ++i) {
      if (inStore == places.size() && places[i].x > 8.5f) inStore = i;
      if (inStore < i && backInHall == places.size() && places[i].x < 7.5f) backInHall = i;
      highest = std::max(highest, places[i].y);
    }
    EXPECT_LT(backInHall, places.size()) << "client " << client << "\n" << logs;
    EXPECT_GT(highest, 2.8f) << "client " << client << "\n" << logs;
    ASSERT_GT(places.size(), 8u) << served.out;
    const std::vector<Place> last(places.end() - places.size() / 4, places.end());
    EXPECT_GT(Walked(last), 2.0f) << "client " << client << "\n" << logs;
  }
}

// A person hosts DM_Sample from the menu's host page (the tree's own copy
// of the scripts presses Start once the menu has drawn a few frames), and
// a second game tree joins it with +connect. Before, the host kept the
// ids of its single-player game after the level ended: the id of its
// player went to the joining client's player, which the host's keys then
// drove too, and a light's id made it think its boxes stood (none were
// dropped); the client's mouse was never locked, so its player walked only
// the way it first faced, into the store's corner by the ladder.
TEST(TwoClientGame, ASecondClientJoinsAGameHostedFromTheMenuAndWalksWhereItLooks) {
  bool taken = false;
  const uint16_t port = udptest::ProbeUdpPort(0, taken);
  const std::string host = NewTree("ServerPort = " + std::to_string(port) +
                                   "\\nServerMapsFFA = { \"DM_Sample\" }\\nQuitWhenEmpty = 1\\n"
                                   "NetReportTicks = 25\\n");
  const std::string client = NewTree(
      "NetWalkTicks = 150\\nNetWalkYaw = 90\\nNetReportTicks = 25\\nNetQuitTicks = 250\\n");
  ASSERT_FALSE(host.empty());
  ASSERT_FALSE(client.empty());
  const char* const pressStart =
      "local menuFrame = VexMenu_PrintGameVersion\n"
      "function VexMenu_PrintGameVersion()\n"
      "  menuFrame()\n"
      "  if not Hosted and VexMenu.frames == 6 then\n"
      "    Hosted = true\n"
      "    VexMenu:ActivateScreen(HostMenu)\n"
      "    VexMenu:StartServer()\n"
      "  end\n"
      "end\n";
  ASSERT_TRUE(hostprocess::OwnData(host));
  const std::string addScript =
      "cat >> '" + host + "/Data/lscripts/loader.lua' <<'EOF'\n" + pressStart + "EOF\n";
  ASSERT_EQ(std::system(addScript.c_str()), 0);

  FILE* hostPipe = Launch(host, "");
  ASSERT_NE(hostPipe, nullptr);
  taken = PortTakenWithin(port, 60);
  EXPECT_TRUE(taken) << "the host never served";
  Finished played;
  if (taken) played = Wait(Launch(client, "+maxfps 100 +connect 127.0.0.1:" + std::to_string(port)));
  const Finished hosted = Wait(hostPipe);
  for (const std::string& tree : {host, client}) std::system(("rm -rf '" + tree + "'").c_str());

  EXPECT_EQ(hosted.status, 0) << hosted.out;
  const size_t serving = hosted.out.find("Sample game: playing (multiplayer server)");
  ASSERT_NE(serving, std::string::npos) << hosted.out;
  EXPECT_NE(hosted.out.find("Sample game: 3 boxes dropped into the store", serving),
            std::string::npos)
      << hosted.out;
  int own = 0, theirs = 0;
  const size_t before = hosted.out.find("Sample game: player ");
  ASSERT_EQ(std::sscanf(hosted.out.c_str() + before, "Sample game: player %d in the hall", &own), 1)
      << hosted.out;
  const size_t made = hosted.out.find("for client 0", serving);
  ASSERT_NE(made, std::string::npos) << hosted.out;
  const size_t line = hosted.out.rfind("Sample game: player ", made);
  ASSERT_EQ(std::sscanf(hosted.out.c_str() + line, "Sample game: player %d", &theirs), 1);
  EXPECT_NE(own, theirs) << "the client's player got the id the host's player had";

  EXPECT_EQ(played.status, 0) << played.out;
  EXPECT_NE(played.out.find("Sample game: level DM_Sample.mpk"), std::string::npos) << played.out;
  EXPECT_NE(played.out.find("takes the keys and the mouse"), std::string::npos) << played.out;
  // Every texture the level and the server's boxes name is in the game tree.
  for (const Finished* side : {&hosted, static_cast<const Finished*>(&played)})
    EXPECT_EQ(side->out.find("drawn black"), std::string::npos) << side->out;
  EXPECT_NE(played.out.find("done walking; closing"), std::string::npos) << played.out;
  // Both sides saw the player walk along +x, the way it looked.
  for (const Finished* side : {&hosted, static_cast<const Finished*>(&played)}) {
    const auto reports = Reports(side->out);
    ASSERT_EQ(reports.count(0), 1u) << side->out;
    const Place d = Moved(reports.at(0));
    EXPECT_GT(d.x, 1.0f) << side->out;
    EXPECT_LT(std::fabs(d.z), 0.5f * d.x) << side->out;
  }
}

}  // namespace
