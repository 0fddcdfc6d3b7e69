// Arbitrary bytes as the shader files of the materials. The first byte
// chooses the reader: 0 a shader script, read into a material system that
// has no device (so nothing is compiled, and texture names find no files);
// 1 a compiled shader's container; 2 an effect's, with every technique's
// code read back as a container of its own. What a reader keeps must stay
// within what a material holds and what the bytes hold.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "core/files/DataPath.h"
#include "render/materials/MaterialSystem.h"
#include "render/materials/ShaderScriptParser.h"
#include "rendmod/common/ShaderContainer.h"

namespace {

void Script(const char* text, size_t size) {
  MaterialSystem materials(nullptr);
  ShaderScriptParser parser(materials, "fuzz.shader");
  parser.Parse(text, int(size));
  const MaterialSystem::MaterialMap& map = materials.GetMaterials();
  for (int i = 0; i < map.EntryCount(); ++i) {
    const Material* material = map.EntryAt(i).value;
    if (!material || material->passCount < 0 || material->passCount > kMaterialMaxPasses)
      std::abort();
    for (int p = 0; p < material->passCount; ++p)
      if (material->passes[p].stageCount < 0 || material->passes[p].stageCount > kMaxTextureStages)
        std::abort();
  }
}

void Shader(const char* text, size_t size) {
  ShaderSource source;
  std::string error;
  if (ParseShaderContainer(text, size, source, error)) {
    if (source.source.empty() || source.source.size() >= size) std::abort();
  } else if (error.empty()) {
    std::abort();
  }
}

void Effect(const char* text, size_t size) {
  std::string error;
  ContainerEffect* effect = ContainerEffect::Parse(text, size, error);
  if (!effect) {
    if (error.empty()) std::abort();
    return;
  }
  DynamicArray<EffectTechnique> techniques;
  if (!effect->ListTechniques(techniques)) std::abort();
  for (int t = 0; t < techniques.Size(); ++t) {
    String value;
    effect->GetStringAnnotation(techniques[t].handle, "Material", value);
    for (const EffectPassCode& pass : techniques[t].passes)
      for (const auto& [code, codeSize] : {std::pair(pass.vertexCode, pass.vertexCodeSize),
                                           std::pair(pass.pixelCode, pass.pixelCodeSize)}) {
        if (!code) continue;
        ShaderSource source;
        if (codeSize <= 0 || size_t(codeSize) > size ||
            !ParseShaderContainer(code, size_t(codeSize), source, error))
          std::abort();
      }
  }
  delete effect;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // No texture or shader file is ever found.
  static const bool folder = (SetDataFolder("/nonexistent-vex-fuzz-data/"), true);
  (void)folder;
  if (size < 1) return 0;
  const char* text = reinterpret_cast<const char*>(data) + 1;
  switch (data[0] % 3) {
    case 0:
      Script(text, size - 1);
      break;
    case 1:
      Shader(text, size - 1);
      break;
    default:
      Effect(text, size - 1);
      break;
  }
  return 0;
}
