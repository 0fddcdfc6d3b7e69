#pragma once
// Shared by the decal and trail definition targets: the input written as
// the definition file the engine reads ("../Data/Scripts/<Kind>/fuzz.ini"
// from the folder each input runs in), the definition read
// through the engine's own Load and checked against what its reader
// promises, and an entity's save-game record read back into a second world
// and saved again.

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "core/files/DataPath.h"
#include "core/files/GFile.h"
#include "core/system/diagnostics/EngineLog.h"
#include "render/materials/MaterialSystem.h"
#include "tests/fuzz/FuzzGraphics.h"
#include "tests/fuzz/FuzzScratch.h"
#include "world/World.h"

namespace fuzzeffects {

// The name every input's definition has.
constexpr const char* kName = "fuzz";

inline void Require(bool holds, const char* what) {
  if (holds) return;
  std::fprintf(stderr, "definition target: %s\n", what);
  std::abort();
}

// The process's scratch folder (tests/fuzz/FuzzScratch.h) holds bin/, the
// folder each input runs in, and data/scripts/decals and trails beside it.
constexpr const char* kWorkFolder = "bin";

// The bytes as "../data/scripts/<folder>/fuzz.ini".
inline void WriteDefinition(const char* folder, const uint8_t* bytes, size_t size) {
  const std::string path = std::string("../data/scripts/") + folder + "/" + kName + ".ini";
  if (FILE* file = std::fopen(path.c_str(), "wb")) {
    if (size > 0) std::fwrite(bytes, 1, size, file);
    std::fclose(file);
  }
}

// The targets' start (their LLVMFuzzerInitialize): the scratch tree made,
// the graphics device made. Each input then runs inside
// fuzzscratch::WorkIn(kWorkFolder).
inline void Start(int* argc, char*** argv) {
  GEngineLog.SetTerminal(false);
  fuzzscratch::AbsoluteArtifactPaths(argc, argv);
  fuzzscratch::MakeFolders(
      {kWorkFolder, "data", "data/scripts", "data/scripts/decals", "data/scripts/trails"});
  Require(fuzzgraphics::Graphics() != nullptr, "the null renderer does not load");
}

// The bytes read as a definition of the kind whose files lie in folder,
// through Effect's own Load with the graphics device's materials. Checked:
// the numbers it keeps are finite (finite(effect)), a texture name it keeps
// stays in its folder, and read again over itself (a reload) it keeps the
// same values (values(effect), a tuple).
template <class Effect, class Finite, class Values>
void Load(const char* folder, const uint8_t* bytes, size_t size, Effect& effect, Finite finite,
          Values values) {
  WriteDefinition(folder, bytes, size);
  MaterialSystem* materials = fuzzgraphics::Graphics()->materials;
  effect.Load(kName, materials);
  Require(finite(effect), "a number that is not finite was kept");
  Require(effect.textureName.Len() == 0 || PathStaysInside(effect.textureName.AsChar()),
          "a texture name outside its folder was kept");
  const auto before = values(effect);
  effect.Load(kName, materials);
  Require(values(effect) == before, "a reload changed what the file says");
}

// The definition's texture given back (the placeholder holds no reference).
template <class Effect>
void Release(Effect& effect) {
  MaterialSystem* materials = fuzzgraphics::Graphics()->materials;
  if (effect.texture != materials->GetBuiltIn(MaterialSystem::kNoTex))
    materials->ReleaseTexture(effect.texture, false);
  effect.texture = nullptr;
}

inline std::vector<uint8_t> Record(Entity& entity) {
  GMemFile out;
  out.OpenGrowable("record", "", nullptr);
  Require(entity.SaveEntity(&out), "a record is not written");
  return std::vector<uint8_t>(out.GetPtr(), out.GetPtr() + out.GetSize());
}

// The record of an entity of the definition named fuzz without a name of
// its own, read from its tag on as the world's loader reads it (having
// made the entity from the head); false when refused.
inline bool ReadRecord(Entity& entity, const std::vector<uint8_t>& record) {
  entity.fileName = kName;
  // kind, the definition's name, the empty name (its count alone), scale,
  // flag.
  const size_t head = 4 + (4 + std::string(kName).size() + 1) + 4 + 4 + 1;
  if (record.size() < head) return false;
  GMemFile in;
  in.Open(const_cast<uint8_t*>(record.data()) + head, long(record.size() - head), false);
  return entity.LoadEntity(&in);
}

// The entity's record read into a new entity of the same definition in
// another world: it must load and save back the same bytes.
template <class Kind, class Effect>
void RoundTrip(Kind& entity, Effect& effect, World& other) {
  const std::vector<uint8_t> record = Record(entity);
  auto* loaded = new Kind(&effect);
  other.AddEntity(loaded);
  Require(ReadRecord(*loaded, record), "a record written does not load");
  Require(Record(*loaded) == record, "a record does not save back the same");
}

}  // namespace fuzzeffects
