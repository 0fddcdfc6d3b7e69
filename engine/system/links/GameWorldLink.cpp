/*
 * Lets the engine create, tick, load, save and free a World through the WorldLink interface,
 * mostly by handing the call to the world itself. LoadLevel holds the real sequence: show the
 * loading screen, load the map, attach a physics world, run Init, write the summary from
 * DescribeLevel to the log, start physics and hide the screen. Saving and loading pick a World
 * method by section, and loading also by pass. The link object keeps no state, so everything lives
 * in the World passed in.
 */
#include "system/links/GameWorldLink.h"

#include <string>

#include "core/system/diagnostics/EngineLog.h"
#include "scene/view/View.h"
#include "system/ORVSystem.h"
#include "system/links/EngineLinks.h"
#include "world/World.h"
#include "world/registry/WorldPhysicsLink.h"

// Builds the one-line summary that LoadLevel logs. It reads the world's tables as they stand, so
// it has to run after the level's contents are in place.
std::string DescribeLevel(const World& world, const String& map) {
  const DynamicArray<Entity*>& meshes = *world.KindTable(kEntityMesh);
  int meshCount = 0;
  // The mesh table can hold null slots, so its size is not the mesh count. Each comparison adds 0
  // or 1: five slots with two of them null give 3.
  for (int i = 0; i < meshes.Size(); ++i) meshCount += meshes[i] != nullptr;
  // Picks the singular for exactly 1, so 1 gives "1 mesh" while 0 and 2 give "0 meshes" and "2
  // meshes".
  const auto count = [](int n, const char* one, const char* many) {
    return std::to_string(n) + " " + (n == 1 ? one : many);
  };
  return "level: " + PrintableText(map.AsChar() ? map.AsChar() : "") + ": " +
         count(meshCount, "mesh", "meshes") + ", " +
         count(world.NormalZoneCount(), "zone", "zones") + ", " +
         count(world.portals.Size(), "portal", "portals") + ", " +
         count(world.antiPortals.Size(), "anti-portal", "anti-portals") + "; special zones: " +
         std::to_string(world.deathZones.Size()) + " death, " +
         std::to_string(world.iceZones.Size()) + " ice, " +
         std::to_string(world.ladderZones.Size()) + " ladder, " +
         std::to_string(world.switchZones.Size()) + " switch";
}

namespace {

class GameWorldLinkImpl : public WorldLink {
 public:
  World* Create() override { return new World; }
  void Destroy(World* world) override { delete world; }
  // Unlike Destroy, this leaves the World object allocated, so the pointer stays usable
  // afterwards.
  void Release(World* world) override { world->Release(nullptr); }
  void Tick(World* world, float seconds) override { world->Tick(seconds); }
  void DeleteDelayedEntities(World* world) override { world->DeleteDelayedEntities(); }
  PhysicsObject* PhysicsObjectOf(Entity* entity) override { return entity->GetPhysicsObject(); }
  // The editor's operations on the first pathfinder pick through this
  // viewport's camera.
  void SetPathfinderViewport(World* world, View* view) override {
    // A null view is passed on as a null viewport, which keeps GetViewport from being called on
    // nothing.
    world->SetPathfinderViewport(view ? &view->GetViewport() : nullptr);
  }
  // Returns whether the map left a level behind. Init runs in both cases, while the physics world
  // and the log line are kept for a level that did load.
  bool LoadLevel(World* world, const String& map) override {
    // No script runs around this load: the loading screen shows while it
    // lasts, unless it was up already (then whoever showed it hides it).
    GraphicsDevice* graphics = GEngine ? GEngine->graphics : nullptr;
    InterfaceLink* ui = GetEngineLinks().ui;
    // Decided once, before the load, and used again at the end. With no graphics device the test
    // stops early and the interface is not asked; with a screen already up the result is false,
    // and this function neither shows nor hides it.
    const bool showScreen = graphics && !ui->IsLoadingScreenActive(graphics);
    if (showScreen) ui->ActivateLoadingScreen(graphics, true);
    // The name is set before loading because it doubles as the success mark:
    // ForgetNameOfAnEmptyLevel can clear it, and the length test below reads what is left.
    world->mapFileName = map;
    world->mapTitle = String::StripExtension(String::BaseName(map));
    world->LoadMeshPak(map.AsChar());
    world->ForgetNameOfAnEmptyLevel();
    const bool loaded = world->mapFileName.Len() > 0;
    // The level's physics world (when the engine has physics) is built by
    // Init and started once the level stands. A map that loaded nothing has
    // said why; an empty physics world and a level of "0 meshes" would
    // only contradict it.
    WorldPhysicsLink& physics = GetWorldPhysicsLink();
    // The physics world is attached before Init, so Init already finds it on the world. When
    // MakePhysicsWorld returns null, nothing is attached.
    if (loaded)
      if (PhysicsWorld* physicsWorld = physics.MakePhysicsWorld(*world, 5.0f, 0.3f))
        world->SetPhysicsWorld(physicsWorld);
    world->Init(1.0f);
    if (loaded) {
      GEngineLog.Write(DescribeLevel(*world, map));
      physics.StartPhysicsWorld(world->GetPhysicsWorld(), false);
    }
    if (showScreen) ui->ActivateLoadingScreen(graphics, false);
    return loaded;
  }
  // The pathfinding section is the second pathfinder's table of path
  // followers.
  bool SaveSection(World* world, WorldSaveSection section, GFile* file) override {
    switch (section) {
      case WorldSaveSection::Glass: return world->SaveGlasses(file);
      case WorldSaveSection::Pathfinding: return world->SavePathfinding(file);
      case WorldSaveSection::Entities: return world->SaveEntities(file);
      case WorldSaveSection::PortalState: return world->SavePortalState(file);
      case WorldSaveSection::ZoneState: return world->SaveZoneState(file);
    }
    // Reached when the section matches none of the cases, which reports failure to the caller.
    return false;
  }
  bool LoadSection(World* world, WorldSaveSection section, GFile* file,
                   SectionPass pass) override {
    // Glass, pathfinding, portals and zones know two record passes, so any section pass other than
    // kApply becomes a check for them.
    const RecordPass records = pass == SectionPass::kApply ? RecordPass::kApply : RecordPass::kCheck;
    switch (section) {
      case WorldSaveSection::Glass: return world->LoadGlasses(file, records);
      case WorldSaveSection::Pathfinding: return world->LoadPathfinding(file, records);
      // Entities have separate methods for applying and checking. The flag given to CheckEntities
      // is true for kCheck and false for any other pass that is not kApply, a difference the
      // two-valued record pass cannot carry.
      case WorldSaveSection::Entities:
        return pass == SectionPass::kApply
                   ? world->LoadEntities(file)
                   : world->CheckEntities(file, pass == SectionPass::kCheck);
      case WorldSaveSection::PortalState: return world->LoadPortalState(file, records);
      case WorldSaveSection::ZoneState: return world->LoadZoneState(file, records);
    }
    return false;
  }
  void DropCheckedEntities(World* world) override { world->DropCheckedEntities(); }
  bool HoldsLevel(World* world) override { return world->HoldsLevel(); }
  uint32_t LevelsReleased(World* world) override { return world->LevelsReleased(); }
};

}  // namespace

WorldLink* GameWorldLink() {
  static GameWorldLinkImpl link;
  return &link;
}
