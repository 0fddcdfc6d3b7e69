#pragma once
// SceneVisibility: the frame's visibility link (scene/view/FrameLinks.h)
// run by the view's SceneRender: the portal walk (view flag 0x1) or the
// world pass, with anti-portal occlusion unless view flag 0x400000 turns
// it off. The view's scene takes the pass's visible list, nearest first,
// and its counters. It is the frame's default visibility link.

#include "scene/view/FrameLinks.h"

class SceneVisibility : public VisibilityLink {
 public:
  void Occlude(View& view, ViewScene& scene, bool usePortals, bool skipAntiPortals) override;
  // The last pass of the view listed a reflecting or refracting mesh.
  bool FoundReflections(View& view) override;
};
