// MaterialSystem's life: the start (shaders, built-in textures, materials),
// the clock, the shared filtering, and the end of every record.
#include "render/materials/MaterialSystem.h"

#include <cstdio>
#include <cstring>

#include "core/base/EngineRand.h"
#include "core/files/DataPath.h"
#include "core/script/Script.h"
#include "core/script/ScriptObject.h"
#include "core/system/diagnostics/EngineLog.h"

namespace {

// The Cfg keys of the four texture-quality classes, in class order.
const char* const kQualityKeys[4] = {"TextureQualityArchitecture", "TextureQualityWeapons",
                                     "TextureQualityCharacters", "TextureQualitySkies"};

constexpr uint32_t kBuiltInFlags = kTexResident | kTexHint2 | kTexNoFile;  // 0x4003
constexpr uint32_t kSpecialFlags = kTexResident | kTexHint8 | kTexHint2;   // 0x400A
constexpr int kWarpSide = 16;

// The vertex formats of the device's own vertex shaders, in FixedShader
// order: position; position, colour, one set; position, colour, two sets;
// position, normal, one set.
constexpr int kFixedFormats[MaterialSystem::kFixedShaderCount] = {0x2, 0x106, 0x206, 0x10A};

// Stream formats of the shaders every part needs.
constexpr int kFormatNTU = 0x233;
constexpr int kFormatTU2 = 0x224;
constexpr int kFormatSkinWeights = 0x53;  // three weights, packed indices

// Set by Init, not by the constructor. The destructor clears it only when it still names the dying
// instance, so destroying an older system does not detach a newer one.
MaterialSystem* gCurrent = nullptr;

}  // namespace

MaterialSystem::MaterialSystem(RenderDevice* renderDevice) : device(renderDevice) {
  // The other shader handles get -1 from their initialisers in the class; this table gets it here,
  // so GetSkinningShader answers -1 before Init has run.
  for (auto& byBones : skinningShaders)
    for (int& handle : byBones) handle = -1;
}

MaterialSystem* MaterialSystem::Current() { return gCurrent; }

bool MaterialSystem::ReadTextureQuality(RenderDevice& device, const ScriptObject& cfg) {
  bool changed = false;
  for (int i = 0; i < 4; ++i) {
    const int quality = cfg[kQualityKeys[i]].GetInt();
    // Compared before it is stored, and changed is carried along, so a later key with an equal
    // value cannot undo an earlier difference.
    changed = changed || quality != device.textureQuality[i];
    device.textureQuality[i] = quality;
  }
  return changed;
}

MaterialSystem::~MaterialSystem() {
  if (gCurrent == this) gCurrent = nullptr;
  // Walks entries rather than names, so an older material hidden behind a newer one of the same
  // name is deleted too.
  for (int i = 0; i < materials.EntryCount(); ++i)
    if (!materials.IsFree(i)) delete materials.EntryAt(i).value;
  materials.Clear();
  ReleaseEffects();
  for (int i = 0; i < textures.EntryCount(); ++i) {
    if (textures.IsFree(i)) continue;
    Texture* texture = textures.EntryAt(i).value;
    if (!texture) continue;
    --texture->references;
    FreeTexture(texture);
    delete texture;
  }
}

int MaterialSystem::Init() {
  gCurrent = this;
  if (device) ReadTextureQuality(*device, GScript.Globals()["Cfg"]);
  SetTextureLOD();
  // MakeBuiltInFromFile returns a record even when its file is missing, so this holds after any
  // first start. A repeated Init thus stops here, having made itself current and applied the
  // quality settings again.
  if (builtIns[kNoTex]) return 1;

  MakeShaders();
  // Set before the first built-in, because texture names are looked up under this root.
  textureRoot = String(GetDataFolder()) + "textures/";
  // Made before any CreateTexture call, since that hands notex out when a file cannot be loaded.
  builtIns[kNoTex] = MakeBuiltInFromFile("notex", "special/notex");
  builtIns[kWhite] = MakeBuiltInFromFile("white", "special/white");
  builtIns[kGray] = MakeBuiltInFromFile("gray", "special/gray");
  builtIns[kBlack] = MakeBuiltInFromFile("black", "special/black");
  AddMaterial("null", new Material);

  builtIns[kAtten] = CreateTexture("Special/atten.tga", kSpecialFlags, 0);
  builtIns[kIllum] = CreateTexture("Special/illum.tga", kSpecialFlags, 0);
  builtIns[kFlashlight] = CreateTexture("Special/flashlight", kSpecialFlags, 0);
  builtIns[kFlashFalloff] = CreateTexture("Special/flashfalloff", kSpecialFlags, 0);
  builtIns[kShadowFalloff] = CreateTexture("Special/shadowfalloff", kSpecialFlags, 0);

  Texture* normcube = new Texture(kTextureNormalCube, kTexResident | kTexNoFile);
  normcube->surfaceWidth = 128;
  MakeDeviceTexture(*normcube);
  *textures.Insert("normcube") = normcube;
  // records mirrors the texture map, so code that inserts into the map directly must add the
  // record here as well.
  records.insert(normcube);
  builtIns[kNormCube] = normcube;

  CreateWarpTexture();

  // Effects come first because scripts can find their techniques only while effectMap is filled,
  // and LoadScripts ends by making the technique materials. Releasing follows once both are done,
  // and the filtering goes last so that it reaches every material made here.
  LoadEffects();
  LoadScripts();
  ReleaseEffects();
  SetTexFiltering();
  return 1;
}

void MaterialSystem::MakeShaders() {
  // No shader code is passed, only a vertex format: the device supplies its own shader for it.
  for (int i = 0; i < kFixedShaderCount; ++i)
    fixedShaders[i] =
        device ? device->LoadShader(kVertexShader, nullptr, 0, &kFixedFormats[i], 1) : -1;
  StreamDef ntu;
  ntu.formats[0] = kFormatNTU;
  ntu.count = 1;
  shaderNTU = LoadShader("ntu", kVertexShader, &ntu);
  StreamDef tu2;
  tu2.formats[0] = kFormatTU2;
  tu2.count = 1;
  shaderTU2 = LoadShader("tu2", kVertexShader, &tu2);
  StreamDef skin;
  skin.formats[0] = kFormatNTU;
  skin.formats[1] = kFormatSkinWeights;
  skin.count = 2;
  for (int bones = 1; bones <= 4; ++bones)
    for (int lights = 0; lights <= 4; ++lights) {
      // The ".vso" is there for LoadShader to strip. Without it ".lights2" would be taken for the
      // extension and the wrong file opened.
      const String name = String::Sprintf("palskin.bones%d.lights%d.vso", bones, lights);
      int handle = LoadShader(name.AsChar(), kVertexShader, &skin);
      // A variant that cannot be made falls back to the general "palskin" shader; if that fails
      // too, the entry stays -1.
      if (handle == -1) handle = LoadShader("palskin", kVertexShader, &skin);
      // Bones count from 1 and lights from 0: three bones without lights are at [2][0].
      skinningShaders[bones - 1][lights] = handle;
    }
}

int MaterialSystem::GetSkinningShader(int bones, int lights) const {
  if (bones < 1 || bones > 4 || lights < 0 || lights > 4) return -1;
  return skinningShaders[bones - 1][lights];
}

Texture* MaterialSystem::MakeBuiltInFromFile(const char* key, const char* file) {
  Texture* texture = new Texture(kTextureImage, kBuiltInFlags);
  String path;
  // The order matters: TextureOnDisk fills in the path that ReadFile then opens. Whatever the
  // outcome, the record is entered in the map, with handle -1 when there is nothing to show.
  if (TextureOnDisk(file, path) && ReadFile(*texture, path) && texture->fileBytes) {
    texture->path = path;
    MakeDeviceTexture(*texture);
  } else {
    texture->handle = -1;
  }
  *textures.Insert(key) = texture;
  records.insert(texture);
  return texture;
}

void MaterialSystem::CreateWarpTexture() {
  // 16 x 16 texels of 32 bits: blue 255, red and green random, alpha 0.
  Texture* warp = new Texture(kTextureImage, kTexResident | kTexBlank32);
  warp->surfaceWidth = warp->surfaceHeight = kWarpSide;
  warp->fileSize = kWarpSide * kWarpSide * 4;
  // The bytes belong to the record, and SetDevice uses them to make the texture again on a new
  // device.
  warp->fileBytes = static_cast<uint8_t*>(m_malloc_a16(size_t(warp->fileSize)));
  for (int i = 0; i < kWarpSide * kWarpSide; ++i) {
    uint8_t* texel = warp->fileBytes + 4 * i;
    // Maps 0 to 32767 onto 0 to 255 and cuts the fraction: 16384 gives about 127.5, stored as 127.
    const int red = int(float(EngineRand()) / 32767.0f * 255.0f);
    const int green = int(float(EngineRand()) / 32767.0f * 255.0f);
    texel[0] = 255;
    texel[1] = uint8_t(green);
    texel[2] = uint8_t(red);
    texel[3] = 0;
  }
  warp->path = "warp";
  MakeDeviceTexture(*warp);
  *textures.Insert("warp") = warp;
  records.insert(warp);
  builtIns[kWarp] = warp;
}

void MaterialSystem::Tick(float seconds) {
  // Moved on first, so the matrices computed below and those BindTextures computes later from
  // GetClock use the same time.
  clock += seconds;
  for (int i = 0; i < materials.EntryCount(); ++i) {
    if (materials.IsFree(i) || !materials.EntryAt(i).value) continue;
    Material& material = *materials.EntryAt(i).value;
    // Identity stages are animated here as well, since only static ones are left out; BindTextures
    // puts the identity back before a draw.
    for (int p = 0; p < material.passCount && p < kMaterialMaxPasses; ++p)
      for (TextureStage& stage : material.passes[p].stages) UpdateStageTransform(stage, clock);
  }
  AdvanceFrames();
}

// ---------------------------------------------------------------- materials

void MaterialSystem::AddMaterial(const String& name, Material* material) {
  *materials.Insert(name) = material;
}

Material* MaterialSystem::CreateMaterial(const char* name) {
  const String key(name ? name : "");
  Material* material = materials.GetValue(key);
  if (!material) {
    material = new Material;
    AddMaterial(key, material);
  }
  // Reached on both paths: a new material goes from 0 to 1, a known one gains one.
  ++material->references;
  return material;
}

Material* MaterialSystem::FindMaterial(const char* name) const {
  Material* material = materials.GetValue(String(name ? name : ""));
  // The method is const for the map only; the count of the material found still changes.
  if (material) ++material->references;
  return material;
}

void MaterialSystem::ReleaseMaterial(Material* material, bool) {
  if (material && material->references > 0) --material->references;
}

void MaterialSystem::SetTexFiltering() {
  const ScriptObject setting = GScript.Globals()["Cfg"]["TextureFiltering"];
  // A setting that is not a string leaves the text empty, which ends at bilinear. The names are
  // matched with regard to case.
  const char* text = setting.IsString() ? setting.GetString() : "";
  const uint8_t filter = std::strcmp(text, "Anisotropic") == 0 ? kFilterAnisotropic
                         : std::strcmp(text, "Trilinear") == 0 ? kFilterTrilinear
                                                               : kFilterBilinear;
  // A sweep over the materials that exist now, not a lasting setting, which is why Init calls it
  // after the scripts.
  for (int i = 0; i < materials.EntryCount(); ++i) {
    if (materials.IsFree(i) || !materials.EntryAt(i).value) continue;
    Material& material = *materials.EntryAt(i).value;
    for (int p = 0; p < material.passCount && p < kMaterialMaxPasses; ++p) {
      MaterialPass& pass = material.passes[p];
      for (int s = 0; s < pass.stageCount && s < kMaxTextureStages; ++s)
        if (pass.stages[s].filter != kFilterBilinearNoMips) pass.stages[s].filter = filter;
    }
  }
}

void MaterialSystem::Report(const String& message) {
  for (int i = 0; i < messages.Size(); ++i)
    if (messages[i] == message) return;
  // The text is kept as given, so the next identical message is caught by the loop above; only the
  // logged line goes through PrintableText.
  messages.Add(message);
  // The message names files and what they hold: one line.
  GEngineLog.Print("Materials: %s",
                   PrintableText(message.AsChar() ? message.AsChar() : "").c_str());
}

void MaterialSystem::ForgetDevice() {
  for (int i = 0; i < textures.EntryCount(); ++i) {
    if (textures.IsFree(i) || !textures.EntryAt(i).value) continue;
    Texture& texture = *textures.EntryAt(i).value;
    // Needs the old device, so the device pointer is cleared only after the loop.
    ReleaseDeviceTextures(texture);
    if (texture.flags & kTexSequence) {
      // Taken off the animated list before its frames are dropped, so that no tick steps through
      // an empty sequence.
      RemoveAnimated(&texture);
      m_free_a16(texture.fileBytes);
      texture.fileBytes = nullptr;
      texture.fileSize = 0;
      texture.path = String();
      texture.frameCount = 0;
    }
  }
  device = nullptr;
}

void MaterialSystem::SetDevice(RenderDevice* renderDevice) {
  device = renderDevice;
  // Without a device the records stay as ForgetDevice left them, and a later call with a device
  // can still restore them.
  if (!device) return;
  for (int i = 0; i < textures.EntryCount(); ++i) {
    if (textures.IsFree(i) || !textures.EntryAt(i).value) continue;
    const HashMapEntry<Texture*>& entry = textures.EntryAt(i);
    Texture& texture = *entry.value;
    // Records that already have a device texture are passed over, so a second call does not make
    // them twice.
    if (IsDeviceHandle(texture.handle)) continue;
    if (texture.flags & kTexSequence) {
      // ForgetDevice dropped the frames: a sequence still held reads them
      // again under its key.
      if (texture.references > 0) LoadSequence(texture, entry.key, texture.qualityClass);
    } else if (texture.fileBytes || texture.kind == kTextureNormalCube) {
      // The normalisation cube map is made from its size alone.
      MakeDeviceTexture(texture);
    }
  }
}
