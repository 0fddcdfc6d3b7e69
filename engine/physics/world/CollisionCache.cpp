/*
 * Keeps the collision trees of a level's meshes in a file, so that a later load can hand them to
 * the kit instead of building them again. MeshShape reads the file on first use, looks a mesh up
 * by a key made from its vertices and indices, and falls back to a build whose tree it holds in
 * memory. Finish, meant for after the meshes have been asked for, writes the trees back, but only
 * when a new one was gathered. Trees read from the file are views into the buffer LevelTrees
 * holds, so the buffer must live as long as they do.
 */
#include "physics/world/CollisionCache.h"

#include <unistd.h>

#include <cstring>
#include <memory>
#include <string>

#include "core/files/GFile.h"
#include "core/files/GFileManager.h"
#include "platform/files/DiskFiles.h"

namespace collisioncache {

namespace {

constexpr const char* kRoot = "../Data/Maps/MOPPCode/";
constexpr const char* kLevelFile = "level.vxc";
// CacheName never makes a name with a blank or a parenthesis.
constexpr const char* kNoLevelFile = "(no level).vxc";
constexpr float kCachedMeshRadius = 0.05f;

// The checksum of the cache files: a multiply-and-shift mix of 8-byte
// words in four lanes (the tail in smaller pieces), folded to 64 bits at the
// end. Damage shows in it as it would in FNV-1a, at several bytes a cycle
// instead of one byte in four: checking a cached tree costs little beside
// reading it.
class Checksum {
 public:
  // The result depends on how the data is split over calls, because each call handles its own
  // tail: 44 bytes at once put 32 over the four lanes, 8 in lane 0 and 4 in lane 1. Changing the
  // split or the lanes makes existing files miss.
  void Add(const void* data, size_t size) {
    const auto* at = static_cast<const uint8_t*>(data);
    for (; size >= 32; at += 32, size -= 32)
      for (int lane = 0; lane < 4; ++lane) Mix(lanes_[lane], Load<uint64_t>(at + 8 * lane));
    for (; size >= 8; at += 8, size -= 8) Mix(lanes_[0], Load<uint64_t>(at));
    for (; size >= 4; at += 4, size -= 4) Mix(lanes_[1], Load<uint32_t>(at));
    for (; size > 0; ++at, --size) Mix(lanes_[2], *at);
  }
  uint64_t Value() const {
    // The lanes are rotated by different amounts so that equal lanes do not cancel each other out
    // in the xor.
    uint64_t h = lanes_[0] ^ Rotate(lanes_[1], 17) ^ Rotate(lanes_[2], 31) ^ Rotate(lanes_[3], 47);
    h ^= h >> 33;
    h *= 0xFF51AFD7ED558CCDull;
    h ^= h >> 33;
    h *= 0xC4CEB9FE1A85EC53ull;
    h ^= h >> 33;
    return h;
  }

 private:
  template <typename Word>
  static uint64_t Load(const uint8_t* at) {
    Word word;
    // Copied, not read through a cast pointer, since the data may not be aligned for the word.
    std::memcpy(&word, at, sizeof word);
    return word;
  }
  // bits must be 1 to 63; a shift by 64 is undefined.
  static uint64_t Rotate(uint64_t x, int bits) { return (x << bits) | (x >> (64 - bits)); }
  static void Mix(uint64_t& lane, uint64_t word) {
    lane = (lane ^ word) * 0x9E3779B97F4A7C15ull;
    lane ^= lane >> 29;
  }

  uint64_t lanes_[4] = {0x243F6A8885A308D3ull, 0x13198A2E03707344ull, 0xA4093822299F31D0ull,
                        0x082EFA98EC4E6C89ull};
};

// Lowest byte first, whatever the machine: 0x0102 in 4 bytes becomes 02 01 00 00.
void Put(std::vector<uint8_t>& out, uint64_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) out.push_back(uint8_t(value >> (8 * i)));
}
void PutAt(std::vector<uint8_t>& out, size_t at, uint64_t value) {
  for (int i = 0; i < 8; ++i) out[at + size_t(i)] = uint8_t(value >> (8 * i));
}
// Does no bounds check; the caller makes sure that at + count lies within bytes.
uint64_t Get(std::span<const uint8_t> bytes, size_t at, int count) {
  uint64_t value = 0;
  for (int i = 0; i < count; ++i) value |= uint64_t(bytes[at + size_t(i)]) << (8 * i);
  return value;
}

// The lower bound is what lets Decode read the header fields without further checks.
bool FitsACacheFile(uint64_t size) { return size >= kHeaderSize && size <= kMaxFileBytes; }

// The whole file, when it is one of a size a cache file can have and not
// older than the level (levelTime, when the level has one). A file only a
// pack holds has no time of its own and is never stale. The room is not
// cleared before the file fills it.
bool ReadFile(const char* path, const String& levelTime, std::unique_ptr<uint8_t[]>& bytes,
              size_t& length) {
  uint64_t size = 0;
  time_t modified = 0;
  const int fd = disk::OpenForReading(path, &size, &modified);
  if (fd >= 0) {
    // The times are compared as text, and equal times count as fresh.
    const bool stale =
        levelTime.Len() > 0 &&
        std::strcmp(levelTime.AsChar(), GFileManager::TimeText(modified).AsChar()) > 0;
    bool ok = !stale && FitsACacheFile(size);
    if (ok) {
      bytes.reset(new uint8_t[size_t(size)]);
      length = size_t(size);
      ok = disk::ReadAll(fd, bytes.get(), length);
    }
    close(fd);
    // A file found on disk settles the matter: when it is stale or unreadable, the file manager
    // below is not asked for another copy.
    return ok;
  }
  GFile* file = GFileMan.CreateFileReader(path);
  if (!file) return false;
  const int32_t size32 = file->GetSize();
  bool ok = size32 >= 0 && FitsACacheFile(uint64_t(size32));
  if (ok) {
    bytes.reset(new uint8_t[size_t(size32)]);
    length = size_t(size32);
    ok = file->Read(bytes.get(), size32) == size32;
  }
  GFileMan.Close(file);
  return ok;
}

}  // namespace

// "my map(1)" becomes "my_map_1_". Names that are empty, null or only dots become "_", so ".."
// cannot lead out of the folder the name is put in.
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

// Ends in a slash, as FilePath needs; without a level name it is the cache root itself.
String Folder(const char* levelName) {
  String folder(kRoot);
  if (levelName && *levelName) {
    folder += CacheName(levelName);
    folder += "/";
  }
  return folder;
}

String FilePath(const char* levelName) {
  String path = Folder(levelName);
  path += levelName && *levelName ? kLevelFile : kNoLevelFile;
  return path;
}

namespace {

// Makes the cache root and the level's folder in it where missing; a folder
// that cannot be made only keeps the file from being written.
void MakeFolder(const char* levelName) {
  // Folders are named without their closing slash.
  const std::string root(kRoot, std::strlen(kRoot) - 1);
  // The root comes first because the level's folder is made inside it.
  GFileMan.CreateDirectoryA(root.c_str());
  if (levelName && *levelName)
    GFileMan.CreateDirectoryA((root + "/" + CacheName(levelName).AsChar()).c_str());
}

}  // namespace

// Only the first three floats of each vertex count, so other data within the stride does not
// change the key. The counts are part of the key because the checksum does not mix in lengths.
TreeKey KeyOf(const MeshGeometry& geometry) {
  Checksum sum;
  const auto* vertex = static_cast<const uint8_t*>(geometry.vertices);
  for (int i = 0; vertex && i < geometry.vertexCount; ++i, vertex += geometry.vertexStride)
    sum.Add(vertex, 3 * sizeof(float));
  const int indices = geometry.TriangleCount() * 3;
  if (geometry.indices && indices > 0) sum.Add(geometry.indices, size_t(indices) * sizeof(uint16_t));
  return {sum.Value(), uint32_t(geometry.vertexCount), uint32_t(geometry.TriangleCount())};
}

uint64_t TreeChecksum(std::span<const uint8_t> bytes) {
  Checksum sum;
  sum.Add(bytes.data(), bytes.size());
  return sum.Value();
}

// Starts at byte 12, past the form number and the checksum's own 8 bytes, so it covers the tree
// count and the records but not the tree bytes.
uint64_t TableChecksum(std::span<const uint8_t> file, size_t tableEnd) {
  if (tableEnd < 12 || tableEnd > file.size()) return 0;
  Checksum sum;
  sum.Add(file.data() + 12, tableEnd - 12);
  return sum.Value();
}

std::vector<uint8_t> Encode(std::span<const Tree> trees) {
  std::vector<const Tree*> kept;
  uint64_t size = kHeaderSize;
  for (const Tree& tree : trees) {
    const uint64_t grown = size + kRecordSize + tree.bytes.size();
    // A tree that breaks a limit is passed over, and smaller ones after it may still fit; earlier
    // trees therefore have the first claim on the room.
    if (tree.bytes.size() > kMaxTreeBytes || kept.size() >= kMaxTrees || grown > kMaxFileBytes)
      continue;
    kept.push_back(&tree);
    size = grown;
  }
  std::vector<uint8_t> out;
  out.reserve(size_t(size));
  Put(out, kForm, 4);
  Put(out, 0, 8);  // the table's checksum, below
  Put(out, kept.size(), 4);
  for (const Tree* tree : kept) {
    Put(out, tree->key.geometry, 8);
    Put(out, tree->key.vertexCount, 4);
    Put(out, tree->key.triangleCount, 4);
    Put(out, TreeChecksum(tree->bytes), 8);
    Put(out, tree->bytes.size(), 4);
  }
  // Must run before the tree bytes are appended, while the end of out is still the end of the
  // table.
  PutAt(out, 4, TableChecksum(out, out.size()));
  for (const Tree* tree : kept) out.insert(out.end(), tree->bytes.begin(), tree->bytes.end());
  return out;
}

// The trees point into file and copy nothing. Their bytes are not checked here; the stored
// checksum is kept for a later test of each tree. On failure trees is left empty.
bool Decode(std::span<const uint8_t> file, std::vector<Tree>& trees) {
  trees.clear();
  if (!FitsACacheFile(file.size()) || Get(file, 0, 4) != kForm) return false;
  const uint64_t count = Get(file, 12, 4);
  if (count > kMaxTrees) return false;
  const uint64_t tableEnd = kHeaderSize + count * kRecordSize;
  if (tableEnd > file.size() || Get(file, 4, 8) != TableChecksum(file, size_t(tableEnd)))
    return false;
  trees.reserve(size_t(count));
  uint64_t at = tableEnd;
  for (size_t record = kHeaderSize; record < tableEnd; record += kRecordSize) {
    Tree tree;
    tree.key.geometry = Get(file, record, 8);
    tree.key.vertexCount = uint32_t(Get(file, record + 8, 4));
    tree.key.triangleCount = uint32_t(Get(file, record + 12, 4));
    tree.checksum = Get(file, record + 16, 8);
    const uint64_t length = Get(file, record + 24, 4);
    // at never passes file.size(), so the subtraction cannot wrap.
    if (length > kMaxTreeBytes || length > file.size() - at) {
      trees.clear();
      return false;
    }
    tree.bytes = file.subspan(size_t(at), size_t(length));
    trees.push_back(tree);
    at += length;
  }
  if (at != file.size()) trees.clear();
  // The last tree must end exactly at the end of the file; leftover bytes reject the whole file.
  return at == file.size();
}

// Empty for a level without a name, which makes ReadFile skip its age test.
String LevelTime(const char* levelName) {
  if (!levelName || !*levelName) return String();
  String levelFile("../Data/Maps/");
  levelFile += CacheName(levelName);
  return GFileMan.FileTime(levelFile.AsChar());
}

// --- LevelTrees -----------------------------------------------------------------

LevelTrees::LevelTrees(const char* levelName) : levelName_(levelName ? levelName : "") {}

void LevelTrees::Read() {
  // Set before the attempt, so a missing or bad file is not tried again for every mesh.
  read_ = true;
  const char* level = levelName_.AsChar() ? levelName_.AsChar() : "";
  size_t length = 0;
  if (!ReadFile(FilePath(level).AsChar(), LevelTime(level), file_, length) ||
      !Decode(std::span<const uint8_t>(file_.get(), length), fileTrees_)) {
    file_.reset();
    fileTrees_.clear();
    return;
  }
  // 0 means not checked yet, 1 whole, -1 damaged or refused by the kit.
  fileTreeWhole_.assign(fileTrees_.size(), 0);
  fileTreeUsed_.assign(fileTrees_.size(), false);
  usedOrder_.reserve(fileTrees_.size());
  fileIndex_.reserve(fileTrees_.size());
  // emplace keeps the first of two equal keys, so a later duplicate is never looked up, and Finish
  // drops it.
  for (size_t i = 0; i < fileTrees_.size(); ++i) fileIndex_.emplace(fileTrees_[i].key, int(i));
}

bool LevelTrees::IsUsed(const TreeKey& key) const {
  if (const auto found = fileIndex_.find(key);
      found != fileIndex_.end() && fileTreeUsed_[size_t(found->second)])
    return true;
  return builtIndex_.contains(key);
}

KitRef<KitMeshShape> LevelTrees::MeshShape(PhysicsKit& kit, const MeshGeometry& geometry,
                                           bool* rebuilt) {
  if (rebuilt) *rebuilt = false;
  if (geometry.vertexCount <= 0 || geometry.TriangleCount() <= 0 || !geometry.vertices ||
      !geometry.indices)
    return nullptr;
  if (!read_) Read();
  const TreeKey key = KeyOf(geometry);
  const KitMeshDesc desc = geometry.KitDesc();
  KitRef<KitMeshShape> mesh;
  if (const auto found = fileIndex_.find(key); found != fileIndex_.end()) {
    const int entry = found->second;
    int8_t& whole = fileTreeWhole_[size_t(entry)];
    // The checksum is worked out when a mesh first asks for the tree, and the answer is kept for
    // later requests.
    if (whole == 0) whole = TreeIsWhole(fileTrees_[size_t(entry)]) ? 1 : -1;
    if (whole > 0) mesh = kit.CreateMeshWithTree(desc, fileTrees_[size_t(entry)].bytes);
    if (!mesh) {
      whole = -1;  // the kit refused it: not written again
    } else if (!fileTreeUsed_[size_t(entry)]) {
      fileTreeUsed_[size_t(entry)] = true;
      usedOrder_.emplace_back(key, Used{entry, -1});
    }
  }
  if (!mesh) {
    mesh = kit.CreateMesh(desc);
    if (!mesh) return nullptr;
    if (rebuilt) *rebuilt = true;
    std::vector<uint8_t> tree;
    // A key already in use is not saved twice, so usedOrder_ holds each key once. When the tree
    // cannot be saved the mesh is still returned, only not cached.
    if (!IsUsed(key) && kit.SaveMeshTree(*mesh, tree)) {
      built_.push_back(std::move(tree));
      builtIndex_.emplace(key, int(built_.size() - 1));
      usedOrder_.emplace_back(key, Used{-1, int(built_.size() - 1)});
      changed_ = true;
    }
  }
  // Applies to both ways of making the mesh, so a cached one and a built one get the same radius.
  mesh->SetRadius(kCachedMeshRadius);
  return mesh;
}

void LevelTrees::Finish() {
  if (!changed_) return;
  changed_ = false;
  std::vector<Tree> trees;
  // Used trees go in first, so that Encode's limits fall on the unused ones before them.
  trees.reserve(usedOrder_.size() + fileTrees_.size());
  for (const auto& [key, used] : usedOrder_) {
    Tree tree;
    tree.key = key;
    tree.bytes = used.fileEntry >= 0 ? fileTrees_[size_t(used.fileEntry)].bytes
                                     : std::span<const uint8_t>(built_[size_t(used.built)]);
    trees.push_back(tree);
  }
  // The file's other trees (of meshes this load left out) stay.
  for (size_t i = 0; i < fileTrees_.size(); ++i) {
    const Tree& tree = fileTrees_[i];
    // Also skips a damaged entry whose tree was built anew under the same key.
    if (IsUsed(tree.key) || fileIndex_.at(tree.key) != int(i)) continue;
    // Encode works out fresh checksums, so a damaged tree copied unchecked would pass as whole at
    // the next load.
    if (fileTreeWhole_[i] == 0) fileTreeWhole_[i] = TreeIsWhole(tree) ? 1 : -1;
    if (fileTreeWhole_[i] > 0) trees.push_back(tree);
  }
  const std::vector<uint8_t> bytes = Encode(trees);
  const char* level = levelName_.AsChar() ? levelName_.AsChar() : "";
  MakeFolder(level);
  GFileMan.RemoveFilesInDirectory(Folder(level).AsChar());
  // Nothing waits for the disk: a file a power cut left empty or old fails
  // its checks when it is read, and its trees are built again.
  (void)disk::ReplaceFile(FilePath(level).AsChar(), bytes.data(), bytes.size(), false);
}

}  // namespace collisioncache
