// Entity-update throughput: a typical record (position, yaw-form rotation,
// linear velocity and a name from the string table) encoded into and decoded
// from a datagram, against a plain memcpy of the same fields unquantised
// (12 + 16 + 12 bytes and the name's bytes), in the same run.
#include <cmath>
#include <cstring>
#include <vector>

#include "bench/BenchRatio.h"
#include "net/StringHashSystem2.h"
#include "net/UdpMessage.h"

namespace {

constexpr int kEntities = 64;  // about a full datagram of updates

struct Update {
  Vector position;
  Quaternion rotation;
  Vector velocity;
  String name;
};

std::vector<Update> MakeUpdates() {
  std::vector<Update> updates;
  for (int i = 0; i < kEntities; ++i) {
    const float yaw = float(i) * 0.1f;
    updates.push_back({Vector(float(i) * 13.7f, 2.5f, -float(i) * 3.1f),
                       Quaternion(std::cos(yaw / 2), 0, std::sin(yaw / 2), 0),
                       Vector(float(i) * 0.3f, -1.0f, 4.0f), String::Sprintf("monster_%02d", i)});
  }
  return updates;
}

// Both ends have seen every name: each travels as its 2-byte number.
void PrimeTables(const std::vector<Update>& updates, StringHashSystem2& sender,
                 StringHashSystem2& receiver) {
  UdpMessage m(65536);
  for (const Update& u : updates) sender.WriteString(&m, u.name);
  m.EndWriting();
  m.SeekToBegin();
  for (size_t i = 0; i < updates.size(); ++i) receiver.ReadString(&m);
  sender.SetFirstUnsureStringNumberToSend(sender.GetFirstUnusedStringNumber());
  receiver.SetFirstUnsureStringNumberToReceive(sender.GetFirstUnusedStringNumber());
}

void Encode(UdpMessage& m, std::vector<Update>& updates, StringHashSystem2& table) {
  m.SeekToBegin();
  for (Update& u : updates) {
    m.WritePositionOptimized(u.position);
    m.WriteQuaternionOptimized2(u.rotation);
    m.WriteLinearVelocityOptimized(u.velocity);
    table.WriteString(&m, u.name);
  }
  m.EndWriting();
}

void EntityUpdateEncodeOurs(benchmark::State& state) {
  std::vector<Update> updates = MakeUpdates();
  StringHashSystem2 sender, receiver;
  PrimeTables(updates, sender, receiver);
  UdpMessage m;
  for (auto _ : state) {
    Encode(m, updates, sender);
    benchmark::DoNotOptimize(m.GetBuffer());
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * kEntities);
}

void EntityUpdateEncodeBaseline(benchmark::State& state) {
  const std::vector<Update> updates = MakeUpdates();
  std::vector<char> out(8192);
  for (auto _ : state) {
    char* at = out.data();
    for (const Update& u : updates) {
      std::memcpy(at, &u.position, 12);
      std::memcpy(at + 12, &u.rotation, 16);
      std::memcpy(at + 28, &u.velocity, 12);
      const size_t n = size_t(u.name.Len()) + 1;
      std::memcpy(at + 40, u.name.AsChar(), n);
      at += 40 + n;
    }
    benchmark::DoNotOptimize(out.data());
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * kEntities);
}

void EntityUpdateDecodeOurs(benchmark::State& state) {
  std::vector<Update> updates = MakeUpdates();
  StringHashSystem2 sender, receiver;
  PrimeTables(updates, sender, receiver);
  UdpMessage m;
  Encode(m, updates, sender);
  std::vector<Update> decoded = MakeUpdates();
  for (auto _ : state) {
    m.SeekToBegin();
    for (Update& u : decoded) {
      u.position = m.ReadPositionOptimized();
      u.rotation = m.ReadQuaternionOptimized2();
      u.velocity = m.ReadLinearVelocityOptimized();
      u.name = receiver.ReadString(&m);
    }
    benchmark::DoNotOptimize(decoded.data());
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * kEntities);
}

void EntityUpdateDecodeBaseline(benchmark::State& state) {
  std::vector<Update> decoded = MakeUpdates();
  std::vector<char> in(8192);
  {
    char* at = in.data();
    for (const Update& u : decoded) {
      std::memcpy(at, &u.position, 12);
      std::memcpy(at + 12, &u.rotation, 16);
      std::memcpy(at + 28, &u.velocity, 12);
      std::memcpy(at + 40, u.name.AsChar(), size_t(u.name.Len()) + 1);
      at += 40 + u.name.Len() + 1;
    }
  }
  for (auto _ : state) {
    const char* at = in.data();
    for (Update& u : decoded) {
      std::memcpy(&u.position, at, 12);
      std::memcpy(&u.rotation, at + 12, 16);
      std::memcpy(&u.velocity, at + 28, 12);
      const int n = int(std::strlen(at + 40));
      u.name = String(at + 40, n);
      at += 40 + n + 1;
    }
    benchmark::DoNotOptimize(decoded.data());
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * kEntities);
}

}  // namespace

BENCHMARK(EntityUpdateEncodeOurs)->Name("EntityUpdateEncode/ours");
BENCHMARK(EntityUpdateEncodeBaseline)->Name("EntityUpdateEncode/baseline");
BENCHMARK(EntityUpdateDecodeOurs)->Name("EntityUpdateDecode/ours");
BENCHMARK(EntityUpdateDecodeBaseline)->Name("EntityUpdateDecode/baseline");

VEX_BENCH_MAIN();
