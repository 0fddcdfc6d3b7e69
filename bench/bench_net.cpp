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
//   EntityUpdateDecode/baseline  a hand-written decoder of the same wire
//                                bytes (the quantisations read back plainly,
//                                a bounds check before each field, the
//                                turn's 128 half-angles worked out once, each
//                                name found by its number in an
//                                std::unordered_map and copied into the
//                                record), checked to give exactly our values;
//   EntityUpdateDecode/memcpy-floor  the memcpy above read back, printed as
//                                a floor.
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
VEX_BENCH_GOAL("EntityUpdateDecode memcpy-floor", 1);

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

// The wire bytes read back plainly; false when the datagram ends inside a
// record or sends a number it never named.
class PlainDecoder {
 public:
  explicit PlainDecoder(std::unordered_map<uint16_t, String> names) : names_(std::move(names)) {
    for (int c = 0; c < 128; ++c) {
      const double half = c * 0.049473901433268866 / 2;
      yaw_[c] = {float(std::cos(half)), float(std::sin(half))};
    }
  }

  bool Decode(const char* in, size_t size, std::vector<Update>& updates) const {
    const auto* at = reinterpret_cast<const uint8_t*>(in);
    const uint8_t* end = at + size;
    for (Update& u : updates) {
      if (end - at < 9) return false;  // position, the turn's first byte, velocity
      const uint32_t a = Word(at), b = Word(at + 4);
      const float x = float(a & 0x1FFFFF) * 0.005f;
      const float y = float(a >> 22 | (b & 0x1FF) << 10) * 0.005f;
      const float z = float(b >> 10 & 0x1FFFFF) * 0.005f;
      u.position = Vector((a >> 21 & 1) ? -x : x, (b >> 9 & 1) ? -y : y, (b >> 31) ? -z : z);
      at += 8;
      if (*at & 0x80) {  // the six-byte turn
        if (end - at < 6 + 4 + 2) return false;
        const uint32_t v = uint32_t(at[0]) << 8 | at[1];
        const float magnitude = float(v & 0x3FFF) * 6.103888176768602e-05f;
        const float qy = (v & 0x4000) ? -magnitude : magnitude;
        const float qx = float(int16_t(at[2] | at[3] << 8)) * 3.051850947599719e-05f;
        const float qz = float(int16_t(at[4] | at[5] << 8)) * 3.051850947599719e-05f;
        u.rotation = Quaternion(std::sqrt(std::fabs(1.0f - qx * qx - qy * qy - qz * qz)), qx, qy, qz);
        at += 6;
      } else {
        if (end - at < 1 + 4 + 2) return false;
        u.rotation = Quaternion(yaw_[*at].cos, 0.0f, yaw_[*at].sin, 0.0f);
        at += 1;
      }
      const uint32_t v = Word(at);
      u.velocity = Vector(Small(v & 0x7FF, 6), Small(v >> 11 & 0x3FF, 5), Small(v >> 21, 6));
      const auto name = names_.find(uint16_t(at[4] | at[5] << 8));
      if (name == names_.end()) return false;
      u.name = name->second;
      at += 6;
    }
    return true;
  }

 private:
  static uint32_t Word(const uint8_t* at) {
    return uint32_t(at[0]) | uint32_t(at[1]) << 8 | uint32_t(at[2]) << 16 | uint32_t(at[3]) << 24;
  }
  // A small float: sign, a 4-bit exponent e and the mantissa m, worth
  // 0.0001 * (m * 2^e + (2^e - 1) * 2^mantissaBits).
  static float Small(uint32_t code, int mantissaBits) {
    const uint32_t e = code >> 1 & 15;
    const uint32_t m = code >> 5 & ((1u << mantissaBits) - 1);
    const float value = 0.0001f * float((m << e) + (((1u << e) - 1) << mantissaBits));
    return (code & 1) ? -value : value;
  }

  struct HalfAngle {
    float cos, sin;
  };
  HalfAngle yaw_[128];
  std::unordered_map<uint16_t, String> names_;
};

bool SameUpdate(const Update& a, const Update& b) {
  return std::memcmp(&a.position, &b.position, sizeof a.position) == 0 &&
         std::memcmp(&a.rotation, &b.rotation, sizeof a.rotation) == 0 &&
         std::memcmp(&a.velocity, &b.velocity, sizeof a.velocity) == 0 && a.name == b.name;
}

void EntityUpdateDecodeBaseline(benchmark::State& state) {
  // The receiving table's names by number, and ours' values to agree with.
  std::vector<Update> updates = MakeUpdates();
  StringHashSystem2 sender, receiver;
  PrimeTables(updates, sender, receiver);
  UdpMessage m;
  Encode(m, updates, sender);
  std::unordered_map<uint16_t, String> names;
  std::vector<Update> expected = MakeUpdates();
  m.SeekToBegin();
  for (Update& u : expected) {
    u.position = m.ReadPositionOptimized();
    u.rotation = m.ReadQuaternionOptimized2();
    u.velocity = m.ReadLinearVelocityOptimized();
    const int before = m.GetPos();
    u.name = receiver.ReadString(&m);
    m.Seek(before);
    names[m.ReadUShort()] = u.name;
  }
  const PlainDecoder decoder(std::move(names));
  std::vector<Update> decoded = MakeUpdates();
  if (!decoder.Decode(m.GetBuffer(), size_t(m.GetSize()), decoded) ||
      !std::equal(decoded.begin(), decoded.end(), expected.begin(), SameUpdate))
    return FailBenchmark(state, "the plain decoder reads other values than ours");
  for (auto _ : state) {
    benchmark::DoNotOptimize(decoder.Decode(m.GetBuffer(), size_t(m.GetSize()), decoded));
    benchmark::DoNotOptimize(decoded.data());
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * kEntities);
}

void EntityUpdateDecodeMemcpy(benchmark::State& state) {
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
      if (u.name.Len() == n)  // the record's own buffer, as the decoders' copies keep it
        std::memcpy(&u.name[0], at + 40, size_t(n));
      else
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
BENCHMARK(EntityUpdateDecodeMemcpy)->Name("EntityUpdateDecode/memcpy-floor");

VEX_BENCH_MAIN();
