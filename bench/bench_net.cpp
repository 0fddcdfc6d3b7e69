// Entity-update throughput: a typical record (position, yaw-form rotation,
// linear velocity and a name from the string table) encoded into and decoded
// from a datagram:
//   EntityUpdateEncode/baseline  a hand-written encoder of the same wire
//                                bytes (the quantisations written out plainly,
//                                each name's number found in an
//                                std::unordered_map), checked to write exactly
//                                our bytes;
//   EntityUpdateEncode/memcpy-floor  a plain memcpy of the same fields
//                                unquantised (12 + 16 + 12 bytes and the
//                                name's bytes), printed as a floor;
//   EntityUpdateDecode/baseline  the same memcpy read back.
#include <cmath>
#include <cstring>
#include <string>
#include <unordered_map>
#include <vector>

#include "bench/BenchRatio.h"
#include "net/StringHashSystem2.h"
#include "net/UdpMessage.h"

// Goals (BenchRatio.h).
VEX_BENCH_GOAL("EntityUpdateEncode", 1.3);
VEX_BENCH_GOAL("EntityUpdateDecode", 1.3);
// A floor stays under what it is the floor of.
VEX_BENCH_GOAL("EntityUpdateEncode memcpy-floor", 1);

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

// Position: 21, 19 and 21 bits of |c| in steps of 0.005 and a sign each,
// packed into two little-endian words (see UdpMessage.cpp).
uint32_t Steps(float magnitude, uint32_t most) {
  if (!(magnitude > 0.0f)) return 0;
  return magnitude >= float(most) ? most : uint32_t(magnitude);
}

void PutWord(std::vector<char>& out, uint32_t word) {
  for (int i = 0; i < 4; ++i) out.push_back(char(word >> (8 * i)));
}

// A velocity component as a small float: n = floor(|v| / step) written as an
// exponent e (n within the e-th band) and the mantissa bits of n in it.
uint32_t SmallFloat(float value, int mantissaBits) {
  const uint32_t sign = value < 0 ? 1 : 0;
  const uint32_t n = Steps(std::fabs(value) / 0.0001f, 0xFFFFFFFFu);
  for (uint32_t e = 0; e < 16; ++e) {
    const uint64_t bandEnd = ((uint64_t(1) << (e + 1)) - 1) << mantissaBits;
    if (n < bandEnd) {
      const uint32_t bandStart = ((1u << e) - 1) << mantissaBits;
      return sign | e << 1 | ((n - bandStart) >> e) << 5;
    }
  }
  return sign | 15u << 1 | ((1u << mantissaBits) - 1) << 5;
}

void PlainEncode(const std::vector<Update>& updates,
                 const std::unordered_map<std::string, uint16_t>& numbers, std::vector<char>& out) {
  out.clear();
  for (const Update& u : updates) {
    const Vector& p = u.position;
    const uint32_t mx = Steps(std::fabs(p.x) * 200.0f, 0x1FFFFF);
    const uint32_t my = Steps(std::fabs(p.y) * 200.0f, 0x7FFFF);
    const uint32_t mz = Steps(std::fabs(p.z) * 200.0f, 0x1FFFFF);
    PutWord(out, mx | uint32_t(p.x < 0) << 21 | (my & 0x3FF) << 22);
    PutWord(out, my >> 10 | uint32_t(p.y < 0) << 9 | mz << 10 | uint32_t(p.z < 0) << 31);
    // A turn about the vertical axis: one byte, floor(angle * 127 / 2pi).
    const Quaternion& q = u.rotation;
    float angle = 2.0f * std::acos(q.w);
    if (q.y < 0 && std::fabs(std::sin(angle / 2)) >= 0.01f) angle = -angle;
    angle = std::fmod(angle, 6.28318531f);
    if (angle < 0) angle += 6.28318531f;
    const double code = double(angle) * 20.212677210201722;
    out.push_back(char(code >= 1.0 && code < 128.0 ? uint8_t(code) : 0));
    PutWord(out, SmallFloat(u.velocity.x, 6) | SmallFloat(u.velocity.y, 5) << 11 |
                     SmallFloat(u.velocity.z, 6) << 21);
    const uint16_t number = numbers.at(std::string(u.name.AsChar()));
    out.push_back(char(number));
    out.push_back(char(number >> 8));
  }
}

void EntityUpdateEncodeBaseline(benchmark::State& state) {
  // The same names and numbers as the primed table's, and the same bytes.
  std::vector<Update> updates = MakeUpdates();
  std::unordered_map<std::string, uint16_t> numbers;
  {
    StringHashSystem2 sender, receiver;
    PrimeTables(updates, sender, receiver);
    UdpMessage m;
    Encode(m, updates, sender);
    m.SeekToBegin();
    for (const Update& u : updates) {
      m.ReadPositionOptimized();
      m.ReadQuaternionOptimized2();
      m.ReadLinearVelocityOptimized();
      numbers[u.name.AsChar()] = m.ReadUShort();
    }
    std::vector<char> plain;
    PlainEncode(MakeUpdates(), numbers, plain);
    if (plain != std::vector<char>(m.GetBuffer(), m.GetBuffer() + m.GetSize())) {
      FailBenchmark(state, "the plain encoder writes other bytes than ours");
      return;
    }
  }
  std::vector<char> out;
  out.reserve(8192);
  for (auto _ : state) {
    PlainEncode(updates, numbers, out);
    benchmark::DoNotOptimize(out.data());
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * kEntities);
}

void EntityUpdateEncodeMemcpy(benchmark::State& state) {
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
BENCHMARK(EntityUpdateEncodeMemcpy)->Name("EntityUpdateEncode/memcpy-floor");
BENCHMARK(EntityUpdateDecodeOurs)->Name("EntityUpdateDecode/ours");
BENCHMARK(EntityUpdateDecodeBaseline)->Name("EntityUpdateDecode/baseline");

VEX_BENCH_MAIN();
