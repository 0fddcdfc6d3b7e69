/*
 * Draws the visible models into their shadow maps and lets level meshes draw the shadows they
 * receive, two steps joined by one table of casters. RenderShadowMaps rebuilds the table for a
 * view's world, and DrawReceivedShadows later tests its volumes against the boxes of the visible
 * meshes, so it depends on the first having run for the same world. The link from
 * SceneModelShadows answers for a single caster's map and boxes.
 */
#include "scene/screenfx/ShadowMaps.h"

#include "render/graphics/GraphicsDevice.h"
#include "scene/model/Model.h"
#include "scene/view/View.h"
#include "world/World.h"
#include "world/level/MeshShadowLink.h"
#include "world/level/WorldMesh.h"

namespace {

// Entries from gCasterCount on are leftovers of earlier frames, so a reader must stop at the
// count.
ShadowCaster gCasters[kMaxShadowCasters];
int gCasterCount = 0;
const World* gCastersWorld = nullptr;  // compared only, never read

class ModelShadows final : public ModelShadowLink {
 public:
  // Leaves shadow untouched and answers false for an entity that is no model or holds no map.
  bool ShadowOf(const Entity& entity, ModelShadow& shadow) override {
    Model* model = const_cast<Entity&>(entity).AsModel();
    if (!model || !model->HeldShadowMap()) return false;
    shadow.map = model->HeldShadowMap();
    shadow.frame = model->shadowRenderedFrame;
    shadow.projection = model->shadowBox;
    shadow.box = model->worldBox;
    return true;
  }
};

bool Meets(const ConvexVolume& volume, const BoundingBox& box) {
  return volume.BoxTest(box.GetCenter(), box.GetHalfSize()) != 0;
}

}  // namespace

int ShadowCasterCount() { return gCasterCount; }
const ShadowCaster& ShadowCasterAt(int i) { return gCasters[i]; }

void RenderShadowMaps(View& view) {
  // Emptied before the early return, so a view without a usable device leaves no casters of an
  // earlier frame behind.
  gCasterCount = 0;
  gCastersWorld = view.GetWorld();
  GraphicsDevice* graphics = view.Graphics();
  RenderDevice* device = graphics ? graphics->device : nullptr;
  if (!device || device->hwClass == kHwClassFixedFunction) return;
  const ViewScene& scene = view.GetScene();
  for (int i = 0; i < scene.VisibleCount() && gCasterCount < kMaxShadowCasters; ++i) {
    Entity* entity = scene.VisibleAt(i).entity;
    Model* model = entity->AsModel();
    if (!model || (entity->flags & kEntityHidden)) continue;
    model->Draw(device, int(view.flags | kPassShadowMap));
    // Asked only after Draw; a model without a map takes no slot and does not count towards the
    // limit.
    if (!model->HeldShadowMap()) continue;
    gCasters[gCasterCount].model = model;
    gCasters[gCasterCount].id = entity->id;
    // The inverse takes world space to the map's clip space, so the planes can be tested against
    // world boxes.
    gCasters[gCasterCount].volume = ConvexVolume::FromClipMatrix(model->shadowBox.Inverse());
    ++gCasterCount;
  }
  if (gCasterCount < kMaxShadowCasters) device->RestoreBackBuffer();
}

void DrawReceivedShadows(View& view) {
  // The casters still standing: the table's models that the view's world
  // holds under their ids (pointers compared, never read, until then).
  int live[kMaxShadowCasters];
  int liveCount = 0;
  const World* world = view.GetWorld();
  if (world && world == gCastersWorld)
    for (int c = 0; c < gCasterCount; ++c)
      if (gCasters[c].id > 0 && world->GetEntityByIndex(gCasters[c].id) == gCasters[c].model)
        live[liveCount++] = c;
  const ViewScene& scene = view.GetScene();
  for (int i = 0; i < scene.VisibleCount(); ++i) {
    Entity* entity = scene.VisibleAt(i).entity;
    WorldMesh* mesh = entity->kind == kEntityMesh ? entity->AsMesh() : nullptr;
    if (!mesh || (entity->flags & kEntityHidden) || (entity->gunPass != 1 && entity->gunPass != 2))
      continue;
    // The mesh's list is refilled on each call; without the clear, earlier casters would stay in
    // it.
    mesh->ClearShadowCasters();
    for (int i = 0; i < liveCount; ++i) {
      const ShadowCaster& caster = gCasters[live[i]];
      // A refused caster ends the search for this mesh. Casters are offered in table order, so the
      // earlier ones win.
      if (Meets(caster.volume, mesh->worldBox) && !mesh->AddShadowCaster(caster.model)) break;
    }
    if (mesh->ShadowCasterCount() > 0) mesh->DrawShadows();
  }
}

ModelShadowLink* SceneModelShadows() {
  static ModelShadows shadows;
  return &shadows;
}
