// The mesh synchroniser's records and the physics records under them: what
// a server writes of an entity, and what a client rebuilds from it.
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "net/StringHashSystem2.h"
#include "physics/character/MPPlayerController.h"
#include "physics/object/MPMissileController.h"
#include "physics/world/ActiveMeshes.h"
#include "physics/world/PhysicsWorldImpl.h"
#include "render/model/SkeletalAnimation.h"
#include "scene/model/Model.h"
#include "system/ORVSystem.h"
#include "tests/netgame/sync/SyncSides.h"
#include "tests/support/TestFigure.h"

namespace synctest {
namespace {

// One direction of a connection: the sender's tables and the receiver's.
struct Wire {
  StringHashSystem2 sentStrings, receivedStrings;
  PhysicsParamTable sentParams, receivedParams;
  SyncContext Sender() { return {sentStrings, sentParams}; }
  SyncContext Receiver() { return {receivedStrings, receivedParams}; }
};

class SyncRecordsTest : public SyncTest {
 protected:
  // The server's creation record of the entity as number n.
  template <class Synchronizer = MeshSynchronizer>
  std::vector<char> Create(Entity* e, uint32_t n, NetSnapshot& snapshot) {
    Synchronizer s(n, server->device, server->world, e);
    UdpMessage m(4096);
    SyncContext context = wire.Sender();
    EXPECT_TRUE(s.WriteCreate(m, context, snapshot));
    return std::vector<char>(m.GetBuffer(), m.GetBuffer() + m.GetPos());
  }
  // The client reads it with its own synchroniser.
  bool Apply(UdpMessage& m, MeshSynchronizer& s, NetSnapshot& snapshot) {
    uint32_t number = 0;
    uint8_t kind = 9;
    if (!EntitySynchronizer::ReadHeader(m, number, kind) || kind != 0) return false;
    MeshCreate record;
    SyncContext context = wire.Receiver();
    if (!MeshSynchronizer::DecodeCreate(m, context, number, record)) return false;
    return s.ApplyCreate(record, snapshot);
  }
  Wire wire;
};

void ExpectNear(const Vector& a, const Vector& b, float within) {
  EXPECT_NEAR(a.x, b.x, within);
  EXPECT_NEAR(a.y, b.y, within);
  EXPECT_NEAR(a.z, b.z, within);
}

TEST_F(SyncRecordsTest, AClientRebuildsAMovingBoxFromItsCreationRecord) {
  Entity* box = server->Box(Vector(1.25f, 2.5f, -3.75f), "crate 1");
  box->GetPhysicsObject()->SetVel(Vector(0, -2.0f, 0.5f));
  NetSnapshot sent;
  std::vector<char> bytes = Create(box, 7, sent);
  UdpMessage m(bytes.data(), int(bytes.size()));
  ASSERT_NE(sent.Find(7), nullptr);
  EXPECT_EQ(sent.Find(7)->physicsKind, 1);

  MeshSynchronizer mine(7, client->device, client->world, nullptr);
  NetSnapshot applied;
  TakeScriptMessages();
  ASSERT_TRUE(Apply(m, mine, applied));
  EXPECT_EQ(m.GetPos(), m.GetSize());  // the record read to its end
  Entity* copy = mine.GetEntity();
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(std::string(copy->fileName.AsChar()), "Items/crates.dat");
  EXPECT_EQ(std::string(copy->name.AsChar()), "Crate");
  ExpectNear(copy->GetPosition(), box->GetPosition(), 0.006f);
  ASSERT_NE(copy->GetPhysicsObject(), nullptr);
  ExpectNear(copy->GetPhysicsObject()->GetVel(), Vector(0, -2.0f, 0.5f), 0.05f);
  EXPECT_EQ(std::string(copy->GetSynchroString()), "crate 1");
  EXPECT_EQ(client->device.GetEntityNumber(copy), 7u);
  const std::vector<std::string> heard = TakeScriptMessages();
  ASSERT_EQ(heard.size(), 2u);
  EXPECT_EQ(heard[0], "ENTITY_CREATE " + std::to_string(copy->id) + " crate 1");
  EXPECT_EQ(heard[1].rfind("PO_CREATE " + std::to_string(copy->id), 0), 0u);
  ASSERT_NE(applied.Find(7), nullptr);

  // A second creation of the number moves that entity; it makes no other.
  const int entities = client->EntityCount();
  box->SetPositionAndRotation(Vector(4, 5, 6), Quaternion(1, 0, 0, 0));
  box->GetPhysicsObject()->SetPosition(Vector(4, 5, 6));
  NetSnapshot again;
  std::vector<char> secondBytes = Create(box, 7, again);
  UdpMessage second(secondBytes.data(), int(secondBytes.size()));
  ASSERT_TRUE(Apply(second, mine, applied));
  EXPECT_EQ(mine.GetEntity(), copy);
  EXPECT_EQ(client->EntityCount(), entities);
  ExpectNear(copy->GetPosition(), Vector(4, 5, 6), 0.006f);
  EXPECT_TRUE(TakeScriptMessages().empty());  // known: no second ENTITY_CREATE
}

// Every cut of a record, and values no writer makes, are refused whole: the
// client's world and tables stay as they were.
TEST_F(SyncRecordsTest, ADamagedCreationRecordChangesNothing) {
  Entity* box = server->Box(Vector(1, 2, 3), "crate");
  NetSnapshot sent;
  std::vector<char> wholeBytes = Create(box, 3, sent);
  const UdpMessage whole(wholeBytes.data(), int(wholeBytes.size()));
  const int size = whole.GetSize();
  const int entities = client->EntityCount();
  for (int cut = 0; cut < size; ++cut) {
    Wire fresh;
    UdpMessage m(whole.GetBuffer(), cut);
    uint32_t number = 0;
    uint8_t kind = 0;
    MeshCreate record;
    SyncContext context = fresh.Receiver();
    const bool read = EntitySynchronizer::ReadHeader(m, number, kind) &&
                      MeshSynchronizer::DecodeCreate(m, context, number, record);
    EXPECT_FALSE(read) << "cut at " << cut << " of " << size;
  }
  // A physics kind beyond the four, a sync-text flag other than 0 or 1.
  struct Case {
    const char* what;
    int offsetFromKind;
    uint8_t value;
  };
  // The kind byte follows header (1), index (2), two texts, scale, flags.
  const int kindAt = 1 + 2 + (2 + 17) + (2 + 6) + 4 + 4;
  ASSERT_EQ(uint8_t(whole.GetBuffer()[kindAt]), 1);
  for (const Case& c : {Case{"physics kind 9", 0, 9}, Case{"physics kind 4", 0, 4},
                        Case{"sync flag 2", 1 + 8 + 6, 2}}) {
    Wire fresh;
    std::vector<char> bytes(whole.GetBuffer(), whole.GetBuffer() + size);
    bytes[size_t(kindAt + c.offsetFromKind)] = char(c.value);
    UdpMessage m(bytes.data(), size);
    uint32_t number = 0;
    uint8_t kind = 0;
    MeshCreate record;
    SyncContext context = fresh.Receiver();
    ASSERT_TRUE(EntitySynchronizer::ReadHeader(m, number, kind));
    EXPECT_FALSE(MeshSynchronizer::DecodeCreate(m, context, number, record)) << c.what;
  }
  EXPECT_EQ(client->EntityCount(), entities);
}

// A movable level mesh both sides loaded with the level: the client takes
// its own over (moved, given the text) instead of making another.
TEST_F(SyncRecordsTest, ALevelMeshWithAnActiveMeshIndexIsTakenOverNotMadeAgain) {
  Entity* original = server->Box(Vector(1, 2, 3), "door");
  Entity* own = client->Box(Vector(1, 0, 3));
  ASSERT_EQ(server->physics->Impl().ActiveMeshes().AddSlot(original->GetPhysicsObject()), 0);
  ASSERT_EQ(client->physics->Impl().ActiveMeshes().AddSlot(own->GetPhysicsObject()), 0);
  NetSnapshot sent;
  std::vector<char> bytes = Create(original, 6, sent);
  EXPECT_EQ(int16_t(uint8_t(bytes[1]) | uint8_t(bytes[2]) << 8), 0);  // the index
  UdpMessage m(bytes.data(), int(bytes.size()));
  MeshSynchronizer mine(6, client->device, client->world, nullptr);
  NetSnapshot applied;
  const int entities = client->EntityCount();
  TakeScriptMessages();
  ASSERT_TRUE(Apply(m, mine, applied));
  EXPECT_EQ(mine.GetEntity(), own);
  EXPECT_EQ(client->EntityCount(), entities);
  ExpectNear(own->GetPosition(), Vector(1, 2, 3), 0.006f);
  EXPECT_EQ(std::string(own->GetSynchroString()), "door");
  EXPECT_EQ(client->device.GetEntityNumber(own), 6u);
  EXPECT_EQ(TakeScriptMessages().front(), "ENTITY_CREATE " + std::to_string(own->id) + " door");
}

TEST_F(SyncRecordsTest, APackageTheClientLacksMakesNoEntity) {
  Entity* box = server->Box(Vector(1, 2, 3));
  box->name = "Missing";
  NetSnapshot sent;
  std::vector<char> bytes = Create(box, 4, sent);
  UdpMessage m(bytes.data(), int(bytes.size()));
  MeshSynchronizer mine(4, client->device, client->world, nullptr);
  NetSnapshot applied;
  const int entities = client->EntityCount();
  EXPECT_FALSE(Apply(m, mine, applied));
  EXPECT_EQ(mine.GetEntity(), nullptr);
  EXPECT_EQ(applied.Find(4), nullptr);
  EXPECT_EQ(client->EntityCount(), entities);
}

// The table sends a set of parameters once: an index alone once the
// receiver is known to hold it.
TEST_F(SyncRecordsTest, BodiesWithTheSameParametersShareOneTableEntry) {
  PhysicsParams a;
  a.mass = 10;
  a.kind = 1;
  PhysicsParams b = a;
  b.mass = 20;
  PhysicsParamTable sender;
  struct Step {
    const PhysicsParams* params;
    uint16_t boundary;
    int bytes;
    uint16_t index;
  };
  const Step steps[] = {
      {&a, 0, 2 + PhysicsParams::kWireBytes, 0},  // new
      {&a, 0, 2 + PhysicsParams::kWireBytes, 0},  // the receiver may not hold it yet
      {&a, 1, 2, 0},                              // it does
      {&b, 1, 2 + PhysicsParams::kWireBytes, 1},  // a second set
  };
  PhysicsParamTable receiver;
  for (const Step& s : steps) {
    sender.sendBoundary = s.boundary;
    receiver.receiveBoundary = s.boundary;
    UdpMessage m(64);
    sender.Write(m, *s.params);
    EXPECT_EQ(m.GetPos(), s.bytes);
    EXPECT_EQ(uint16_t(uint8_t(m.GetBuffer()[0]) | uint8_t(m.GetBuffer()[1]) << 8), s.index);
    m.EndWriting();
    m.SeekToBegin();
    PhysicsParams read;
    ASSERT_TRUE(receiver.Read(m, read));
    EXPECT_TRUE(read == *s.params);
    EXPECT_EQ(m.GetPos(), m.GetSize());
  }
  EXPECT_EQ(sender.Count(), 2);
  EXPECT_EQ(receiver.Count(), 2);
}

// An entry made by a lost frame: a later one names an index beyond the
// receiver's count with its record (kept at its place), or without it
// (refused: nothing is read from outside the table).
TEST_F(SyncRecordsTest, AParameterIndexBeyondTheTableIsKeptOrRefusedNeverReadOutside) {
  PhysicsParams p;
  p.mass = 3;
  PhysicsParamTable receiver;
  UdpMessage with(64);
  with.WriteUShort(5);
  p.Write(with);
  with.EndWriting();
  with.SeekToBegin();
  PhysicsParams read;
  ASSERT_TRUE(receiver.Read(with, read));
  EXPECT_EQ(read.mass, 3.0f);
  EXPECT_EQ(receiver.Count(), 6);

  receiver.receiveBoundary = 6;
  for (uint16_t index : {uint16_t(5), uint16_t(2), uint16_t(400)}) {
    UdpMessage alone(8);
    alone.WriteUShort(index);
    alone.EndWriting();
    alone.SeekToBegin();
    PhysicsParams got;
    EXPECT_EQ(receiver.Read(alone, got), index == 5) << index;
    if (index == 5) {
      EXPECT_EQ(got.mass, 3.0f);
    }
  }
}

// What an update record costs: nothing for a box at rest, one byte of
// orientation for a turn about the vertical axis, nothing for an entity
// without physics turned by a full turn.
TEST_F(SyncRecordsTest, UpdatesCarryOnlyWhatChanged) {
  Entity* box = server->Box(Vector(1, 2, 3));
  NetSnapshot base;
  Create(box, 2, base);
  const NetEntityRecord record = *base.Find(2);
  MeshSynchronizer s(2, server->device, server->world, box);
  SyncContext context = wire.Sender();
  {
    UdpMessage m(256);
    NetSnapshot next;
    EXPECT_FALSE(s.WriteUpdate(m, context, next, record));
    EXPECT_EQ(m.GetPos(), 0);
    ASSERT_NE(next.Find(2), nullptr);  // the record is kept all the same
  }
  {
    const float half = 0.3f;
    box->GetPhysicsObject()->SetRotQuaternion(Quaternion(std::cos(half), 0, std::sin(half), 0));
    UdpMessage m(256);
    NetSnapshot next;
    ASSERT_TRUE(s.WriteUpdate(m, context, next, record));
    EXPECT_EQ(uint8_t(m.GetBuffer()[1]), EntitySynchronizer::kStateDelta);
    // Header, update flags, delta flags, the position when the turn moved
    // the body's reference point, and one byte of yaw.
    const uint8_t delta = uint8_t(m.GetBuffer()[2]);
    EXPECT_EQ(delta & ~0x01, 0x02);
    EXPECT_EQ(m.GetPos(), 1 + 1 + 1 + ((delta & 0x01) ? 8 : 0) + 1);
  }
  Entity* sign = server->Box(Vector(0, 1, 0), nullptr, false);
  sign->SetRotation(Quaternion(0.6f, 0.8f, 0, 0));
  NetSnapshot signBase;
  Create(sign, 9, signBase);
  MeshSynchronizer t(9, server->device, server->world, sign);
  sign->SetRotation(Quaternion(-0.6f, -0.8f, 0, 0));
  UdpMessage m(256);
  NetSnapshot next;
  EXPECT_FALSE(t.WriteUpdate(m, context, next, *signBase.Find(9)));
  sign->SetPosition(Vector(0, 2, 0));
  EXPECT_TRUE(t.WriteUpdate(m, context, next, *signBase.Find(9)));
  EXPECT_EQ(uint8_t(m.GetBuffer()[1]), EntitySynchronizer::kPosition);
}

// An update read on the client moves the copy; one that runs short or
// carries a delta for an entity without physics is refused.
TEST_F(SyncRecordsTest, AClientAppliesAnUpdateAndRefusesADamagedOne) {
  Entity* box = server->Box(Vector(1, 2, 3));
  NetSnapshot base;
  std::vector<char> createBytes = Create(box, 2, base);
  UdpMessage create(createBytes.data(), int(createBytes.size()));
  MeshSynchronizer mine(2, client->device, client->world, nullptr);
  NetSnapshot applied;
  ASSERT_TRUE(Apply(create, mine, applied));

  box->GetPhysicsObject()->SetPosition(Vector(1, 1, 3));
  box->GetPhysicsObject()->SetVel(Vector(0, -4, 0));
  MeshSynchronizer s(2, server->device, server->world, box);
  SyncContext context = wire.Sender();
  UdpMessage m(256);
  NetSnapshot next;
  ASSERT_TRUE(s.WriteUpdate(m, context, next, *base.Find(2)));
  m.EndWriting();
  for (int cut = 0; cut < m.GetSize(); ++cut) {
    UdpMessage part(m.GetBuffer(), cut);
    uint32_t number = 0;
    uint8_t kind = 0;
    MeshUpdate u;
    SyncContext receiver = wire.Receiver();
    EXPECT_FALSE(EntitySynchronizer::ReadHeader(part, number, kind) &&
                 MeshSynchronizer::DecodeUpdate(part, receiver, *applied.Find(2), u))
        << cut;
  }
  m.SeekToBegin();
  uint32_t number = 0;
  uint8_t kind = 0;
  ASSERT_TRUE(EntitySynchronizer::ReadHeader(m, number, kind));
  MeshUpdate u;
  SyncContext receiver = wire.Receiver();
  ASSERT_TRUE(MeshSynchronizer::DecodeUpdate(m, receiver, *applied.Find(2), u));
  NetSnapshot after;
  mine.ApplyUpdate(u, after);
  ExpectNear(mine.GetEntity()->GetPhysicsObject()->GetPosition(), Vector(1, 1, 3), 0.006f);
  ExpectNear(mine.GetEntity()->GetPhysicsObject()->GetVel(), Vector(0, -4, 0), 0.05f);

  // A state delta for a record without physics cannot come from a server.
  NetEntityRecord bare = *applied.Find(2);
  bare.physicsKind = 0;
  m.SeekToBegin();
  ASSERT_TRUE(EntitySynchronizer::ReadHeader(m, number, kind));
  EXPECT_FALSE(MeshSynchronizer::DecodeUpdate(m, receiver, bare, u));
}

TEST_F(SyncRecordsTest, DeletingACopyTellsTheScriptsOnlyWhenItHasASyncText) {
  for (const char* text : {"barrel", static_cast<const char*>(nullptr)}) {
    Entity* copy = client->Box(Vector(0, 0, 0), text);
    const int id = copy->id;
    MeshSynchronizer s(11, client->device, client->world, copy);
    client->device.MapEntityNumber(copy, 11);
    TakeScriptMessages();
    s.Delete();
    const std::vector<std::string> heard = TakeScriptMessages();
    if (text) {
      ASSERT_EQ(heard.size(), 1u);
      EXPECT_EQ(heard[0], "ENTITY_DELETE " + std::to_string(id) + " barrel");
    } else {
      EXPECT_TRUE(heard.empty());
    }
    EXPECT_EQ(client->device.GetEntityNumber(copy), EntityNumberMap::kNoNumber);
    client->world.DeleteDelayedEntities();
    EXPECT_EQ(client->world.GetEntityByIndex(id), nullptr);
    EXPECT_EQ(s.GetEntity(), nullptr);
  }
}

// A player character travels as its movement state and its command: the
// client's copy gets a character in the same state, every cut of the record
// is refused, and the updates carry the other-player delta (bit 2) or the
// receiving client's own delta (bit 3), which the client compares with
// what it predicted.
class CharacterRecordsTest : public SyncRecordsTest {
 protected:
  void SetUp() override {
    previousEngine = GEngine;
    engine.state = kStateServer;  // characters exist outside single-player
    GEngine = &engine;
    SyncRecordsTest::SetUp();
  }
  void TearDown() override {
    SyncRecordsTest::TearDown();
    GEngine = previousEngine;
  }
  Entity* Player(const Vector& at) {
    Entity* e = server->Box(at, "hero", false);
    e->SetPhysicsObject(server->physics->CreatePhysicsObject(
        at, Quaternion(1, 0, 0, 0), PhysicsObject::kPlayerKind, e, 1.0f, -1, false));
    return e;
  }
  static MPPlayerController& Character(Entity* e) {
    return *e->GetPhysicsObject()->CharacterController();
  }
  // The update of the server's player against the base, read and applied
  // on the client's copy; the applied snapshot's correction flag.
  bool Update(Entity* original, MeshSynchronizer& mine, const NetEntityRecord& base,
              uint32_t receiver, uint8_t expectFlags, const MovementState* predicted) {
    MeshSynchronizer s(base.number, server->device, server->world, original);
    SyncContext context = wire.Sender();
    context.player = receiver;
    UdpMessage m(256);
    NetSnapshot next;
    EXPECT_TRUE(s.WriteUpdate(m, context, next, base));
    EXPECT_EQ(uint8_t(m.GetBuffer()[1]), expectFlags);
    m.EndWriting();
    m.SeekToBegin();
    uint32_t number = 0;
    uint8_t kind = 0;
    MeshUpdate u;
    SyncContext reading = wire.Receiver();
    EXPECT_TRUE(EntitySynchronizer::ReadHeader(m, number, kind) &&
                MeshSynchronizer::DecodeUpdate(m, reading, base, u));
    NetSnapshot after;
    mine.ApplyUpdate(u, after, predicted);
    return after.correction;
  }
  ORVSystem engine;
  ORVSystem* previousEngine = nullptr;
};

TEST_F(CharacterRecordsTest, ACharacterTravelsWithItsMovementStateAndCommand) {
  Entity* hero = Player(Vector(3, 1.1f, -2));
  MPPlayerController& c = Character(hero);
  c.quantVelocity[0] = 120;
  c.quantVelocity[1] = -40;
  c.speedLimit = 700;
  c.landedMs = 9;
  c.onGround = 1;
  c.hopWindow = 1;
  c.moveButtons = PlayerInput::kForward | PlayerInput::kLeft;
  c.mpByte = 5;
  c.lastInput.buttons = 0x22;
  c.lastInput.yaw = 1234;
  c.lastInput.pitch = -300;
  NetSnapshot sent;
  std::vector<char> bytes = Create(hero, 7, sent);
  ASSERT_NE(sent.Find(7), nullptr);
  EXPECT_EQ(sent.Find(7)->physicsKind, 2);
  for (int cut = 0; cut < int(bytes.size()); ++cut) {
    Wire fresh;
    UdpMessage m(bytes.data(), cut);
    uint32_t number = 0;
    uint8_t kind = 0;
    MeshCreate record;
    SyncContext context = fresh.Receiver();
    EXPECT_FALSE(EntitySynchronizer::ReadHeader(m, number, kind) &&
                 MeshSynchronizer::DecodeCreate(m, context, number, record))
        << "cut at " << cut;
  }
  UdpMessage m(bytes.data(), int(bytes.size()));
  MeshSynchronizer mine(7, client->device, client->world, nullptr);
  NetSnapshot applied;
  TakeScriptMessages();
  ASSERT_TRUE(Apply(m, mine, applied));
  EXPECT_EQ(m.GetPos(), m.GetSize());
  Entity* copy = mine.GetEntity();
  ASSERT_NE(copy, nullptr);
  ASSERT_NE(copy->GetPhysicsObject(), nullptr);
  ASSERT_NE(copy->GetPhysicsObject()->CharacterController(), nullptr);
  const MovementState there = MovementState::Capture(*copy->GetPhysicsObject());
  const MovementState here = MovementState::Capture(*hero->GetPhysicsObject());
  EXPECT_TRUE(there == here);
  EXPECT_EQ(there.b4, 5);
  EXPECT_EQ(Character(copy).lastInput.yaw, 1234);
  EXPECT_EQ(Character(copy).lastInput.pitch, -300);
  EXPECT_EQ(copy->GetPhysicsObject()->actions, 0x22u);
  const std::vector<std::string> heard = TakeScriptMessages();
  ASSERT_EQ(heard.size(), 2u);
  EXPECT_EQ(heard[1].rfind("PO_CREATE " + std::to_string(copy->id), 0), 0u);

  const NetEntityRecord base = *applied.Find(7);
  struct Case {
    const char* what;
    uint32_t receiver;  // 7: the client's own player
    uint8_t flags;
    bool predictionHolds;
    bool correction;
  };
  const Case cases[] = {
      {"another client's player", 99, EntitySynchronizer::kOtherPlayer, false, true},
      {"its own, as predicted", 7, EntitySynchronizer::kStateDelta, true, false},
      {"its own, pushed on the server", 7, EntitySynchronizer::kStateDelta, false, true},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    // The copy stands where the base says; the server's player moved on.
    MovementState::Capture(*hero->GetPhysicsObject()).Apply(*copy->GetPhysicsObject());
    c.state.position = Vec4(3.5f, 1.1f, -2.25f, 0);
    c.quantVelocity[2] = 300;
    MovementState predicted = MovementState::Capture(*hero->GetPhysicsObject());
    if (!k.predictionHolds) predicted.v.x += 1;
    EXPECT_EQ(Update(hero, mine, base, k.receiver, k.flags, &predicted), k.correction);
    const MovementState now = MovementState::Capture(*copy->GetPhysicsObject());
    if (k.predictionHolds) {
      // Nothing to correct: the copy keeps the client's own state.
      EXPECT_NEAR(now.v.x, 3.0f, 1e-5f);
    } else {
      EXPECT_NEAR(now.v.x, 3.5f, 1e-5f);
      EXPECT_NEAR(now.v.z, -2.25f, 1e-5f);
      EXPECT_EQ(now.s3, 300);
    }
    c.state.position = Vec4(3, 1.1f, -2, 0);
    c.quantVelocity[2] = 0;
  }
}
// A missile travels once, as its flight's state: the client's copy flies
// from the same state, caught up by the physics steps the frame took to
// come (a count no frame could honestly need stops at the bound), and no
// update follows it.
TEST_F(CharacterRecordsTest, AMissileFliesFromItsRecordCaughtUpByBoundedSteps) {
  Entity* rocket = server->Box(Vector(1, 4, 2), "rocket", false);
  rocket->SetPhysicsObject(server->physics->CreatePhysicsObject(
      Vector(1, 4, 2), Quaternion(1, 0, 0, 0), 1, rocket, 0.2f, -1, false));
  PhysicsObject* body = rocket->GetPhysicsObject();
  body->SetMPMissileController(4);  // falls and bounces high
  ASSERT_NE(body->Flight(), nullptr);
  MPMissileController& flight = *body->Flight()->Controller();
  flight.SetVelocity(Vector(12, 3, -1));
  NetSnapshot sent;
  std::vector<char> bytes = Create(rocket, 11, sent);
  ASSERT_NE(sent.Find(11), nullptr);
  EXPECT_EQ(sent.Find(11)->physicsKind, 3);
  for (int cut = 0; cut < int(bytes.size()); ++cut) {
    Wire fresh;
    UdpMessage m(bytes.data(), cut);
    uint32_t number = 0;
    uint8_t kind = 0;
    MeshCreate record;
    SyncContext context = fresh.Receiver();
    EXPECT_FALSE(EntitySynchronizer::ReadHeader(m, number, kind) &&
                 MeshSynchronizer::DecodeCreate(m, context, number, record))
        << "cut at " << cut;
  }
  // Copies made after 0 and 3 steps of 22 ms, and after a count far past
  // the bound, each beside the server's flight advanced as far (one at a
  // time: copies in one place would hit each other).
  constexpr int kStepMs = 22;
  struct Case {
    const char* what;
    uint32_t steps;
    uint32_t advanced;
  };
  uint32_t simulated = 0;
  for (const Case& c : {Case{"no catch-up", 0, 0}, Case{"three steps", 3, 3},
                        Case{"the bound", 0xFFFFFFFFu, syncrecords::kMostCatchUpSteps}}) {
    SCOPED_TRACE(c.what);
    for (; simulated < c.advanced; ++simulated) flight.Simulate(kStepMs);
    Wire fresh;
    UdpMessage m(bytes.data(), int(bytes.size()));
    uint32_t number = 0;
    uint8_t kind = 0;
    MeshCreate record;
    SyncContext context = fresh.Receiver();
    context.catchUpSteps = c.steps;
    context.stepMs = kStepMs;
    ASSERT_TRUE(EntitySynchronizer::ReadHeader(m, number, kind) &&
                MeshSynchronizer::DecodeCreate(m, context, number, record));
    MeshSynchronizer mine(11, client->device, client->world, nullptr);
    NetSnapshot applied;
    ASSERT_TRUE(mine.ApplyCreate(record, applied));
    PhysicsObject* o = mine.GetEntity() ? mine.GetEntity()->GetPhysicsObject() : nullptr;
    MPMissileController* copy = o && o->Flight() ? o->Flight()->Controller() : nullptr;
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->state.position.x, flight.state.position.x);
    EXPECT_EQ(copy->state.position.y, flight.state.position.y);
    EXPECT_EQ(copy->state.position.z, flight.state.position.z);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(copy->state.velocity[i], flight.state.velocity[i]);
    EXPECT_EQ(copy->state.flags, flight.state.flags);
    EXPECT_EQ(copy->bounciness, flight.bounciness);
    mine.Delete();
    client->world.DeleteDelayedEntities();
  }

  // Nothing follows the creation.
  MeshSynchronizer s(11, server->device, server->world, rocket);
  SyncContext context = wire.Sender();
  UdpMessage m(256);
  NetSnapshot next;
  EXPECT_FALSE(s.WriteUpdate(m, context, next, *sent.Find(11)));
  EXPECT_EQ(m.GetPos(), 0);
}
// Every kind of missile bounces on the client as on the server: the record
// carries bounciness only as two flags, so a kind with none of them whose
// bounciness is not 1 (kind 6 slides, with 0) goes with the flag of its
// bounciness.
TEST_F(CharacterRecordsTest, EveryMissileKindBouncesOnTheClientAsOnTheServer) {
  for (uint32_t kind = 0; kind < 8; ++kind) {
    SCOPED_TRACE(testing::Message() << "kind " << kind);
    Entity* rocket = server->Box(Vector(1, 4, 2), "rocket", false);
    rocket->SetPhysicsObject(server->physics->CreatePhysicsObject(
        Vector(1, 4, 2), Quaternion(1, 0, 0, 0), 1, rocket, 0.2f, -1, false));
    rocket->GetPhysicsObject()->SetMPMissileController(kind);
    const MPMissileController& flight = *rocket->GetPhysicsObject()->Flight()->Controller();
    const uint32_t number = 20 + kind;
    NetSnapshot sent;
    std::vector<char> bytes = Create(rocket, number, sent);
    Wire fresh;
    UdpMessage m(bytes.data(), int(bytes.size()));
    uint32_t read = 0;
    uint8_t header = 0;
    MeshCreate record;
    SyncContext context = fresh.Receiver();
    ASSERT_TRUE(EntitySynchronizer::ReadHeader(m, read, header) &&
                MeshSynchronizer::DecodeCreate(m, context, read, record));
    MeshSynchronizer mine(number, client->device, client->world, nullptr);
    NetSnapshot applied;
    ASSERT_TRUE(mine.ApplyCreate(record, applied));
    PhysicsObject* o = mine.GetEntity() ? mine.GetEntity()->GetPhysicsObject() : nullptr;
    MPMissileController* copy = o && o->Flight() ? o->Flight()->Controller() : nullptr;
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->bounciness, flight.bounciness);
    mine.Delete();
    client->world.DeleteDelayedEntities();
    server->world.DeleteEntity(rocket);
  }
}
// Update flags no server writes for the entity's physics kind are refused
// whatever bytes follow: a delta of the wrong kind is never read as
// another kind's.
TEST_F(SyncRecordsTest, AnUpdateWhoseFlagsDoNotFitTheEntitysKindIsRefused) {
  using S = EntitySynchronizer;
  struct Case {
    const char* what;
    uint8_t baseKind;
    std::vector<uint8_t> bytes;  // after the header; zeros follow
  };
  const Case cases[] = {
      {"an unknown flag", 1, {0x40}},
      {"another player's delta for a rigid body", 1, {S::kOtherPlayer}},
      {"both character deltas", 2, {S::kOtherPlayer | S::kStateDelta}},
      {"a place for a character", 2, {S::kPosition}},
      {"a delta for a missile", 3, {S::kStateDelta}},
      {"another player's delta without physics", 0, {S::kOtherPlayer}},
      {"a gained body of kind 9", 0, {S::kGainedPhysics, 9}},
      {"a gained character with a delta", 0, {S::kGainedPhysics | S::kStateDelta, 2}},
  };
  for (const Case& c : cases) {
    std::vector<char> bytes(c.bytes.begin(), c.bytes.end());
    bytes.resize(bytes.size() + 96, 0);
    UdpMessage m(bytes.data(), int(bytes.size()));
    NetEntityRecord base;
    base.number = 4;
    base.physicsKind = c.baseKind;
    MeshUpdate u;
    SyncContext context = wire.Receiver();
    EXPECT_FALSE(MeshSynchronizer::DecodeUpdate(m, context, base, u)) << c.what;
  }
}
}  // namespace
}  // namespace synctest

namespace synctest {
namespace {

// A model of the test figure on each side (each world its own mesh cache).
class ModelSyncRecordsTest : public SyncRecordsTest {
 protected:
  void SetUp() override {
    SyncRecordsTest::SetUp();
    ASSERT_TRUE(figure.ok);
  }
  static Model* Make(World& in, const char* name) {
    Entity* entity = in.CreateEntity(kEntityModel, TestFigure::kName, name);
    if (!entity) return nullptr;
    in.AddEntity(entity);
    return entity->AsModel();
  }
  static bool Decode(UdpMessage& m, Wire& on, MeshCreate& record) {
    uint32_t number = 0;
    uint8_t kind = 9;
    SyncContext context = on.Receiver();
    return EntitySynchronizer::ReadHeader(m, number, kind) && kind == EntitySynchronizer::kModel &&
           MeshSynchronizer::DecodeCreate(m, context, number, record, EntitySynchronizer::kModel);
  }
  // A walking model with a run fading in on top, its walk's root movement
  // taken out as a curve, turned and placed.
  Model* Strider(uint8_t syncState) {
    Model* model = Make(server->world, "walker");
    if (!model || !model->GetMesh()) return nullptr;
    const int walk = model->LoadAnimation("walk", true, -1);
    const int run = model->LoadAnimation("run", false, -1);
    model->SetAnimationMovementCurve(walk, String("ROOOT"), 4);
    model->ActivateAnimation(walk, true, 1.0f, 0.0f, false);
    server->world.Tick(0.3f);
    model->ActivateAnimation(run, false, 1.5f, 0.5f, true);
    server->world.Tick(0.2f);
    model->SetPositionAndRotation(Vector(1.5f, 0, -2), Quaternion(0.8f, 0, 0.6f, 0));
    model->SetSynchroString("walker");
    model->SetSynchroState(syncState);
    return model;
  }

  TestFigure figure;
};

TEST_F(ModelSyncRecordsTest, AModelIsRebuiltWithItsClipsAndPlayingLayers) {
  Model* model = Strider(kSyncOn | kSyncExtended);
  ASSERT_NE(model, nullptr);
  ASSERT_EQ(model->layers.Count(), 2);
  NetSnapshot sent;
  std::vector<char> bytes = Create<ModelSynchronizer>(model, 5, sent);
  UdpMessage m(bytes.data(), int(bytes.size()));
  MeshCreate record;
  ASSERT_TRUE(Decode(m, wire, record));
  EXPECT_EQ(m.GetPos(), m.GetSize());
  ASSERT_TRUE(record.animated);

  ModelSynchronizer mine(5, client->device, client->world, nullptr);
  NetSnapshot applied;
  TakeScriptMessages();
  ASSERT_TRUE(mine.ApplyCreate(record, applied));
  Model* copy = mine.GetEntity() ? mine.GetEntity()->AsModel() : nullptr;
  ASSERT_NE(copy, nullptr);
  ASSERT_NE(copy->GetMesh(), nullptr);
  EXPECT_NE(copy->GetMesh(), model->GetMesh());
  EXPECT_EQ(std::string(copy->fileName.AsChar()), TestFigure::kName);
  EXPECT_EQ(std::string(copy->name.AsChar()), "walker");
  ExpectNear(copy->GetPosition(), Vector(1.5f, 0, -2), 0.006f);
  EXPECT_NEAR(std::fabs(copy->GetRotation().w), 0.8f, 0.01f);
  EXPECT_NEAR(std::fabs(copy->GetRotation().y), 0.6f, 0.01f);
  EXPECT_EQ(std::string(copy->GetSynchroString()), "walker");
  // The clips at the server's slots, with their loop flags and curves.
  for (int slot : {1, 2}) {
    const SkeletalAnimation* theirs = model->ClipAt(slot);
    const SkeletalAnimation* ours = copy->ClipAt(slot);
    ASSERT_NE(ours, nullptr) << slot;
    EXPECT_EQ(std::string(ours->name.AsChar()), theirs->name.AsChar());
    EXPECT_EQ(ours->loop, theirs->loop);
  }
  const auto* walk = dynamic_cast<const KeyframeAnimation*>(copy->ClipAt(1));
  ASSERT_NE(walk, nullptr);
  EXPECT_NE(walk->GetCurve(), nullptr);
  // The layers as the server's, each on the clip of its slot.
  ASSERT_EQ(copy->layers.Count(), 2);
  for (int k = 0; k < 2; ++k) {
    const AnimationLayer& a = model->layers[k];
    const AnimationLayer& b = copy->layers[k];
    EXPECT_EQ(b.clip, copy->ClipAt(k == 0 ? 2 : 1)) << k;
    EXPECT_EQ(b.time, a.time) << k;
    EXPECT_EQ(b.weight, a.weight) << k;
    EXPECT_EQ(b.speed, a.speed) << k;
    EXPECT_EQ(b.loop, a.loop) << k;
    EXPECT_EQ(b.waitForFullWeight, a.waitForFullWeight) << k;
    EXPECT_EQ(b.fadeLength, a.fadeLength) << k;
  }
  // Both sides play on alike.
  server->world.Tick(0.25f);
  client->world.Tick(0.25f);
  ASSERT_EQ(copy->layers.Count(), model->layers.Count());
  EXPECT_NEAR(copy->layers[0].weight, model->layers[0].weight, 1e-5f);
  EXPECT_NEAR(copy->layers[0].time, model->layers[0].time, 1e-5f);
}

// Without the extended bit a model travels without its animation.
TEST_F(ModelSyncRecordsTest, AModelWithoutItsExtendedStateTravelsWithoutAnimation) {
  Model* model = Strider(kSyncOn);
  ASSERT_NE(model, nullptr);
  NetSnapshot sent;
  std::vector<char> bytes = Create<ModelSynchronizer>(model, 5, sent);
  UdpMessage m(bytes.data(), int(bytes.size()));
  MeshCreate record;
  ASSERT_TRUE(Decode(m, wire, record));
  EXPECT_FALSE(record.animated);
  ModelSynchronizer mine(5, client->device, client->world, nullptr);
  NetSnapshot applied;
  ASSERT_TRUE(mine.ApplyCreate(record, applied));
  ASSERT_NE(mine.GetEntity()->AsModel(), nullptr);
  EXPECT_EQ(mine.GetEntity()->AsModel()->layers.Count(), 0);
  // A mesh synchroniser takes no model's record, nor a model's a mesh's.
  MeshSynchronizer other(6, client->device, client->world, nullptr);
  EXPECT_FALSE(other.ApplyCreate(record, applied));
  EXPECT_EQ(other.GetEntity(), nullptr);
}

// Every cut of a model's record, and flags no writer makes, are refused.
TEST_F(ModelSyncRecordsTest, ADamagedModelRecordIsRefusedWhole) {
  Model* model = Strider(kSyncOn | kSyncExtended);
  ASSERT_NE(model, nullptr);
  NetSnapshot sent;
  std::vector<char> whole = Create<ModelSynchronizer>(model, 5, sent);
  for (size_t cut = 0; cut < whole.size(); ++cut) {
    Wire fresh;
    UdpMessage m(whole.data(), int(cut));
    MeshCreate record;
    EXPECT_FALSE(Decode(m, fresh, record)) << "cut at " << cut << " of " << whole.size();
  }
  // Header (1), texts "fig" and "walker", scale, flags, physics kind,
  // position (8), orientation (6): the animated byte.
  const size_t animatedAt = 1 + (2 + 4) + (2 + 7) + 4 + 4 + 1 + 8 + 6;
  ASSERT_EQ(whole[animatedAt], 1);
  // Then the sync text (1 + 2 + 7), the slot count, slot 1's name and its
  // loop and curve bytes.
  const size_t slotsAt = animatedAt + 1 + 1 + 2 + 7;
  ASSERT_EQ(whole[slotsAt], 3);  // the ragdoll's slot, walk and run
  const size_t loopAt = slotsAt + 1 + 2 + 5;
  ASSERT_EQ(whole[loopAt], 1);
  const size_t channelsAt = whole.size() - 1 - 2 * ModelAnimation::kChannelBytes;
  ASSERT_EQ(whole[channelsAt], 2);
  struct Case {
    const char* what;
    size_t at;
    char value;
  };
  for (const Case& c : {Case{"animated 2", animatedAt, 2}, Case{"loop 2", loopAt, 2},
                        Case{"curve 7", loopAt + 1, 7},
                        Case{"channel flags 4", channelsAt + 1 + 9, 4},
                        Case{"channels past the end", channelsAt, 3}}) {
    Wire fresh;
    std::vector<char> bytes = whole;
    bytes[c.at] = c.value;
    UdpMessage m(bytes.data(), int(bytes.size()));
    MeshCreate record;
    EXPECT_FALSE(Decode(m, fresh, record)) << c.what;
  }
  // A time that is not finite.
  std::vector<char> bytes = whole;
  const float nan = std::nanf("");
  std::memcpy(&bytes[channelsAt + 2], &nan, 4);
  UdpMessage m(bytes.data(), int(bytes.size()));
  MeshCreate record;
  Wire fresh;
  EXPECT_FALSE(Decode(m, fresh, record));
}

}  // namespace
}  // namespace synctest
