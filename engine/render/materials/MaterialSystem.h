#pragma once
// MaterialSystem: the engine's cache of named textures (and, with the
// material code, of materials). The graphics device makes one over its
// render device and keeps it until the device goes; the Lua libraries reach
// it through the render script link (render/lib/RenderScriptLink.h).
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
// Main thread only. Nothing here throws or shows a box.

#include <cstdint>
#include <unordered_set>

#include "core/base/DynamicArray.h"
#include "core/base/HashMap.h"
#include "core/base/String.h"
#include "render/device/RenderDevice.h"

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

  // Where the current level's folder name comes from (the world's level
  // name); null or an empty text when no level is loaded.
  using LevelNameSource = const char* (*)();

  explicit MaterialSystem(RenderDevice* device);
  // Drops every record's reference, frees it and deletes it.
  ~MaterialSystem();
  MaterialSystem(const MaterialSystem&) = delete;
  MaterialSystem& operator=(const MaterialSystem&) = delete;

  // The texture part of the start: the four Cfg quality keys into the
  // device's table, SetTextureLOD, the texture root, the built-in textures
  // (notex, white, gray, black, then atten, illum, flashlight, flashfalloff,
  // shadowfalloff, normcube) and the warp texture. A second Init reads the
  // quality keys again and keeps the built-ins it made. 1.
  int Init();
  // Advances the material clock and shows the frame of every animated
  // sequence that the clock has reached.
  void Tick(float seconds);
  float GetClock() const { return clock; }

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
  // Makes the texture cached under name show the file of newName; null when
  // newName has no file (the texture is left as it was).
  Texture* ReplaceTexture(const char* name, const char* newName);
  // Reads every file-backed texture again (not blank textures, glyph pages
  // or sequences). 1.
  int ReloadTextures();
  // Makes the device textures again after a change of texture quality. 1.
  int SetTextureLOD();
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
  using TextureMap = HashMap<Texture*, 1024>;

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
  TextureMap textures;
  std::unordered_set<const void*> records;  // every record the map holds
  DynamicArray<Texture*> animated;
  float clock = 0.0f;
  String textureRoot;
  Texture* builtIns[kBuiltInCount] = {};
  LevelNameSource levelName = nullptr;
};
