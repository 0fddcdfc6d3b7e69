#pragma once
// The models' shadow maps and the level meshes that receive them.
//
// Before the main world pass (with the shadows feature, on devices above
// class 1) every visible, shown model of the view is drawn into its own
// shadow map (Model::Draw with the shadow-map pass bit; a model without a
// map from the world's pool draws nothing) until the caster table holds
// kMaxShadowCasters: the models after that get no shadow this frame. Each
// caster that has a map joins the table with the volume its map covers
// (the clip planes of its shadow box's inverse).
//
// In the world pass (DrawShadows) every visible level mesh of draw
// category 1 or 2 lists the casters whose volumes meet its box (at most
// WorldMesh::kMaxShadowCasters) and draws their shadows. The table is
// shared by every view and rebuilt per frame. It holds no entity alive: a
// caster counts only while the view's world is the one the table was made
// in and still holds the model under the caster's id, so a model deleted
// or a world released since (a level changed, a view drawn without its
// shadow maps) casts nothing and is never read.
//
// SceneModelShadows is the level meshes' ModelShadowLink
// (world/level/MeshShadowLink.h, installed by the engine's wiring)
// answering for models: a model's shadow map,
// the frame it was made in, its shadow box and its world box. Main thread
// only.

#include <cstdint>

#include "core/math/ConvexVolume.h"

class Entity;
class View;

struct ShadowCaster {
  Entity* model = nullptr;  // compared, read only while its world holds it under id
  int32_t id = 0;
  ConvexVolume volume;
};

constexpr int kMaxShadowCasters = 24;

void RenderShadowMaps(View& view);
void DrawReceivedShadows(View& view);

// The table as the last RenderShadowMaps left it.
int ShadowCasterCount();
const ShadowCaster& ShadowCasterAt(int i);

class ModelShadowLink;

// The models' shadow maps as level meshes see them (SetModelShadowLink). The engine's wiring
// installs it (system/wiring/EngineWiring.cpp).
ModelShadowLink* SceneModelShadows();
