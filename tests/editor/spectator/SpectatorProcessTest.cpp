// The spectator proxy as it is run: a headless sample server started with
// +spectatorsource, a relay process started with +spectatorrelay, and a
// spectator link in this test that receives the server's snapshots through
// the relay on loopback.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "core/system/diagnostics/EngineLog.h"
#include "net/UdpMessage.h"
#include "net/proxy/SpectatorLinks.h"
#include "net/proxy/SpectatorSnapshot.h"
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

// A game tree of its own (the program beside the built engine and Data),
// so the two programs never meet at the single-instance lock.
std::string NewTree() {
  char pattern[] = "/tmp/vexspecXXXXXX";
  if (!mkdtemp(pattern)) return "";
  const std::string tree = pattern;
  const std::string setup = "mkdir '" + tree + "/Bin' && cp '" VEX_BIN_DIR "/VexEditor' '" + tree +
                            "/Bin/' && ln -s '" VEX_BIN_DIR "/libengine.so' '" + tree +
                            "/Bin/' && ln -s '" VEX_BIN_DIR "/rendmod_null.so' '" + tree +
                            "/Bin/' && ln -s '" VEX_BIN_DIR "/../Data' '" + tree +
                            "/Data' && printf 'QuitAfterFrames = 0\\n' > '" + tree + "/Bin/s.ini'";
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

  // The refused tries before the relay listens are not worth a line each.
  GEngineLog.SetTerminal(false);
  std::vector<SpectatorSnapshot> got;
  std::vector<std::chrono::steady_clock::time_point> gotAt;
  std::unique_ptr<SpectatorTransport> link;
  uint64_t clock = 0;
  const auto start = std::chrono::steady_clock::now();
  const auto deadline = start + std::chrono::seconds(90);
  while (got.size() < 30 && std::chrono::steady_clock::now() < deadline) {
    // Until the relay listens, each try is refused: a new link each time.
    if (!link || (link->GetState() == SpectatorTransport::kFailed && clock % 200 == 0)) {
      link = std::make_unique<SpectatorTransport>(4, "", "r");
      link->Connect(Loopback(), relayPort);
    }
    link->Update(clock);
    uint8_t kind;
    std::unique_ptr<UdpMessage> m;
    while (link->Receive(kind, m)) {
      if (kind != spectator::kSnapshot) continue;
      SpectatorSnapshot s;
      ASSERT_TRUE(DecodeSnapshot(m->GetBuffer(), size_t(m->GetSize()), got.empty() ? nullptr : &got.back(), s));
      got.push_back(std::move(s));
      gotAt.push_back(std::chrono::steady_clock::now());
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    clock += 10;
  }
  GEngineLog.SetTerminal(true);
  const double firstAfterS =
      gotAt.empty() ? 0.0 : std::chrono::duration<double>(gotAt.front() - start).count();
  RecordProperty("first_snapshot_after_s", std::to_string(firstAfterS));
  Stop(relay);
  Stop(server);
  const std::string serverOut = Read(server + "/out.txt"), relayOut = Read(relay + "/out.txt");
  ASSERT_GE(got.size(), 30u) << "server:\n" << serverOut << "\nrelay:\n" << relayOut;
  // The level's entities, a snapshot every tenth of a second (or the
  // server tick after it), in order.
  EXPECT_GT(got.back().items.size(), 3u);
  for (size_t i = 1; i < got.size(); ++i) {
    EXPECT_GE(got[i].time - got[i - 1].time, 100u) << i;
    EXPECT_LE(got[i].time - got[i - 1].time, 200u) << i;
  }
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

}  // namespace
