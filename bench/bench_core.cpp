// Core containers against their obvious baselines:
//   CRC/ours      GetCRC (cksum CRC-32) over a buffer; baseline zlib's crc32,
//                 the same work for the other bit order of the same size of
//                 CRC (its value differs, so each side is checked against a
//                 byte-at-a-time form of its own CRC before timing).
//   MapFind/ours  HashMap<int>::Find of present keys; baseline std::unordered_map.
//   MapInsert     filling a map with n keys, then clearing it.
#include <zlib.h>

#include <string>
#include <unordered_map>
#include <vector>

#include "bench/BenchRatio.h"
#include "core/base/CRC.h"
#include "core/base/HashMap.h"

// Goals (BenchRatio.h).
VEX_BENCH_GOAL("CRC", 1.3);
VEX_BENCH_GOAL("MapFind", 1.3);
VEX_BENCH_GOAL("MapInsertRemove", 1.3);

namespace {

std::vector<unsigned char> Bytes(size_t n) {
  std::vector<unsigned char> bytes(n);
  for (size_t i = 0; i < n; ++i) bytes[i] = static_cast<unsigned char>(i * 131 + 7);
  return bytes;
}

// A CRC-32 byte by byte from its polynomial: reflected (zlib's) or most
// significant bit first (ours, with the length and complement of cksum).
uint32_t BytewiseCRC(const std::vector<unsigned char>& bytes, bool reflected) {
  uint32_t crc = reflected ? 0xFFFFFFFFu : 0;
  auto feed = [&](unsigned char b) {
    for (int bit = 0; bit < 8; ++bit) {
      if (reflected) {
        crc = ((crc ^ (b >> bit)) & 1) ? (crc >> 1) ^ 0xEDB88320u : crc >> 1;
      } else {
        const bool top = ((crc >> 31) ^ (b >> (7 - bit))) & 1;
        crc = top ? (crc << 1) ^ 0x04C11DB7u : crc << 1;
      }
    }
  };
  for (unsigned char b : bytes) feed(b);
  if (reflected) return ~crc;
  for (uint64_t n = bytes.size(); n; n >>= 8) feed(uint8_t(n & 0xFF));
  return ~crc;
}

void CRCOurs(benchmark::State& state) {
  const auto bytes = Bytes(size_t(state.range(0)));
  if (GetCRC(bytes.data(), bytes.size()) != BytewiseCRC(bytes, false))
    return FailBenchmark(state, "GetCRC differs from the bytewise cksum CRC");
  for (auto _ : state) benchmark::DoNotOptimize(GetCRC(bytes.data(), bytes.size()));
  state.SetBytesProcessed(int64_t(state.iterations()) * state.range(0));
}

void CRCBaseline(benchmark::State& state) {
  const auto bytes = Bytes(size_t(state.range(0)));
  if (crc32(0L, bytes.data(), uInt(bytes.size())) != BytewiseCRC(bytes, true))
    return FailBenchmark(state, "crc32 differs from the bytewise reflected CRC");
  for (auto _ : state)
    benchmark::DoNotOptimize(crc32(0L, bytes.data(), uInt(bytes.size())));
  state.SetBytesProcessed(int64_t(state.iterations()) * state.range(0));
}

std::vector<String> Keys(int n) {
  std::vector<String> keys;
  for (int i = 0; i < n; ++i) keys.push_back(String::Sprintf("../data/textures/wall_%05d.dds", i));
  return keys;
}

void MapFindOurs(benchmark::State& state) {
  const auto keys = Keys(int(state.range(0)));
  HashMap<int, 65536> map;
  for (size_t i = 0; i < keys.size(); ++i) *map.Insert(keys[i]) = int(i);
  size_t i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(map.Find(keys[i]));
    if (++i == keys.size()) i = 0;
  }
}

void MapFindBaseline(benchmark::State& state) {
  const auto keys = Keys(int(state.range(0)));
  std::vector<std::string> texts;
  for (const String& k : keys) texts.emplace_back(k.AsChar());
  std::unordered_map<std::string, int> map;
  for (size_t i = 0; i < texts.size(); ++i) map.emplace(texts[i], int(i));
  size_t i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(map.find(texts[i]));
    if (++i == texts.size()) i = 0;
  }
}

void MapInsertOurs(benchmark::State& state) {
  const auto keys = Keys(int(state.range(0)));
  HashMap<int, 65536> map;
  for (auto _ : state) {
    for (size_t i = 0; i < keys.size(); ++i) *map.Insert(keys[i]) = int(i);
    for (const String& k : keys) map.Remove(k);
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * state.range(0));
}

void MapInsertBaseline(benchmark::State& state) {
  const auto keys = Keys(int(state.range(0)));
  std::vector<std::string> texts;
  for (const String& k : keys) texts.emplace_back(k.AsChar());
  std::unordered_map<std::string, int> map;
  for (auto _ : state) {
    for (size_t i = 0; i < texts.size(); ++i) map.emplace(texts[i], int(i));
    for (const std::string& k : texts) map.erase(k);
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * state.range(0));
}

}  // namespace

BENCHMARK(CRCOurs)->Name("CRC/ours")->Arg(64)->Arg(1 << 20);
BENCHMARK(CRCBaseline)->Name("CRC/baseline")->Arg(64)->Arg(1 << 20);
BENCHMARK(MapFindOurs)->Name("MapFind/ours")->Arg(1000)->Arg(100000);
BENCHMARK(MapFindBaseline)->Name("MapFind/baseline")->Arg(1000)->Arg(100000);
BENCHMARK(MapInsertOurs)->Name("MapInsertRemove/ours")->Arg(1000);
BENCHMARK(MapInsertBaseline)->Name("MapInsertRemove/baseline")->Arg(1000);

// Ratios by the thread's CPU time: steadier than wall time on a loaded
// machine.
int main(int argc, char** argv) { return RunBenchmarks(argc, argv, {}, true); }
