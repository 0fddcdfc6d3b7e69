// The pathfinding layer's link for the world (world/registry/
// WorldPathfinderLink.h), installed by the engine's wiring: every world made
// from then on holds both pathfinders.
#include "pathfinding/graph/PathfinderWorldLink.h"

#include "pathfinding/graph/Pathfinder.h"
#include "pathfinding/graph/Pathfinder2.h"
#include "world/registry/WorldPathfinderLink.h"

namespace {

// Holds no state of its own: each call is passed on to the pathfinder given as argument, so one
// instance can serve many worlds. Creation and destruction belong together here, since the objects
// come from new and the matching delete is in the Destroy methods.
class PathfinderWorldLink final : public WorldPathfinderLink {
 public:
  Pathfinder* CreatePathfinder(World& world) override {
    // Init gets the world's address before the pathfinder is handed out, so the caller receives
    // one already tied to its world. The caller owns it and gives it back through
    // DestroyPathfinder.
    Pathfinder* pathfinder = new Pathfinder;
    pathfinder->Init(&world);
    return pathfinder;
  }
  Pathfinder2* CreatePathfinder2(World& world) override {
    Pathfinder2* pathfinder = new Pathfinder2;
    pathfinder->BindWorld(&world);
    return pathfinder;
  }
  void DestroyPathfinder(Pathfinder* pathfinder) override { delete pathfinder; }
  void DestroyPathfinder2(Pathfinder2* pathfinder) override { delete pathfinder; }
  // Empties the pathfinder but leaves the object alive; its owner still has to destroy it.
  void ReleasePathfinder(Pathfinder& pathfinder) override { pathfinder.ClearContents(); }
  int LoadWaypoints(Pathfinder& pathfinder, const char* file, float scale,
                    bool withoutPortalNodes) override {
    return pathfinder.LoadContents(file, scale, withoutPortalNodes);
  }
  int SaveWaypoints(Pathfinder& pathfinder, const char* file, float scale) override {
    return pathfinder.SaveContents(file, scale);
  }
  int LoadFloors(Pathfinder& pathfinder, const char* file, float scale) override {
    return pathfinder.LoadFloors(file, scale);
  }
  int SaveFloors(Pathfinder& pathfinder, const char* file, float scale) override {
    return pathfinder.SaveFloors(file, scale);
  }
  bool SavePathfinding(Pathfinder2& pathfinder, GFile* file) override {
    return pathfinder.SavePathfinding(file);
  }
  bool LoadPathfinding(Pathfinder2& pathfinder, GFile* file, RecordPass pass) override {
    return pathfinder.LoadPathfinding(file, pass);
  }
  void SetViewport(Pathfinder& pathfinder, const Viewport* viewport) override {
    pathfinder.SetViewport(viewport);
  }
  void RenderPathfinder(Pathfinder& pathfinder, LineRender& lines, int waypoints,
                        int floors) override {
    pathfinder.Render(lines, waypoints, floors);
  }
  void RenderPathfinder2(Pathfinder2& pathfinder, LineRender& lines, int waypoints,
                         int floors) override {
    pathfinder.Render(lines, waypoints, floors);
  }
};

}  // namespace

// The link is made on the first call, and every later call returns the same pointer. The language
// makes that first initialisation happen once, even when threads race to it.
WorldPathfinderLink* WorldPathfinders() {
  // Never destroyed: a world freed during the program's exit still frees
  // its pathfinders through it.
  static WorldPathfinderLink* link = new PathfinderWorldLink;
  return link;
}
