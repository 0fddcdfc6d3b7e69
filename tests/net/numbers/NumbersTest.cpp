// Entity and client numbers: the pools with their ring of released
// numbers, the entity-number map, SetSynchroState with its synchronisers,
// and a server that has given every client number.
#include <arpa/inet.h>

#include <map>
#include <string>

#include "net/numbers/EntityNumberMap.h"
#include "net/numbers/NumberPool.h"
#include "tests/net/NetTestSupport.h"

namespace nettest {
namespace {

TEST(NumberPool, ReleasedNumbersWaitForAThousandMoreReleases) {
  NumberPool pool(0x7FFFFFFF);
  for (int i = 0; i < 7; ++i) EXPECT_EQ(pool.Take(), i);
  pool.Release(5);
  pool.Release(6);
  EXPECT_EQ(pool.Take(), 7);
  EXPECT_EQ(pool.Take(), 8);

  NumberPool ring(0x7FFFFFFF);
  for (int i = 0; i < 1024; ++i) ring.Take();
  for (int i = 0; i < 1023; ++i) ring.Release(i);
  EXPECT_EQ(ring.Take(), 1024);
  ring.Release(1023);  // the 1024th release frees the first
  EXPECT_EQ(ring.Take(), 0);
  ring.Reset();
  EXPECT_EQ(ring.Take(), 0);
}

TEST(NumberPool, ClientNumbersStopBelow255AndReuseReleasedOnes) {
  NumberPool pool(255);
  for (int i = 0; i < 255; ++i) ASSERT_EQ(pool.Take(), i);
  EXPECT_EQ(pool.Take(), -1);
  pool.Release(17);
  pool.Release(3);
  EXPECT_EQ(pool.Take(), 17);  // the one that waited longest
  EXPECT_EQ(pool.Take(), 3);
  EXPECT_EQ(pool.Take(), -1);
}

struct FakeEntity {
  int32_t id;
  int kind;
  bool synchronized = false;
};

Entity* AsEntity(FakeEntity& e) { return reinterpret_cast<Entity*>(&e); }
FakeEntity& Of(const Entity* e) { return *reinterpret_cast<FakeEntity*>(const_cast<Entity*>(e)); }

// Entities as a world would show them; synchronisers as tokens that name
// their entity, each made and destroyed on the log.
struct FakeEntities : NetworkEntityLink {
  struct Sync {
    Entity* entity;
    uint32_t number;
  };
  std::vector<std::string> log;
  int32_t EntityId(const Entity* e) override { return Of(e).id; }
  bool IsSynchronized(const Entity* e) override { return Of(e).synchronized; }
  int EntityKind(const Entity* e) override { return Of(e).kind; }
  EntitySynchronizer* CreateSynchronizer(NetworkDevice2&, Entity* e, uint32_t number) override {
    log.push_back("make " + std::to_string(number));
    return reinterpret_cast<EntitySynchronizer*>(new Sync{e, number});
  }
  void DestroySynchronizer(EntitySynchronizer* s) override {
    Sync* sync = reinterpret_cast<Sync*>(s);
    log.push_back("destroy " + std::to_string(sync->number));
    delete sync;
  }
  Entity* SynchronizerEntity(EntitySynchronizer* s) override {
    return reinterpret_cast<Sync*>(s)->entity;
  }
};

class Numbers : public NetTest {
 protected:
  void SetUp() override {
    NetTest::SetUp();
    device = &NewDevice(serverMenu);
    device->SetLinks({&serverMenu, &channels, &entities, nullptr});
  }
  // As Entity::SetSynchroState does: the device first, then the flag.
  void Switch(FakeEntity& e, bool on) {
    device->SetSynchroState(AsEntity(e), on ? 1 : 0);
    e.synchronized = on;
  }

  FakeEntities entities;
  NetworkDevice2* device = nullptr;
};

TEST_F(Numbers, EntitiesGetNumbersAndTheirKindsSynchronisers) {
  FakeEntity mesh{10, 1}, light{11, 2}, model{12, 4}, never{13, 4};
  Switch(mesh, true);
  Switch(light, true);
  Switch(model, true);
  EXPECT_EQ(device->GetEntityNumber(AsEntity(mesh)), 0u);
  EXPECT_EQ(device->GetEntityNumber(AsEntity(light)), 1u);
  EXPECT_EQ(device->GetEntityNumber(AsEntity(model)), 2u);
  EXPECT_EQ(device->GetEntityNumber(AsEntity(never)), 0xFFFFFFFFu);
  EXPECT_EQ(device->GetEntityNumber(nullptr), 0xFFFFFFFFu);
  EXPECT_EQ(entities.log, (std::vector<std::string>{"make 0", "make 2"}));
  EXPECT_EQ(device->GetEntityFromNumber(0), AsEntity(mesh));
  EXPECT_EQ(device->GetEntityFromNumber(1), nullptr);  // a light has no synchroniser
  EXPECT_EQ(device->GetEntityFromNumber(2), AsEntity(model));

  // Switching on twice changes nothing; off destroys and releases.
  Switch(model, true);
  Switch(model, false);
  EXPECT_EQ(device->GetEntityNumber(AsEntity(model)), 0xFFFFFFFFu);
  EXPECT_EQ(device->GetEntityFromNumber(2), nullptr);
  EXPECT_EQ(device->SynchronizerCount(), 1);
  // The same address with another id is another entity.
  mesh.id = 99;
  EXPECT_EQ(device->GetEntityNumber(AsEntity(mesh)), 0xFFFFFFFFu);
  mesh.id = 10;

  device->ResetEntityNumbers();
  EXPECT_EQ(entities.log.back(), "destroy 0");
  EXPECT_EQ(device->SynchronizerCount(), 0);
  FakeEntity next{20, 4};
  Switch(next, true);
  EXPECT_EQ(device->GetEntityNumber(AsEntity(next)), 0u);
}

// A client registers the numbers its server sends, small or not: each is
// found by its number until it is unregistered or the numbers are reset,
// and a number registered again names its latest synchroniser.
TEST_F(Numbers, SynchronisersAreFoundByAnyNumberTheyAreRegisteredWith) {
  const uint32_t numbers[] = {0, 7, 65535, 65536, 70000, 0x7FFFFFFEu, 0xFFFFFFFEu};
  std::vector<FakeEntity> owners;
  for (uint32_t n : numbers) owners.push_back({int32_t(n & 0xFFFF), 4});
  std::vector<EntitySynchronizer*> made;
  for (size_t i = 0; i < owners.size(); ++i) {
    made.push_back(entities.CreateSynchronizer(*device, AsEntity(owners[i]), numbers[i]));
    device->RegisterSynchronizer(numbers[i], made.back());
  }
  for (size_t i = 0; i < owners.size(); ++i) {
    SCOPED_TRACE(numbers[i]);
    EXPECT_EQ(device->FindSynchronizer(numbers[i]), made[i]);
    EXPECT_EQ(device->GetEntityFromNumber(numbers[i]), AsEntity(owners[i]));
    EXPECT_EQ(device->FindSynchronizer(numbers[i] ^ 0x100), nullptr);  // one never registered
  }
  // Unregistered, each is gone and the others stay.
  for (size_t i : {size_t(1), size_t(4)}) {
    device->UnregisterSynchronizer(made[i]);
    EXPECT_EQ(device->FindSynchronizer(numbers[i]), nullptr);
    entities.DestroySynchronizer(made[i]);
  }
  EXPECT_EQ(device->FindSynchronizer(numbers[2]), made[2]);
  EXPECT_EQ(device->FindSynchronizer(numbers[3]), made[3]);
  // Registered again under a number in use, the number names the new one.
  for (size_t i : {size_t(2), size_t(5)}) {
    EntitySynchronizer* again = entities.CreateSynchronizer(*device, AsEntity(owners[0]), 0);
    device->RegisterSynchronizer(numbers[i], again);
    EXPECT_EQ(device->FindSynchronizer(numbers[i]), again);
    device->UnregisterSynchronizer(again);
    entities.DestroySynchronizer(again);
    device->UnregisterSynchronizer(made[i]);
    entities.DestroySynchronizer(made[i]);
  }
  device->ResetEntityNumbers();
  for (uint32_t n : numbers) EXPECT_EQ(device->FindSynchronizer(n), nullptr);
}

TEST_F(Numbers, AServerWithEveryClientNumberGivenRefusesTheNext) {
  device->serverInfo.maxPlayers = 1000;
  ASSERT_TRUE(device->LowLayer_Open(0, true, "127.0.0.1"));
  ASSERT_TRUE(device->LowLayer_StartServer());
  auto datagram = [](const Bytes& bytes, UdpMessage& m) {
    for (uint8_t b : bytes) m.WriteByte(b);
    m.EndWriting();
  };
  auto admit = [&](uint32_t host) {
    const IpAddress from(htonl(host), 5000);
    UdpMessage ask(16);
    datagram(Command(2), ask);
    device->HandleDatagram(from, &ask);
    const PendingConnection* record = device->pending.Find(from);
    if (!record) return false;
    UdpMessage connect(256);
    datagram(ConnectCommand(record->challenge.AsChar()), connect);
    device->HandleDatagram(from, &connect);
    return device->pending.Find(from)->state == PendingConnection::kWelcomed;
  };
  for (uint32_t i = 0; i < 255; ++i) ASSERT_TRUE(admit(0x7F030000 + i)) << i;
  std::map<int, int> given;
  for (int i = 0; i < device->PeerCount(); ++i) ++given[device->Peer(i)->clientNumber];
  EXPECT_EQ(given.size(), 255u);
  EXPECT_EQ(given.count(255), 0u);
  serverMenu.reports.clear();
  EXPECT_FALSE(admit(0x7F030100));
  EXPECT_EQ(device->PeerCount(), 255);
  EXPECT_EQ(serverMenu.reports,
            std::vector<std::string>{"0,Net Info: Rejected connect from '127.3.1.0:5000': maximal "
                                     "number of clients achieved\n"});
}

}  // namespace
}  // namespace nettest
