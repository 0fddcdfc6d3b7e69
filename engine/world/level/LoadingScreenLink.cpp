/*
 * Keeps one shared pointer to the loading screen link, starting at a do-nothing object, so callers
 * can use the reference without a null check.
 */
#include "world/level/LoadingScreenLink.h"

namespace {

LoadingScreenLink& Absent() {
  static LoadingScreenLink absent;
  return absent;
}

LoadingScreenLink*& Installed() {
  static LoadingScreenLink* link = &Absent();
  return link;
}

}  // namespace

LoadingScreenLink& GetLoadingScreenLink() { return *Installed(); }

LoadingScreenLink* SetLoadingScreenLink(LoadingScreenLink* link) {
  LoadingScreenLink* previous = Installed();
  Installed() = link ? link : &Absent();
  return previous;
}
