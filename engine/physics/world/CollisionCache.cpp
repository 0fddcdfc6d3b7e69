#include "physics/world/CollisionCache.h"

#include <unistd.h>

#include <cstring>
#include <string>

#include "core/files/GFile.h"
#include "core/files/GFileManager.h"
#include "platform/files/DiskFiles.h"

namespace collisioncache {

namespace {

constexpr const char* kRoot = "../Data/Maps/MOPPCode/";
constexpr float kCachedMeshRadius = 0.05f;

// The checksum of the cache files: a multiply-and-shift mix of 8-byte
// words in four lanes (the tail in smaller pieces), folded to 32 bits at the
// end. Damage shows in it as it would in FNV-1a, at several bytes a cycle
// instead of one byte in four: checking a cached tree costs little beside
// reading it.
class Checksum {
 public:
  void Add(const void* data, size_t size) {
    const auto* at = static_cast<const uint8_t*>(data);
    for (; size >= 32; at += 32, size -= 32)
      for (int lane = 0; lane < 4; ++lane) Mix(lanes_[lane], Load<uint64_t>(at + 8 * lane));
    for (; size >= 8; at += 8, size -= 8) Mix(lanes_[0], Load<uint64_t>(at));
    for (; size >= 4; at += 4, size -= 4) Mix(lanes_[1], Load<uint32_t>(at));
    for (; size > 0; ++at, --size) Mix(lanes_[2], *at);
  }
  uint32_t Value() const {
    uint64_t h = lanes_[0] ^ Rotate(lanes_[1], 17) ^ Rotate(lanes_[2], 31) ^ Rotate(lanes_[3], 47);
    h ^= h >> 33;
    h *= 0xFF51AFD7ED558CCDull;
    h ^= h >> 33;
    h *= 0xC4CEB9FE1A85EC53ull;
    h ^= h >> 33;
    return uint32_t(h ^ (h >> 32));
  }

 private:
  template <typename Word>
  static uint64_t Load(const uint8_t* at) {
    Word word;
    std::memcpy(&word, at, sizeof word);
    return word;
  }
  static uint64_t Rotate(uint64_t x, int bits) { return (x << bits) | (x >> (64 - bits)); }
  static void Mix(uint64_t& lane, uint64_t word) {
    lane = (lane ^ word) * 0x9E3779B97F4A7C15ull;
    lane ^= lane >> 29;
  }

  uint64_t lanes_[4] = {0x243F6A8885A308D3ull, 0x13198A2E03707344ull, 0xA4093822299F31D0ull,
                        0x082EFA98EC4E6C89ull};
};

uint32_t TreeChecksum(std::span<const uint8_t> tree) {
  Checksum sum;
  sum.Add(tree.data(), tree.size());
  return sum.Value();
}

void PutWord(std::vector<uint8_t>& out, uint32_t value) {
  for (int i = 0; i < 4; ++i) out.push_back(uint8_t(value >> (8 * i)));
}
uint32_t Word(std::span<const uint8_t> bytes, size_t at) {
  uint32_t value = 0;
  for (int i = 0; i < 4; ++i) value |= uint32_t(bytes[at + size_t(i)]) << (8 * i);
  return value;
}

bool FitsACacheFile(uint64_t size) {
  return size >= kHeaderSize && size <= kHeaderSize + uint64_t(kMaxTreeBytes);
}

// The whole file, when it is one of a size a cache file can have. A file on
// disk older than the level (levelTime, when the level has one) empties the
// level's cache folder instead: each of its trees is built again. A file
// only a pack holds has no time of its own and is never stale.
bool ReadFile(const char* path, const char* levelName, const String& levelTime,
              std::vector<uint8_t>& bytes) {
  uint64_t size = 0;
  time_t modified = 0;
  const int fd = disk::OpenForReading(path, &size, &modified);
  if (fd >= 0) {
    const bool stale =
        levelName && *levelName && levelTime.Len() > 0 &&
        std::strcmp(levelTime.AsChar(), GFileManager::TimeText(modified).AsChar()) > 0;
    bool ok = !stale && FitsACacheFile(size);
    if (ok) {
      bytes.resize(size_t(size));
      ok = disk::ReadAll(fd, bytes.data(), bytes.size());
    }
    close(fd);
    if (stale) GFileMan.RemoveFilesInDirectory(Folder(levelName).AsChar());
    return ok;
  }
  GFile* file = GFileMan.CreateFileReader(path);
  if (!file) return false;
  const int32_t size32 = file->GetSize();
  bool ok = size32 >= 0 && FitsACacheFile(uint64_t(size32));
  if (ok) {
    bytes.resize(size_t(size32));
    ok = file->Read(bytes.data(), size32) == size32;
  }
  GFileMan.Close(file);
  return ok;
}

// Whole or not at all, and over whatever stood at the path (a FIFO or
// another entry that is no regular file, refused by the reader, is
// replaced).
void WriteFile(const char* path, const std::vector<uint8_t>& bytes) {
  // A cache that cannot be written leaves the tree built for this run only.
  // Nothing waits for the disk: a file a power cut left empty or old fails
  // its checks when it is read, and its tree is built again.
  (void)disk::ReplaceFile(path, bytes.data(), bytes.size(), false);
}

}  // namespace

String CacheName(const char* name) {
  std::string clean;
  bool onlyDots = true;
  for (const char* c = name ? name : ""; *c; ++c) {
    const char ch = *c;
    const bool kept = (ch >= 'a' && ch <= 'z') || (ch >= 'A' && ch <= 'Z') ||
                      (ch >= '0' && ch <= '9') || ch == '_' || ch == '-' || ch == '.';
    clean += kept ? ch : '_';
    onlyDots = onlyDots && ch == '.';
  }
  if (clean.empty() || onlyDots) clean = "_";
  return String(clean.c_str());
}

String Folder(const char* levelName) {
  String folder(kRoot);
  if (levelName && *levelName) {
    folder += CacheName(levelName);
    folder += "/";
  }
  return folder;
}

String FilePath(const char* levelName, const char* meshName, int vertexCount) {
  String path = Folder(levelName);
  path += CacheName(meshName);
  path += std::to_string(vertexCount).c_str();
  path += ".mopp";
  return path;
}

void MakeFolder(const char* levelName) {
  // Folders are named without their closing slash.
  const std::string root(kRoot, std::strlen(kRoot) - 1);
  GFileMan.CreateDirectoryA(root.c_str());
  if (levelName && *levelName)
    GFileMan.CreateDirectoryA((root + "/" + CacheName(levelName).AsChar()).c_str());
}

uint32_t GeometryChecksum(const MeshGeometry& geometry) {
  Checksum sum;
  const auto* vertex = static_cast<const uint8_t*>(geometry.vertices);
  for (int i = 0; i < geometry.vertexCount; ++i, vertex += geometry.vertexStride)
    sum.Add(vertex, 3 * sizeof(float));
  const int indices = geometry.TriangleCount() * 3;
  if (geometry.indices && indices > 0) sum.Add(geometry.indices, size_t(indices) * sizeof(uint16_t));
  return sum.Value();
}

std::vector<uint8_t> Encode(const MeshGeometry& geometry, std::span<const uint8_t> tree) {
  std::vector<uint8_t> out;
  out.reserve(kHeaderSize + tree.size());
  PutWord(out, kForm);
  PutWord(out, GeometryChecksum(geometry));
  PutWord(out, TreeChecksum(tree));
  PutWord(out, uint32_t(geometry.TriangleCount()));
  PutWord(out, uint32_t(tree.size()));
  out.insert(out.end(), tree.begin(), tree.end());
  return out;
}

bool Decode(std::span<const uint8_t> file, const MeshGeometry& geometry,
            std::span<const uint8_t>& tree) {
  if (file.size() < kHeaderSize) return false;
  const uint32_t length = Word(file, 16);
  if (length > uint32_t(kMaxTreeBytes) || file.size() != kHeaderSize + length) return false;
  const std::span<const uint8_t> bytes = file.subspan(kHeaderSize);
  if (Word(file, 0) != kForm || Word(file, 12) != uint32_t(geometry.TriangleCount()) ||
      Word(file, 4) != GeometryChecksum(geometry) || Word(file, 8) != TreeChecksum(bytes))
    return false;
  tree = bytes;
  return true;
}

String LevelTime(const char* levelName) {
  if (!levelName || !*levelName) return String();
  String levelFile("../Data/Maps/");
  levelFile += CacheName(levelName);
  return GFileMan.FileTime(levelFile.AsChar());
}

KitRef<KitMeshShape> MeshShape(PhysicsKit& kit, const MeshGeometry& geometry, const char* path,
                               bool* rebuilt, const char* levelName, const String& levelTime) {
  if (rebuilt) *rebuilt = false;
  if (geometry.vertexCount <= 0 || geometry.TriangleCount() <= 0 || !geometry.vertices ||
      !geometry.indices)
    return nullptr;
  const KitMeshDesc desc = geometry.KitDesc();
  std::vector<uint8_t> file;
  std::span<const uint8_t> cached;
  KitRef<KitMeshShape> mesh;
  if (ReadFile(path, levelName, levelTime, file) && Decode(file, geometry, cached))
    mesh = kit.CreateMeshWithTree(desc, cached);
  if (!mesh) {
    mesh = kit.CreateMesh(desc);
    if (!mesh) return nullptr;
    if (rebuilt) *rebuilt = true;
    std::vector<uint8_t> tree;
    if (kit.SaveMeshTree(*mesh, tree)) WriteFile(path, Encode(geometry, tree));
  }
  mesh->SetRadius(kCachedMeshRadius);
  return mesh;
}

}  // namespace collisioncache
