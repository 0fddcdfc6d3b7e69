#pragma once
// The world's seam: how the system object makes, ticks, loads, saves and
// frees the world (its working seam is system/seams/GameWorldSeam.h).
//
// The base class is its absence, the slot below keeps it in use
// (core/system/engine/SeamSlot.h says how the wiring and a test fill it).

#include "core/system/engine/SeamSlot.h"

class Entity;
class GFile;
class PhysicsObject;
class String;
class View;
class World;

// The sections of a save game that belong to the world (the pathfinding
// section is its second pathfinder's), in the order they are written.
enum class WorldSaveSection { Glass, Pathfinding, Entities, PortalState, ZoneState };

// The world: made with the game, freed in state 0.
class WorldSeam {
 public:
  virtual ~WorldSeam() = default;
  virtual World* Create() { return nullptr; }
  virtual void Destroy(World*) {}
  // Drops everything the level loaded (World::Release(null)).
  virtual void Release(World*) {}
  virtual void Tick(World*, float /*seconds*/) {}
  virtual void DeleteDelayedEntities(World*) {}
  // The body of an entity, null when it has none.
  virtual PhysicsObject* PhysicsObjectOf(Entity*) { return nullptr; }
  // The world's physics world, when it has one, copies the bodies'
  // positions to their entities (the client's tick).
  virtual void UpdatePhysicsEntities(World*) {}
  // The world's first pathfinder works with the view's viewport.
  virtual void SetPathfinderViewport(World*, View*) {}
  // Loads the map file into the world and prepares it (scale 1), saying
  // through the engine's log what it loaded; the start of a single-player
  // game named by "+map" (the scripts load their levels themselves once
  // they can). False when the map loaded nothing (the log has said why).
  virtual bool LoadLevel(World*, const String& /*map*/) { return false; }
  // Writes or reads one of the world's save-game sections at the stream's
  // position; false when it could not. A section whose owner does not
  // exist writes and reads nothing.
  virtual bool SaveSection(World*, WorldSaveSection, GFile*) { return true; }
  virtual bool LoadSection(World*, WorldSaveSection, GFile*) { return true; }
};

// The WorldSeam in use and its default.
SeamSlot<WorldSeam>& WorldSeamSlot();
inline WorldSeam& GetWorldSeam() { return WorldSeamSlot().InUse(); }
