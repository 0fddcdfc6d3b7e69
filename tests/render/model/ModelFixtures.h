#pragma once
// Fixtures of the skinned-mesh tests, made at test time by the engine's own
// writers: a small jointed figure (its object stream through
// AnimatedMesh::Save, wrapped in an object package), animation files, and a
// graphics device on the null module from Bin/ with a started material
// system that the meshes find through the engine's graphics hook.

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "core/files/DataPath.h"
#include "core/files/GFile.h"
#include "render/graphics/GraphicsDevice.h"
#include "render/materials/MaterialSystem.h"
#include "render/model/AnimatedMesh.h"
#include "render/model/ModelPose.h"
#include "tests/core/objects/ObjectPackageWriter.h"
#include "tests/support/NullRenderModule.h"
#include "tests/support/TempFolder.h"

namespace modelfix {

inline Matrix Translation(float x, float y, float z) {
  Matrix m;
  return m.Translation(Vector(x, y, z));
}

// Joints, depth-first: root (0, 1, 0) with hip (0, -0.5, 0) and its knee
// (0, -0.5, 0), then arm (0.5, 0.5, 0). One shape "body" of four vertices:
// v0 on root, v1 half hip half root, v2 on knee, v3 on arm.
inline void BuildFigure(AnimatedMesh& mesh) {
  mesh.name = "figure";
  mesh.skeleton.rootCount = 1;
  const struct {
    const char* name;
    Matrix local;
    uint8_t children;
  } joints[] = {{"root", Translation(0, 1, 0), 2},
                {"hip", Translation(0, -0.5f, 0), 1},
                {"knee", Translation(0, -0.5f, 0), 0},
                {"arm", Translation(0.5f, 0.5f, 0), 0}};
  for (const auto& j : joints) {
    SkeletonJoint joint;
    joint.name = j.name;
    joint.localBind = j.local;
    joint.childCount = j.children;
    mesh.skeleton.joints.Add(joint);
  }
  MeshShape shape;
  shape.name = "body";
  const Vector positions[] = {{0, 1, 0}, {0, 0.5f, 0}, {0, 0, 0}, {0.5f, 1.5f, 0}};
  for (const Vector& p : positions)
    shape.vertices.Add(MeshVertex(p, Vector(1, 0, 0), TexCoord(0.25f, 0.75f)));
  for (uint16_t i : {0, 1, 2, 2, 1, 3}) shape.indices.Add(i);
  MeshMaterialGroup group;
  group.name = "skin";
  group.primitiveCount = 2;
  shape.groups.Add(group);
  const std::vector<std::vector<VertexInfluence>> influences = {
      {{0, 1.0f}}, {{1, 0.5f}, {0, 0.5f}}, {{2, 1.0f}}, {{3, 1.0f}}};
  for (const auto& list : influences) {
    DynamicArray<VertexInfluence> vertex;
    for (const VertexInfluence& influence : list) vertex.Add(influence);
    shape.influences.Add(vertex);
  }
  mesh.shapes.Add(shape);
}

inline std::string StreamOf(AnimatedMesh& mesh) {
  GMemFile file;
  file.OpenGrowable("mesh", "", nullptr);
  EXPECT_TRUE(mesh.Save(&file));
  return std::string(reinterpret_cast<const char*>(file.GetPtr()), size_t(file.GetSize()));
}

inline std::string FigureStream() {
  AnimatedMesh mesh;
  BuildFigure(mesh);
  return StreamOf(mesh);
}

inline std::string PackageOf(const std::string& stream, const std::string& name = "figure") {
  return objpack::Build(name, {{"AnimatedMesh", name, false, stream}});
}

// Reads a stream into the mesh as the package would hand it over.
inline bool LoadStream(const std::string& bytes, AnimatedMesh& mesh) {
  GMemFile file;
  file.Open(const_cast<char*>(bytes.data()), long(bytes.size()), false);
  return mesh.Load(&file);
}

struct ClipTrack {
  std::string name;
  std::vector<std::pair<float, Matrix>> keys;
};

inline void Put(std::string& out, const void* bytes, size_t n) {
  out.append(static_cast<const char*>(bytes), n);
}

// An ".ani" file: magic, length, tracks.
inline std::string AniBytes(float length, const std::vector<ClipTrack>& tracks) {
  std::string out = "skel";
  Put(out, &length, 4);
  const int32_t count = int32_t(tracks.size());
  Put(out, &count, 4);
  for (const ClipTrack& track : tracks) {
    const int32_t nameLength = int32_t(track.name.size());
    Put(out, &nameLength, 4);
    out += track.name;
    const int32_t keys = int32_t(track.keys.size());
    Put(out, &keys, 4);
    for (const auto& [time, matrix] : track.keys) {
      Put(out, &time, 4);
      Put(out, &matrix, sizeof(Matrix));
    }
  }
  return out;
}

// Keys at 0, step, 2 step ... of the given local matrices.
inline ClipTrack Track(const std::string& name, const std::vector<Matrix>& locals,
                       float start = 0.0f, float step = 0.1f) {
  ClipTrack track{name, {}};
  for (size_t i = 0; i < locals.size(); ++i)
    track.keys.push_back({start + step * float(i), locals[i]});
  return track;
}

inline void ExpectNear(const Vector& a, const Vector& b, float tolerance = 1e-5f) {
  EXPECT_NEAR(a.x, b.x, tolerance);
  EXPECT_NEAR(a.y, b.y, tolerance);
  EXPECT_NEAR(a.z, b.z, tolerance);
}

// A data folder of the test's own (models in "models/", shader scripts in
// "shaders/scripts/").
class DataFolder {
 public:
  DataFolder() { SetDataFolder((folder.Path() + "/data/").c_str()); }
  ~DataFolder() { SetDataFolder(nullptr); }
  void Write(const std::string& relative, const std::string& bytes) const {
    folder.Write("data/" + relative, bytes);
  }
  TempFolder folder;
};

// A graphics device over the null module of a hardware class, with its
// material system started on the data folder's scripts, installed as the
// engine's graphics device while it lives.
class NullGraphics {
 public:
  explicit NullGraphics(int hwClass) {
    if (!module.Loaded()) return;
    NullDeviceConfig config = module.record->config;
    config.hwClass = hwClass;
    config.logCalls = false;
    NullConfigure(module.device, module.record, config);
    graphics = new GraphicsDevice;
    graphics->device = module.device;
    graphics->materials = new MaterialSystem(module.device);
    graphics->materials->Init();
    current = graphics;
    previous = GEngineGraphics.Install([] { return current; });
  }
  ~NullGraphics() {
    if (!graphics) return;
    GEngineGraphics.Install(previous);
    current = nullptr;
    // The graphics device shuts the module's device down and unloads it.
    module.device = nullptr;
    delete graphics;
  }
  NullGraphics(const NullGraphics&) = delete;
  NullGraphics& operator=(const NullGraphics&) = delete;

  bool Ready() const { return graphics != nullptr; }
  MaterialSystem& Materials() const { return *graphics->materials; }
  template <class T>
  std::vector<T> BufferOf(int handle) const {
    const NullBuffer* buffer = module.record->Buffer(handle);
    if (!buffer) return {};
    std::vector<T> out(buffer->bytes.size() / sizeof(T));
    std::memcpy(out.data(), buffer->bytes.data(), out.size() * sizeof(T));
    return out;
  }

  NullRenderModule module;
  GraphicsDevice* graphics = nullptr;

 private:
  static inline GraphicsDevice* current = nullptr;
  EngineLink<GraphicsDevice>::Source previous = nullptr;
};

// A model's pose as the mesh and the clips ask for it.
class TestPose : public ModelPose {
 public:
  bool GetJointRotation(int joint, Quaternion& rotation) const override {
    if (joint != turnedJoint) return false;
    rotation = turn;
    return true;
  }
  bool GetRagdollJoint(int joint, Matrix& matrix, bool& inRagdoll) const override {
    if (joint >= int(ragdoll.size())) return false;
    matrix = ragdoll[size_t(joint)].first;
    inRagdoll = ragdoll[size_t(joint)].second;
    return true;
  }
  DynamicArray<Matrix>& SkinningMatrices() override { return skinning; }
  const Matrix& WorldMatrix() const override { return world; }

  int turnedJoint = -1;
  Quaternion turn{1, 0, 0, 0};
  std::vector<std::pair<Matrix, bool>> ragdoll;
  DynamicArray<Matrix> skinning;
  Matrix world = GIdentityMatrix;
};

}  // namespace modelfix
