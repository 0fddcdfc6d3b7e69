#pragma once
// ViewScene: the scene a view draws, as its visibility pass left it: the
// visible list (each entity with its distance from the eye, in the order
// the pass listed them) and the pass's counters for the statistics
// overlay. The pass itself is the visibility link's (FrameLinks.h); every
// pass advances the shared SceneRender::VisCounter and stamps the entities
// it lists with its value, so IsVisible tells whether an entity was listed
// by the latest pass of any view.
//
// The scene owns the view's SceneRender (scene/visibility/SceneRender.h),
// made on first use by the link that runs it, on the view's viewport.
//
// The list grows as entities are added and keeps its storage: a frame of
// no more entities than an earlier one allocates nothing. Main thread only.

#include <cstdint>

#include "core/base/DynamicArray.h"

class Entity;
class SceneRender;
class World;
struct Viewport;

struct VisibleEntity {
  Entity* entity;
  float distance;  // squared, from the eye to the box centre
};

class ViewScene {
 public:
  ViewScene() = default;
  ~ViewScene();
  ViewScene(const ViewScene&) = delete;
  ViewScene& operator=(const ViewScene&) = delete;

  // Starts a pass: the list empties, the counters reset, VisCounter moves
  // on.
  void BeginPass();
  // Lists the entity and stamps it with VisCounter.
  void Add(Entity* entity, float distance);
  // The placed entities of the world whose world boxes meet the viewport's
  // frustum, in the world's order (BeginPass first).
  void ListInFrustum(World& world, const Viewport& viewport);

  static bool IsVisible(const Entity& entity);

  // The view's scene renderer, made on first use on the viewport (which
  // must outlive the scene: the view holds both).
  SceneRender& Renderer(Viewport& viewport);
  // Takes the renderer's last pass: its visible list in its order and its
  // counters (zones visited, portals passed, entities counted, coronas).
  void TakePass(const SceneRender& pass);

  int VisibleCount() const { return visible.Size(); }
  const VisibleEntity& VisibleAt(int i) const { return visible[i]; }

  // The pass's counters: zones, portals, entities, coronas; shown by the
  // statistics overlay.
  int counters[4] = {0, 0, 0, 0};
  World* world = nullptr;

 private:
  DynamicArray<VisibleEntity> visible;
  SceneRender* renderer = nullptr;
};
