#include "render/lib/RenderScriptLink.h"

namespace {
RenderScriptLink* gLink = nullptr;
}  // namespace

RenderScriptLink* SetRenderScriptLink(RenderScriptLink* link) {
  RenderScriptLink* previous = gLink;
  gLink = link;
  return previous;
}

RenderScriptLink* GetRenderScriptLink() { return gLink; }
