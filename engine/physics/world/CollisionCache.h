#pragma once
// CollisionCache: the collision trees of the level's fixed meshes, kept on
// disk so that a level loads without building them again. One file per
// level holds the trees of all its meshes:
//
//   ../Data/Maps/MOPPCode/<level>/level.vxc
//
// (meshes of no level share ../Data/Maps/MOPPCode/(no level).vxc, a name no
// level's folder can have). The level name is sanitised (CacheName): the
// path never leaves the cache folder whatever the name holds.
//
// File (little-endian):
//
//   offset     size  content
//   0          4     uint32 0x314C5856 ("VXL1"), the form of this file
//   4          8     uint64 a checksum of the bytes from offset 12 to the
//                    table's end
//   12         4     uint32 n, the number of trees (at most kMaxTrees)
//   16         28 n  the table, one record a tree:
//                      uint64 the mesh's key: a checksum of its vertex
//                             positions and triangles (KeyOf)
//                      uint32 the mesh's vertex count
//                      uint32 the mesh's triangle count
//                      uint64 a checksum of the tree's bytes
//                      uint32 L, the number of tree bytes (at most
//                             kMaxTreeBytes)
//   16 + 28 n  ...   the trees' bytes, L each, in the table's order, one
//                    after the other: the physics kit's tree of the mesh
//                    (PhysicsKit.h's tree form), which the kit checks again
//                    before using it
//
// A file is used only when it is at most kMaxFileBytes, its form word is
// ours, its table's checksum matches and the trees fill it exactly; a tree
// only when its own checksum matches its bytes and its key and counts are
// those of the mesh asking (two meshes of the same geometry share a tree;
// names play no part). Anything else (a damaged, cut or foreign file, a
// tree written for another mesh) is built anew, and the file written again
// at the end of the load. A level file newer than its cache file makes the
// whole cache file stale: every tree is built again. Files are read through
// GFileMan (a pack may hold them; on disk only a regular file is read, so a
// FIFO or device in the file's place is refused at once and the trees
// rebuilt) and written to disk whole, replacing whatever stood there, after
// the level's cache folder is emptied of every other file (the per-mesh
// files of the earlier form among them). A file that cannot be written
// leaves the trees built for this run only.
//
// Main thread only.

#include <cstdint>
#include <memory>
#include <span>
#include <unordered_map>
#include <utility>
#include <vector>

#include "core/base/String.h"
#include "physics/world/MeshGeometry.h"
#include "platform/physics/PhysicsKit.h"

namespace collisioncache {

// "VXL1": the per-mesh files of the earlier forms ("VXCT", "VXC2") are no
// cache of this form and are removed when a level's file is written.
constexpr uint32_t kForm = 0x314C5856;
constexpr size_t kHeaderSize = 16;
constexpr size_t kRecordSize = 28;
constexpr uint32_t kMaxTreeBytes = 256u << 20;
constexpr uint32_t kMaxTrees = 1u << 20;
constexpr uint64_t kMaxFileBytes = 1ull << 30;

// The name as a single path component: letters, digits, '_', '-' and '.'
// kept, anything else '_'; a name that is empty or only dots becomes "_".
String CacheName(const char* name);
// The cache folder of a level ("../Data/Maps/MOPPCode/<level>/", or the
// cache root for an empty level name).
String Folder(const char* levelName);
// The level's cache file.
String FilePath(const char* levelName);

// Which mesh a tree was made for.
struct TreeKey {
  uint64_t geometry = 0;
  uint32_t vertexCount = 0;
  uint32_t triangleCount = 0;
  bool operator==(const TreeKey&) const = default;
};
TreeKey KeyOf(const MeshGeometry& geometry);

struct Tree {
  TreeKey key;
  uint64_t checksum = 0;
  std::span<const uint8_t> bytes;
};
uint64_t TreeChecksum(std::span<const uint8_t> bytes);
// The checksum a file carries at offset 4: of its bytes from offset 12 to
// tableEnd (tests and fuzzing use it to write files whose table passes).
uint64_t TableChecksum(std::span<const uint8_t> file, size_t tableEnd);

// The file's bytes for the trees: as many of them, in their order, as the
// limits let one file hold (a tree past kMaxTreeBytes, or one that would
// take the file past kMaxTrees or kMaxFileBytes, is left out).
std::vector<uint8_t> Encode(std::span<const Tree> trees);
// The trees of a file (spans into file), when the file is whole and of
// this form. Each tree's own checksum is not checked here (TreeIsWhole).
bool Decode(std::span<const uint8_t> file, std::vector<Tree>& trees);
inline bool TreeIsWhole(const Tree& tree) { return TreeChecksum(tree.bytes) == tree.checksum; }

// The time of the level's file ("../Data/Maps/<level>"): empty when it has
// none, or for no level.
String LevelTime(const char* levelName);

// The trees of one level's meshes through one load: the level's file read
// when the first mesh asks, the trees built meanwhile kept, and the file
// written again by Finish when one was built.
class LevelTrees {
 public:
  explicit LevelTrees(const char* levelName);
  LevelTrees(const LevelTrees&) = delete;
  LevelTrees& operator=(const LevelTrees&) = delete;

  const String& LevelName() const { return levelName_; }
  // The mesh shape of the geometry (radius 0.05) with its tree from the
  // level's file, or built. Null when the kit refuses the geometry.
  // rebuilt says whether the tree was built.
  KitRef<KitMeshShape> MeshShape(PhysicsKit& kit, const MeshGeometry& geometry,
                                 bool* rebuilt = nullptr);
  // When a tree was built: the level's folder made, emptied, and the file
  // written with the trees this load used, then the file's others that are
  // whole (a stale or refused file's are not kept).
  void Finish();

 private:
  struct KeyHash {
    size_t operator()(const TreeKey& key) const {
      return size_t(key.geometry ^ (uint64_t(key.vertexCount) << 32) ^ key.triangleCount);
    }
  };
  // Where a tree of this load comes from: the file's entry, or built.
  struct Used {
    int fileEntry = -1;
    int built = -1;
  };

  void Read();
  bool IsUsed(const TreeKey& key) const;

  String levelName_;
  bool read_ = false;
  bool changed_ = false;
  std::unique_ptr<uint8_t[]> file_;
  std::vector<Tree> fileTrees_;
  // The file's entry for each key (the first, when a key repeats), and
  // whether each entry was found whole (0 not checked, 1 whole, -1 not).
  std::unordered_map<TreeKey, int, KeyHash> fileIndex_;
  std::vector<int8_t> fileTreeWhole_;
  // Whether this load used each entry of the file.
  std::vector<bool> fileTreeUsed_;
  std::vector<std::vector<uint8_t>> built_;
  std::unordered_map<TreeKey, int, KeyHash> builtIndex_;
  // The trees this load used, in their first use's order.
  std::vector<std::pair<TreeKey, Used>> usedOrder_;
};

}  // namespace collisioncache
