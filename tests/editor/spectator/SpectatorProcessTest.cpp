// The spectator proxy as it is run: a headless sample server started with
// +spectatorsource, a relay process started with +spectatorrelay, and a
// spectator link in this test that receives the server's snapshots through
// the relay on loopback; a feed the server recorded, played to a spectator
// by a process started with +spectatorplay.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "core/system/diagnostics/EngineLog.h"
#include "net/UdpMessage.h"
#include "net/proxy/SpectatorLinks.h"
#include "net/proxy/SpectatorSnapshot.h"
#include "tests/editor/host/HostProcess.h"
#include "tests/support/UdpTestSocket.h"

namespace {

uint32_t Loopback() { return htonl(INADDR_LOOPBACK); }

// A TCP port nobody listens on now.
uint16_t FreeTcpPort() {
  const int s = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = Loopback();
  bind(s, reinterpret_cast<sockaddr*>(&a), sizeof(a));
  socklen_t n = sizeof(a);
  getsockname(s, reinterpret_cast<sockaddr*>(&a), &n);
  close(s);
  return ntohs(a.sin_port);
}

// A game tree of its own (HostProcess.h), so the two programs never meet
// at the single-instance lock.
std::string NewTree() {
  const std::string tree = hostprocess::NewTree();
  if (tree.empty()) return "";
  const std::string setup = "printf 'QuitAfterFrames = 0\\n' > '" + tree + "/Bin/s.ini'";
  return std::system(setup.c_str()) == 0 ? tree : "";
}

// The program in the background, its output in out.txt, its process
// number in pid.txt.
bool Launch(const std::string& tree, const std::string& arguments) {
  const std::string command = "cd / && SDL_VIDEODRIVER=dummy ALSOFT_DRIVERS=null VEX_REGISTRY_INI='" +
                              tree + "/registry.ini' timeout 120 '" + tree + "/Bin/VexEditor' -cfg s.ini " +
                              arguments + " > '" + tree + "/out.txt' 2>&1 & echo $! > '" + tree + "/pid.txt'";
  return std::system(command.c_str()) == 0;
}

void Stop(const std::string& tree) {
  std::system(("kill $(cat '" + tree + "/pid.txt') 2>/dev/null; sleep 0.3").c_str());
}

std::string Read(const std::string& path) {
  std::ifstream in(path);
  std::stringstream all;
  all << in.rdbuf();
  return all.str();
}

// A spectator of the node on the port: it connects (again each 200 ms
// while the node is not listening yet) and takes snapshots until `count`
// came or `seconds` passed, noting when each came. False when one did not
// decode.
struct Watching {
  std::vector<SpectatorSnapshot> got;
  std::vector<std::chrono::steady_clock::time_point> gotAt;
  bool Watch(uint16_t port, const std::string& secret, size_t count, int seconds) {
    // The refused tries before the node listens are not worth a line each.
    GEngineLog.SetTerminal(false);
    std::unique_ptr<SpectatorTransport> link;
    uint64_t clock = 0;
    bool decoded = true;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (decoded && got.size() < count && std::chrono::steady_clock::now() < deadline) {
      if (!link || (link->GetState() == SpectatorTransport::kFailed && clock % 200 == 0)) {
        link = std::make_unique<SpectatorTransport>(4, "", secret);
        link->Connect(Loopback(), port);
      }
      link->Update(clock);
      uint8_t kind;
      std::unique_ptr<UdpMessage> m;
      while (decoded && link->Receive(kind, m)) {
        if (kind != spectator::kSnapshot) continue;
        SpectatorSnapshot s;
        decoded = DecodeSnapshot(m->GetBuffer(), size_t(m->GetSize()), got.empty() ? nullptr : &got.back(), s);
        got.push_back(std::move(s));
        gotAt.push_back(std::chrono::steady_clock::now());
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
      clock += 10;
    }
    GEngineLog.SetTerminal(true);
    return decoded;
  }
};

TEST(SpectatorProcesses, ASpectatorReceivesARunningSampleServersSnapshotsThroughARelay) {
  const std::string server = NewTree(), relay = NewTree();
  ASSERT_FALSE(server.empty() || relay.empty());
  bool taken = true;
  const uint16_t gamePort = udptest::ProbeUdpPort(0, taken);
  const uint16_t sourcePort = FreeTcpPort();
  uint16_t relayPort = FreeTcpPort();
  while (relayPort == sourcePort) relayPort = FreeTcpPort();
  ASSERT_TRUE(Launch(server, "+dedicatedserver +map ../Data/maps/tworooms.mpk +port " +
                                 std::to_string(gamePort) +
                                 " +spectatorsource +spectatorsecret k +spectatordelay 200 +spectatorport " +
                                 std::to_string(sourcePort)));
  ASSERT_TRUE(Launch(relay, "+spectatorrelay 127.0.0.1:" + std::to_string(sourcePort) +
                                " +spectatorsecret r +spectatorsourcesecret k +spectatorbuffer 500"
                                " +spectatorport " +
                                std::to_string(relayPort)));

  const auto start = std::chrono::steady_clock::now();
  Watching watching;
  ASSERT_TRUE(watching.Watch(relayPort, "r", 30, 90));
  const std::vector<SpectatorSnapshot>& got = watching.got;
  const auto& gotAt = watching.gotAt;
  const double firstAfterS =
      gotAt.empty() ? 0.0 : std::chrono::duration<double>(gotAt.front() - start).count();
  RecordProperty("first_snapshot_after_s", std::to_string(firstAfterS));
  Stop(relay);
  Stop(server);
  const std::string serverOut = Read(server + "/out.txt"), relayOut = Read(relay + "/out.txt");
  ASSERT_GE(got.size(), 30u) << "server:\n" << serverOut << "\nrelay:\n" << relayOut;
  // The level's entities, a snapshot every tenth of a second (or the
  // server tick after it), in order. How late the tick after comes is the
  // machine's: a loaded one ticks the server late (a gap of 289 ms was
  // seen), so only the lower bound is the program's own.
  EXPECT_GT(got.back().items.size(), 3u);
  for (size_t i = 1; i < got.size(); ++i) EXPECT_GE(got[i].time - got[i - 1].time, 100u) << i;
  // They come at the pace they were taken, not in a burst.
  const double spanMs =
      std::chrono::duration<double, std::milli>(gotAt.back() - gotAt.front()).count();
  EXPECT_GT(spanMs, 0.5 * double(got.back().time - got.front().time));
  // Each program says what it did.
  EXPECT_NE(serverOut.find("RUVE Socket bound & listening: 127.0.0.1:" + std::to_string(sourcePort)),
            std::string::npos)
      << serverOut;
  EXPECT_NE(serverOut.find("RUVE source: streaming to relay"), std::string::npos) << serverOut;
  EXPECT_NE(relayOut.find("RUVE relay: streaming from source 127.0.0.1:" + std::to_string(sourcePort)),
            std::string::npos)
      << relayOut;
  EXPECT_NE(relayOut.find("RUVE spectator 127.0.0.1:"), std::string::npos) << relayOut;
  std::system(("rm -rf '" + server + "' '" + relay + "'").c_str());
}

// The records of a feed file: (kind, bytes).
std::vector<std::pair<uint8_t, std::string>> FeedRecords(const std::string& path) {
  std::vector<std::pair<uint8_t, std::string>> out;
  const std::string bytes = Read(path);
  for (size_t at = 0; at + 5 <= bytes.size();) {
    uint32_t length = 0;
    std::memcpy(&length, bytes.data() + at + 1, 4);
    if (bytes.size() - at - 5 < length) break;
    out.emplace_back(uint8_t(bytes[at]), bytes.substr(at + 5, length));
    at += 5 + length;
  }
  return out;
}

bool Gone(const std::string& tree) {
  for (int i = 0; i < 100; ++i) {
    if (std::system(("kill -0 $(cat '" + tree + "/pid.txt') 2>/dev/null").c_str()) != 0) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  return false;
}

// A sample server records its world as a feed; a second process plays the
// feed from its command line to a spectator, who sees every snapshot the
// server recorded, in order.
TEST(SpectatorProcesses, AFeedRecordedFromASampleServerPlaysToASpectatorFromTheCommandLine) {
  const std::string server = NewTree(), player = NewTree();
  ASSERT_FALSE(server.empty() || player.empty());
  bool taken = true;
  const uint16_t gamePort = udptest::ProbeUdpPort(0, taken);
  const uint16_t sourcePort = FreeTcpPort();
  uint16_t playPort = FreeTcpPort();
  while (playPort == sourcePort) playPort = FreeTcpPort();
  ASSERT_TRUE(Launch(server, "+dedicatedserver +map ../Data/maps/tworooms.mpk +port " + std::to_string(gamePort) +
                                 " +spectatorsource +spectatorsecret k +spectatorport " + std::to_string(sourcePort) +
                                 " +spectatorrecord game.feed"));
  // Some seconds of the game, then the server closes (and the feed with it).
  for (int i = 0; i < 600 && Read(server + "/out.txt").find("RUVE recording to") == std::string::npos; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  std::this_thread::sleep_for(std::chrono::seconds(4));
  Stop(server);
  ASSERT_TRUE(Gone(server));
  const std::string serverOut = Read(server + "/out.txt");
  std::vector<std::vector<SnapshotItem>> recorded;
  SpectatorSnapshot last;
  const auto records = FeedRecords(server + "/Bin/game.feed");
  ASSERT_FALSE(records.empty()) << serverOut;
  EXPECT_EQ(records[0].first, spectator::kStreamStart);
  for (const auto& [kind, bytes] : records) {
    if (kind != spectator::kSnapshot) continue;
    SpectatorSnapshot s;
    ASSERT_TRUE(DecodeSnapshot(bytes.data(), bytes.size(), recorded.empty() ? nullptr : &last, s));
    recorded.push_back(s.items);
    last = std::move(s);
  }
  ASSERT_GE(recorded.size(), 20u) << serverOut;
  EXPECT_GT(recorded.back().size(), 3u);

  ASSERT_EQ(std::system(("cp '" + server + "/Bin/game.feed' '" + player + "/Bin/game.feed'").c_str()), 0);
  ASSERT_TRUE(Launch(player, "+spectatorplay game.feed +spectatorsecret p +spectatorbuffer 2000 +spectatorport " +
                                 std::to_string(playPort)));
  Watching watching;
  ASSERT_TRUE(watching.Watch(playPort, "p", recorded.size(), 90));
  std::vector<std::vector<SnapshotItem>> watched;
  for (const SpectatorSnapshot& snapshot : watching.got) watched.push_back(snapshot.items);
  Stop(player);
  const std::string playerOut = Read(player + "/out.txt");
  EXPECT_EQ(watched, recorded) << playerOut;
  EXPECT_NE(playerOut.find("RUVE playing feed game.feed"), std::string::npos) << playerOut;
  EXPECT_NE(playerOut.find("RUVE spectator 127.0.0.1:"), std::string::npos) << playerOut;
  std::system(("rm -rf '" + server + "' '" + player + "'").c_str());
}

}  // namespace
