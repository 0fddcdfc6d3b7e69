// Arbitrary bytes as an animation file (".ani") of a small jointed figure:
// the first byte chooses looping (bit 0) and the movement curve's flags
// (bits 1 to 4); the rest is the file from its magic, read as the mesh
// loads a clip. A clip that loads is sampled before, across and past its
// keys, given a movement curve on joint 0 and asked for its movement. The
// seeds (tests/fuzz/corpus/fuzz_animation/) are the model tool's clips of
// its sample figure (tests/fuzz/seeds/MakeFuzzSeeds.cpp).
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "core/files/GFile.h"
#include "render/model/AnimatedMesh.h"
#include "render/model/SkeletalAnimation.h"

namespace {

// root, with spine (and its head) and a hip.
AnimatedMesh& Figure() {
  static AnimatedMesh* mesh = [] {
    auto* m = new AnimatedMesh;
    m->skeleton.rootCount = 1;
    const struct {
      const char* name;
      Vector place;
      uint8_t children;
    } joints[] = {{"root", {0, 1, 0}, 2},
                  {"spine", {0, 0.5f, 0}, 1},
                  {"head", {0, 0.5f, 0}, 0},
                  {"hip_l", {0.1f, -0.1f, 0}, 0}};
    for (const auto& j : joints) {
      SkeletonJoint joint;
      joint.name = j.name;
      joint.localBind.Translation(j.place);
      joint.childCount = j.children;
      m->skeleton.joints.Add(joint);
    }
    m->LoadPreprocess(1.0f, "figure");
    return m;
  }();
  return *mesh;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size) {
  if (size < 5 || std::memcmp(bytes + 1, "skel", 4) != 0) return 0;
  const bool loop = bytes[0] & 1;
  const int flags = (bytes[0] >> 1) & 15;
  AnimatedMesh& mesh = Figure();
  GMemFile file;
  file.Open(const_cast<uint8_t*>(bytes + 5), long(size - 5), false);
  KeyframeAnimation clip("fuzz", &mesh);
  if (!clip.Load(&file, loop, 1.0f)) return 0;

  DynamicArray<Matrix> pose;
  pose.Resize(mesh.skeleton.JointCount());
  const Matrix root = GIdentityMatrix;
  for (const float time : {-1.0f, 0.0f, 0.05f, clip.duration * 0.5f, clip.duration,
                           clip.duration + 1.0f}) {
    clip.Evaluate(pose, time, nullptr, &root);
    float factor = 0;
    int k0 = -1, k1 = -1;
    clip.FindKeys(time, factor, k0, k1);
  }
  clip.SetMovementCurve("root", flags);
  for (const float time : {0.0f, 0.3f, 2.5f, clip.duration}) {
    clip.GetMovement(time);
    clip.GetMovementRotation(time);
    clip.Evaluate(pose, time, nullptr, &root);
  }
  return 0;
}
