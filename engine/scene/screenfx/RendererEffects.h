#pragma once
// RendererEffects: the frame's effects link (scene/view/FrameLinks.h) as the
// renderer draws them: bloom and its composite (Bloom.h), the ghost and
// demon effects and the render-to-texture composition (ScreenEffects.h),
// planar reflections and refraction (Reflections.h), the dynamic cube map
// (Cubemap.h) and the models' shadow maps with the level meshes' received
// shadows (ShadowMaps.h). It is the frame's default effects link; the sky,
// fog volumes and the movie player keep the base class's answers.
//
// Every pass works with the world's render targets and draws nothing
// while the one it needs is missing (a device that could not make it).

#include "scene/view/FrameLinks.h"

class RendererEffects : public FrameEffectsLink {
 public:
  void RenderCubemap(View& view) override;
  void RenderReflections(View& view) override;
  void RenderShadowMaps(View& view) override;
  void DemonEffect(View& view, bool super, bool screenParts) override;
  void GhostEffect(View& view, bool screenParts) override;
  bool RenderToTextureAndCompose(View& view) override;
  void Bloom(View& view) override;
  void BloomComposite(View& view, int width, int height) override;
  void DrawShadows(View& view) override;
};
