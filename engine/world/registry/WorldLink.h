#pragma once
// The world's link: how the system object makes, ticks, loads, saves and
// frees the world (its working link is system/links/GameWorldLink.h).
//
// The base class is its absence, the slot below keeps it in use
// (core/system/engine/LinkSlot.h says how the wiring and a test fill it).

#include <cstdint>

#include "core/system/engine/LinkSlot.h"

class Entity;
class GFile;
class PhysicsObject;
class String;
class View;
class World;

// The sections of a save game that belong to the world (the pathfinding
// section is its second pathfinder's), in the order they are written.
enum class WorldSaveSection { Glass, Pathfinding, Entities, PortalState, ZoneState };

// How a section is read (RecordPass.h): kReadBack checks a save just
// written against the level that wrote it; kCheck checks a save a load is
// about to apply (the entities the load will place are made then, and wait
// for the apply or DropCheckedEntities); kApply applies what was checked.
enum class SectionPass { kReadBack, kCheck, kApply };

// The world: made with the game, freed in state 0.
class WorldLink {
 public:
  virtual ~WorldLink() = default;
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
  virtual bool LoadSection(World*, WorldSaveSection, GFile*, SectionPass) { return true; }
  // A load refused after its entity section was checked: the entities made
  // for it go (World::DropCheckedEntities).
  virtual void DropCheckedEntities(World*) {}
  // Whether the world holds a level a save can be made of.
  virtual bool HoldsLevel(World*) { return true; }
  // How many times the world's level was unloaded (World::LevelsReleased):
  // the same number before and after a script ran means the same level.
  virtual uint32_t LevelsReleased(World*) { return 0; }
};

// The WorldLink in use and its default.
LinkSlot<WorldLink>& WorldLinkSlot();
inline WorldLink& GetWorldLink() { return WorldLinkSlot().InUse(); }
