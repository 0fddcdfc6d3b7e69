// The texture half of MaterialSystem: lookup, loading, counting, freeing,
// reloading and animating the cached textures.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/files/DataPath.h"
#include "core/files/GFile.h"
#include "core/files/GFileManager.h"
#include "render/materials/MaterialSystem.h"

namespace {

constexpr uint32_t kNotReloaded = kTexBlank32 | kTexBlank | kTexGlyphPage;
// The bits the cache sets from what a record is; a caller's flags never
// carry them in (a plain image marked a sequence would never give its
// device texture back).
constexpr uint32_t kCacheBits = kTexNoFile | kTexBlank32 | kTexBlank | kTexSequence;
constexpr uint32_t kNotRescaled = kTexBlank32 | kTexBlank | kTexSequence | kTexGlyphPage;
const char* const kExtensions[] = {".dds", ".tga", ".bmp"};

// The cache key of a texture name: without its extension, lower case,
// without an extension again.
String TextureKey(const char* name) {
  return String::StripExtension(String::StripExtension(String(name ? name : "")).LowerCase());
}

// Copies length bytes lower-casing A-Z, eight at a time: a byte gets 0x20
// added exactly when it lies in 'A'..'Z' (no byte's test carries into the
// next, since every lane is kept below 0x80 before the additions).
void LowerCase(const char* from, char* to, size_t length) {
  constexpr uint64_t kOnes = 0x0101010101010101ull;
  size_t i = 0;
  for (; i + 8 <= length; i += 8) {
    uint64_t word;
    std::memcpy(&word, from + i, 8);
    const uint64_t ascii = word & (0x7F * kOnes);
    const uint64_t atLeastA = ascii + (0x80 - 'A') * kOnes;
    const uint64_t aboveZ = ascii + (0x80 - 'Z' - 1) * kOnes;
    const uint64_t upper = atLeastA & ~aboveZ & ~word & (0x80 * kOnes);
    word += upper >> 2;
    std::memcpy(to + i, &word, 8);
  }
  for (; i < length; ++i) {
    const unsigned char c = static_cast<unsigned char>(from[i]);
    to[i] = char(c + (unsigned(c - 'A') < 26u ? 32 : 0));
  }
}

bool EndsWith(const String& text, const char* tail) {
  const int n = int(std::strlen(tail));
  return text.Len() >= n && std::strcmp(text.AsChar() + text.Len() - n, tail) == 0;
}

// The frame rate a sequence's base name asks for: the integer right after
// the first "fps" in it (a negative one plays backwards), 0 when there is
// none.
int SequenceRate(const String& base) {
  const char* at = std::strstr(base.AsChar() ? base.AsChar() : "", "fps");
  if (!at) return 0;
  // Rates past any sensible one are taken as none rather than overflowing.
  const long rate = std::strtol(at + 3, nullptr, 10);
  return rate > -100000 && rate < 100000 ? int(rate) : 0;
}

}  // namespace

// ---------------------------------------------------------------- records

bool MaterialSystem::IsTexture(const void* texture) const {
  return texture && records.count(texture) != 0;
}

Texture* MaterialSystem::FindTexture(const char* name) const {
  if (!name) return nullptr;
  // Lower-cased on the stack: a lookup allocates nothing for usual names.
  char key[256];
  const size_t length = std::strlen(name);
  if (length >= sizeof(key)) return textures.GetValue(String(name).LowerCase());
  LowerCase(name, key, length);
  Texture* const* found = textures.Find(key, length);
  return found ? *found : nullptr;
}

// ---------------------------------------------------------------- files

bool MaterialSystem::TextureOnDiskExt(const String& candidate, String& path) const {
  // A name that would lead outside the data folder is never looked up.
  if (!IsInDataFolder(candidate.AsChar() ? candidate.AsChar() : "")) return false;
  for (const char* extension : kExtensions) {
    const String file = (candidate + extension).LowerCase();
    if (GFileMan.FileExist(file.AsChar())) {
      path = file;
      return true;
    }
  }
  return false;
}

bool MaterialSystem::TextureOnDisk(const String& name, String& path) const {
  const String base = String::BaseName(name);
  String candidates[4] = {textureRoot + name, textureRoot + "items/" + base,
                          textureRoot + "models/" + base, String()};
  int count = 3;
  const char* level = levelName ? levelName() : nullptr;
  if (level && *level) candidates[count++] = textureRoot + "levels/" + level + "/" + base;
  for (int i = 0; i < count; ++i)
    if (TextureOnDiskExt(candidates[i], path)) return true;
  path = candidates[count - 1].LowerCase();
  return false;
}

bool MaterialSystem::IsTextureOnDisk(const String& name) const {
  String path;
  return TextureOnDisk(String::StripExtension(name), path);
}

bool MaterialSystem::FirstTimeMissing(const String& name) {
  const String key = name.LowerCase();
  return missingNamed.insert(key.AsChar() ? key.AsChar() : "").second;
}

bool MaterialSystem::ReadFile(Texture& texture, const String& path) const {
  GFile* file = GFileMan.CreateFileReader(path.AsChar() ? path.AsChar() : "", "rb");
  if (!file) return false;
  const int32_t size = file->GetSize();
  uint8_t* bytes = size > 0 ? static_cast<uint8_t*>(m_malloc_a16(size_t(size))) : nullptr;
  const bool whole = size >= 0 && (size == 0 || file->Read(bytes, size) == size);
  GFileMan.Close(file);
  if (!whole) {
    m_free_a16(bytes);
    return false;
  }
  m_free_a16(texture.fileBytes);
  texture.fileBytes = bytes;
  texture.fileSize = size;
  return true;
}

void MaterialSystem::MakeDeviceTexture(Texture& texture) {
  if (device)
    device->CreateDeviceTexture(&texture);
  else
    texture.handle = -1;
}

void MaterialSystem::ReleaseDeviceTextures(Texture& texture) {
  // A record marked a sequence holds frames only once it has some; before
  // that (a freed sequence whose key a blank texture took) its one handle.
  const int frames = std::clamp(texture.frameCount, 0, kTextureMaxFrames);
  if ((texture.flags & kTexSequence) && frames > 0) {
    for (int i = 0; i < frames; ++i)
      if (IsDeviceHandle(texture.frameHandles[i]) && device)
        device->Release(kReleaseTextures, &texture.frameHandles[i], 1);
    std::memset(texture.frameHandles, 0, sizeof(texture.frameHandles));
  } else if (IsDeviceHandle(texture.handle) && device) {
    device->Release(kReleaseTextures, &texture.handle, 1);
  }
  texture.handle = 0;
}

// Reads the file into a scratch record and makes its device texture; only
// when both work does the record take the new bytes and texture, so a file
// gone missing or damaged since leaves the record as it was.
bool MaterialSystem::LoadInto(Texture& texture, const String& path) {
  Texture fresh(texture.kind, texture.flags);
  fresh.subKind = texture.subKind;
  fresh.qualityClass = texture.qualityClass;
  if (!ReadFile(fresh, path) || !fresh.fileBytes) return false;
  MakeDeviceTexture(fresh);
  if (!IsDeviceHandle(fresh.handle)) return false;
  ReleaseDeviceTextures(texture);
  std::swap(texture.fileBytes, fresh.fileBytes);
  texture.fileSize = fresh.fileSize;
  texture.handle = fresh.handle;
  texture.imageWidth = fresh.imageWidth;
  texture.imageHeight = fresh.imageHeight;
  texture.naturalWidth = fresh.naturalWidth;
  texture.naturalHeight = fresh.naturalHeight;
  texture.formatSize = fresh.formatSize;
  texture.path = path;
  return true;
}

// ---------------------------------------------------------------- creation

void MaterialSystem::LoadSequence(Texture& texture, const String& stem, int qualityClass) {
  const String base(stem.AsChar(), stem.Len() - 3);
  texture.frameCount = 0;
  texture.qualityClass = qualityClass;
  String first;
  for (int i = 0; i < kTextureMaxFrames; ++i) {
    String path;
    if (!TextureOnDisk(base + String::Sprintf("_%02d", i), path) || !ReadFile(texture, path) ||
        !texture.fileBytes)
      break;
    MakeDeviceTexture(texture);
    if (!IsDeviceHandle(texture.handle)) break;  // a damaged frame ends the sequence too
    texture.frameHandles[i] = texture.handle;
    texture.frameCount = i + 1;
    if (i == 0) first = path;
  }
  if (texture.frameCount == 0) {
    texture.path = String();
    texture.flags |= kTexNoFile;
    texture.handle = -1;
    return;
  }
  texture.path = first;
  texture.flags |= kTexSequence | kTexHint8;
  texture.handle = texture.frameHandles[0];
  if (const int rate = SequenceRate(base)) {
    texture.animationMode = 1;
    texture.framesPerSecond = float(rate);
    AddAnimated(&texture);
  }
}

Texture* MaterialSystem::CreateTexture(const char* name, uint32_t flags, int qualityClass) {
  flags &= ~kCacheBits;
  Texture* notex = builtIns[kNoTex];
  const String key = TextureKey(name);
  Texture* texture = textures.GetValue(key);
  if (texture && texture == notex) return notex;
  const bool made = !texture;
  if (made) texture = new Texture(kTextureImage, flags);

  if (texture->handle == 0 && !(texture->flags & kTexNoFile)) {
    texture->handle = -1;
    if (!texture->fileBytes && (texture->path.Len() == 0 || (texture->flags & kTexSequence)) &&
        EndsWith(key, "_00")) {
      // A sequence without frames stays, marked as having no file, as a
      // cube map does.
      LoadSequence(*texture, key, qualityClass);
    } else {
      const bool held = texture->fileBytes != nullptr;
      bool bytes = held;
      if (!bytes) {
        String path = texture->path;
        if (path.Len() == 0 || (texture->flags & kTexSequence))
          if (!TextureOnDisk(key, path)) path = String();
        if (path.Len() && ReadFile(*texture, path)) texture->path = path;
        bytes = texture->fileBytes != nullptr;
      }
      if (bytes) {
        texture->flags |= flags;
        texture->qualityClass = qualityClass;
        MakeDeviceTexture(*texture);
      }
      // Nothing usable (no file, an empty or damaged one): the placeholder.
      // A record of the map keeps nothing it read in this attempt and is
      // tried again (looked up and read) at the next request, as a new name
      // would be; bytes it held before (a device change) stay.
      if (!IsDeviceHandle(texture->handle)) {
        if (made) {
          delete texture;
        } else if (held) {
          texture->handle = 0;
        } else {
          m_free_a16(texture->fileBytes);
          texture->fileBytes = nullptr;
          texture->fileSize = 0;
          texture->path = String();
          texture->handle = 0;
        }
        return notex;
      }
    }
  }

  ++texture->references;
  if (made) {
    *textures.Insert(key) = texture;
    records.insert(texture);
  }
  return texture;
}

Texture* MaterialSystem::CreateCubeMap(const char* name, uint32_t flags, int qualityClass) {
  flags &= ~kCacheBits;
  const String key(name ? name : "");
  Texture* texture = textures.GetValue(key);
  if (texture && texture == builtIns[kNoTex]) return texture;
  if (!texture) {
    texture = new Texture(kTextureImage, 0);
    *textures.Insert(key) = texture;
    records.insert(texture);
  }
  if (texture->handle == 0 && !(texture->flags & kTexNoFile)) {
    texture->handle = -1;
    if (!texture->fileBytes) {
      String path = texture->path;
      if (path.Len() == 0 && !TextureOnDisk(String::StripExtension(key), path)) path = String();
      if (path.Len() && ReadFile(*texture, path)) {
        texture->path = path;
      } else {
        texture->path = String();
        texture->flags |= kTexNoFile;
      }
    }
    if (texture->fileBytes) {
      texture->flags |= flags;
      texture->qualityClass = qualityClass;
      texture->kind = kTextureCube;
      MakeDeviceTexture(*texture);
      // A file that is no cube map, or a damaged one: the same as none.
      if (!IsDeviceHandle(texture->handle)) texture->flags |= kTexNoFile;
    }
  }
  ++texture->references;
  return texture;
}

Texture* MaterialSystem::CreateEmptyTexture(const char* name, int width, int height,
                                            int bitsPerPixel, uint32_t flags) {
  // Blank or not is the depth's to say.
  flags &= ~kCacheBits;
  const String key = String::StripExtension(String(name ? name : ""));
  Texture* texture = textures.GetValue(key);
  if (texture && texture == builtIns[kNoTex]) return texture;
  if (!texture) {
    texture = new Texture(kTextureImage,
                          bitsPerPixel == 32 ? kTexBlank32 | kTexHint2 : kTexBlank | kTexHint2);
    *textures.Insert(key) = texture;
    records.insert(texture);
  }
  if (texture->handle == 0 && !(texture->flags & kTexNoFile)) {
    texture->surfaceWidth = width;
    texture->surfaceHeight = height;
    // Sizes come from engine code; still, a block is only made for sizes
    // that fit the record's 32-bit size.
    const int64_t size = int64_t(width) * height * bitsPerPixel / 8;
    m_free_a16(texture->fileBytes);
    texture->fileBytes = nullptr;
    texture->fileSize = 0;
    if (width > 0 && height > 0 && bitsPerPixel > 0 && size <= INT32_MAX) {
      texture->fileBytes = static_cast<uint8_t*>(m_malloc_a16(size_t(size)));
      std::memset(texture->fileBytes, 0, size_t(size));
      texture->fileSize = int32_t(size);
    }
    texture->path = String(name ? name : "");
    texture->flags |= flags;
    MakeDeviceTexture(*texture);
  }
  ++texture->references;
  return texture;
}

// ---------------------------------------------------------------- release

void MaterialSystem::ReleaseTexture(Texture* texture, bool force) {
  if (!texture) return;
  --texture->references;
  if (force || (texture->references <= 0 && !(texture->flags & kTexResident))) FreeTexture(texture);
}

void MaterialSystem::FreeTexture(Texture* texture) {
  ReleaseDeviceTextures(*texture);
  RemoveAnimated(texture);
  m_free_a16(texture->fileBytes);
  texture->fileBytes = nullptr;
  texture->fileSize = 0;
  texture->path = String();
  texture->flags &= kTexSequence;  // the one bit a freed record keeps
  texture->handle = 0;
  texture->references = 0;
  texture->animationMode = 0;
  texture->frameCount = 0;
}

// ---------------------------------------------------------------- changes

Texture* MaterialSystem::ReplaceTexture(const char* name, const char* newName) {
  Texture* texture = FindTexture(name);
  if (!texture || (texture->flags & kTexSequence)) return texture;
  String path;
  if (!TextureOnDisk(TextureKey(newName), path)) return nullptr;
  if (!path.EqualsNoCase(texture->path) && !LoadInto(*texture, path)) return nullptr;
  return texture;
}

int MaterialSystem::ReloadTextures() {
  for (int i = 0; i < textures.EntryCount(); ++i) {
    if (textures.IsFree(i)) continue;
    Texture* texture = textures.EntryAt(i).value;
    if (!texture || !texture->fileBytes || (texture->flags & (kNotReloaded | kTexSequence)))
      continue;
    LoadInto(*texture, texture->path);
  }
  return 1;
}

int MaterialSystem::SetTextureLOD() {
  DynamicArray<Texture*> again;
  for (int i = 0; i < textures.EntryCount(); ++i) {
    if (textures.IsFree(i)) continue;
    Texture* texture = textures.EntryAt(i).value;
    if (!texture || !texture->fileBytes || (texture->flags & kNotRescaled)) continue;
    ReleaseDeviceTextures(*texture);
    again.Add(texture);
  }
  for (int i = 0; i < again.Size(); ++i) MakeDeviceTexture(*again[i]);
  return 1;
}

void MaterialSystem::PreLoadAll() const {
  if (!device) return;
  for (int i = 0; i < textures.EntryCount(); ++i)
    if (!textures.IsFree(i) && textures.EntryAt(i).value)
      device->PreloadTexture(textures.EntryAt(i).value);
}

void MaterialSystem::EnumerateTextures(DynamicArray<String>& lines) const {
  for (int i = 0; i < textures.EntryCount(); ++i) {
    if (textures.IsFree(i)) continue;
    const HashMapEntry<Texture*>& entry = textures.EntryAt(i);
    const Texture* texture = entry.value;
    if (!texture || texture->handle <= 0) continue;
    lines.Add(String::Sprintf("%s - %dx%d (%d)", entry.key.AsChar() ? entry.key.AsChar() : "",
                              texture->surfaceWidth, texture->surfaceHeight, texture->fileSize));
  }
}

// ---------------------------------------------------------------- animation

void MaterialSystem::AddAnimated(Texture* texture) {
  if (animated.Find(texture) < 0) animated.Add(texture);
}

void MaterialSystem::RemoveAnimated(Texture* texture) {
  const int at = animated.Find(texture);
  if (at >= 0) animated.FastRemove(at);
}

void MaterialSystem::SetTextureAnimAdvance(const char* name, float framesPerSecond) {
  Texture* texture = FindTexture(name);
  if (!texture) return;
  AddAnimated(texture);
  texture->animationMode = 1;
  texture->framesPerSecond = framesPerSecond;
}

void MaterialSystem::SetTextureAnimNone(const char* name) {
  Texture* texture = FindTexture(name);
  if (!texture || animated.Find(texture) < 0) return;
  RemoveAnimated(texture);
  texture->animationMode = 0;
}

void MaterialSystem::AdvanceFrames() {
  for (int i = 0; i < animated.Size(); ++i) {
    Texture* texture = animated[i];
    const int frames = std::min(texture->frameCount, kTextureMaxFrames);
    // A texture without frames has nothing to show; any rate and clock pick
    // a frame in range (a negative rate counts backwards).
    if (texture->animationMode != 1 || frames <= 0) continue;
    double frame = std::fmod(std::trunc(double(texture->framesPerSecond) * clock), frames);
    if (!(frame >= 0)) frame = frame < 0 ? frame + frames : 0;
    texture->handle = texture->frameHandles[int(frame) % frames];
  }
}
