#pragma once
// MaterialSystem: the engine's cache of named textures, shaders and
// materials. The graphics device makes one over its render device and keeps
// it until the device goes; the Lua libraries reach it through the render
// script link (world/registry/RenderScriptLink.h), drawing code through the
// graphics device or MaterialSystem::Current.
//
// Start (Init), in this order: the texture-quality settings; the device's
// own vertex shaders for the fixed-function formats 2, 0x106, 0x206 and
// 0x10A; the "ntu" and "tu2" vertex shaders; the palette-skinning shaders;
// the texture root and the built-in textures notex, white, gray and black;
// the "null" material; the other built-in textures; then the effects of
// "shaders/effects/*.fxo", the shader scripts of "shaders/scripts/*.shader"
// ("default.shader" first) and the materials of the effect techniques that
// name a base material (ShaderScriptParser.h has the grammar and the choice
// by hardware class); last the texture filtering of Cfg.TextureFiltering.
//
// Materials. CreateMaterial and FindMaterial hand a material out by its
// exact name with one more reference; ReleaseMaterial drops one (never below
// 0). No material is freed before the material system, so a pointer handed
// out stays valid for its whole life. Of two entries of one name the newest
// is found.
//
// Shaders. Compiled shader files live in the data folder's "shaders/"
// (".vso" vertex, ".pso" pixel, in the text form the renderer modules read:
// rendmod/common/ShaderContainer.h); their bytes go to the render device as
// they are, and what it cannot make gives the handle -1: a pass with -1
// draws without a shader of that kind.
//
// Textures. Every texture the engine draws with is a Texture record
// (render/device/RenderDevice.h) that this cache allocates, keys, counts and frees;
// the render device turns a record into a device texture. A name is looked
// for under the texture root (the data folder's "textures/"), then its base
// name under "items/", "models/" and the current level's "levels/<level>/",
// each with ".dds", ".tga", ".bmp"; a file's bytes stay with its record, so
// reloads and quality changes read no files. Names that would lead outside
// the data folder (a ".." step, an absolute path) are never looked up.
//
// Keys. CreateTexture keys a name by stripping its extension, lower-casing
// and stripping an extension again ("Walls/Brick.Old.TGA" is
// "walls/brick"); cube maps keep their name as given; blank textures lose
// their extension only. Records stay in the map, also after FreeTexture,
// until the cache is destroyed: a pointer the cache handed out names the
// same record for the cache's whole life (the Lua library relies on it).
//
// Counts. CreateTexture and its siblings add a reference; ReleaseTexture
// drops one and frees the texture's device texture and bytes at zero,
// unless the record is resident (flag 0x4000) or it is forced. A missing or
// unreadable file gives the built-in "notex" texture without a reference;
// so does a file the render device refuses (a damaged image): nobody is ever
// handed a half-made texture. A record that failed so stays untried-for
// (handle 0), so the next request looks its file up and reads it again, as
// for a name never asked for: a file that comes back is found, at the cost
// of a lookup per request while it is missing.
//
// Flags. The bits the cache sets from what a record is (0x1 no file, 0x800
// and 0x1000 blank, 0x2000 sequence) are never taken from a caller's flags.
//
// Reloads and replacements (ReloadTextures, ReplaceTexture) take a new file
// only when it reads and the device makes a texture of it; a file gone
// missing or damaged since leaves the texture showing what it showed.
//
// Sequences. A name ending in "_00" loads "_00", "_01" ... up to "_31", to
// the first frame missing; a base name holding "fps" and a number (say
// "lava_fps12_00") animates at that many frames a second on the material
// clock (Tick).
//
// Messages. What the scripts or files get wrong (a token too long, a fifth
// pass, a shader file too large) is written to stderr once per cause and
// kept in Messages(); loading goes on as the grammar says.
//
// Main thread only. Nothing here throws or shows a box.

#include <cstdint>
#include <string>
#include <unordered_set>

#include "core/base/DynamicArray.h"
#include "core/base/HashMap.h"
#include "core/base/String.h"
#include "render/device/RenderDevice.h"
#include "render/materials/Material.h"

class ScriptObject;

// A vertex stream declaration handed to RenderDevice::LoadShader: the
// stream format codes of one or two streams (ScriptTokenizer.h).
struct StreamDef {
  int formats[4] = {0, 0, 0, 0};
  int count = 0;
};

// One effect file while the material system starts: the device's effect
// and the techniques it listed.
struct FXEntry {
  String path;  // the effect file, for the messages about it
  RenderEffect* effect = nullptr;
  DynamicArray<EffectTechnique> techniques;
};

class MaterialSystem {
 public:
  // The built-in textures, in the order Init makes them.
  enum BuiltIn {
    kNoTex,
    kWhite,
    kGray,
    kBlack,
    kAtten,
    kIllum,
    kNormCube,
    kFlashlight,
    kFlashFalloff,
    kShadowFalloff,
    kWarp,
    kBuiltInCount
  };

  // The device's own vertex shaders for fixed-function vertex formats, in
  // the order Init makes them.
  enum FixedShader { kFixedPos, kFixedSimple, kFixedTU2, kFixedNTU, kFixedShaderCount };

  // Where the current level's folder name comes from (the world's level
  // name); null or an empty text when no level is loaded.
  using LevelNameSource = const char* (*)();
  // The world's screen texture (0) and its two further screen textures (1,
  // 2), the sources 13 to 15 and render targets of passes; null while the
  // world has not made them.
  using ScreenTextureSource = Texture* (*)(int which);
  using MaterialMap = HashMap<Material*, 1024>;

  // Compiled shader files larger than this are refused.
  static constexpr int kMaxShaderFileBytes = 256 * 1024;

  explicit MaterialSystem(RenderDevice* device);
  // Deletes every material, destroys any effect left, then drops every
  // texture record's reference, frees it and deletes it.
  ~MaterialSystem();
  MaterialSystem(const MaterialSystem&) = delete;
  MaterialSystem& operator=(const MaterialSystem&) = delete;

  // The start described above. The built-in textures are notex, white,
  // gray, black, then atten, illum, flashlight, flashfalloff,
  // shadowfalloff, normcube and the warp texture. A second Init reads the
  // quality keys again and keeps what the first one made. 1.
  int Init();
  // Advances the material clock, the texture transforms of every pass of
  // every material and the frame of every animated sequence.
  void Tick(float seconds);
  float GetClock() const { return clock; }

  // The material of that exact name with one more reference; a new one
  // without passes (it draws nothing) when there is none.
  Material* CreateMaterial(const char* name);
  // The material of that exact name with one more reference, or null.
  Material* FindMaterial(const char* name) const;
  // One reference less, never below 0; null is ignored and the flag has no
  // effect.
  void ReleaseMaterial(Material* material, bool unused = false);
  // name + ".vso" as a vertex shader for one stream of format 563 (kind 1),
  // any other kind name + ".pso" as a pixel shader. The handle, or -1.
  int CreateShader(const char* name, int kind);
  // Cfg.TextureFiltering ("Anisotropic" 5, "Trilinear" 4, else bilinear 3)
  // into every stage in use of every material, except the stages that ask
  // for bilinear filtering without mipmaps.
  void SetTexFiltering();
  const MaterialMap& GetMaterials() const { return materials; }

  int GetFixedShader(FixedShader which) const { return fixedShaders[which]; }
  int GetShaderNTU() const { return shaderNTU; }
  int GetShaderTU2() const { return shaderTU2; }
  // The palette-skinning vertex shader for 1 to 4 bones and 0 to 4 lights
  // (-1 outside them or when none could be made).
  int GetSkinningShader(int bones, int lights) const;
  // The effect technique of that lower-case name without a "Material"
  // annotation; only while the scripts are read (Init), null otherwise.
  FXEntry* FindEffect(const char* name) const;
  Texture* GetScreenTexture(int which) const {
    return screenTextures ? screenTextures(which) : nullptr;
  }
  void SetScreenTextureSource(ScreenTextureSource source) { screenTextures = source; }
  // The device's hardware class; 1 without a device.
  int GetHardwareClass() const { return device ? device->hwClass : kHwClassFixedFunction; }
  const DynamicArray<String>& Messages() const { return messages; }
  // Writes a message to stderr and keeps it, once per text.
  void Report(const String& message);

  // The material system the engine draws with: the last one whose Init ran
  // and that still exists; null before.
  static MaterialSystem* Current();

  // The texture of that name with one more reference, loading it on first
  // use; the notex texture (no reference taken) when there is no file, the
  // file cannot be read or the device refuses it.
  Texture* CreateTexture(const char* name, uint32_t flags, int qualityClass);
  // As CreateTexture for cube maps: the record is kept and counted even when
  // its file is missing (flag 0x1, handle -1).
  Texture* CreateCubeMap(const char* name, uint32_t flags, int qualityClass);
  // A named blank texture for the engine to fill (width x height texels of
  // bitsPerPixel), with one more reference.
  Texture* CreateEmptyTexture(const char* name, int width, int height, int bitsPerPixel,
                              uint32_t flags);
  // Drops one reference (null is ignored); see Counts above.
  void ReleaseTexture(Texture* texture, bool force);
  // The record under the lower-cased name, or null; no reference taken.
  Texture* FindTexture(const char* name) const;
  bool IsTextureOnDisk(const String& name) const;
  // True the first time a name is given (compared lower-cased): a texture
  // found missing is named once, however many meshes or reloads ask for it.
  bool FirstTimeMissing(const String& name);
  // Makes the texture cached under name show the file of newName; null when
  // newName has no file (the texture is left as it was).
  Texture* ReplaceTexture(const char* name, const char* newName);
  // Reads every file-backed texture again (not blank textures, glyph pages
  // or sequences). 1.
  int ReloadTextures();
  // Makes the device textures again after a change of texture quality. 1.
  int SetTextureLOD();
  // Fills the device's texture-quality table, in class order, from the Cfg
  // keys "TextureQualityArchitecture", "TextureQualityWeapons",
  // "TextureQualityCharacters" and "TextureQualitySkies" of the table given
  // (0 for a missing key). True when a value changed.
  static bool ReadTextureQuality(RenderDevice& device, const ScriptObject& cfg);
  void PreLoadAll() const;
  void SetTextureAnimAdvance(const char* name, float framesPerSecond);
  void SetTextureAnimNone(const char* name);
  // One line per texture with a device texture: "%s - %dx%d (%d)" with its
  // key, surface width and height and file size.
  void EnumerateTextures(DynamicArray<String>& lines) const;
  // Releases are never held back here.
  void CleanupFrozenStuff() {}

  // Whether the pointer is a record of this cache: script values are
  // checked with it before they are used as textures.
  bool IsTexture(const void* texture) const;
  Texture* GetBuiltIn(BuiltIn which) const { return builtIns[which]; }
  RenderDevice* GetDevice() const { return device; }
  const String& GetTextureRoot() const { return textureRoot; }
  int AnimatedCount() const { return animated.Size(); }
  void SetLevelNameSource(LevelNameSource source) { levelName = source; }

  // For the graphics device when it replaces its render device: every
  // device texture is released to the old device (still alive), and
  // sequences drop their bytes so that they load again.
  void ForgetDevice();
  // The new render device (may be null); the records that hold bytes, the
  // normalisation cube map and the sequences still referenced get their
  // device textures made again on it.
  void SetDevice(RenderDevice* renderDevice);

 private:
  friend class ShaderScriptParser;
  using TextureMap = HashMap<Texture*, 1024>;

  // Reads the shader file "shaders/" + name without its extension + ".vso"
  // (kind 1) or ".pso" (kind 2) and hands it to the device with the
  // declaration; -1 for another kind, a missing or unreadable file, one
  // larger than kMaxShaderFileBytes, or one the device refuses.
  int LoadShader(const char* name, int kind, const StreamDef* declaration);
  // The first pass's shader of the kind of an effect's technique, handed
  // to the device with the declaration's formats; -1 when the pass has none
  // or the device refuses it (said, naming the file and the technique).
  int LoadEffectShader(const FXEntry& entry, const EffectTechnique& technique, int kind,
                       const int* formats, int formatCount);
  void MakeShaders();
  void LoadEffects();
  RenderEffect* LoadEffect(const String& path);
  void LoadScripts();
  void ParseScript(const String& path);
  void MakeEffectMaterials();
  void ReleaseEffects();
  // The material handed to the map under name (the newest entry of a name
  // is found).
  void AddMaterial(const String& name, Material* material);

  bool TextureOnDisk(const String& name, String& path) const;
  bool TextureOnDiskExt(const String& candidate, String& path) const;
  bool ReadFile(Texture& texture, const String& path) const;
  void MakeDeviceTexture(Texture& texture);
  void ReleaseDeviceTextures(Texture& texture);
  void LoadSequence(Texture& texture, const String& stem, int qualityClass);
  bool LoadInto(Texture& texture, const String& path);
  void FreeTexture(Texture* texture);
  void AddAnimated(Texture* texture);
  void RemoveAnimated(Texture* texture);
  Texture* MakeBuiltInFromFile(const char* key, const char* file);
  void CreateWarpTexture();
  void AdvanceFrames();

  RenderDevice* device;
  int fixedShaders[kFixedShaderCount] = {-1, -1, -1, -1};
  int shaderNTU = -1;
  int shaderTU2 = -1;
  int skinningShaders[4][5];
  bool shadersMade = false;
  MaterialMap materials;
  HashMap<FXEntry*, 256> effectMap;
  DynamicArray<FXEntry*> effects;
  ScreenTextureSource screenTextures = nullptr;
  DynamicArray<String> messages;
  TextureMap textures;
  std::unordered_set<const void*> records;  // every record the map holds
  std::unordered_set<std::string> missingNamed;  // FirstTimeMissing's names
  DynamicArray<Texture*> animated;
  float clock = 0.0f;
  String textureRoot;
  Texture* builtIns[kBuiltInCount] = {};
  LevelNameSource levelName = nullptr;
};
