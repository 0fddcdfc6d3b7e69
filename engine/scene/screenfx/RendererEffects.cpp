/*
 * Forwards each call of the effects link to the free function that does the work. No state is kept
 * here, so changes to an effect belong in that function.
 */
#include "scene/screenfx/RendererEffects.h"

#include "scene/screenfx/Bloom.h"
#include "scene/screenfx/Cubemap.h"
#include "scene/screenfx/Reflections.h"
#include "scene/screenfx/ScreenEffects.h"
#include "scene/screenfx/ShadowMaps.h"

// The leading :: is needed where member and function share a name; without it the member would
// call itself without end.
void RendererEffects::RenderCubemap(View& view) { ::RenderCubemap(view); }
void RendererEffects::RenderReflections(View& view) { ::RenderReflections(view); }
void RendererEffects::RenderShadowMaps(View& view) { ::RenderShadowMaps(view); }
void RendererEffects::DemonEffect(View& view, bool super, bool screenParts) {
  RenderDemonEffect(view, super, screenParts);
}
void RendererEffects::GhostEffect(View& view, bool screenParts) {
  RenderGhostEffect(view, screenParts);
}
bool RendererEffects::RenderToTextureAndCompose(View& view) {
  return RenderWorldToTextureAndCompose(view);
}
void RendererEffects::Bloom(View& view) { RenderBloom(view); }
void RendererEffects::BloomComposite(View& view, int width, int height) {
  RenderBloomComposite(view, width, height);
}
void RendererEffects::DrawShadows(View& view) { DrawReceivedShadows(view); }
