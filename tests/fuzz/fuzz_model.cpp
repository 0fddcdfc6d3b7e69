// Arbitrary bytes as a model file (".zjmdl"): entry 0 of the object package
// created as the palette class, as the mesh cache does, then prepared at a
// scale. A mesh that loads must survive everything a model does with it
// without a device: its bind pose, the weights stream of every shape, CPU
// skinning with the skinning matrices of its pose, and a save that loads
// back to the same bytes. The seeds (tests/fuzz/corpus/fuzz_model/) are the
// model tool's output (tests/fuzz/seeds/MakeFuzzSeeds.cpp).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "core/files/GFile.h"
#include "core/objects/ObjectPackage.h"
#include "render/model/AnimatedMesh.h"
#include "tests/fuzz/FuzzPackFile.h"

namespace {

void Require(bool holds) {
  if (!holds) std::abort();
}

std::string Stream(AnimatedMesh& mesh) {
  GMemFile file;
  file.OpenGrowable("mesh", "", nullptr);
  Require(mesh.Save(&file));
  return std::string(reinterpret_cast<const char*>(file.GetPtr()), size_t(file.GetSize()));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size) {
  const std::string path = fuzzpack::AsFile(bytes, size);
  ObjectPackage package(path.c_str());
  if (package.GetEntryCount() == 0) return 0;
  auto* mesh = dynamic_cast<AnimatedMesh*>(package.GetInstance(0, AnimatedMeshMatPal::ClassName));
  if (!mesh) return 0;
  package.RemoveInstance(mesh);

  // What was read saves to a stream that reads back the same.
  const std::string saved = Stream(*mesh);
  {
    AnimatedMesh again;
    GMemFile file;
    file.Open(const_cast<char*>(saved.data()), long(saved.size()), false);
    Require(again.Load(&file));
    Require(Stream(again) == saved);
  }

  mesh->LoadPreprocess(1.5f, "fuzz");
  Require(mesh->clips.Size() == 1);
  const DynamicArray<Matrix> pose = mesh->ComputeBindMatrix(GIdentityMatrix);
  Require(pose.Size() == mesh->skeleton.JointCount());
  DynamicArray<Matrix> skinning;
  skinning.Resize(pose.Size());
  for (int j = 0; j < pose.Size(); ++j) skinning[j] = mesh->skeleton.inverseBind[j] * pose[j];
  for (int s = 0; s < mesh->shapes.Size(); ++s) {
    MeshShape& shape = mesh->shapes[s];
    shape.SetupVertexWeights();
    Require(shape.vertexWeights.Size() == shape.vertices.Size());
    for (int i = 0; i < shape.boneMap.Size(); ++i)
      Require(shape.boneMap[i] < mesh->skeleton.JointCount());
    std::vector<MeshVertex> out(size_t(shape.vertices.Size()));
    shape.SkinVertices(skinning, out.data());
    float registers[12 * MeshShape::kMaxPaletteEntries];
    AnimatedMeshMatPal::PaletteConstants(shape, skinning, registers);
  }
  mesh->FindAnimationByName("$RAGDOLL");
  delete mesh;
  return 0;
}
