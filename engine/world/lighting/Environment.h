#pragma once
// Environment: a box-shaped region of the level (entity kind 9) that gives
// the level meshes and models inside it their lighting: an ambient colour,
// one directional light, a fog block, water settings, extra lights and
// reflecting meshes. The world keeps a default environment by value (what
// the WORLD entries set) and a table of placed ones; World::UpdateEntity
// moves meshes and models between them, and an entity fades its colours
// over the environment's transition time when it enters or leaves one.
//
// Shape: the world box; a rotated environment is also cut to its rotated
// local box (six planes kept in world space), so a point inside the world
// box but outside the turned box is not in it. Points on a face are in.
//
// Lists: the entities it lights (not owned; an entity that goes leaves
// the list) and its extra lights, by id (a deleted light is simply not
// found). Each light counts the environments that list it (a light listed
// twice counts 2); a light that counts any is taken only by the entities
// of an environment that lists it (Entity::AddLight). When an environment
// goes, its entities lose their pointer to it and its lights the counts it
// gave them. Environments are not copied (the lists would then be held
// twice).
//
// Main thread only.

#include <cstdint>

#include "core/base/DynamicArray.h"
#include "core/math/ConvexVolume.h"
#include "render/device/FogSettings.h"
#include "world/World.h"
#include "world/entities/Entity.h"
#include "world/lighting/Light.h"

// The water of a new level and of a new environment: calm water, both wave
// layers at scale 1 (words 27 to 30), the colours' factors 1, the
// reflection values (words 19 to 21) clip offset 0.2, box extension 1024
// and reflection distance 256; no effects.
WaterSettings CalmWater();

class Environment : public Entity {
 public:
  // Bits of switches.
  static constexpr uint32_t kDirLightOn = 1;
  static constexpr uint32_t kAmbientOn = 2;
  static constexpr uint32_t kFogOn = 4;

  Environment();
  ~Environment() override;
  Environment(const Environment&) = delete;
  Environment& operator=(const Environment&) = delete;

  void EnableDraw(bool) override {}
  // The entity's update without the world's, then the rotated box's planes
  // (none while the rotation is the identity), then the world's update.
  void UpdateTransform(bool updateWorld) override;

  // The entity joins (leaves) the list: its environment pointer follows and
  // its colour fade starts over the transition time. Removing an entity
  // that is not listed does nothing.
  void AddEntity(Entity* entity);
  void RemoveEntity(Entity* entity);
  int EntityCount() const { return entities.Size(); }
  Entity* EntityAt(int i) const { return entities[i]; }

  // Null, a light without an id and a light of another world than the
  // listed ones are ignored; the same light may be listed twice.
  void AddLight(Light* light);
  // The first entry of the light goes (nothing when it is not listed).
  void RemoveLight(Light* light);
  void RemoveLights();
  bool ListsLight(const Light* light) const;
  int LightListSize() const { return lights.Size(); }

  // 1 when the point lies in the environment (see the header comment).
  int PointTest(const Vector& point) const;

  uint32_t switches = 0;
  // The environment's directional light (type 1), owned.
  Light dirLight;
  uint32_t ambientColour = 0;
  FogSettings fog;
  float transitionTime = 1.0f;
  // The rotated box in world space; no planes while not rotated.
  ConvexVolume volume;
  WaterSettings water;
  // Reflecting level meshes, by id (a deleted mesh is simply not found).
  DynamicArray<int32_t> reflectMeshes;

 private:
  // The light of a listed id while it lives in this environment's world.
  Light* ListedLight(int32_t lightId) const;

  DynamicArray<Entity*> entities;
  DynamicArray<int32_t> lights;
  // The world whose ids the light list holds (the lights' world).
  World* lightsWorld = nullptr;
};

class Entity;
class World;
struct EntityCreateArgs;

// The world's maker of environments (World::SetEntityMaker). The engine's wiring installs it
// (system/wiring/EngineWiring.cpp).
Entity* MakeEnvironment(World& world, EntityCreateArgs& args);
