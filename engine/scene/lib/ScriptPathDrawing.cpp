/*
 * Holds one drawer pointer, which the setter swaps and the getter reads.
 */
#include "scene/lib/ScriptPathDrawing.h"

namespace {

ScriptPathDrawer& Installed() {
  static ScriptPathDrawer drawer = nullptr;
  return drawer;
}

}  // namespace

ScriptPathDrawer SetScriptPathDrawer(ScriptPathDrawer drawer) {
  // Copied by value first, since the assignment below overwrites the slot.
  const ScriptPathDrawer previous = Installed();
  Installed() = drawer;
  return previous;
}

ScriptPathDrawer GetScriptPathDrawer() { return Installed(); }
