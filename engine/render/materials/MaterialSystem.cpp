// MaterialSystem's life: making the built-in textures, the clock, and the
// end of every record.
#include "render/materials/MaterialSystem.h"

#include "core/base/EngineRand.h"
#include "core/files/DataPath.h"
#include "core/script/Script.h"
#include "core/script/ScriptObject.h"

namespace {

// The Cfg keys of the four texture-quality classes, in class order.
const char* const kQualityKeys[4] = {"TextureQualityArchitecture", "TextureQualityWeapons",
                                     "TextureQualityCharacters", "TextureQualitySkies"};

constexpr uint32_t kBuiltInFlags = kTexResident | kTexHint2 | kTexNoFile;  // 0x4003
constexpr uint32_t kSpecialFlags = kTexResident | kTexHint8 | kTexHint2;   // 0x400A
constexpr int kWarpSide = 16;

}  // namespace

MaterialSystem::MaterialSystem(RenderDevice* renderDevice) : device(renderDevice) {}

MaterialSystem::~MaterialSystem() {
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
  const ScriptObject cfg = GScript.Globals()["Cfg"];
  if (device)
    for (int i = 0; i < 4; ++i) device->textureQuality[i] = cfg[kQualityKeys[i]].GetInt();
  SetTextureLOD();
  if (builtIns[kNoTex]) return 1;

  textureRoot = String(GetDataFolder()) + "textures/";
  builtIns[kNoTex] = MakeBuiltInFromFile("notex", "special/notex");
  builtIns[kWhite] = MakeBuiltInFromFile("white", "special/white");
  builtIns[kGray] = MakeBuiltInFromFile("gray", "special/gray");
  builtIns[kBlack] = MakeBuiltInFromFile("black", "special/black");

  builtIns[kAtten] = CreateTexture("Special/atten.tga", kSpecialFlags, 0);
  builtIns[kIllum] = CreateTexture("Special/illum.tga", kSpecialFlags, 0);
  builtIns[kFlashlight] = CreateTexture("Special/flashlight", kSpecialFlags, 0);
  builtIns[kFlashFalloff] = CreateTexture("Special/flashfalloff", kSpecialFlags, 0);
  builtIns[kShadowFalloff] = CreateTexture("Special/shadowfalloff", kSpecialFlags, 0);

  Texture* normcube = new Texture(kTextureNormalCube, kTexResident | kTexNoFile);
  normcube->surfaceWidth = 128;
  MakeDeviceTexture(*normcube);
  *textures.Insert("normcube") = normcube;
  records.insert(normcube);
  builtIns[kNormCube] = normcube;

  CreateWarpTexture();
  return 1;
}

Texture* MaterialSystem::MakeBuiltInFromFile(const char* key, const char* file) {
  Texture* texture = new Texture(kTextureImage, kBuiltInFlags);
  String path;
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
  warp->fileBytes = static_cast<uint8_t*>(m_malloc_a16(size_t(warp->fileSize)));
  for (int i = 0; i < kWarpSide * kWarpSide; ++i) {
    uint8_t* texel = warp->fileBytes + 4 * i;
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
  clock += seconds;
  AdvanceFrames();
}

void MaterialSystem::ForgetDevice() {
  for (int i = 0; i < textures.EntryCount(); ++i) {
    if (textures.IsFree(i) || !textures.EntryAt(i).value) continue;
    Texture& texture = *textures.EntryAt(i).value;
    ReleaseDeviceTextures(texture);
    if (texture.flags & kTexSequence) {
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
  if (!device) return;
  for (int i = 0; i < textures.EntryCount(); ++i) {
    if (textures.IsFree(i) || !textures.EntryAt(i).value) continue;
    const HashMapEntry<Texture*>& entry = textures.EntryAt(i);
    Texture& texture = *entry.value;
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
