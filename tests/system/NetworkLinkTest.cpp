// The network device behind the engine's link: made in the multiplayer
// states and freed outside them, driven by the frame on the engine's own
// clock, holding the game at real time, a listen server's own player in its
// slot, and Escape while the world synchronises.
#include <string>
#include <vector>

#include "core/system/diagnostics/EngineLog.h"
#include "input/device/DIInputSystem.h"
#include "net/device/NetworkDevice2.h"
#include "net/device/NetworkLinks.h"
#include "net/peer/NetworkPeer2.h"
#include "netgame/lib/NetLibrary.h"
#include "netgame/lifecycle/EngineGameLink.h"
#include "netgame/lifecycle/ScriptMenuLink.h"
#include "system/links/NetworkDeviceLink.h"
#include "tests/support/FakeInputDevice.h"
#include "tests/support/UdpTestSocket.h"
#include "tests/system/EngineFixture.h"

namespace enginetest {
namespace {

using udptest::Bytes;
using udptest::ChallengeOf;
using udptest::Command;
using udptest::ConnectCommand;
using udptest::ErrorCodeOf;
using udptest::TestSocket;

// Puts the real network device link among the fixture's fake engine links, so a test that switches
// the engine into a multiplayer state gets a working NetworkDevice2 over UDP sockets. What the
// scripts and the fake links are told is recorded, and the tests read it back with Take.
class NetworkLink : public EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    SetEngineLinks({&physics, &sound, &input, NetworkDeviceLink(), &world, &render, &ui});
    // The fake subsystems are tokens: the device's game link must not reach
    // into them, nor the frames (which read and change the world).
    previousLinks = SetNetworkLinks({nullptr, &channels, nullptr, nullptr, &game});
    ASSERT_TRUE(GScript.DoBuffer(
        "function VexMenu_MultiplayerErrorCallback(code, text) Record('menu ' .. code .. ' ' .. "
        "text) end\n"
        "NET = {}\n"
        "function NET.Disconnect() Record('lua NET.Disconnect') end",
        "=net"));
  }
  void TearDown() override {
    // The installed links hold the addresses of this fixture's members, so the earlier ones go
    // back before the members are destroyed.
    SetNetworkLinks(previousLinks);
    EngineTest::TearDown();
  }
  DefaultTweaksGameLink game;
  NetworkChannelLink channels;
  NetworkLinks previousLinks;
  // Runs engine passes for the given time, 10 ms apart.
  void Run(int ms) {
    // Each pass moves the clock before the engine reads it. Run(20) makes two passes; a time that
    // is no multiple of 10 is rounded up, so Run(15) makes two as well.
    for (int t = 0; t < ms; t += 10) {
      clock.AdvanceMs(10);
      engine->TickEngine(false);
    }
  }
};

// A change between multiplayer states keeps the same device, hence the compared pointer; single
// player drops it, and the next multiplayer state has one again.
TEST_F(NetworkLink, TheEngineHasADeviceInTheMultiplayerStatesOnly) {
  engine->SwitchToState(kStateServer);
  ASSERT_NE(engine->network, nullptr);
  NetworkDevice2* device = engine->network;
  EXPECT_EQ(device->GetState(), NetworkDevice2::kDeviceClosed);
  engine->SwitchToState(kStateClient);
  EXPECT_EQ(engine->network, device);
  engine->SwitchToState(kStateSinglePlayer);
  EXPECT_EQ(engine->network, nullptr);
  engine->SwitchToState(kStateDedicatedServer);
  EXPECT_NE(engine->network, nullptr);
}

TEST_F(NetworkLink, TheFrameDrivesTheDeviceOnTheEnginesClock) {
  engine->SwitchToState(kStateClient);
  NetworkDevice2* device = engine->network;
  ASSERT_TRUE(device->LowLayer_Open(0, false, ""));
  // A bound socket that never answers: it counts the connection attempts while the device runs out
  // of patience.
  TestSocket silent;
  device->LowLayer_ConnectAsClient(silent.Address());
  engine->SetTimeMultiplier(3.0);
  Run(20);
  // The multiplier of 3 is back at 1 after two passes, because a connecting device holds the game
  // at real time.
  EXPECT_EQ(engine->timeMultiplier, 1.0);
  // With the 20 ms above this makes 15.52 s of engine time, enough for three requests, the error
  // to the menu and the return to idle.
  Run(15500);
  EXPECT_EQ(silent.ReceiveAll().size(), 3u);
  EXPECT_EQ(device->GetState(), NetworkDevice2::kDeviceIdle);
  const Log menu = Only(Take(), {"menu"});
  EXPECT_EQ(menu, Log{"menu 1 Net Error: Given address does not reply\n"});
}

TEST_F(NetworkLink, AListenServersOwnPlayerTakesOneOfTheSlots) {
  engine->SwitchToState(kStateServer);
  NetworkDevice2* server = engine->network;
  ASSERT_TRUE(server->LowLayer_Open(0, true, "127.0.0.1"));
  ASSERT_TRUE(server->LowLayer_StartServer());
  // One of the two places belongs to the server's own player, who is no peer. The first client
  // therefore fills the server, the second is refused, and PeerCount stays at 1.
  server->serverInfo.maxPlayers = 2;
  // Plays a client's handshake by hand: ask for a challenge, send it back in the connect command,
  // read the verdict. PreTick is what makes the server read its socket, so it follows each send.
  // Returns 100 when the first answer's fifth byte is 5 (accepted), -2 when nothing came,
  // otherwise the error code.
  auto connect = [&](const TestSocket& s) {
    s.SendTo(server->ownPort, Command(2));
    server->PreTick();
    std::string challenge;
    for (const Bytes& b : s.ReceiveAll())
      if (!ChallengeOf(b).empty()) challenge = ChallengeOf(b);
    s.SendTo(server->ownPort, ConnectCommand(challenge, "nv4", ""));
    server->PreTick();
    const auto answers = s.ReceiveAll();
    return answers.empty() ? -2 : answers[0][4] == 5 ? 100 : ErrorCodeOf(answers[0]);
  };
  TestSocket first, second;
  EXPECT_EQ(connect(first), 100);
  EXPECT_EQ(connect(second), NetworkDevice2::kErrorServerFull);
  EXPECT_EQ(server->PeerCount(), 1);
}

// What the network says reaches the scripts' callback, or the engine's log
// where the scripts have none.
TEST_F(NetworkLink, ANetworkErrorGoesToTheScriptsOrElseToTheLog) {
  std::vector<std::string> lines;
  GEngineLog.SetCapture(&lines);
  ScriptMenuLink link;
  link.ReportError(1, "Net Error: Given address does not reply\n");
  EXPECT_EQ(Only(Take(), {"menu"}), (Log{"menu 1 Net Error: Given address does not reply\n"}));
  EXPECT_TRUE(lines.empty());
  // With the global gone the link has no callback to run, which leads the second report to the
  // log.
  GScript.DoString("VexMenu_MultiplayerErrorCallback = nil");
  link.ReportError(2, "Please enter a password to access this server\n");
  // The capture points at a local vector, so it ends before the assertion below can leave the test
  // early.
  GEngineLog.SetCapture(nullptr);
  ASSERT_EQ(lines.size(), 1u);
  // rfind from position 0 tests for a prefix: the code and text joined by a comma, whatever
  // follows them.
  EXPECT_EQ(lines[0].rfind("2,Please enter a password to access this server", 0), 0u) << lines[0];
}

TEST_F(NetworkLink, EscapeWhileSynchronisingAbandonsTheConnection) {
  engine->SwitchToState(kStateClient);
  NetworkDevice2* client = engine->network;
  NetworkDevice2 server(&clock);
  ASSERT_TRUE(server.LowLayer_Open(0, true, "127.0.0.1"));
  ASSERT_TRUE(server.LowLayer_StartServer());
  ASSERT_TRUE(client->LowLayer_Open(0, false, ""));
  client->LowLayer_ConnectAsClient(IpAddress(udptest::Loopback(), server.ownPort));
  // Server and client take turns so that each reads what the other has just sent; three rounds
  // complete the connection.
  for (int i = 0; i < 3; ++i) {
    server.PreTick();
    client->PreTick();
  }
  // The peer's state is set through ClientPeer below, so the connection has to exist first.
  ASSERT_TRUE(client->IsClient());

  FakeInputDevice keyboard;
  DIInputSystem keys(0, keyboard, GScript);
  InputSystem* fake = engine->input;
  engine->input = &keys;
  // The key is set in the table directly. Nothing ticks this input system, so the same press still
  // stands for both PostTick calls, and only the peer's state differs between them.
  keys.GetKeyTable()[27].status = InputSystem::kPressed;
  GScript.DoString("Game.GameInProgress = true Game.LevelStarted = true");
  Take();

  // Playing: Escape is not the device's business.
  client->ClientPeer()->state = NetworkPeer2::EStatePlaying;
  client->PostTick();
  EXPECT_TRUE(Only(Take(), {"lua NET", "input", "ui"}).empty());

  client->ClientPeer()->state = NetworkPeer2::EStateSynchronizing;
  client->PostTick();
  // The engine must not keep a pointer to the local input system beyond this test.
  engine->input = fake;
  EXPECT_EQ(Only(Take(), {"lua NET", "input", "ui"}),
            (Log{"lua NET.Disconnect", "input.SetUseDInput off", "ui.menu on"}));
  EXPECT_EQ(LuaText("Game.GameInProgress"), "false");
  EXPECT_EQ(LuaText("Game.LevelStarted"), "false");
}

TEST_F(NetworkLink, TheGameLinkAndTheNetLibraryGoThroughThePhysicsAndRenderLinks) {
  engine->SwitchToState(kStateClient);
  ASSERT_NE(engine->physics, nullptr);
  Take();
  EngineGameLink link;
  UdpMessage message(64);
  link.PackTweaks(message);
  message.EndWriting();
  // Writing is closed before the rewind, so the reads start at the beginning of a finished
  // message.
  message.SeekToBegin();
  EXPECT_TRUE(link.ReadTweaks(message));
  EXPECT_FALSE(link.ReadTweaks(message));  // nothing left: damaged
  link.TweaksFromScript();
  EXPECT_EQ(link.PhysicsRate(), 61);
  link.SetPhysicsRate(30);
  // The failed second read still went to the physics link, hence two ReadTweaks entries.
  EXPECT_EQ(Only(Take(), {"physics"}),
            (Log{"physics.PackTweaks", "physics.ReadTweaks", "physics.ReadTweaks",
                 "physics.ApplyTweaks", "physics.SetStepRate 30"}));

  GScript.RegisterLibrary("NETLIB", kNetLibrary);
  ASSERT_NE(engine->graphics->GetActiveView(), nullptr);
  // Each step gives the overlay bits expected after it and the physics entry it logs, null for
  // none. The statistics switch is bit 0x04 beside a 0x01 that stays: 0x05 when on, also after a
  // repeated call, and 0x01 when off. A missing argument counts as false.
  const struct {
    const char* chunk;
    uint8_t overlay;
    const char* physics;
  } steps[] = {
      {"NETLIB.SetStatsShow(true)", 0x05, nullptr},
      {"NETLIB.SetStatsShow(true)", 0x05, nullptr},
      {"NETLIB.SetStatsShow()", 0x01, nullptr},
      {"NETLIB.SetEnemyPredictionInterpolation(true)", 0x01, "physics.EnemyPrediction on"},
      {"NETLIB.SetEnemyPredictionInterpolation()", 0x01, "physics.EnemyPrediction off"},
  };
  for (const auto& step : steps) {
    ASSERT_TRUE(GScript.DoBuffer(step.chunk, "=step")) << step.chunk;
    EXPECT_EQ(render.overlay, step.overlay) << step.chunk;
    EXPECT_EQ(Only(Take(), {"physics"}), step.physics ? Log{step.physics} : Log{}) << step.chunk;
  }

  // Without physics the block holds the default tweaks, and a rate is
  // asked of nobody.
  engine->SwitchToState(kStateShutDown);
  Take();
  UdpMessage defaults(1400);
  link.PackTweaks(defaults);
  // EndWriting was not called here, so size and position are added: the sum shows that something
  // was written, whichever of them holds the length.
  EXPECT_GT(defaults.GetSize() + defaults.GetPos(), 0);
  EXPECT_TRUE(Only(Take(), {"physics"}).empty());
  // Without physics both calls must still run through without a script error.
  ASSERT_TRUE(GScript.DoBuffer(
      "NETLIB.SetEnemyPredictionInterpolation(true) NETLIB.SetStatsShow(true)", "=absent"));
  EXPECT_TRUE(Only(Take(), {"physics"}).empty());
}

}  // namespace
}  // namespace enginetest
