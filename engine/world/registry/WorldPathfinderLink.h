#pragma once
// What the world asks of the pathfinding layer: its two pathfinders, made
// with the world and freed with it, and what the world does with them on
// behalf of its callers (emptying the first one when the level goes, the
// first one's walk-map files, the save game's pathfinding section, the
// viewport the editor picks through, the view's walk-map pass). The base
// class is the pathfinding layer's absence: it makes no pathfinder, so a
// world made while it is installed holds null pathfinders and every user
// checks; the rest is only ever asked about pathfinders a link made, and
// the base answers failure. The pathfinding layer derives from it and the
// engine's wiring installs that link (SetWorldPathfinderLink); tests
// install recording fakes.
//
// A world keeps the link that made its pathfinders and frees them through
// it, so a link must outlive every world made while it was installed. Not
// owned. Main thread only.

#include "core/files/RecordPass.h"

class GFile;
class LineRender;
class Pathfinder;
class Pathfinder2;
class World;
struct Viewport;

class WorldPathfinderLink {
 public:
  virtual ~WorldPathfinderLink() = default;

  // The world's first pathfinder, bound to it, and its second one; null:
  // none. The world owns them and frees them through the same link.
  virtual Pathfinder* CreatePathfinder(World&) { return nullptr; }
  virtual Pathfinder2* CreatePathfinder2(World&) { return nullptr; }
  virtual void DestroyPathfinder(Pathfinder*) {}
  virtual void DestroyPathfinder2(Pathfinder2*) {}
  // The level goes (World::Release): the first pathfinder's sets and
  // nodes, which index the level's zones and portals, go with it.
  virtual void ReleasePathfinder(Pathfinder&) {}
  // The first pathfinder's walk map (".wpm") and floors (".flm"): 1 on
  // success, 0 on failure (a refused file changes nothing).
  virtual int LoadWaypoints(Pathfinder&, const char* /*file*/, float /*scale*/,
                            bool /*withoutPortalNodes*/) {
    return 0;
  }
  virtual int SaveWaypoints(Pathfinder&, const char* /*file*/, float /*scale*/) { return 0; }
  virtual int LoadFloors(Pathfinder&, const char* /*file*/, float /*scale*/) { return 0; }
  virtual int SaveFloors(Pathfinder&, const char* /*file*/, float /*scale*/) { return 0; }
  // The save game's pathfinding section, the second pathfinder's table of
  // path followers, at the stream's position; true when it went whole.
  virtual bool SavePathfinding(Pathfinder2&, GFile*) { return false; }
  virtual bool LoadPathfinding(Pathfinder2&, GFile*, RecordPass) { return false; }
  // The viewport whose camera the editor's operations on the first
  // pathfinder pick through (null: none).
  virtual void SetViewport(Pathfinder&, const Viewport*) {}
  // A pathfinder's walk map through the line renderer: its waypoints
  // and connections, its floors.
  virtual void RenderPathfinder(Pathfinder&, LineRender&, int /*waypoints*/, int /*floors*/) {}
  virtual void RenderPathfinder2(Pathfinder2&, LineRender&, int /*waypoints*/, int /*floors*/) {}
};

// The link in use; never null.
WorldPathfinderLink& GetWorldPathfinderLink();
// Installs a link (null: the absence) and returns the one in use before.
WorldPathfinderLink* SetWorldPathfinderLink(WorldPathfinderLink* link);
