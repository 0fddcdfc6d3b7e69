#include "physics/world/CollisionCache.h"

#include <cstring>
#include <string>

#include "core/files/GFile.h"
#include "core/files/GFileManager.h"

namespace collisioncache {

namespace {

constexpr const char* kRoot = "../Data/Maps/MOPPCode/";
constexpr float kMeshRadius = 0.05f;

uint32_t Fnv(uint32_t hash, const void* data, size_t size) {
  const auto* bytes = static_cast<const uint8_t*>(data);
  for (size_t i = 0; i < size; ++i) hash = (hash ^ bytes[i]) * 16777619u;
  return hash;
}
constexpr uint32_t kFnvStart = 2166136261u;

void PutWord(std::vector<uint8_t>& out, uint32_t value) {
  for (int i = 0; i < 4; ++i) out.push_back(uint8_t(value >> (8 * i)));
}
uint32_t Word(std::span<const uint8_t> bytes, size_t at) {
  uint32_t value = 0;
  for (int i = 0; i < 4; ++i) value |= uint32_t(bytes[at + size_t(i)]) << (8 * i);
  return value;
}

// The whole file, when it is one of a size a cache file can have.
bool ReadFile(const char* path, std::vector<uint8_t>& bytes) {
  GFile* file = GFileMan.CreateFileReader(path);
  if (!file) return false;
  const int32_t size = file->GetSize();
  bool ok = size >= int32_t(kHeaderSize) && size <= int32_t(kHeaderSize) + kMaxTreeBytes;
  if (ok) {
    bytes.resize(size_t(size));
    ok = file->Read(bytes.data(), size) == size;
  }
  GFileMan.Close(file);
  return ok;
}

void WriteFile(const char* path, const std::vector<uint8_t>& bytes) {
  GFile* file = GFileMan.CreateFileWriter(path, "wb");
  if (!file) return;
  const bool written = file->Write(bytes.data(), int(bytes.size())) == int(bytes.size());
  // A file cut short is caught by the next read; nothing more to do here.
  (void)written;
  GFileMan.Close(file);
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
  uint32_t hash = kFnvStart;
  for (int i = 0; i < geometry.vertexCount; ++i) {
    const Vector p = geometry.Position(i);
    const float xyz[3] = {p.x, p.y, p.z};
    hash = Fnv(hash, xyz, sizeof xyz);
  }
  const int indices = geometry.TriangleCount() * 3;
  if (geometry.indices && indices > 0)
    hash = Fnv(hash, geometry.indices, size_t(indices) * sizeof(uint16_t));
  return hash;
}

std::vector<uint8_t> Encode(const MeshGeometry& geometry, std::span<const uint8_t> tree) {
  std::vector<uint8_t> out;
  out.reserve(kHeaderSize + tree.size());
  PutWord(out, kForm);
  PutWord(out, GeometryChecksum(geometry));
  PutWord(out, Fnv(kFnvStart, tree.data(), tree.size()));
  PutWord(out, uint32_t(geometry.TriangleCount()));
  PutWord(out, uint32_t(tree.size()));
  out.insert(out.end(), tree.begin(), tree.end());
  return out;
}

bool Decode(std::span<const uint8_t> file, const MeshGeometry& geometry,
            std::vector<uint8_t>& tree) {
  if (file.size() < kHeaderSize) return false;
  const uint32_t length = Word(file, 16);
  if (length > uint32_t(kMaxTreeBytes) || file.size() != kHeaderSize + length) return false;
  const std::span<const uint8_t> bytes = file.subspan(kHeaderSize);
  if (Word(file, 0) != kForm || Word(file, 4) != GeometryChecksum(geometry) ||
      Word(file, 8) != Fnv(kFnvStart, bytes.data(), bytes.size()) ||
      Word(file, 12) != uint32_t(geometry.TriangleCount()))
    return false;
  tree.assign(bytes.begin(), bytes.end());
  return true;
}

void Invalidate(const char* levelName, const char* path) {
  if (!levelName || !*levelName) return;
  String levelFile("../Data/Maps/");
  levelFile += CacheName(levelName);
  const String levelTime = GFileMan.FileTime(levelFile.AsChar());
  const String cacheTime = GFileMan.FileTime(path);
  if (levelTime.Len() == 0 || cacheTime.Len() == 0) return;
  if (std::strcmp(levelTime.AsChar(), cacheTime.AsChar()) > 0)
    GFileMan.RemoveFilesInDirectory(Folder(levelName).AsChar());
}

KitRef<KitMeshShape> MeshShape(PhysicsKit& kit, const MeshGeometry& geometry, const char* path,
                               bool* rebuilt) {
  if (rebuilt) *rebuilt = false;
  if (geometry.vertexCount <= 0 || geometry.TriangleCount() <= 0 || !geometry.vertices ||
      !geometry.indices)
    return nullptr;
  const KitMeshDesc desc = geometry.KitDesc();
  std::vector<uint8_t> file, tree;
  KitRef<KitMeshShape> mesh;
  if (ReadFile(path, file) && Decode(file, geometry, tree))
    mesh = kit.CreateMeshWithTree(desc, tree);
  if (!mesh) {
    mesh = kit.CreateMesh(desc);
    if (!mesh) return nullptr;
    if (rebuilt) *rebuilt = true;
    tree.clear();
    if (kit.SaveMeshTree(*mesh, tree)) WriteFile(path, Encode(geometry, tree));
  }
  mesh->SetRadius(kMeshRadius);
  return mesh;
}

}  // namespace collisioncache
