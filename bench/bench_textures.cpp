// Finding a cached texture by name:
//   FindTexture/ours      MaterialSystem::FindTexture of one of 2,000 cached
//                         textures, by its name as a C text in mixed case
//                         (lower-cased and hashed on every call);
//   FindTexture/baseline  the same lookup written plainly: the C text
//                         lower-cased into a reused std::string, then
//                         std::unordered_map<std::string, Texture*>::find
//                         over the same 2,000 names (lower case). Both must
//                         find the same texture.
#include <cctype>
#include <cstdio>
#include <string>
#include <unordered_map>
#include <vector>

#include "bench/BenchRatio.h"
#include "render/materials/MaterialSystem.h"

// Goals (BenchRatio.h).
VEX_BENCH_GOAL("FindTexture", 1.3);

namespace {

constexpr int kTextures = 2000;

std::vector<std::string> Names() {
  std::vector<std::string> names;
  char name[64];
  for (int i = 0; i < kTextures; ++i) {
    std::snprintf(name, sizeof(name), "levels/e%dm%d/walls/panel_%04d", i % 4, i % 7, i);
    names.push_back(name);
  }
  return names;
}

// The name asked for, as a script or a material file may spell it.
constexpr char kKey[] = "Levels/E0M6/Walls/Panel_1000";

struct PlainCache {
  std::vector<std::string> names = Names();
  std::vector<Texture> records = std::vector<Texture>(kTextures);
  std::unordered_map<std::string, Texture*> map;
  std::string key;

  PlainCache() {
    for (int i = 0; i < kTextures; ++i) map[names[size_t(i)]] = &records[size_t(i)];
  }
  Texture* Find(const char* name) {
    key.assign(name);
    for (char& c : key) c = char(std::tolower(static_cast<unsigned char>(c)));
    const auto found = map.find(key);
    return found == map.end() ? nullptr : found->second;
  }
};

void FindTextureOurs(benchmark::State& state) {
  const std::vector<std::string> names = Names();
  // Blank textures fill the cache without files; no device is needed.
  MaterialSystem materials(nullptr);
  for (const std::string& name : names) materials.CreateEmptyTexture(name.c_str(), 4, 4, 32, 0);
  // The same output: the texture made for the name the baseline finds.
  PlainCache plain;
  const Texture* found = plain.Find(kKey);
  const size_t index = size_t(found - plain.records.data());
  if (!found || materials.FindTexture(kKey) != materials.FindTexture(names[index].c_str()))
    FailBenchmark(state, "the lookups find different textures");
  for (auto _ : state) benchmark::DoNotOptimize(materials.FindTexture(kKey));
}

void FindTextureBaseline(benchmark::State& state) {
  PlainCache plain;
  if (!plain.Find(kKey)) FailBenchmark(state, "the texture is not cached");
  for (auto _ : state) benchmark::DoNotOptimize(plain.Find(kKey));
}

}  // namespace

BENCHMARK(FindTextureOurs)->Name("FindTexture/ours");
BENCHMARK(FindTextureBaseline)->Name("FindTexture/baseline");

VEX_BENCH_MAIN();
