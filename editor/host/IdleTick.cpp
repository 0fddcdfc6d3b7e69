/*
 * Decides from the passed-in snapshot alone and asks no window itself.
 */
#include "editor/host/IdleTick.h"

bool IdleInactive(const IdleInputs& in) {
  if (in.dedicated || !in.display) return false;
  WindowFocusState window = in.renderWindow;
  if (!in.fullScreen && in.frame.hostsViews) {
    if (!in.frame.hasActiveChild || in.frame.childHasDocument) return true;
    // The caller has already counted the render window's focus into frame.foreground.
    window = {in.frame.exists, in.frame.foreground, in.frame.minimized};
  }
  return !window.exists || !window.foreground || window.minimized;
}
