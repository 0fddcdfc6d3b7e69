// Arbitrary bytes as a model's ragdoll settings (".rde", a ConfigFile text)
// over the sample game's figure: its ragdoll scene, read once at start from
// the model tool's build of data/models/biped.txt, takes the settings' values
// as the physics world's loader gives them (ApplyRagdollSettings, each line
// it refuses logged), and the ragdoll is built on the figure's mesh with
// those masses, dampings, frictions and restitutions, activated and stepped,
// and built again as one ragdoll-shaped body.
//
// What the reader promises, checked on every input:
//   - every value it leaves is finite and no mass is below 0;
//   - taken twice, the settings give the same values and the same lines.
// Nothing may crash or leak. The seeds are the figure's settings as the
// model tool writes them and settings the configuration writer wrote
// (tests/fuzz/seeds/).
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <memory>
#include <span>
#include <string>
#include <tuple>
#include <vector>

#include "core/objects/ConfigFile.h"
#include "core/objects/ObjectPackage.h"
#include "physicskit/scene/reader/HkeReport.h"
#include "physicskit/scene/world/HkeImporter.h"
#include "render/model/AnimatedMesh.h"
#include "tests/fuzz/FuzzPackFile.h"
#include "tests/fuzz/FuzzRagdolls.h"
#include "tools/modeltool/ModelDescription.h"
#include "world/entities/Entity.h"

namespace {

void Require(bool holds, const char* what) {
  if (holds) return;
  std::fprintf(stderr, "ragdoll settings: %s\n", what);
  std::abort();
}

// Where the loader reads a figure's settings (RagdollModel::ModelFile).
constexpr const char* kSettingsPath = "../Data/Models/biped.rde";

// The sample figure: its mesh and its ragdoll as the scene describes it.
struct Figure {
  std::unique_ptr<AnimatedMesh> mesh;
  RagdollDescription scene;
  Entity entity;

  Figure() {
    std::ifstream in(VEX_SOURCE_DIR "/data/models/biped.txt", std::ios::binary);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    modeltool::ModelFiles files;
    std::string message;
    Require(modeltool::BuildModel("biped", text, files, message), "the figure is not built");
    {
      const std::string path = fuzzpack::AsFile(
          reinterpret_cast<const uint8_t*>(files.package.data()), files.package.size());
      ObjectPackage package(path.c_str());
      mesh.reset(dynamic_cast<AnimatedMesh*>(package.GetInstance(0, AnimatedMeshMatPal::ClassName)));
      Require(mesh != nullptr, "the figure's mesh does not load");
      package.RemoveInstance(mesh.get());
    }
    KitWorld& world = fuzzragdolls::SharedSceneWorld();
    {
      HkeWorld imported(world);
      HkeReport report;
      HkeImporter::Import(std::span<const uint8_t>(
                              reinterpret_cast<const uint8_t*>(files.scene.data()), files.scene.size()),
                          imported, report);
      std::string error;
      Require(ReadRagdollScene(
                  imported, [&](const char* name) { return mesh->skeleton.JointIndex(name) >= 0; },
                  scene, error),
              "the figure's scene does not describe a ragdoll");
      fuzzragdolls::Empty(world, imported);
    }
    scene.ownerName = "biped";
    scene.scenePath = "../Data/Models/biped.hke";
    entity.fileName = "biped";
  }
};

Figure& TheFigure() {
  static Figure figure;
  return figure;
}

auto Values(const RagdollDescription& description) {
  std::vector<std::tuple<uint8_t, float, float, float, float, float>> values;
  for (const RagdollBodyDesc& body : description.bodies)
    values.emplace_back(body.flags, body.mass, body.linearDamping, body.angularDamping,
                        body.friction, body.restitution);
  return values;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzzragdolls::Start();
  TheFigure();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size) {
  Figure& figure = TheFigure();
  ConfigFile settings;
  settings.Parse(reinterpret_cast<const char*>(bytes), size);
  RagdollDescription description = figure.scene;
  std::vector<std::string> problems;
  ApplyRagdollSettings(settings, description, problems);
  for (const std::string& problem : problems)
    GEngineLog.Print("ragdoll settings %s: %s", kSettingsPath, problem.c_str());
  for (const auto& [flags, mass, linear, angular, friction, restitution] : Values(description)) {
    for (const float value : {mass, linear, angular, friction, restitution})
      Require(std::isfinite(value), "a value that is not finite was taken");
    Require(mass >= 0, "a mass below 0 was taken");
  }
  RagdollDescription again = description;
  std::vector<std::string> second;
  ApplyRagdollSettings(settings, again, second);
  Require(Values(again) == Values(description) && second == problems,
          "taken twice, the settings give other values");
  fuzzragdolls::BuildAndStep(description, RagdollModel{&figure.entity, figure.mesh.get(), nullptr});
  return 0;
}
