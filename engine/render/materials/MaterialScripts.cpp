// The material half of MaterialSystem's start: shader files, effects, the
// shader scripts and the materials of effect techniques.
#include <cstring>

#include "core/files/DataPath.h"
#include "core/files/GFile.h"
#include "core/files/GFileManager.h"
#include "render/materials/MaterialSystem.h"
#include "render/materials/ScriptTokenizer.h"
#include "render/materials/ShaderScriptParser.h"

namespace {

// Effect files larger than this are refused.
constexpr int kMaxEffectFileBytes = 4 * 1024 * 1024;

// The hardware class an "HWClass" annotation names ("NV20" ... "NV40",
// without regard to case); any other word is class 1.
int ClassOfWord(const String& word) {
  // The position is the value: index 0 is class 2, so "nv30" at index 3 gives class 5. Inserting
  // or reordering names shifts the classes that ClassFits compares.
  static const char* const kNames[] = {"nv20", "nv25", "r200", "nv30", "nv40"};
  const String lower = word.LowerCase();
  for (int i = 0; i < 5; ++i)
    if (lower == String(kNames[i])) return i + 2;
  return kHwClassFixedFunction;
}

// Whether the device's class meets an "HWClass" annotation: "a-b" a range,
// "a" a lowest class.
bool ClassFits(const String& annotation, int deviceClass) {
  const char* text = annotation.AsChar() ? annotation.AsChar() : "";
  const char* dash = std::strchr(text, '-');
  // A lone "NV30" asks for class 5 or higher. An unknown word counts as class 1, so it asks for no
  // more than that.
  if (!dash) return deviceClass >= ClassOfWord(annotation);
  // "NV20-NV30" becomes 2 to 5, both ends included. An end left blank is an unknown word and so
  // class 1: "-NV30" reads as 1 to 5, while "NV20-" reads as 2 to 1, which no class meets.
  const int lowest = ClassOfWord(String(text, int(dash - text)));
  const int highest = ClassOfWord(String(dash + 1));
  return lowest <= deviceClass && deviceClass <= highest;
}

// Reads a whole file of at most limit bytes into out (with a zero after
// it); false (out empty) when it cannot be opened or read, or is larger,
// which is said in the owner's messages.
bool ReadWhole(MaterialSystem& owner, const String& path, int limit, DynamicArray<char>& out) {
  // Emptied before the open, so the early return also leaves nothing from an earlier read.
  out.Clear(0);
  GFile* file = GFileMan.CreateFileReader(path.AsChar() ? path.AsChar() : "", "rb");
  if (!file) return false;
  const int32_t size = file->GetSize();
  // The size is judged before the buffer grows, so an oversized file costs no memory. A negative
  // size counts as a failed read.
  bool whole = size >= 0 && size <= limit;
  if (whole) {
    // One byte more than the file, for the closing zero. Callers therefore pass Size() - 1 as the
    // length.
    out.Resize(size + 1);
    // An empty file counts as read without a call to Read; a short read makes the whole read fail,
    // and its partial bytes are dropped below.
    whole = size == 0 || file->Read(out.Elements(), size) == size;
    out[size] = 0;
  }
  GFileMan.Close(file);
  // Only the size limit is reported here. A failed open or a short read returns false silently and
  // leaves any message to the caller.
  if (size > limit)
    owner.Report(
        String::Sprintf("%s is larger than %d bytes; it is not read", path.AsChar(), limit));
  if (!whole) out.Clear(0);
  return whole;
}

}  // namespace

// ---------------------------------------------------------------- shaders

int MaterialSystem::LoadShader(const char* name, int kind, const StreamDef* declaration) {
  if (kind != kVertexShader && kind != kPixelShader) return -1;
  const String path = String(GetDataFolder()) + "shaders/" +
                      String::StripExtension(String(name ? name : "")) +
                      (kind == kVertexShader ? ".vso" : ".pso");
  // Tested before the file is opened: a name whose path leads out of the data folder gives -1
  // without a message.
  if (!IsInDataFolder(path.AsChar())) return -1;
  DynamicArray<char> bytes;
  // The read stands before the device test, so an oversized file is reported even when there is no
  // device.
  if (!ReadWhole(*this, path, kMaxShaderFileBytes, bytes) || !device) return -1;
  const int count = declaration ? declaration->count : 0;
  const int shader = device->LoadShader(kind, bytes.Elements(), bytes.Size() - 1,
                                        declaration ? declaration->formats : nullptr, count);
  // The device says why (its line numbers count in the file); this names
  // the file.
  if (shader < 0) Report(String::Sprintf("%s: the render device refused this shader", path.AsChar()));
  return shader;
}

int MaterialSystem::CreateShader(const char* name, int kind) {
  if (kind != kVertexShader) return LoadShader(name, kPixelShader, nullptr);
  StreamDef declaration;
  declaration.formats[0] = 0x233;
  declaration.count = 1;
  return LoadShader(name, kVertexShader, &declaration);
}

// ---------------------------------------------------------------- effects

int MaterialSystem::LoadEffectShader(const FXEntry& entry, const EffectTechnique& technique,
                                     int kind, const int* formats, int formatCount) {
  const EffectPassCode& code = technique.passes[0];
  const bool vertex = kind == kVertexShader;
  const void* bytes = vertex ? code.vertexCode : code.pixelCode;
  // A technique without code of this kind gives -1 silently; only a refusal by the device is
  // reported.
  if (!device || !bytes) return -1;
  const int shader = device->LoadShader(kind, bytes, vertex ? code.vertexCodeSize : code.pixelCodeSize,
                                        formats, formatCount);
  if (shader < 0)
    Report(String::Sprintf("%s, technique %s: the render device refused its %s shader",
                           entry.path.AsChar(), technique.name.AsChar(), vertex ? "vertex" : "pixel"));
  return shader;
}

RenderEffect* MaterialSystem::LoadEffect(const String& path) {
  DynamicArray<char> bytes;
  if (!ReadWhole(*this, path, kMaxEffectFileBytes, bytes) || !device) return nullptr;
  return device->LoadEffect(0, bytes.Elements(), bytes.Size() - 1);
}

void MaterialSystem::LoadEffects() {
  const String folder = String(GetDataFolder()) + "shaders/effects/";
  DynamicArray<String> names;
  GFileMan.FindFiles((folder + "*.fxo").AsChar(), names, 2);
  for (int i = 0; i < names.Size(); ++i) {
    FXEntry* entry = new FXEntry;
    // Added before anything can fail, so ReleaseEffects also frees entries whose effect did not
    // load or listed no techniques.
    effects.Add(entry);
    entry->path = folder + names[i];
    entry->effect = LoadEffect(entry->path);
    if (!entry->effect) {
      Report(
          String::Sprintf("%s is no effect the render device reads", (folder + names[i]).AsChar()));
      continue;
    }
    if (!entry->effect->ListTechniques(entry->techniques)) continue;
    for (int t = 0; t < entry->techniques.Size(); ++t) {
      const EffectTechnique& technique = entry->techniques[t];
      // The "Material" annotation splits the techniques: those without it are entered here for
      // FindEffect, those with it are left to MakeEffectMaterials. Keys are lower-cased here but
      // FindEffect does not lower-case its argument, so callers must.
      String material;
      if (technique.usable &&
          !entry->effect->GetStringAnnotation(technique.handle, "Material", material))
        *effectMap.Insert(technique.name.LowerCase()) = entry;
    }
  }
}

FXEntry* MaterialSystem::FindEffect(const char* name) const {
  return effectMap.GetValue(String(name ? name : ""));
}

void MaterialSystem::MakeEffectMaterials() {
  for (int e = 0; e < effects.Size(); ++e) {
    FXEntry& entry = *effects[e];
    if (!entry.effect) continue;
    for (int t = 0; t < entry.techniques.Size(); ++t) {
      const EffectTechnique& technique = entry.techniques[t];
      if (!technique.usable) continue;
      // A technique without an "HWClass" annotation passes for every hardware class.
      String annotation;
      if (entry.effect->GetStringAnnotation(technique.handle, "HWClass", annotation) &&
          !ClassFits(annotation, GetHardwareClass()))
        continue;
      String base;
      if (!entry.effect->GetStringAnnotation(technique.handle, "Material", base)) continue;
      // The base must already be in the map, which is why LoadScripts calls this after the last
      // script. A material made earlier in this loop can serve as a base too; an unknown base
      // skips the technique silently.
      Material* source = materials.GetValue(base.LowerCase());
      if (!source) continue;
      // Raised before CopyFrom, which copies the count: a source at 0 goes to 1 and the copy
      // starts at 1 as well. The source keeps this extra reference.
      ++source->references;
      Material* material = new Material;
      material->CopyFrom(*source);
      String streams;
      // The vertex format used when the technique has no "StreamDef" annotation.
      int format = 0x233;
      if (entry.effect->GetStringAnnotation(technique.handle, "StreamDef", streams))
        format = ParseStreamFormat(streams.LowerCase().AsChar());
      // Only pass 0 gets the technique's shaders; states, stages and further passes stay those of
      // the base. A shader that fails to load writes -1 over the base's handle.
      MaterialPass& pass = material->passes[0];
      pass.vertexShader = LoadEffectShader(entry, technique, kVertexShader, &format, 1);
      pass.pixelShader = LoadEffectShader(entry, technique, kPixelShader, nullptr, 0);
      AddMaterial(technique.name.LowerCase(), material);
    }
  }
}

// Both containers are emptied because effectMap borrows the pointers that effects owns. That also
// lets the destructor call this again after Init has done so, without freeing anything twice.
void MaterialSystem::ReleaseEffects() {
  for (int i = 0; i < effects.Size(); ++i) {
    delete effects[i]->effect;
    delete effects[i];
  }
  effects.Clear(0);
  effectMap.Clear();
}

// ---------------------------------------------------------------- scripts

void MaterialSystem::ParseScript(const String& path) {
  DynamicArray<char> bytes;
  if (!ReadWhole(*this, path, ShaderScriptParser::kMaxScriptBytes, bytes)) return;
  ShaderScriptParser parser(*this, path);
  parser.Parse(bytes.Elements(), bytes.Size() - 1);
}

void MaterialSystem::LoadScripts() {
  const String folder = String(GetDataFolder()) + "shaders/scripts/";
  DynamicArray<String> names;
  GFileMan.FindFiles((folder + "*.shader").AsChar(), names, 2);
  const String first("default.shader");
  // Two walks over the list put "default.shader" first wherever the search found it: a, default, z
  // is parsed as default, a, z.
  for (int i = 0; i < names.Size(); ++i)
    if (names[i] == first) ParseScript(folder + names[i]);
  for (int i = 0; i < names.Size(); ++i)
    if (!(names[i] == first)) ParseScript(folder + names[i]);
  MakeEffectMaterials();
}
