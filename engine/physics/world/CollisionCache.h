#pragma once
// CollisionCache: the collision trees of the level's fixed meshes, kept on
// disk so that a level loads without building them again. One file per
// mesh:
//
//   ../Data/Maps/MOPPCode/<level>/<mesh name><vertex count>.mopp
//
// (directly in ../Data/Maps/MOPPCode/ for a mesh of no level). Level and
// mesh names are sanitised (CacheName): the path never leaves the cache
// folder whatever the names hold.
//
// File (little-endian):
//
//   offset  size  content
//   0       4     uint32 0x32435856 ("VXC2"), the form of this file
//   4       4     uint32 a checksum of the mesh's vertex positions and
//                 triangles (GeometryChecksum)
//   8       4     uint32 a checksum of the tree bytes
//   12      4     uint32 the mesh's triangle count
//   16      4     int32 n, the number of tree bytes
//   20      n     the physics kit's tree of the mesh (PhysicsKit.h's tree
//                 form), which the kit checks again before using it
//
// A file is used only when it is exactly 20 + n bytes (n at most 256 MiB),
// its form word is ours and both checksums and the triangle count match
// the mesh and the bytes: a damaged, cut or foreign file, or one written
// for another mesh of the same name and vertex count, is built anew and
// written over. A level file newer than a mesh's cache file empties the
// level's cache folder first. Files are read through GFileMan
// (a pack may hold them; on disk only a regular file is read, so a FIFO or
// device in a file's place is refused at once and the tree rebuilt) and
// written to disk whole, replacing whatever entry stood there; a file that
// cannot be written leaves the tree built for this run only.
//
// Main thread only.

#include <cstdint>
#include <span>
#include <vector>

#include "core/base/String.h"
#include "physics/world/MeshGeometry.h"
#include "platform/physics/PhysicsKit.h"

namespace collisioncache {

// "VXC2": files of the first form ("VXCT", FNV-1a checksums) are rebuilt.
constexpr uint32_t kForm = 0x32435856;
constexpr size_t kHeaderSize = 20;
constexpr int32_t kMaxTreeBytes = 256 << 20;

// The name as a single path component: letters, digits, '_', '-' and '.'
// kept, anything else '_'; a name that is empty or only dots becomes "_".
String CacheName(const char* name);
// The cache folder of a level ("../Data/Maps/MOPPCode/<level>/", or the
// cache root for an empty level name).
String Folder(const char* levelName);
String FilePath(const char* levelName, const char* meshName, int vertexCount);
// Makes the cache root and the level's folder in it where missing; a folder
// that cannot be made only keeps trees from being written.
void MakeFolder(const char* levelName);

uint32_t GeometryChecksum(const MeshGeometry& geometry);

// The file's bytes for a tree.
std::vector<uint8_t> Encode(const MeshGeometry& geometry, std::span<const uint8_t> tree);
// The tree bytes of a file (a part of file), when it is whole and made for
// this geometry.
bool Decode(std::span<const uint8_t> file, const MeshGeometry& geometry,
            std::span<const uint8_t>& tree);

// The time of the level's file ("../Data/Maps/<level>"): empty when it has
// none, or for no level.
String LevelTime(const char* levelName);

// The mesh shape of the geometry (radius 0.05) with its tree from the
// cache file at path, or built and written there. Null when the kit
// refuses the geometry. rebuilt says whether the tree was built. With a
// level and its file's time (LevelTime), a cache file on disk older than
// the level's file first empties the level's cache folder (a level file
// without a time, or a cache file read from a pack, empties nothing).
KitRef<KitMeshShape> MeshShape(PhysicsKit& kit, const MeshGeometry& geometry, const char* path,
                               bool* rebuilt = nullptr, const char* levelName = nullptr,
                               const String& levelTime = String());

}  // namespace collisioncache
