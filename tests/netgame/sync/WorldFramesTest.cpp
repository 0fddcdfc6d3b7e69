// World frames and action frames between a server and a client in one
// process, over loopback (through the lossy relay where it says so): the
// server's synchronised bodies appear, move and go on the client; script
// messages reach the other side's GetNetEvent once; what a client claims
// cannot make the server keep or walk more history than it answered.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <random>
#include <regex>
#include <string>
#include <utility>
#include <vector>

#include "net/StringHashSystem2.h"
#include "netgame/frames/WorldFrames.h"
#include "netgame/lib/NetLibrary.h"
#include "netgame/lifecycle/DefaultTweaksGameLink.h"
#include "physics/character/MPPlayerController.h"
#include "physics/world/PhysicsWorldImpl.h"
#include "scene/model/Model.h"
#include "system/ORVSystem.h"
#include "tests/net/LossyRelay.h"
#include "tests/netgame/sync/SyncSides.h"
#include "tests/support/TestFigure.h"

namespace synctest {
namespace {

constexpr const char kMap[] = "../Data/maps/tworooms.mpk";

constexpr const char kHooks[] = R"(
function Game:LoadLevel(name) end
function Game:AfterWorldSynchronization(file, level) end
function Game:OnPlay(on) end
function Game:AfterNewClientConnected(n) end
function Game_GetLevelMapSize(name) return 7 end
Heard = {}
function GetNetEvent(m, client)
  table.insert(Heard, tostring(NET.MsgReadVar(m, "i")) .. "@" .. client)
end
)";

// A side's level: the scripts "load" any level.
struct LoadingGame : DefaultTweaksGameLink {
  String WorldFileName() override { return String(kMap); }
  String WorldLevelName() override { return String("level"); }
  bool EndLevelLoad(const String&, bool) override { return true; }
};

class WorldFramesTest : public SyncTest {
 protected:
  void SetUp() override {
    SyncTest::SetUp();
    ASSERT_TRUE(GScript.DoBuffer(kHooks, "=hooks"));
    server->device.SetLinks({&server->menu, &server->channels, &server->link, nullptr, &game});
    client->device.SetLinks({&client->menu, &client->channels, &client->link, nullptr, &game});
    ASSERT_TRUE(server->device.LowLayer_Open(0, true, "127.0.0.1"));
    ASSERT_TRUE(server->device.LowLayer_StartServer());
    server->device.levelName = kMap;
    ASSERT_TRUE(client->device.LowLayer_Open(0, false, ""));
  }
  void TearDown() override {
    SetNetLibraryDevice(nullptr);
    FreeUnsentScriptMessages();
    SyncTest::TearDown();
  }

  // Both devices' passes (the relay's between them), then 10 ms pass.
  void Pump(int rounds) {
    for (int i = 0; i < rounds; ++i) {
      client->device.PreTick();
      client->device.PostTick();
      if (relay) relay->Pump();
      server->device.PreTick();
      server->device.PostTick();
      if (relay) relay->Pump();
      clock.AdvanceMs(10);
    }
  }
  // Connects the client (through the relay when there is one) and plays.
  void Join() {
    const IpAddress to =
        relay ? relay->Front() : IpAddress(nettest::Loopback(), server->device.ownPort);
    client->device.LowLayer_ConnectAsClient(to);
    for (int i = 0; i < 200 && !Playing(); ++i) Pump(1);
    ASSERT_TRUE(Playing());
  }
  bool Playing() const {
    return server->device.PeerCount() == 1 &&
           server->device.Peer(0)->state == NetworkPeer2::EStatePlaying &&
           client->device.ClientPeer() &&
           client->device.ClientPeer()->state == NetworkPeer2::EStatePlaying;
  }
  // The box on the server, synchronised.
  Entity* SharedBox(const Vector& at, const char* text = nullptr) {
    Entity* box = server->Box(at, text);
    server->device.SetSynchroState(box, 1);
    box->SetSynchroState(1);
    return box;
  }
  // The client's copy of the server's entity, or null.
  Entity* CopyOf(Entity* original) {
    const uint32_t number = server->device.GetEntityNumber(original);
    return client->device.GetEntityFromNumber(number);
  }
  std::vector<std::string> Heard() {
    GScript.DoString("HeardText = table.concat(Heard, ',') Heard = {}");
    const std::string text = GScript.Globals()["HeardText"].GetString();
    std::vector<std::string> out;
    size_t at = 0;
    while (at < text.size()) {
      const size_t comma = text.find(',', at);
      out.push_back(text.substr(at, comma == std::string::npos ? std::string::npos : comma - at));
      if (comma == std::string::npos) break;
      at = comma + 1;
    }
    return out;
  }
  static UdpMessage* Numbered(int32_t n) {
    auto* m = new UdpMessage(64);
    m->WriteLong(n);
    m->EndWriting();
    return m;
  }

  LoadingGame game;
  std::unique_ptr<nettest::LossyRelay> relay;
};

TEST_F(WorldFramesTest, ABodyAppearsMovesAndGoesOnTheClient) {
  Join();
  Entity* box = SharedBox(Vector(2, 3, 4), "crate");
  Pump(10);
  Entity* copy = CopyOf(box);
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(std::string(copy->GetSynchroString()), "crate");
  EXPECT_NEAR(copy->GetPosition().y, 3.0f, 0.006f);

  for (float y : {2.5f, 1.0f, 0.25f}) {
    box->GetPhysicsObject()->SetPosition(Vector(2, y, 4));
    Pump(6);
    ASSERT_NE(copy->GetPhysicsObject(), nullptr);
    EXPECT_NEAR(copy->GetPhysicsObject()->GetPosition().y, y, 0.006f);
  }

  const int id = copy->id;
  server->device.SetSynchroState(box, 0);
  box->SetSynchroState(0);
  Pump(6);
  client->world.DeleteDelayedEntities();
  EXPECT_EQ(client->world.GetEntityByIndex(id), nullptr);
  EXPECT_EQ(client->device.SynchronizerCount(), 0);
  EXPECT_TRUE(Playing());
}

// A frame whose base holds as many records as there are synchronisers, one
// of them of an entity that went and none of one that came, creates the
// newcomer in the same frame that deletes the other.
TEST_F(WorldFramesTest, ABodyThatComesAsAnotherGoesIsCreatedByTheFrameThatDeletesTheOther) {
  Join();
  Entity* stays = SharedBox(Vector(1, 3, 4), "stays");
  Entity* goes = SharedBox(Vector(2, 3, 4), "goes");
  Pump(10);
  ASSERT_NE(CopyOf(stays), nullptr);
  Entity* gone = CopyOf(goes);
  ASSERT_NE(gone, nullptr);
  const int goneId = gone->id;
  const uint32_t goneNumber = server->device.GetEntityNumber(goes);

  server->device.SetSynchroState(goes, 0);
  goes->SetSynchroState(0);
  Entity* comes = SharedBox(Vector(3, 3, 4), "comes");
  ASSERT_NE(server->device.GetEntityNumber(comes), goneNumber);
  ASSERT_EQ(server->device.SynchronizerCount(), 2);
  NetworkPeer2& peer = *server->device.Peer(0);
  for (int i = 0; i < 10 && peer.lastDownstream.entitiesDeleted == 0; ++i) Pump(1);
  ASSERT_EQ(peer.lastDownstream.entitiesDeleted, 1u);
  EXPECT_EQ(peer.lastDownstream.entitiesCreated, 1u);
  Pump(10);
  Entity* copy = CopyOf(comes);
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(std::string(copy->GetSynchroString()), "comes");
  EXPECT_NEAR(copy->GetPosition().x, 3.0f, 0.006f);
  client->world.DeleteDelayedEntities();
  EXPECT_EQ(client->world.GetEntityByIndex(goneId), nullptr);
  EXPECT_EQ(client->device.SynchronizerCount(), 2);
  EXPECT_TRUE(Playing());
}

// The frames of one pass share each body's record. A body that loses the
// physics it gained between two frames of a pass (the record of the first
// frame saying it has one) is described to the next client as it is now:
// without a body, never by the record of one that is gone.
TEST_F(WorldFramesTest, ABodyThatLosesItsPhysicsBetweenTwoFramesOfAPassIsDescribedAsItIsNow) {
  // Forwards to the side's channel layer; runs `between` after the pass's
  // first frame.
  struct MidPass : NetworkChannelLink {
    explicit MidPass(ChannelMessages& real) : real(real) {}
    void HandleMessages(NetworkPeer2& peer, UdpMessage& m) override { real.HandleMessages(peer, m); }
    bool WriteServerFrame(NetworkPeer2& peer, uint32_t now) override {
      const uint32_t sent = peer.StatsTotals().framesSent;
      const bool ok = real.WriteServerFrame(peer, now);
      if (between && peer.StatsTotals().framesSent != sent) std::exchange(between, nullptr)();
      return ok;
    }
    ChannelMessages& real;
    std::function<void()> between;
  } midPass(server->channels);
  Side second(physics, clock);
  second.device.SetLinks({&second.menu, &second.channels, &second.link, nullptr, &game});
  ASSERT_TRUE(second.device.LowLayer_Open(0, false, ""));
  server->device.SetLinks({&server->menu, &midPass, &server->link, nullptr, &game});
  Join();
  second.device.LowLayer_ConnectAsClient(IpAddress(nettest::Loopback(), server->device.ownPort));
  const auto pump = [&](int rounds) {
    for (int i = 0; i < rounds; ++i) {
      second.device.PreTick();
      second.device.PostTick();
      Pump(1);
    }
  };
  pump(20);
  ASSERT_EQ(server->device.PeerCount(), 2);
  // Both clients answered in every pass.
  for (int i = 0; i < 2; ++i) server->device.Peer(i)->frameRate = 0;
  Entity* box = server->Box(Vector(2, 3, 4), "crate", false);
  server->device.SetSynchroState(box, 1);
  box->SetSynchroState(1);
  const uint32_t number = server->device.GetEntityNumber(box);
  pump(10);
  for (Side* side : {client.get(), &second}) ASSERT_NE(side->device.GetEntityFromNumber(number), nullptr);

  box->SetPhysicsObject(
      server->physics->CreatePhysicsObject(box->GetPosition(), Quaternion(1, 0, 0, 0), 1, box,
                                           1.0f, -1, false));
  midPass.between = [box] { box->SetPhysicsObject(nullptr); };
  pump(10);
  EXPECT_EQ(midPass.between, nullptr);
  for (Side* side : {client.get(), &second}) {
    Entity* copy = side->device.GetEntityFromNumber(number);
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->GetPhysicsObject(), nullptr);
    EXPECT_NEAR(copy->GetPosition().y, 3.0f, 0.006f);
    ASSERT_NE(side->device.ClientPeer(), nullptr);
    EXPECT_EQ(side->device.ClientPeer()->state, NetworkPeer2::EStatePlaying);
  }
}

// A model travels like a mesh, with its animation when its extended state
// is synchronised: it appears on the client playing what the server's
// plays, follows its moves and goes with a notice to the scripts.
TEST_F(WorldFramesTest, AModelAppearsAnimatedFollowsAndGoesOnTheClient) {
  TestFigure figure;
  ASSERT_TRUE(figure.ok);
  Join();
  Entity* made = server->world.CreateEntity(kEntityModel, TestFigure::kName, "walker");
  ASSERT_NE(made, nullptr);
  server->world.AddEntity(made);
  Model* model = made->AsModel();
  ASSERT_NE(model->GetMesh(), nullptr);
  const int walk = model->LoadAnimation("walk", true, -1);
  model->ActivateAnimation(walk, true, 1.0f, 0.0f, false);
  server->world.Tick(0.4f);
  model->SetPositionAndRotation(Vector(2, 0, 1), Quaternion(1, 0, 0, 0));
  model->SetSynchroString("walker");
  server->device.SetSynchroState(model, kSyncOn | kSyncExtended);
  model->SetSynchroState(kSyncOn | kSyncExtended);
  TakeScriptMessages();
  Pump(10);
  Entity* copy = CopyOf(model);
  ASSERT_NE(copy, nullptr);
  ASSERT_NE(copy->AsModel(), nullptr);
  EXPECT_EQ(client->device.FindSynchronizer(client->device.GetEntityNumber(copy))->IsModel(),
            true);
  const Model& seen = *copy->AsModel();
  ASSERT_EQ(seen.layers.Count(), 1);
  EXPECT_EQ(seen.layers[0].clip, seen.ClipAt(walk));
  EXPECT_EQ(seen.layers[0].time, model->layers[0].time);
  EXPECT_NEAR(copy->GetPosition().x, 2.0f, 0.006f);

  // Moves of a model without a body travel as position and orientation.
  model->SetPositionAndRotation(Vector(3, 0, -1), Quaternion(0.6f, 0, 0.8f, 0));
  Pump(6);
  EXPECT_NEAR(copy->GetPosition().x, 3.0f, 0.006f);
  EXPECT_NEAR(copy->GetPosition().z, -1.0f, 0.006f);
  EXPECT_NEAR(std::fabs(copy->GetRotation().y), 0.8f, 0.01f);

  const int id = copy->id;
  TakeScriptMessages();
  server->device.SetSynchroState(model, kSyncOff);
  model->SetSynchroState(kSyncOff);
  Pump(6);
  client->world.DeleteDelayedEntities();
  EXPECT_EQ(client->world.GetEntityByIndex(id), nullptr);
  EXPECT_EQ(client->device.SynchronizerCount(), 0);
  const std::vector<std::string> heard = TakeScriptMessages();
  EXPECT_NE(std::find(heard.begin(), heard.end(), "ENTITY_DELETE " + std::to_string(id) + " walker"),
            heard.end());
  EXPECT_TRUE(Playing());
}

// Hundreds of bodies do not fit one frame: they arrive over several, the
// client stays connected, and no datagram passes the wire's limit.
TEST_F(WorldFramesTest, TwoHundredBodiesReachAJoiningClientOverSeveralFrames) {
  relay = std::make_unique<nettest::LossyRelay>(server->device.ownPort, 7);
  std::vector<Entity*> boxes;
  for (int i = 0; i < 200; ++i)
    boxes.push_back(SharedBox(Vector(float(i % 20), 1.0f + float(i / 20), 0)));
  Join();
  int frames = 0;
  while (client->device.SynchronizerCount() < 200 && frames < 100) {
    Pump(1);
    ++frames;
  }
  EXPECT_EQ(client->device.SynchronizerCount(), 200);
  EXPECT_GT(frames, 2);
  EXPECT_TRUE(Playing());
  EXPECT_TRUE(client->menu.Take().empty());
  EXPECT_LE(relay->largest, size_t(MAX_UDP_PACKET_SIZE));
  for (Entity* box : {boxes[0], boxes[123], boxes[199]}) {
    Entity* copy = CopyOf(box);
    ASSERT_NE(copy, nullptr);
    EXPECT_NEAR(copy->GetPosition().x, box->GetPosition().x, 0.006f);
  }
}

// A record left out of a full frame takes back the texts and parameter sets
// it numbered: were they counted as sent, the next frame would send their
// numbers alone, the client could read no frame again, and the bodies past
// the first frames would never reach it.
TEST_F(WorldFramesTest, RecordsLeftOutOfAFullFrameDoNotCountTheirNewTextsAndParametersAsSent) {
  struct Case {
    const char* what;
    bool texts;    // a sync text of its own for every body
    bool weights;  // a parameter set of its own for every tenth body
  };
  for (const Case& c : {Case{"texts", true, false}, Case{"parameter sets", false, true},
                        Case{"both", true, true}}) {
    SCOPED_TRACE(c.what);
    TearDown();
    SetUp();
    std::vector<Entity*> boxes;
    for (int i = 0; i < 200; ++i) {
      const std::string text = "box" + std::to_string(i);
      Entity* box = SharedBox(Vector(float(i % 20), 1.0f + float(i / 20), 0),
                              c.texts ? text.c_str() : nullptr);
      if (c.weights && i % 10 == 0) box->GetPhysicsObject()->SetMass(1.0f + float(i));
      boxes.push_back(box);
    }
    Join();
    for (int frames = 0; frames < 100 && client->device.SynchronizerCount() < 200; ++frames)
      Pump(1);
    EXPECT_EQ(client->device.SynchronizerCount(), 200);
    for (int i : {0, 150, 190, 199}) {
      Entity* copy = CopyOf(boxes[size_t(i)]);
      ASSERT_NE(copy, nullptr);
      if (c.texts) {
        EXPECT_EQ(std::string(copy->GetSynchroString()), "box" + std::to_string(i));
      }
      if (c.weights) {
        EXPECT_EQ(copy->GetPhysicsObject()->GetMass(),
                  boxes[size_t(i)]->GetPhysicsObject()->GetMass());
      }
    }
    EXPECT_TRUE(Playing());
  }
}

// More bodies change every frame than one frame holds: they take turns, so
// every copy follows its body a few frames behind at most (the bodies late
// in the numbering were never described again while the first ones kept
// moving).
TEST_F(WorldFramesTest, BodiesThatAllKeepMovingTakeTurnsInFramesTooSmallForThemAll) {
  std::vector<Entity*> boxes;
  for (int i = 0; i < 200; ++i)
    boxes.push_back(SharedBox(Vector(float(i % 20), 1.0f + float(i / 20), 0)));
  Join();
  for (int frames = 0; frames < 100 && client->device.SynchronizerCount() < 200; ++frames) Pump(1);
  ASSERT_EQ(client->device.SynchronizerCount(), 200);
  for (int step = 1; step <= 60; ++step) {
    for (Entity* box : boxes) {
      const Vector at = box->GetPhysicsObject()->GetPosition();
      box->GetPhysicsObject()->SetPosition(Vector(at.x, at.y, 0.01f * float(step)));
    }
    Pump(1);
    // 200 moves of 12 bytes fill almost two frames.
    EXPECT_LE(server->device.Peer(0)->lastDownstream.entitiesUpdated, 120u);
  }
  int behind = 0;
  for (Entity* box : boxes) {
    Entity* copy = CopyOf(box);
    ASSERT_NE(copy, nullptr);
    if (std::fabs(copy->GetPhysicsObject()->GetPosition().z - 0.6f) > 0.2f) ++behind;
  }
  EXPECT_EQ(behind, 0);
  EXPECT_TRUE(Playing());
}

// With a tenth of the datagrams lost and others late or doubled, the game
// goes on and every reliable script message reaches GetNetEvent once, each
// way.
TEST_F(WorldFramesTest, ReliableScriptMessagesArriveOnceThroughALossyLink) {
  relay = std::make_unique<nettest::LossyRelay>(server->device.ownPort, 11, 10);
  Join();
  Entity* box = SharedBox(Vector(0, 5, 0));
  relay->SetLossy(true);
  for (int i = 1; i <= 20; ++i) {
    server->device.SendScriptMessage(Numbered(i), true, false, 255);
    client->device.SendScriptMessage(Numbered(100 + i), true, false, 255);
    box->GetPhysicsObject()->SetPosition(Vector(0, 5.0f - 0.1f * float(i), 0));
    Pump(3);
  }
  relay->SetLossy(false);
  Pump(30);
  std::vector<std::string> heard = Heard();
  std::vector<std::string> expected;
  for (int i = 1; i <= 20; ++i) expected.push_back(std::to_string(i) + "@255");
  for (int i = 1; i <= 20; ++i) expected.push_back(std::to_string(100 + i) + "@0");
  std::sort(heard.begin(), heard.end());
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(heard, expected);
  EXPECT_GT(relay->dropped, 0);
  EXPECT_GT(relay->reordered, 0);
  EXPECT_TRUE(Playing());
  Entity* copy = CopyOf(box);
  ASSERT_NE(copy, nullptr);
  EXPECT_NEAR(copy->GetPhysicsObject()->GetPosition().y, 3.0f, 0.006f);
  // The frames fed the ping windows on both sides: a round trip takes at
  // least one pass of 10 ms here.
  EXPECT_GT(server->device.Peer(0)->PingSamples(), 0);
  EXPECT_GT(client->device.ClientPeer()->PingSamples(), 0);
  EXPECT_GE(server->device.Ping(0), 10.0);
  EXPECT_GE(client->device.Ping(255), 10.0);
  EXPECT_GE(client->device.GetLastFrameLatency(), 10u);
}

// A reliable message larger than any frame could carry would stay first
// in line for ever: it is let go, and the ones after it arrive.
TEST_F(WorldFramesTest, AScriptMessageNoFrameCanCarryDoesNotHoldBackTheOthers) {
  Join();
  auto* huge = new UdpMessage(4000);
  huge->WriteLong(1);
  huge->FillWith(7, 1996);
  huge->EndWriting();
  server->device.SendScriptMessage(huge, true, false, 255);
  server->device.SendScriptMessage(Numbered(2), true, false, 255);
  Pump(10);
  EXPECT_EQ(Heard(), std::vector<std::string>{"2@255"});
  EXPECT_TRUE(Playing());
}

// A frame rate of 0 paces nothing (a frame follows every action frame)
// instead of dividing by it.
TEST_F(WorldFramesTest, AFrameRateOfZeroAnswersEveryActionFrame) {
  Join();
  server->device.Peer(0)->frameRate = 0;
  SharedBox(Vector(1, 1, 1));
  const uint32_t before = server->device.Peer(0)->StatsTotals().framesSent;
  Pump(5);
  const uint32_t after = server->device.Peer(0)->StatsTotals().framesSent;
  EXPECT_GE(after - before, 4u);
  EXPECT_EQ(client->device.SynchronizerCount(), 1);
}

// A frame rate of 25 sends at most one frame per 40 ms, and none without an
// action frame to answer.
TEST_F(WorldFramesTest, TheServerPacesItsFramesByTheClientsFrameRate) {
  Join();
  NetworkPeer2& peer = *server->device.Peer(0);
  ASSERT_EQ(peer.frameRate, 25);
  const uint32_t before = peer.StatsTotals().framesSent;
  Pump(40);  // 400 ms
  const uint32_t sent = peer.StatsTotals().framesSent - before;
  EXPECT_GE(sent, 9u);
  EXPECT_LE(sent, 11u);
  // Without action frames from the client, nothing.
  const uint32_t quiet = peer.StatsTotals().framesSent;
  for (int i = 0; i < 10; ++i) {
    server->device.PreTick();
    server->device.PostTick();
    clock.AdvanceMs(50);
  }
  EXPECT_LE(peer.StatsTotals().framesSent - quiet, 1u);
}

// Action frames crafted by a client: numbers far ahead, distances past
// what the server keeps, more actions than a frame may carry. None makes
// the server append or walk more than the actions it was sent.
TEST_F(WorldFramesTest, AClientsFrameNumbersAndDistancesAreBounded) {
  Join();
  NetworkPeer2& peer = *server->device.Peer(0);
  worldframes::PeerFrames& frames = worldframes::FramesOf(peer);
  Pump(3);
  // A base the server never answered is read (the actions count) and
  // answered by a frame against no base.
  struct Case {
    const char* what;
    int32_t number;
    uint16_t distance;
    int actions;
    bool read;
    bool answerWhole;
  };
  const int32_t next = frames.history.back().number + 1;
  ASSERT_NE(frames.NewestAnswered(), nullptr);
  const int32_t answered = frames.NewestAnswered()->number;
  const Case cases[] = {
      {"a base before the history", next, 60000, 1, true, true},
      {"a distance past its number", next + 10, 65535, 1, true, true},
      {"too many actions", next + 100, 1, worldframes::kMostActions + 1, false, true},
      // A frame far ahead with a true base: one entry, not one per number.
      {"a gap of a thousand", next + 1000, uint16_t(next + 1000 - answered), 1, true, false},
      // Further ahead than the client can have come, naming no answered
      // base: damage (a flipped bit of the number), dropped.
      {"far ahead, no base", next + 1000000, 0, 1, false, false},
  };
  for (const Case& c : cases) {
    const size_t kept = frames.history.size();
    UdpMessage m(MAX_UDP_PACKET_SIZE);
    m.WriteByte(0x08);
    m.WriteLong(c.number);
    m.WriteLong(0);
    m.WriteUShort(0);
    m.WriteUShort(c.distance);
    m.WriteByte(uint8_t(c.actions));
    for (int i = 0; i < c.actions; ++i)
      if (i == 0)
        worldframes::WriteActionFull(m, PlayerInput{});
      else
        m.WriteByte(0);
    m.EndWriting();
    m.SeekToBegin();
    EXPECT_EQ(worldframes::ReadClientFrame(peer, m, 16, server->device.EngineMs(), 0), c.read)
        << c.what;
    EXPECT_EQ(frames.answerWhole, c.answerWhole) << c.what;
    EXPECT_LE(frames.history.size(), kept + size_t(c.actions)) << c.what;
    EXPECT_LE(frames.history.size(), kept + 1) << c.what;
  }
  Pump(10);
  EXPECT_TRUE(Playing());
}

// The first action and repeats in a crafted action frame: the first stands
// alone (in full, or a delta on no action, not both); a run is read only
// within the frame's count and only as the writer makes it (two or more); a
// frame that breaks that is dropped whole, its actions not appended.
TEST_F(WorldFramesTest, ARepeatOfActionsIsReadOnlyWithinTheFramesCount) {
  Join();
  Pump(3);
  NetworkPeer2& peer = *server->device.Peer(0);
  worldframes::PeerFrames& frames = worldframes::FramesOf(peer);
  const std::vector<uint8_t> full = {5, 0, 0, 0, 0, 0, 0, 0, 0};  // 5 ms
  const std::vector<uint8_t> onNothing = {0x01, 5};
  auto join = [](std::vector<uint8_t> a, const std::vector<uint8_t>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
  };
  struct Case {
    const char* what;
    uint8_t flags;
    int actions;
    std::vector<uint8_t> bytes;
    bool read;
  };
  const Case cases[] = {
      {"a run to the end", 0x08, 5, join(full, {0x84}), true},
      {"a delta, a run, a delta", 0x08, 6, join(full, {0x01, 7, 0x83, 0x00}), true},
      {"two runs", 0x08, 6, join(full, {0x82, 0x83}), true},
      {"the first on no action", 0x10, 4, join(onNothing, {0x83}), true},
      {"a run past the count", 0x08, 5, join(full, {0x85}), false},
      {"a run of one", 0x08, 2, join(full, {0x81}), false},
      {"a run of none", 0x08, 3, join(full, {0x80, 0x82}), false},
      {"a delta cut short", 0x08, 2, join(full, {0x01}), false},
      {"the first on no action, cut short", 0x10, 1, {0x01}, false},
      {"both forms of the first", 0x18, 1, full, false},
  };
  for (const Case& c : cases) {
    const int32_t next = frames.history.back().number + 1;
    const int32_t number = next + c.actions - 1;
    const size_t kept = frames.history.size();
    UdpMessage m(MAX_UDP_PACKET_SIZE);
    m.WriteByte(c.flags);
    m.WriteLong(number);
    m.WriteLong(0);
    m.WriteUShort(0);
    m.WriteUShort(uint16_t(number - frames.NewestAnswered()->number));
    m.WriteByte(uint8_t(c.actions));
    for (uint8_t b : c.bytes) m.WriteByte(b);
    m.EndWriting();
    m.SeekToBegin();
    EXPECT_EQ(worldframes::ReadClientFrame(peer, m, 16, server->device.EngineMs(), 0), c.read)
        << c.what;
    EXPECT_EQ(frames.history.size() - kept, c.read ? size_t(c.actions) : 0u) << c.what;
    if (c.read)
      for (int32_t n = next; n <= number; ++n) {
        ASSERT_NE(frames.Find(n), nullptr) << c.what;
        EXPECT_EQ(frames.Find(n)->action.buttons, 0u) << c.what;
      }
  }
  Pump(10);
  EXPECT_TRUE(Playing());
}

// A damaged world frame is dropped whole: the client's copies and tables
// stay as they were, and the next frame applies.
TEST_F(WorldFramesTest, ADamagedWorldFrameChangesNothing) {
  Join();
  SharedBox(Vector(1, 2, 3), "first");
  Pump(6);
  ASSERT_EQ(client->device.SynchronizerCount(), 1);
  NetworkPeer2& peer = *client->device.ClientPeer();
  worldframes::PeerFrames& frames = worldframes::FramesOf(peer);
  const worldframes::HistoryEntry* answered = frames.NewestAnswered();
  ASSERT_NE(answered, nullptr);
  // A frame answering the client's newest entry whose creation record runs
  // short after its text.
  const int32_t number = frames.history.back().number;
  UdpMessage m(256);
  m.WriteByte(0x01);
  m.WriteUShort(0);
  m.WriteUShort(0);
  m.WriteLong(number);
  m.WriteByte(1);
  EntitySynchronizer::WriteHeader(m, 77, EntitySynchronizer::kMesh);
  m.WriteShort(-1);
  m.WriteUShort(40000);
  m.WriteString("Items/crates.dat");
  m.EndWriting();
  m.SeekToBegin();
  const int entities = client->EntityCount();
  EXPECT_FALSE(worldframes::ReadServerFrame(peer, client->world, m, 0));
  EXPECT_EQ(client->device.SynchronizerCount(), 1);
  EXPECT_EQ(client->EntityCount(), entities);
  EXPECT_EQ(frames.NewestAnswered(), answered);
  SharedBox(Vector(4, 5, 6), "second");
  Pump(6);
  EXPECT_EQ(client->device.SynchronizerCount(), 2);
}

// The statistics text of both sides of a game on loopback, with one body
// moving every pass and the server's frames paced at the client's rate:
// the lines have their documented form, and what they say agrees with the
// traffic (the frames the server sent in a period are the frames the client
// received in it, about rate x period of them; each frame updated the one
// body; each side's ping line is its device's ping).
TEST_F(WorldFramesTest, TheStatisticsTextShowsTheFramesPingsAndLastFramesOfAGame) {
  Join();
  Entity* box = SharedBox(Vector(0, 1, 0));
  ASSERT_EQ(server->device.statsPeriod, 1000u);
  const auto moveAndPump = [&](int passes) {
    for (int i = 0; i < passes; ++i) {
      box->GetPhysicsObject()->SetPosition(Vector(0.01f * float(i % 50), 1, 0));
      Pump(1);
    }
  };
  // Two whole periods: the second holds nothing of the joining.
  moveAndPump(250);
  const std::string clientText = client->device.GetNetstat().AsChar();
  const std::string serverText = server->device.GetNetstat().AsChar();

  const std::regex channels(
      "\n\n    THROUGH CHANNELS - avg of last 1 updates\n"
      "        Sent: (\\d+) bytes, (\\d+) packets, (\\d+) frames, (\\d+) bytes per frame\n"
      "        Received: (\\d+) bytes, (\\d+) packets, (\\d+) frames, (\\d+) bytes per frame"
      "(\n        Reliable packets acknowledged: \\d+)?"
      "\n        Packets lost \\( in last 1 updates \\): 0( \\( 0% packet loss \\))?"
      "\n        Last downstream frame stats"
      "\n            Entity creation: 0, update: 1, deletion: 0"
      "\n            script reliables: 0, unreliables: 0"
      "\n        Last upstream frame stats"
      "\n            player deltas: (\\d+), script reliables: 0, unreliables: 0"
      "\n        Ping: (\\d+) ms \\(averaged (\\d+) ms\\)"
      "\n        Server framerate: (\\d+) frames per second");
  const std::regex head(
      "^NETWORK PROTOCOL STATISTICS\n\n    FPS: 0\n    Stats update period: 1000 ms\n"
      "    (Client, playing|Server)\n\n    SPEEDS\n"
      "        Sent: (\\d+) Bps, (\\d+) packets per sec\n"
      "        Received: (\\d+) Bps, (\\d+) packets per sec");
  std::smatch c, s, ch, sh;
  ASSERT_TRUE(std::regex_search(clientText, ch, head)) << clientText;
  ASSERT_TRUE(std::regex_search(serverText, sh, head)) << serverText;
  EXPECT_EQ(ch[1], "Client, playing");
  EXPECT_EQ(sh[1], "Server");
  ASSERT_TRUE(std::regex_search(clientText, c, channels)) << clientText;
  ASSERT_TRUE(std::regex_search(serverText, s, channels)) << serverText;
  EXPECT_TRUE(clientText.ends_with("\n        Client bandwidth limiter off.")) << clientText;
  EXPECT_TRUE(serverText.ends_with(" frames per second")) << "no limiter on a server";
  const auto n = [](const std::ssub_match& m) { return std::stol(m.str()); };

  // Speeds are the devices' datagram counts of the last period, per second.
  EXPECT_EQ(n(ch[4]), long(client->device.lastBytesReceived));
  EXPECT_EQ(n(sh[2]), long(server->device.lastBytesSent));
  // Downstream: what the server sent the client received, in frames and
  // bytes (give or take the frame in flight at the period's end), at the
  // rate the client asked for.
  const long rate = n(c[14]);
  EXPECT_EQ(rate, long(client->device.ClientPeer()->frameRate));
  EXPECT_EQ(n(s[14]), long(server->device.Peer(0)->frameRate));
  EXPECT_NEAR(double(n(c[7])), double(n(s[3])), 1.0) << "frames";
  EXPECT_NEAR(double(n(c[5])), double(n(s[1])), double(n(s[4]))) << "bytes";
  EXPECT_NEAR(double(n(s[3])), double(n(s[14])), 1.0) << "one period of frames at the rate";
  EXPECT_NEAR(double(n(c[8])), double(n(c[5])) / double(n(c[7])), 0.5);
  // Upstream: the client sends an action frame every pass (100 a period).
  EXPECT_NEAR(double(n(c[3])), 100.0, 1.0);
  EXPECT_NEAR(double(n(s[7])), 100.0, 1.0);
  EXPECT_EQ(n(s[11]), n(c[11])) << "the server read the client's last frame's deltas";
  // Pings: the last beside the window's mean, as the devices answer them.
  EXPECT_EQ(n(c[12]), long(client->device.ClientPeer()->ping));
  EXPECT_EQ(n(c[13]), long(client->device.Ping(255)));
  EXPECT_EQ(n(s[13]), long(server->device.Ping(0)));
  EXPECT_GE(n(c[13]), 10);
  EXPECT_GE(client->device.GetLastFrameLatency(), 10u);
}

// Frames the client builds by hand from the server's records: a frame
// older than the newest applied one is ignored, and an entity a frame
// created but the next frame's base does not hold (the client's
// acknowledgement did not reach the server) is deleted, as one the server
// stopped synchronising before the client acknowledged it.
class CraftedFramesTest : public WorldFramesTest {
 protected:
  void SetUp() override {
    WorldFramesTest::SetUp();
    Join();
    Pump(3);
  }
  // A world frame answering the client's entry `answer`, creating the boxes
  // (against the base's empty boundaries).
  std::vector<char> Frame(int32_t answer, const std::vector<std::pair<uint32_t, Entity*>>& boxes) {
    UdpMessage m(MAX_UDP_PACKET_SIZE);
    m.WriteByte(boxes.empty() ? 0 : 0x01);
    m.WriteUShort(0);
    m.WriteUShort(0);
    m.WriteLong(answer);
    if (!boxes.empty()) m.WriteByte(uint8_t(boxes.size()));
    StringHashSystem2 strings;
    PhysicsParamTable params;
    SyncContext context{strings, params};
    NetSnapshot sent;
    for (const auto& [number, box] : boxes) {
      MeshSynchronizer s(number, server->device, server->world, box);
      EXPECT_TRUE(s.WriteCreate(m, context, sent));
    }
    return std::vector<char>(m.GetBuffer(), m.GetBuffer() + m.GetPos());
  }
  bool Read(std::vector<char>& bytes) {
    UdpMessage m(bytes.data(), int(bytes.size()));
    return worldframes::ReadServerFrame(*client->device.ClientPeer(), client->world, m, 0);
  }
  // Client action frames the server never answers.
  int32_t Unanswered() {
    client->device.PostTick();
    return worldframes::FramesOf(*client->device.ClientPeer()).history.back().number;
  }
};

TEST_F(CraftedFramesTest, AnEntityTheNextFramesBaseLacksIsDeletedOnTheClient) {
  Entity* box = server->Box(Vector(1, 2, 3), "lost");
  const int32_t first = Unanswered();
  const int32_t second = Unanswered();
  std::vector<char> creating = Frame(first, {{40, box}});
  ASSERT_TRUE(Read(creating));
  Entity* copy = client->device.GetEntityFromNumber(40);
  ASSERT_NE(copy, nullptr);
  const int id = copy->id;
  TakeScriptMessages();
  // The server answers the next entry against the same base (the entry
  // the client had acknowledged when it sent both): it does not know the
  // client holds number 40, and no longer synchronises it.
  std::vector<char> without = Frame(second, {});
  ASSERT_TRUE(Read(without));
  EXPECT_EQ(client->device.GetEntityFromNumber(40), nullptr);
  EXPECT_EQ(TakeScriptMessages(),
            std::vector<std::string>{"ENTITY_DELETE " + std::to_string(id) + " lost"});
  client->world.DeleteDelayedEntities();
  EXPECT_EQ(client->world.GetEntityByIndex(id), nullptr);
}

TEST_F(CraftedFramesTest, AFrameThatArrivesAfterANewerOneIsIgnored) {
  Entity* box = server->Box(Vector(1, 2, 3));
  const int32_t older = Unanswered();
  const int32_t newer = Unanswered();
  std::vector<char> late = Frame(older, {{41, box}});
  std::vector<char> current = Frame(newer, {});
  ASSERT_TRUE(Read(current));
  EXPECT_FALSE(Read(late));
  EXPECT_EQ(client->device.GetEntityFromNumber(41), nullptr);
  // Nor is the same frame taken twice.
  EXPECT_FALSE(Read(current));
}

TEST(ActionDeltaTest, ActionsTravelAsSmallDeltas) {
  struct Case {
    const char* what;
    PlayerInput previous, action;
    int bytes;
  };
  PlayerInput base;
  base.msec = 8;
  base.buttons = 0x02;
  base.yaw = 1000;
  base.pitch = -50;
  auto with = [&](auto change) {
    PlayerInput a = base;
    change(a);
    return a;
  };
  const Case cases[] = {
      {"unchanged", base, base, 1},
      {"a button", base, with([](PlayerInput& a) { a.buttons |= 0x20; }), 2},
      {"a high button", base, with([](PlayerInput& a) { a.buttons |= 0x10000; }), 5},
      {"a small turn", base, with([](PlayerInput& a) { a.yaw += 127; }), 2},
      {"a turn of 200", base, with([](PlayerInput& a) { a.yaw += 200; }), 3},
      {"a pitch step back", base, with([](PlayerInput& a) { a.pitch -= 127; }), 2},
      {"the time", base, with([](PlayerInput& a) { a.msec = 30; }), 2},
      {"everything", base, with([](PlayerInput& a) {
         a.msec = 1;
         a.buttons = 0xFFFF;
         a.yaw = -30000;
         a.pitch = 20000;
       }), 10},
  };
  for (const Case& c : cases) {
    UdpMessage m(64);
    worldframes::WriteActionDelta(m, c.action, c.previous);
    EXPECT_EQ(m.GetPos(), c.bytes) << c.what;
    m.EndWriting();
    m.SeekToBegin();
    PlayerInput read;
    ASSERT_TRUE(worldframes::ReadActionDelta(m, c.previous, read)) << c.what;
    EXPECT_EQ(read.msec, c.action.msec) << c.what;
    EXPECT_EQ(read.buttons, c.action.buttons) << c.what;
    EXPECT_EQ(read.yaw, c.action.yaw) << c.what;
    EXPECT_EQ(read.pitch, c.action.pitch) << c.what;
    if (c.bytes > 1) {
      UdpMessage cut(m.GetBuffer(), c.bytes - 1);
      EXPECT_FALSE(worldframes::ReadActionDelta(cut, c.previous, read)) << c.what;
    }
  }
}

// Players: a character for a client on the server, driven by that client's
// commands. Characters exist outside the single-player state (the engine
// stands in a server's here) and stand on a floor each side has. The
// scripts' player lookup answers per side (one Lua state serves all).
constexpr const char kPlayerHooks[] = R"(
NetSide = 'server'
PlayerIds = { server = {}, client = {}, other = {} }
function GetPlayerEntityByClient(n) return PlayerIds[NetSide][n] or 0 end
)";

class CharacterFramesTest : public WorldFramesTest {
 protected:
  void SetUp() override {
    previousEngine = GEngine;
    engine.state = kStateServer;
    GEngine = &engine;
    WorldFramesTest::SetUp();
    ASSERT_TRUE(GScript.DoBuffer(kPlayerHooks, "=players"));
    other = std::make_unique<Side>(physics, clock);
    other->device.SetLinks({&other->menu, &other->channels, &other->link, nullptr, &game});
    for (Side* side : {server.get(), client.get(), other.get()}) Floor(*side);
  }
  void TearDown() override {
    other.reset();
    WorldFramesTest::TearDown();
    GEngine = previousEngine;
  }
  void Floor(Side& side) {
    side.physics->Start(true);
    PhysicsKit& kit = side.physics->Impl().Kit();
    KitRef<KitBoxShape> shape = kit.CreateBox(Vector(50, 0.5f, 50));
    KitBodyDesc desc;
    desc.shape = shape.Get();
    desc.motion = KitMotion::Fixed;
    desc.transform.translation = Vector(0, -0.5f, 0);
    desc.filterWord = 1;
    floors.push_back(kit.CreateBody(desc));
    side.physics->Impl().AddStaticMesh(*floors.back());
  }
  static void Side_(const char* side) {
    GScript.DoString((std::string("NetSide = '") + side + "'").c_str());
  }
  // One pass of every device (the driving client's command run between
  // its passes, as the engine's frame runs it), then 10 ms. With a lag the
  // client reads what came only every lag-th round: the frames it applies
  // then answer actions some rounds old, as on a slow link.
  void Round(const std::function<void()>& drive = {}) {
    Side_("client");
    if (lag <= 1 || ++rounds % lag == 0) client->device.PreTick();
    if (drive) drive();
    client->device.PostTick();
    Side_("other");
    other->device.PreTick();
    other->device.PostTick();
    if (relay) relay->Pump();
    Side_("server");
    if (serverLag <= 1 || ++serverRounds % serverLag == 0) server->device.PreTick();
    server->device.PostTick();
    if (relay) relay->Pump();
    clock.AdvanceMs(10);
  }
  void JoinOther() {
    ASSERT_TRUE(other->device.LowLayer_Open(0, false, ""));
    other->device.LowLayer_ConnectAsClient(IpAddress(nettest::Loopback(), server->device.ownPort));
    auto playing = [&] {
      return other->device.ClientPeer() &&
             other->device.ClientPeer()->state == NetworkPeer2::EStatePlaying;
    };
    for (int i = 0; i < 200 && !playing(); ++i) Round();
    ASSERT_TRUE(playing());
  }
  // The client's player on the server, synchronised, and its copy on the
  // client once a frame brought it.
  void MakePlayer(const Vector& at) {
    player = server->Box(at, "player", false);
    player->SetPhysicsObject(server->physics->CreatePhysicsObject(
        at, Quaternion(1, 0, 0, 0), PhysicsObject::kPlayerKind, player, 1.0f, -1, false));
    ASSERT_NE(Character(player), nullptr);
    server->device.SetSynchroState(player, 1);
    player->SetSynchroState(1);
    const int n = server->device.Peer(0)->clientNumber;
    GScript.DoString(("PlayerIds.server[" + std::to_string(n) + "] = " +
                      std::to_string(player->id)).c_str());
    for (int i = 0; i < 20 && !Character(CopyOf(player)); ++i) Round();
    mine = CopyOf(player);
    ASSERT_NE(Character(mine), nullptr);
    GScript.DoString(("PlayerIds.client[" + std::to_string(n) + "] = " +
                      std::to_string(mine->id)).c_str());
  }
  static MPPlayerController* Character(Entity* e) {
    PhysicsObject* o = e ? e->GetPhysicsObject() : nullptr;
    return o ? o->CharacterController() : nullptr;
  }
  Entity* OthersCopy() {
    return other->device.GetEntityFromNumber(server->device.GetEntityNumber(player));
  }
  // The client's command of the frame: the buttons and the yaw (radians).
  std::function<void()> Walk(uint32_t buttons, float yaw) {
    return [this, buttons, yaw] {
      PhysicsObject* o = mine->GetPhysicsObject();
      o->actions = buttons;
      o->MultiPlayerActionNonPhysic(yaw, 0, 0.01f);
    };
  }
  // Whether a frame applied since the last call had to correct the
  // client's player.
  bool Corrected() {
    const worldframes::HistoryEntry* e =
        worldframes::FramesOf(*client->device.ClientPeer()).NewestAnswered();
    if (!e || !e->snapshot || e->number == lastAnswered) return false;
    lastAnswered = e->number;
    return e->snapshot->correction;
  }
  static void ExpectNear(const Vec4& a, const Vec4& b, float tolerance, const char* what) {
    EXPECT_NEAR(a.x, b.x, tolerance) << what;
    EXPECT_NEAR(a.y, b.y, tolerance) << what;
    EXPECT_NEAR(a.z, b.z, tolerance) << what;
  }

  ORVSystem engine;
  ORVSystem* previousEngine = nullptr;
  std::unique_ptr<Side> other;
  std::vector<KitRef<KitBody>> floors;
  Entity* player = nullptr;
  Entity* mine = nullptr;
  int32_t lastAnswered = -1;
  int lag = 1, rounds = 0;
  // The same for the server's reading: its player then runs behind the
  // client's, each bunch of commands at once.
  int serverLag = 1, serverRounds = 0;
};

// The client walks: its commands move its player on the server, its own
// copy predicts the same walk, the other client sees the player move, and
// the player's deletion reaches both clients.
TEST_F(CharacterFramesTest, AClientsCommandsMoveItsPlayerOnTheServerAndTheOtherClientSeesIt) {
  Join();
  JoinOther();
  MakePlayer(Vector(0, 1.1f, 0));
  for (int i = 0; i < 20; ++i) Round(Walk(0, 0));
  const Vec4 start = Character(player)->state.position;
  for (int i = 0; i < 40; ++i) Round(Walk(PlayerInput::kForward, 0));
  for (int i = 0; i < 20; ++i) Round(Walk(0, 0));
  const Vec4 end = Character(player)->state.position;
  // Yaw 0 walks along +z.
  EXPECT_GT(end.z - start.z, 1.0f);
  EXPECT_NEAR(end.x, start.x, 1e-3f);
  ExpectNear(Character(mine)->state.position, end, 1e-3f, "the walker's own copy");
  Entity* seen = OthersCopy();
  ASSERT_NE(Character(seen), nullptr);
  ExpectNear(Character(seen)->state.position, end, 1e-3f, "the other client's copy");
  ASSERT_EQ(server->device.PeerCount(), 2);
  for (int i = 0; i < 2; ++i)
    EXPECT_EQ(server->device.Peer(i)->state, NetworkPeer2::EStatePlaying);
  EXPECT_EQ(client->device.ClientPeer()->state, NetworkPeer2::EStatePlaying);
  EXPECT_EQ(other->device.ClientPeer()->state, NetworkPeer2::EStatePlaying);

  const int mineId = mine->id, seenId = seen->id;
  server->device.SetSynchroState(player, 0);
  player->SetSynchroState(0);
  for (int i = 0; i < 6; ++i) Round();
  client->world.DeleteDelayedEntities();
  other->world.DeleteDelayedEntities();
  EXPECT_EQ(client->world.GetEntityByIndex(mineId), nullptr);
  EXPECT_EQ(other->world.GetEntityByIndex(seenId), nullptr);
}

// A client's datagrams through a relay of the test's own, as a cheater and a
// damaging link make them. Packet: 8-byte header (bit 31 of the first word:
// a reliable block follows; then the action frame at offset 8 only when
// none does).
namespace cheat {
bool ActionFrame(const nettest::Bytes& b) {
  return b.size() > 8 + 15 && !(b[0] & 0x80) && b[8] == 16;
}
// The action frame made one forward action of 255 ms, in full.
void OneLongStep(nettest::Bytes& b) {
  if (!ActionFrame(b)) return;
  b.resize(8 + 15);
  b[9] = 0x08;   // the first action in full, nothing else
  b[22] = 1;     // one action
  const uint8_t action[9] = {255, PlayerInput::kForward, 0, 0, 0, 0, 0, 0, 0};
  b.insert(b.end(), action, action + 9);
}
// The world frame's number (offset 8 + 6).
void SetFrameNumber(nettest::Bytes& b, int32_t n) { std::memcpy(&b[8 + 6], &n, 4); }
// A server's packet stamped again after a rewrite, as a forger would.
void Restamp(nettest::Bytes& b) {
  UdpMessage m;
  m.WriteData(reinterpret_cast<const char*>(b.data()), int(b.size()) - 4);
  m.EndWriting();
  m.MakeCRCStamp();
  b.assign(m.GetBuffer(), m.GetBuffer() + m.GetSize());
}
}  // namespace cheat

// An idle client whose server answers nothing for a while (no world
// frames to send) still carries every unanswered command, but its frames
// stay small: the first command is a delta on no command, and the same
// command again and again travels as a repeat count.
// Its last frame gives the server every command (their time paid from
// the server's budget).
TEST_F(WorldFramesTest, AnIdleClientsActionFramesStaySmallAndCarryEveryCommand) {
  relay = std::make_unique<nettest::LossyRelay>(server->device.ownPort, 7);
  Join();
  Pump(5);
  size_t last = 0;
  relay->toServer = [&](nettest::Bytes& b) {
    if (cheat::ActionFrame(b)) last = b.size();
  };
  // The server's passes stand still: nothing is answered.
  for (int i = 0; i < 80; ++i) {
    client->device.PreTick();
    client->device.PostTick();
    relay->Pump();
    clock.AdvanceMs(10);
  }
  NetworkPeer2& mine = *client->device.ClientPeer();
  ASSERT_EQ(mine.lastUpstream.playerDeltas, uint32_t(worldframes::kMostActions));
  // Header 8, frame head 15, the first command 2, one repeat 1, the stamp.
  EXPECT_LE(last, size_t(8 + 15 + 2 + 1 + 4));
  relay->toServer = nullptr;
  server->device.PreTick();
  worldframes::PeerFrames& theirs = worldframes::FramesOf(*server->device.Peer(0));
  const int32_t newest = worldframes::FramesOf(mine).history.back().number;
  for (int32_t n = newest - worldframes::kMostActions + 1; n <= newest; ++n) {
    const worldframes::HistoryEntry* e = theirs.Find(n);
    ASSERT_NE(e, nullptr) << n;
    EXPECT_LE(e->action.msec, 10) << n;
    EXPECT_EQ(e->action.buttons, 0u) << n;
    EXPECT_EQ(e->action.yaw, 0) << n;
  }
  server->device.PostTick();
  Pump(10);
  EXPECT_TRUE(Playing());
}

// Through real datagrams: a client that claims 255 ms of walking in every
// action frame walks no faster than the server's clock allows; a world
// frame damaged in transit into the answer of an action the server has not
// answered yet (and then a few seconds of frames with bits flipped) leaves
// the client playing, its copy of its player where the server has it, and
// a client that keeps naming answers the server never sent is let go,
// told why.
TEST_F(CharacterFramesTest, ClaimedTimeIsBudgetedAndADamagedFrameDoesNotFreezeTheClient) {
  relay = std::make_unique<nettest::LossyRelay>(server->device.ownPort, 7);
  Join();
  MakePlayer(Vector(0, 1.1f, 0));
  for (int i = 0; i < 20; ++i) Round(Walk(0, 0));
  auto along = [&](const Vec4& from) { return Character(player)->state.position.z - from.z; };

  // An honest walk of 50 rounds (500 ms), then as long with every action
  // frame rewritten.
  Vec4 start = Character(player)->state.position;
  for (int i = 0; i < 50; ++i) Round(Walk(PlayerInput::kForward, 0));
  for (int i = 0; i < 20; ++i) Round(Walk(0, 0));
  const float honest = along(start);
  ASSERT_GT(honest, 1.0f);
  start = Character(player)->state.position;
  relay->toServer = cheat::OneLongStep;
  for (int i = 0; i < 50; ++i) Round(Walk(0, 0));
  relay->toServer = nullptr;
  for (int i = 0; i < 20; ++i) Round(Walk(0, 0));
  const float cheated = along(start);
  // 500 ms and the allowance: never the 12.75 s of walking it claimed.
  EXPECT_GT(cheated, 0.5f * honest);
  EXPECT_LT(cheated, 2.0f * honest);
  for (int i = 0; i < 30; ++i) Round(Walk(0, 0));
  ExpectNear(Character(mine)->state.position, Character(player)->state.position, 1e-3f,
             "the cheater's copy, corrected");

  // A world frame comes again (a later sequence number), damaged into the
  // answer of the client's newest action, which the server has not
  // answered yet (frames go at the client's 25 a second, actions at 100).
  worldframes::PeerFrames& frames = worldframes::FramesOf(*client->device.ClientPeer());
  nettest::Bytes last;
  relay->toClient = [&](nettest::Bytes& b) {
    if (cheat::ActionFrame(b)) last = b;
  };
  int32_t bogus = 0;
  for (int i = 0; i < 20 && !bogus; ++i) {
    Round(Walk(PlayerInput::kForward, 0.5f));
    const worldframes::HistoryEntry* e = frames.NewestAnswered();
    if (last.empty() || !e || frames.history.back().number <= e->number) continue;
    bogus = frames.history.back().number;
    nettest::Bytes b = last;
    uint32_t sequence = uint32_t(b[0] & 0x7F) << 24 | uint32_t(b[1]) << 16 |
                        uint32_t(b[2]) << 8 | b[3];
    ++sequence;
    for (int k = 0; k < 4; ++k) b[size_t(k)] = uint8_t(sequence >> (24 - 8 * k));
    cheat::SetFrameNumber(b, bogus);
    cheat::Restamp(b);
    relay->SendToClient(b);
  }
  ASSERT_NE(bogus, 0);
  int rounds = 0;
  for (; rounds < 300; ++rounds) {
    Round(Walk(PlayerInput::kForward, 0.5f));
    const worldframes::HistoryEntry* e = frames.NewestAnswered();
    if (e && e->number > bogus) break;
  }
  EXPECT_LE(rounds, 100) << "a frame the client takes comes within a second";
  // Three seconds of frames with 1 to 4 bits flipped in one of ten.
  std::mt19937 random(11);
  relay->toClient = [&](nettest::Bytes& b) {
    if (!cheat::ActionFrame(b) || random() % 10) return;
    const int flips = 1 + int(random() % 4);
    for (int k = 0; k < flips; ++k) {
      const size_t at = 9 + random() % (b.size() - 9);
      b[at] ^= uint8_t(1u << (random() % 8));
    }
  };
  for (int i = 0; i < 300; ++i) Round(Walk(i % 100 < 50 ? PlayerInput::kForward : 0, 0.01f * i));
  relay->toClient = nullptr;
  const Vec4 before = Character(player)->state.position;
  for (int i = 0; i < 60; ++i) Round(Walk(PlayerInput::kForward, 1.0f));
  EXPECT_TRUE(Playing());
  EXPECT_GT((Character(player)->state.position - before).Length3(), 0.5f) << "it still walks";
  for (int i = 0; i < 30; ++i) Round(Walk(0, 1.0f));
  ExpectNear(Character(mine)->state.position, Character(player)->state.position, 1e-3f,
             "after the damaged frames");

  // A client whose every action frame names an answer never sent.
  client->menu.Take();
  relay->toServer = [](nettest::Bytes& b) {
    if (cheat::ActionFrame(b)) b[8 + 12] = b[8 + 13] = 0x7F;  // the distance
  };
  int left = 0;
  for (; left < 600 && server->device.PeerCount() > 0; ++left) Round(Walk(0, 0));
  EXPECT_EQ(server->device.PeerCount(), 0);
  EXPECT_LE(left, 400) << "within seconds";
  for (int i = 0; i < 3; ++i) Round();
  bool told = false;
  for (const std::string& r : client->menu.Take())
    told = told || r.find("lost track of this client's world frames") != std::string::npos;
  EXPECT_TRUE(told);
}

// Through real datagrams, one world frame damaged on its way in a player's
// position (a bit of the float's mantissa worth a whole unit), the client's
// own player and one it only watches: the frame still read, the client put
// the player there and kept it there, as every later frame was a delta
// against that base and named no change. The client never shows the player
// where the damaged frame said, and ends where the server has it.
TEST_F(CharacterFramesTest, AWorldFrameDamagedInAPlayersPositionMovesNoPlayer) {
  relay = std::make_unique<nettest::LossyRelay>(server->device.ownPort, 7);
  Join();
  // Every frame says what changed of the client's own player.
  server->device.Peer(0)->localPlayerSyncInterval = 0;
  client->device.ClientPeer()->localPlayerSyncInterval = 0;
  MakePlayer(Vector(2.5f, 1.1f, 0));
  // A character only the server moves.
  Entity* walker = server->Box(Vector(2.5f, 1.1f, 6), "walker", false);
  walker->SetPhysicsObject(
      server->physics->CreatePhysicsObject(Vector(2.5f, 1.1f, 6), Quaternion(1, 0, 0, 0),
                                           PhysicsObject::kPlayerKind, walker, 1.0f, -1, false));
  server->device.SetSynchroState(walker, 1);
  walker->SetSynchroState(1);
  for (int i = 0; i < 20 && !Character(CopyOf(walker)); ++i) Round(Walk(0, 0));
  ASSERT_NE(Character(CopyOf(walker)), nullptr);

  struct Case {
    const char* what;
    Entity* original;  // on the server
    Entity* copy;      // on the client
  } const cases[] = {{"its own player", player, mine}, {"another player", walker, CopyOf(walker)}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The case's player walks forward and to the side (yaw 0: along z and
    // x, x in [2, 4) while the damage comes), driven by the client's
    // commands or by the server; the other one stands.
    auto step = [&](uint32_t buttons) {
      PhysicsObject* o = walker->GetPhysicsObject();
      o->actions = c.original == walker ? buttons : 0;
      o->MultiPlayerActionNonPhysic(0, 0, 0.01f);
      Walk(c.original == player ? buttons : 0, 0)();
    };
    for (int i = 0; i < 20; ++i) Round([&] { step(0); });
    const uint32_t diagonal = PlayerInput::kForward | PlayerInput::kRight;
    float said = 0;
    relay->toClient = [&](nettest::Bytes& b) {
      if (said != 0 || !cheat::ActionFrame(b)) return;
      const float x = Character(c.original)->state.position.x;
      uint8_t bytes[4];
      std::memcpy(bytes, &x, 4);
      auto at = std::search(b.begin() + 8, b.end(), bytes, bytes + 4);
      if (at == b.end()) return;
      at[2] ^= 0x40;  // mantissa bit 22: one unit for x in [2, 4)
      std::memcpy(&said, &*at, 4);
    };
    for (int i = 0; i < 40 && said == 0; ++i) Round([&] { step(diagonal); });
    relay->toClient = nullptr;
    ASSERT_NE(said, 0.0f);
    ASSERT_NEAR(std::fabs(said - Character(c.original)->state.position.x), 1.0f, 0.2f);
    // Standing still from here on: x no longer changes.
    int there = 0;
    for (int i = 0; i < 80; ++i) {
      Round([&] { step(0); });
      if (std::fabs(Character(c.copy)->state.position.x - said) < 0.5f) ++there;
    }
    EXPECT_EQ(there, 0) << "rounds the client showed the damaged position";
    ExpectNear(Character(c.copy)->state.position, Character(c.original)->state.position, 1e-3f,
               "the client's copy");
    EXPECT_TRUE(Playing());
  }
}

// Through real datagrams, a server packet whose sequence number was damaged
// on the way into one 100 ahead: taken, it made the client drop the genuine
// packets after it as late, 16 of them (more than half a second without a
// world frame), before it took the stream again.
TEST_F(CharacterFramesTest, AServerPacketNumberedAheadOnTheWayHoldsBackNoFrames) {
  relay = std::make_unique<nettest::LossyRelay>(server->device.ownPort, 7);
  Join();
  MakePlayer(Vector(0, 1.1f, 0));
  for (int i = 0; i < 20; ++i) Round(Walk(0, 0));
  worldframes::PeerFrames& frames = worldframes::FramesOf(*client->device.ClientPeer());
  bool damaged = false;
  relay->toClient = [&](nettest::Bytes& b) {
    if (damaged || !cheat::ActionFrame(b)) return;
    const uint32_t sequence =
        (uint32_t(b[0]) << 24 | uint32_t(b[1]) << 16 | uint32_t(b[2]) << 8 | b[3]) + 100;
    for (int k = 0; k < 4; ++k) b[size_t(k)] = uint8_t(sequence >> (24 - 8 * k));
    damaged = true;
  };
  int32_t last = frames.NewestAnswered()->number;
  int since = 0, longest = 0;
  for (int i = 0; i < 100; ++i) {
    Round(Walk(PlayerInput::kForward, 0));
    const int32_t now = frames.NewestAnswered()->number;
    since = now == last ? since + 1 : 0;
    longest = since > longest ? since : longest;
    last = now;
  }
  ASSERT_TRUE(damaged);
  // Frames come every 4 rounds; one lost leaves 8 without.
  EXPECT_LE(longest, 8) << "rounds without a world frame";
  ExpectNear(Character(mine)->state.position, Character(player)->state.position, 0.5f,
             "the client's copy");
}

// Through real datagrams, one action frame damaged on its way (bits flipped
// that leave it readable): with its number run far ahead, every later
// frame was an old one on the server, so the player stood still there for
// good and the client got no answer again (also when the same bit of its
// distance flipped with it, so that it still named an answered base: the
// server now drops such entries once the client's frames have all come
// far behind them for a while); with its acknowledgement run ahead, the
// server let go of a reliable script message before the client had it. A
// small run ahead costs a few frames.
TEST_F(CharacterFramesTest, ADamagedActionFrameNeitherStopsThePlayerNorLosesAScriptMessage) {
  relay = std::make_unique<nettest::LossyRelay>(server->device.ownPort, 7);
  Join();
  MakePlayer(Vector(0, 1.1f, 0));
  for (int i = 0; i < 20; ++i) Round(Walk(0, 0));
  // The frame's number is the int32 at offset 8 + 2, its acknowledgement
  // the one after it, then the ping and the distance (16 bits each).
  struct Case {
    const char* what;
    size_t at;
    uint8_t bits;
    size_t alsoAt = 0;
    uint8_t alsoBits = 0;
  } const cases[] = {{"the number's bit 30", 8 + 5, 0x40},
                     {"the number's bit 20", 8 + 4, 0x10},
                     {"the number's bit 6", 8 + 2, 0x40},
                     {"the number's bit 3", 8 + 2, 0x08},
                     {"bit 15 of the number and of the distance", 8 + 3, 0x80, 8 + 13, 0x80},
                     {"bit 12 of the number and of the distance", 8 + 3, 0x10, 8 + 13, 0x10}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    bool damaged = false;
    relay->toServer = [&](nettest::Bytes& b) {
      if (damaged || !cheat::ActionFrame(b)) return;
      b[c.at] ^= c.bits;
      if (c.alsoBits) b[c.alsoAt] ^= c.alsoBits;
      damaged = true;
    };
    const Vec4 before = Character(player)->state.position;
    for (int i = 0; i < 60; ++i) Round(Walk(PlayerInput::kForward, 0));
    relay->toServer = nullptr;
    for (int i = 0; i < 30; ++i) Round(Walk(0, 0));
    ASSERT_TRUE(damaged);
    EXPECT_GT(Character(player)->state.position.z - before.z, 1.0f) << "it walks on the server";
    ExpectNear(Character(mine)->state.position, Character(player)->state.position, 1e-3f,
               "the client's copy");
    EXPECT_TRUE(Playing());
  }

  // The world frames lost while the server holds a reliable message, and an
  // action frame acknowledging far more than the server ever numbered.
  relay->toClient = [](nettest::Bytes& b) {
    if (b.size() > 8 && !(b[0] & 0x80) && b[8] == 16) b[8] = 0x7F;
  };
  server->device.SendScriptMessage(Numbered(42), true, false, 255);
  for (int i = 0; i < 2; ++i) Round();
  bool damaged = false;
  relay->toServer = [&](nettest::Bytes& b) {
    if (damaged || !cheat::ActionFrame(b)) return;
    b[8 + 9] ^= 0x40;
    damaged = true;
  };
  for (int i = 0; i < 3; ++i) Round();
  relay->toServer = relay->toClient = nullptr;
  for (int i = 0; i < 20; ++i) Round();
  ASSERT_TRUE(damaged);
  EXPECT_EQ(Heard(), std::vector<std::string>{"42@255"});
}

// A client whose configuration says nothing of how many actions a frame
// carries walks as far on the server through a link that loses and
// reorders its frames (5 % lost, 15 % held back behind the next one) as
// through a clean one: each frame carries the actions the server has not
// answered, so a frame lost or overtaken costs none of them. One action a
// frame lost each such frame's action (a player behind 50 to 100 ms of
// jitter walked at about half its speed on the server).
TEST_F(CharacterFramesTest, AWalkThroughALinkThatLosesAndReordersFramesLosesNoActions) {
  relay = std::make_unique<nettest::LossyRelay>(server->device.ownPort, 21, 5);
  Join();
  MakePlayer(Vector(0, 1.1f, 0));
  for (int i = 0; i < 20; ++i) Round(Walk(0, 0));
  auto walk = [&](bool lossy) {
    const Vec4 start = Character(player)->state.position;
    relay->SetLossy(lossy);
    for (int i = 0; i < 60; ++i) Round(Walk(PlayerInput::kForward, 0));
    relay->SetLossy(false);
    for (int i = 0; i < 30; ++i) Round(Walk(0, 0));
    return Character(player)->state.position.z - start.z;
  };
  const float clean = walk(false);
  ASSERT_GT(clean, 1.0f);
  const float lossy = walk(true);
  EXPECT_GT(relay->dropped + relay->reordered, 5);
  EXPECT_NEAR(lossy, clean, 0.02f * clean);
  ExpectNear(Character(mine)->state.position, Character(player)->state.position, 1e-3f,
             "the client's copy");
}

// While nothing but the client's own commands moves its player, its
// prediction stands (no correction, with and without the periodic full
// check); a push only the server gives makes the client take the server's
// state and replay its later commands, and the two agree again.
// The client's player walks into a box the server shares and shoves it
// along, over a link on which the server hears the client's commands only
// every fourth round (four at once) and the client reads the server's
// frames only every third: the client's player runs ahead of the server's.
// Both sides step their physics. All through the push and after it the
// client's copy of the box is where the server's box was at some moment of
// the last rounds. Left to the client's own simulation, the copy was
// shoved by the client's player, ahead of the server's, to where the
// server's box never went, and snapped back at every frame.
TEST_F(CharacterFramesTest, ABoxAClientsPlayerPushesIsWhereTheServersBoxWas) {
  Join();
  MakePlayer(Vector(0, 1.1f, 0));
  Entity* box = SharedBox(Vector(0, 1.1f, 2.5f));
  PhysicsObject* served = box->GetPhysicsObject();
  ASSERT_NE(served, nullptr);
  auto step = [&](const std::function<void()>& drive) {
    Round(drive);
    server->physics->Tick(0.01f);
    client->physics->Tick(0.01f);
  };
  for (int i = 0; i < 40; ++i) step(Walk(0, 0));
  Entity* copy = CopyOf(box);
  ASSERT_NE(copy, nullptr);
  ASSERT_NE(copy->GetPhysicsObject(), nullptr);
  const Vector start = served->GetPosition();
  lag = 3;
  serverLag = 4;
  std::vector<Vector> history;
  float worst = 0;
  for (int i = 0; i < 160; ++i) {
    step(Walk(i < 80 ? PlayerInput::kForward : 0, 0));
    history.push_back(served->GetPosition());
    const Vector seen = copy->GetPhysicsObject()->GetPosition();
    float nearest = 1e9f;
    for (size_t k = history.size() > 16 ? history.size() - 16 : 0; k < history.size(); ++k)
      nearest = std::min(nearest, (history[k] - seen).Length());
    worst = std::max(worst, nearest);
  }
  EXPECT_GT(served->GetPosition().z - start.z, 2.0f) << "the player pushed the box";
  EXPECT_LT(worst, 0.05f) << "the client's box went where the server's never was";
}

class CharacterCorrectionTest : public CharacterFramesTest,
                                public testing::WithParamInterface<int> {};

TEST_P(CharacterCorrectionTest, APushOnlyTheServerGaveIsCorrectedAndReplayed) {
  const int interval = GetParam();
  Join();
  server->device.Peer(0)->localPlayerSyncInterval = interval;
  client->device.ClientPeer()->localPlayerSyncInterval = interval;
  MakePlayer(Vector(0, 1.1f, 0));
  for (int i = 0; i < 30; ++i) Round(Walk(0, 0));
  lag = 4;
  int corrections = 0;
  for (int i = 0; i < 30; ++i) {
    Round(Walk(PlayerInput::kForward | PlayerInput::kRight, 0.5f));
    corrections += Corrected() ? 1 : 0;
  }
  EXPECT_EQ(corrections, 0);
  Character(player)->AddVelocity(Vec4(0, 8, 0, 0));
  for (int i = 0; i < 30; ++i) {
    Round(Walk(PlayerInput::kForward, 0.5f));
    corrections += Corrected() ? 1 : 0;
  }
  // One correction: the replay of the actions sent since the answered one
  // makes the predictions after it right.
  EXPECT_EQ(corrections, 1);
  for (int i = 0; i < 40; ++i) Round(Walk(0, 0.5f));
  ExpectNear(Character(mine)->state.position, Character(player)->state.position, 1e-3f,
             "after the correction");
  // The last frames needed none.
  int late = 0;
  for (int i = 0; i < 10; ++i) {
    Round(Walk(0, 0.5f));
    late += Corrected() ? 1 : 0;
  }
  EXPECT_EQ(late, 0);
}

// Without the periodic full check (0) and with one every 5 frames.
INSTANTIATE_TEST_SUITE_P(Intervals, CharacterCorrectionTest, testing::Values(0, 5));

}  // namespace
}  // namespace synctest
