/*
 * Runs a visibility pass on the renderer the scene has for the viewport, giving it the view's
 * world first, then hands the pass to the scene.
 */
#include "render/visibility/SceneVisibility.h"

#include "render/view/View.h"
#include "render/view/ViewScene.h"
#include "render/visibility/SceneRender.h"

void SceneVisibility::Occlude(View& view, ViewScene& scene, bool usePortals,
                              bool skipAntiPortals) {
  SceneRender& pass = scene.Renderer(view.GetViewport());
  pass.world = view.GetWorld();
  pass.Occlude(usePortals, skipAntiPortals);
  scene.TakePass(pass);
}

bool SceneVisibility::FoundReflections(View& view) {
  return view.GetScene().Renderer(view.GetViewport()).ReflectingCount() > 0;
}
