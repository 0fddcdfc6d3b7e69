#pragma once
// Small builders for the physics kit's tests: worlds, boxes and floors made
// through the Bullet kit, and a report handler that records what the kit
// refused.

#include <string>
#include <vector>

#include "platform/physics/BulletKit.h"
#include "platform/physics/KitMass.h"

// Records every report and prints nothing; installed for its lifetime.
class RecordingReports final : public KitReportHandler {
 public:
  struct Entry {
    KitReportKind kind;
    std::string message;
  };
  static KitRef<RecordingReports> Install() {
    KitRef<RecordingReports> r = KitRef<RecordingReports>::Adopt(new RecordingReports);
    KitSetReportHandler(r.Get());
    return r;
  }
  ~RecordingReports() override = default;
  bool OnError(const char*, const char* message, const char*, int) override {
    entries.push_back({KitReportKind::Error, message});
    return false;
  }
  bool OnWarning(const char*, const char* message, const char*, int) override {
    entries.push_back({KitReportKind::Warning, message});
    return false;
  }
  bool OnReport(const char*, const char* message, const char*, int) override {
    entries.push_back({KitReportKind::Report, message});
    return false;
  }
  std::vector<Entry> entries;
};

// Puts the default handler back when a test ends.
struct ReportScope {
  KitRef<RecordingReports> reports = RecordingReports::Install();
  ~ReportScope() { KitSetReportHandler(nullptr); }
};

inline PhysicsKit& Kit() { return GetBulletKit(); }

inline KitRef<KitWorld> MakeWorld(const Vector& gravity = Vector(0, -9.81f, 0),
                                  float extent = 1500) {
  KitWorldDesc desc;
  desc.gravity = gravity;
  desc.extent = extent;
  return Kit().CreateWorld(desc);
}

inline KitBodyDesc BoxDesc(KitShape* shape, const Vector& halfExtents, const Vector& position,
                           KitMotion motion = KitMotion::Dynamic, float mass = 1) {
  KitBodyDesc desc;
  desc.shape = shape;
  desc.motion = motion;
  desc.mass = KitBoxMass(halfExtents, mass);
  desc.transform.translation = position;
  return desc;
}

// A box body (dynamic unless said otherwise), not yet in a world.
inline KitRef<KitBody> MakeBox(const Vector& position,
                               const Vector& halfExtents = Vector(0.5f, 0.5f, 0.5f),
                               KitMotion motion = KitMotion::Dynamic, uint32_t filterWord = 0) {
  KitRef<KitBoxShape> shape = Kit().CreateBox(halfExtents);
  KitBodyDesc desc = BoxDesc(shape.Get(), halfExtents, position, motion);
  desc.filterWord = filterWord;
  return Kit().CreateBody(desc);
}

// A fixed square floor of 2 x 2 triangles per cell at height y, cells of
// size 1 centred on the origin.
inline KitRef<KitMeshShape> MakeFloorMesh(int cells, float y = 0) {
  std::vector<Vector> vertices;
  std::vector<uint32_t> indices;
  const float half = cells * 0.5f;
  for (int z = 0; z <= cells; ++z)
    for (int x = 0; x <= cells; ++x) vertices.push_back(Vector(x - half, y, z - half));
  for (int z = 0; z < cells; ++z)
    for (int x = 0; x < cells; ++x) {
      const uint32_t a = z * (cells + 1) + x, b = a + 1, c = a + cells + 1, d = c + 1;
      indices.insert(indices.end(), {a, c, b, b, c, d});
    }
  KitMeshDesc desc;
  desc.vertices = vertices.data();
  desc.vertexCount = int(vertices.size());
  desc.indices = indices.data();
  desc.indexSize = 4;
  desc.triangleStride = 12;
  desc.triangleCount = int(indices.size() / 3);
  return Kit().CreateMesh(desc);
}

// A fixed floor body of MakeFloorMesh(cells) with the radius, added to
// world.
inline KitRef<KitBody> AddFloor(KitWorld& world, int cells, float radius = 0) {
  KitRef<KitMeshShape> mesh = MakeFloorMesh(cells);
  mesh->SetRadius(radius);
  KitBodyDesc desc;
  desc.shape = mesh.Get();
  desc.motion = KitMotion::Fixed;
  KitRef<KitBody> floor = Kit().CreateBody(desc);
  world.AddBody(*floor);
  return floor;
}
