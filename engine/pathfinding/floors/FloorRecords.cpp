// The floor-set record (Pathfinder2FloorSet.h gives the layout), and the
// pathfinder's ".fls" files and floor building.
#include <cmath>
#include <cstring>

#include "core/files/GFileManager.h"
#include "core/system/diagnostics/EngineLog.h"
#include "pathfinding/files/ByteCursor.h"
#include "pathfinding/floors/FloorBuilder.h"
#include "pathfinding/floors/Pathfinder2FloorSet.h"
#include "pathfinding/graph/Pathfinder2.h"
#include "platform/files/DiskFiles.h"
#include "world/World.h"
#include "world/level/WorldMesh.h"

namespace {

// Turns a floor set into a flat byte record and back, and replaces a pathfinder's floors from a
// file or from the level's meshes. Saving appends to one growing byte vector; loading takes the
// fields in the same order through a bounded reader, so a layout change must be made on both
// sides. A load clears the set, parses into a local list and moves that in only on success.
// Building from meshes fills a local set instead and leaves the current floors alone when it
// fails.
class RecordWriter {
 public:
  explicit RecordWriter(std::vector<unsigned char>& out) : out_(out) {}
  void I32(int32_t value) { Raw(&value, 4); }
  void U8(uint8_t value) { Raw(&value, 1); }
  void Points(const std::vector<Vector>& points, float scale) {
    I32(int32_t(points.size()));
    for (const Vector& p : points) {
      const float xyz[3] = {p.x * scale, p.y * scale, p.z * scale};
      Raw(xyz, sizeof(xyz));
    }
  }

 private:
  // Copies the value's bytes as they lie in memory, so the record's little-endian layout holds
  // only on a little-endian machine.
  void Raw(const void* data, size_t n) {
    const size_t at = out_.size();
    out_.resize(at + n);
    std::memcpy(out_.data() + at, data, n);
  }
  // Held by reference: the vector must outlive the writer.
  std::vector<unsigned char>& out_;
};

// A bounded walk over a record's bytes.
class RecordReader {
 public:
  RecordReader(const unsigned char* bytes, size_t size) : at_(bytes), left_(size) {}
  size_t Left() const { return left_; }
  bool I32(int32_t& value) { return Raw(&value, 4); }
  bool U8(uint8_t& value) { return Raw(&value, 1); }
  // A count of items of at least itemBytes each that the bytes left can
  // hold.
  bool Count(int32_t& n, size_t itemBytes) {
    // The sign is tested before the cast and the product is taken in 64 bits, so a huge count
    // cannot wrap into a small one. With 30 bytes left and 12-byte points, a count of 2 passes
    // (24) and 3 is refused (36).
    return I32(n) && n >= 0 && uint64_t(n) * itemBytes <= left_;
  }
  // A counted list of points, each finite once scaled.
  bool Points(std::vector<Vector>& points, float scale) {
    int32_t n;
    if (!Count(n, 12)) return false;
    points.resize(size_t(n));
    for (Vector& p : points) {
      float xyz[3] = {0, 0, 0};
      if (!Raw(xyz, sizeof(xyz))) return false;
      p = Vector(xyz[0] * scale, xyz[1] * scale, xyz[2] * scale);
      // Tested after scaling, since a finite coordinate can still overflow to infinity when
      // multiplied.
      if (!std::isfinite(p.x) || !std::isfinite(p.y) || !std::isfinite(p.z)) return false;
    }
    return true;
  }

 private:
  bool Raw(void* out, size_t n) {
    // Compares sizes rather than pointers, so no address past the end is formed; a refused read
    // consumes nothing and leaves the output untouched.
    if (n > left_) return false;
    std::memcpy(out, at_, n);
    at_ += n;
    left_ -= n;
    return true;
  }
  const unsigned char* at_;
  size_t left_;
};

bool ReadFloors(RecordReader& in, float scale, std::vector<Pathfinder2Floor>& floors) {
  int32_t floorCount;
  // A floor takes at least its two counts.
  if (!in.Count(floorCount, 8)) return false;
  floors.resize(size_t(floorCount));
  for (Pathfinder2Floor& floor : floors) {
    int32_t contourCount;
    // A contour takes at least its count and its orientation byte.
    if (!in.Points(floor.vertices, scale) || !in.Count(contourCount, 5)) return false;
    floor.contours.resize(size_t(contourCount));
    for (FloorContour& contour : floor.contours) {
      uint8_t orientation;
      if (!in.Points(contour.points, scale) || !in.U8(orientation)) return false;
      contour.orientation = orientation != 0;
    }
  }
  return true;
}

}  // namespace

std::vector<unsigned char> Pathfinder2FloorSet::Save(float scale) const {
  std::vector<unsigned char> bytes;
  RecordWriter out(bytes);
  out.I32(int32_t(floors.size()));
  for (const Pathfinder2Floor& floor : floors) {
    out.Points(floor.vertices, scale);
    out.I32(int32_t(floor.contours.size()));
    for (const FloorContour& contour : floor.contours) {
      out.Points(contour.points, scale);
      out.U8(contour.orientation ? 1 : 0);
    }
  }
  return bytes;
}

bool Pathfinder2FloorSet::Load(const unsigned char* bytes, size_t size, float scale) {
  Clear();
  RecordReader in(bytes, size);
  std::vector<Pathfinder2Floor> read;
  // The null test comes first so that no read starts from a null pointer. Four zero bytes are a
  // valid record of no floors.
  if (!bytes || !ReadFloors(in, scale, read) || in.Left() != 0) return false;
  floors = std::move(read);
  return true;
}

bool Pathfinder2FloorSet::LoadPrefix(const unsigned char* bytes, size_t size, float scale,
                                     size_t& used) {
  Clear();
  RecordReader in(bytes, size);
  std::vector<Pathfinder2Floor> read;
  if (!bytes || !ReadFloors(in, scale, read)) return false;
  floors = std::move(read);
  // Written only on success; a caller can step over the record by this amount to reach what
  // follows.
  used = size - in.Left();
  return true;
}

bool Pathfinder2::LoadFloors(const char* name, float scale) {
  if (!name || !*name) return false;
  std::vector<unsigned char> bytes;
  bool opened = false;
  if (!walkmapfiles::ReadDiskFile(name, bytes, &opened)) {
    // A file that cannot be opened leaves the current floors in place; one that opens but fails to
    // read empties them, as a damaged record does.
    if (!opened) return false;
    floors.Clear();
    return false;
  }
  return floors.Load(bytes.data(), bytes.size(), scale);
}

bool Pathfinder2::SaveFloors(const char* name, float scale) {
  if (!name || !*name) return false;
  const std::vector<unsigned char> bytes = floors.Save(scale);
  return walkmapfiles::ReplaceDiskFile(name, bytes.data(), bytes.size());
}

bool Pathfinder2::PrepareFloors(const World& world) {
  FloorBuilder builder;
  const DynamicArray<Entity*>* meshes = world.KindTable(kEntityMesh);
  // A missing mesh table simply gives no iterations.
  for (int i = 0; meshes && i < meshes->Size(); ++i) {
    const Entity* entity = (*meshes)[i];
    const WorldMesh* mesh = entity ? entity->AsMesh() : nullptr;
    if (!mesh) continue;
    if (!builder.AddMesh(*mesh, FloorBuilder::kWalkableAngle)) {
      GEngineLog.Print("floors: not built: level mesh %d has an index past its %d vertices", i,
                       mesh->vertices.Size());
      return false;
    }
  }
  Pathfinder2FloorSet built;
  if (!builder.BuildFloors(built)) {
    GEngineLog.Print("floors: not built: %s", builder.Error());
    return false;
  }
  // Moves the selection along with the floors, so no index chosen among the old floors survives.
  floors = std::move(built);
  return true;
}
