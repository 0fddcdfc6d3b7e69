#pragma once
// What the network tests share: devices on loopback with a fake clock and
// recording links, a plain test socket that crafts datagrams and reads the
// answers, and the scripts' side (versions, Cfg, the hooks) in a Lua state.
//
// Loopback delivers a datagram into the receiver's queue before sendto
// returns, so a pump of PreTick/PostTick calls is deterministic: nothing
// here waits for the network.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "core/script/Script.h"
#include "net/UdpMessage.h"
#include "net/device/NetworkDevice2.h"
#include "net/device/NetworkLinks.h"
#include "net/peer/NetworkPeer2.h"
#include "tests/net/NetTestLinks.h"
#include "tests/support/FakeClock.h"
#include "tests/support/UdpTestSocket.h"

namespace nettest {

using udptest::Bytes;
using udptest::ChallengeOf;
using udptest::Command;
using udptest::ConnectCommand;
using udptest::ErrorCodeOf;
using udptest::Loopback;
using udptest::TestSocket;

// Payloads handed to the channel layer, per peer client number; frames the
// channel layer was asked for.
struct RecordingChannels : NetworkChannelLink {
  std::vector<Bytes> payloads;
  int serverFrames = 0;
  int clientFrames = 0;
  bool serverFrameFits = true;
  void HandleMessages(NetworkPeer2&, UdpMessage& payload) override {
    const uint8_t* at = reinterpret_cast<const uint8_t*>(payload.GetBuffer());
    payloads.emplace_back(at + payload.GetPos(), at + payload.GetSize());
  }
  bool WriteServerFrame(NetworkPeer2&, uint32_t) override {
    ++serverFrames;
    return serverFrameFits;
  }
  void WriteClientFrame(NetworkPeer2&, uint32_t) override { ++clientFrames; }
};

class NetTest : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(GScript.Init());
    ASSERT_TRUE(GScript.DoBuffer(kScripts, "=nettest"));
  }
  void TearDown() override {
    devices.clear();
    GScript.Release();
  }

  // A device on the fake clock, with this fixture's recorders.
  NetworkDevice2& NewDevice(RecordingMenu& menu) {
    devices.push_back(std::make_unique<NetworkDevice2>(&clock));
    devices.back()->SetLinks({&menu, &channels, nullptr, nullptr});
    return *devices.back();
  }
  // A server on 127.0.0.1 on a free port.
  NetworkDevice2& NewServer() {
    NetworkDevice2& d = NewDevice(serverMenu);
    EXPECT_TRUE(d.LowLayer_Open(0, true, "127.0.0.1"));
    EXPECT_TRUE(d.LowLayer_StartServer());
    return d;
  }
  // A client in state 1 on any port.
  NetworkDevice2& NewClient() {
    NetworkDevice2& d = NewDevice(clientMenu);
    EXPECT_TRUE(d.LowLayer_Open(0, false, ""));
    return d;
  }
  static IpAddress AddressOf(const NetworkDevice2& d) { return IpAddress(Loopback(), d.ownPort); }

  // Both passes of every device, then the clock moves on.
  void Pump(int rounds = 1, uint64_t stepMs = 0) {
    for (int i = 0; i < rounds; ++i) {
      for (auto& d : devices) d->PreTick();
      for (auto& d : devices) d->PostTick();
      clock.AdvanceMs(stepMs);
    }
  }
  // Runs the handshake of client with server to the connected state.
  void Connect(NetworkDevice2& client, NetworkDevice2& server) {
    client.LowLayer_ConnectAsClient(AddressOf(server));
    for (int i = 0; i < 4 && client.GetState() != NetworkDevice2::kDeviceConnected; ++i) Pump();
    ASSERT_EQ(client.GetState(), NetworkDevice2::kDeviceConnected);
  }

  // Sends the datagram to the device, runs its receive pass and returns
  // what came back to the socket.
  std::vector<Bytes> Exchange(const TestSocket& socket, NetworkDevice2& device,
                              const Bytes& datagram) {
    socket.SendTo(device.ownPort, datagram);
    device.PreTick();
    return socket.ReceiveAll();
  }
  // The challenge the server gives the socket ("" when none).
  std::string AskChallenge(const TestSocket& socket, NetworkDevice2& server) {
    for (const Bytes& answer : Exchange(socket, server, Command(2)))
      if (!ChallengeOf(answer).empty()) return ChallengeOf(answer);
    return "";
  }
  // Admits the socket as a client; the client number, -1 when refused.
  int Admit(const TestSocket& socket, NetworkDevice2& server) {
    const std::string challenge = AskChallenge(socket, server);
    for (const Bytes& answer : Exchange(socket, server, ConnectCommand(challenge)))
      if (answer.size() == 6 && answer[4] == 5) return answer[5];
    return -1;
  }

  // Lua's Events table as one text, each entry on its own line.
  std::string LuaEvents() {
    lua_State* L = GScript.GetState();
    const int top = lua_gettop(L);
    std::string out;
    if (GScript.DoBuffer("return table.concat(Events, '\\n')", "=events"))
      out = lua_tostring(L, -1);
    lua_settop(L, top);
    return out;
  }

  FakeClock clock;
  RecordingMenu serverMenu;
  RecordingMenu clientMenu;
  RecordingChannels channels;
  std::vector<std::unique_ptr<NetworkDevice2>> devices;
};

}  // namespace nettest
