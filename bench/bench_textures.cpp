// Finding a cached texture by name:
//   FindTexture/ours      MaterialSystem::FindTexture of one of 2,000 cached
//                         textures, by its name as a C text (lower-cased
//                         and hashed on every call);
//   FindTexture/baseline  std::unordered_map<std::string, Texture*>::find of
//                         the same key, already a std::string, over the same
//                         2,000 names.
#include <cstdio>
#include <string>
#include <unordered_map>
#include <vector>

#include "bench/BenchRatio.h"
#include "render/materials/MaterialSystem.h"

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

void FindTextureOurs(benchmark::State& state) {
  const std::vector<std::string> names = Names();
  // Blank textures fill the cache without files; no device is needed.
  MaterialSystem materials(nullptr);
  for (const std::string& name : names) materials.CreateEmptyTexture(name.c_str(), 4, 4, 32, 0);
  const char* key = names[kTextures / 2].c_str();
  if (!materials.FindTexture(key)) state.SkipWithError("the texture is not cached");
  for (auto _ : state) benchmark::DoNotOptimize(materials.FindTexture(key));
}

void FindTextureBaseline(benchmark::State& state) {
  const std::vector<std::string> names = Names();
  std::vector<Texture> records(kTextures);
  std::unordered_map<std::string, Texture*> map;
  for (int i = 0; i < kTextures; ++i) map[names[size_t(i)]] = &records[size_t(i)];
  const std::string key = names[kTextures / 2];
  for (auto _ : state) benchmark::DoNotOptimize(map.find(key));
}

}  // namespace

BENCHMARK(FindTextureOurs)->Name("FindTexture/ours");
BENCHMARK(FindTextureBaseline)->Name("FindTexture/baseline");

VEX_BENCH_MAIN();
