/*
 * Runs a view's visibility pass on the SceneRender its viewport selects, and later reads the
 * reflecting count from that same renderer.
 */
#include "scene/visibility/SceneVisibility.h"

#include "scene/view/View.h"
#include "scene/view/ViewScene.h"
#include "scene/visibility/SceneRender.h"

void SceneVisibility::Occlude(View& view, ViewScene& scene, bool usePortals,
                              bool skipAntiPortals) {
  SceneRender& pass = scene.Renderer(view.GetViewport());
  pass.world = view.GetWorld();
  pass.Occlude(usePortals, skipAntiPortals);
  // Comes after Occlude, since the scene takes its results.
  scene.TakePass(pass);
}

bool SceneVisibility::FoundReflections(View& view) {
  return view.GetScene().Renderer(view.GetViewport()).ReflectingCount() > 0;
}
