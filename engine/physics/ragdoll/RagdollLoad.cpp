// Loading ragdoll descriptions into the physics world's cache
// (PhysicsWorldImpl.h): the multiplayer checksum, the scene imported into a
// scratch kit world and read (RagdollDescription.h), the ".rde" settings.
//
// A multiplayer model's scene ("mp-model-" in the path, not a "gib.hke")
// must be the one the game ships: its bytes are checked against one fixed
// checksum before anything is imported. A mismatch stops the game: on a
// dedicated server a message box, then the Lua text "Exit()"; elsewhere the
// main menu shows the message and leaves through "Exit()" when the player
// confirms it.

#include <algorithm>
#include <cstring>
#include <vector>

#include "core/base/CRC.h"
#include "core/base/MessageSink.h"
#include "core/files/GFile.h"
#include "core/files/GFileManager.h"
#include "core/objects/ConfigFile.h"
#include "core/script/Script.h"
#include "core/system/diagnostics/EngineLog.h"
#include "core/system/engine/EngineContext.h"
#include "physics/ragdoll/RagdollDescription.h"
#include "physics/ragdoll/RagdollModel.h"
#include "physics/ragdoll/RagdollPhysics.h"
#include "physics/world/PhysicsWorldImpl.h"
#include "physicskit/scene/reader/HkeReport.h"
#include "physicskit/scene/world/HkeImporter.h"
#include "physicskit/scene/world/HkeWorld.h"
#include "render/model/AnimatedMesh.h"

namespace {

// Whether the file's bytes have the multiplayer scenes' checksum; a file
// that does not open has none (false, and missing set).
bool HasMultiplayerChecksum(const char* path, bool& missing) {
  GFile* file = GFileMan.CreateFileReader(path, "rb");
  missing = !file;
  if (!file) return false;
  const int32_t size = file->GetSize();
  std::vector<char> bytes(size_t(size > 0 ? size : 0));
  const bool whole = bytes.empty() || file->Read(bytes.data(), int(bytes.size())) == size;
  GFileMan.Close(file);
  return whole && GetCRC(bytes.data(), bytes.size()) == PhysicsWorldImpl::kMultiplayerSceneCRC;
}

void ReportBadMultiplayerScene() {
  const EngineContext* engine = ::Engine();
  if (engine && engine->state == kStateDedicatedServer) {
    ShowMessageBox(PhysicsWorldImpl::kBadSceneText, "", kMsgOk);
    GScript.DoString("Exit()");
  } else {
    // script calls VexMenu:ShowInfo(text, action), required: When a network game's physics scene is
    //   damaged: the menu shows the text, its button runs the action.
    GScript.DoString("VMENU.ShowMenu(); VexMenu:ShowInfo( '%s', 'Exit()' )",
                     PhysicsWorldImpl::kBadSceneText);
  }
}

// Takes what an import left in the scratch world out of it.
void EmptyScratchWorld(KitWorld& world) {
  std::vector<KitConstraint*> constraints;
  world.GetConstraints(constraints);
  for (KitConstraint* constraint : constraints) world.RemoveConstraint(*constraint);
  // A body leaving takes the actions on it along.
  std::vector<KitBody*> bodies;
  world.GetBodies(bodies);
  for (KitBody* body : bodies) world.RemoveBody(*body);
  world.SetCollisionFilter(nullptr);
}

}  // namespace

const RagdollDescription* PhysicsWorldImpl::FindRagdollDescription(const RagdollModel& model,
                                                                   const char* scenePath) const {
  const std::string owner = model.CreationName();
  for (const auto& description : ragdollDescriptions)
    if (description->ownerName == owner && description->scenePath == scenePath)
      return description.get();
  return nullptr;
}

const RagdollDescription* PhysicsWorldImpl::LoadRagdollDescription(const RagdollModel& model,
                                                                   const char* scenePath) {
  if (!scenePath || !model.entity || !model.mesh) return nullptr;
  if (std::strstr(scenePath, kMultiplayerScene) && !std::strstr(scenePath, kMultiplayerGibScene)) {
    bool missing = false;
    if (!HasMultiplayerChecksum(scenePath, missing)) {
      if (!missing) ReportBadMultiplayerScene();
      return nullptr;
    }
  }

  auto description = std::make_unique<RagdollDescription>();
  description->ownerName = model.CreationName();
  description->scenePath = scenePath;
  {
    KitWorldDesc desc;
    desc.extent = kExtent;
    KitRef<KitWorld> scratch = kit.CreateWorld(desc);
    if (!scratch) return nullptr;
    bool read = false;
    std::string error;
    {
      HkeWorld scene(*scratch);
      HkeReport report;
      if (HkeImporter::ImportFile(GFileMan, scenePath, scene, report)) {
        const BindSkeleton& skeleton = model.mesh->skeleton;
        read = ReadRagdollScene(
            scene, [&](const char* name) { return skeleton.JointIndex(name) >= 0; }, *description,
            error);
        if (!read)
          GEngineLog.Print("ragdoll %s: %s; the model goes without its ragdoll",
                           PrintableText(scenePath).c_str(), PrintableText(error).c_str());
      }
    }
    EmptyScratchWorld(*scratch);
    if (!read) return nullptr;
  }

  ConfigFile settings;
  const std::string settingsPath = model.ModelFile(".rde");
  if (settings.Load(settingsPath.c_str())) {
    std::vector<std::string> problems;
    ApplyRagdollSettings(settings, *description, problems);
    for (const std::string& problem : problems)
      GEngineLog.Print("ragdoll settings %s: %s", PrintableText(settingsPath).c_str(),
                       PrintableText(problem).c_str());
  }
  ragdollDescriptions.push_back(std::move(description));
  return ragdollDescriptions.back().get();
}

const RagdollDescription* PhysicsWorldImpl::PrecacheRagdollDescription(const RagdollModel& model,
                                                                       const char* scenePath) {
  if (!scenePath) return nullptr;
  if (const RagdollDescription* found = FindRagdollDescription(model, scenePath)) return found;
  return LoadRagdollDescription(model, scenePath);
}

std::unique_ptr<RagdollPhysics> PhysicsWorldImpl::CreateRagdoll(const RagdollModel& model,
                                                                const char* scenePath, float scale,
                                                                int group, bool inKitWorld) {
  const RagdollDescription* description = PrecacheRagdollDescription(model, scenePath);
  if (!description) return nullptr;
  return BuildRagdoll(*description, model, scale, group, inKitWorld);
}

KitRef<KitBody> PhysicsWorldImpl::CreateRagdollShapedBody(const RagdollModel& model,
                                                          float& totalMass, float scale,
                                                          int group) {
  const std::string path = model.ModelFile(".hke");
  const RagdollDescription* description = PrecacheRagdollDescription(model, path.c_str());
  if (!description) return nullptr;
  return BuildRagdollShapedBody(*description, scale, totalMass, group);
}

void PhysicsWorldImpl::ForgetRagdoll(RagdollPhysics* ragdoll) {
  const auto at = std::find(ragdolls.begin(), ragdolls.end(), ragdoll);
  if (at != ragdolls.end()) ragdolls.erase(at);
}
