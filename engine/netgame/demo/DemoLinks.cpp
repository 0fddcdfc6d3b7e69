/*
 * Keeps the current sound, board, scene and screen links of the demo code. Each slot starts at a
 * base-class object and returns to it on null, so the getters can dereference without a check.
 */
#include "netgame/demo/DemoLinks.h"

namespace {

DemoSoundLink noSound;
DemoBoardLink noBoard;
DemoSceneLink noScene;
DemoScreenLink noScreen;
DemoSoundLink* sound = &noSound;
DemoBoardLink* board = &noBoard;
DemoSceneLink* scene = &noScene;
DemoScreenLink* screen = &noScreen;

template <class Link>
Link* Swap(Link*& slot, Link* link, Link* absence) {
  // Handing this result back to the same setter restores the earlier link, even the absence
  // object.
  Link* before = slot;
  slot = link ? link : absence;
  return before;
}

}  // namespace

DemoSoundLink* SetDemoSoundLink(DemoSoundLink* link) { return Swap(sound, link, &noSound); }
DemoBoardLink* SetDemoBoardLink(DemoBoardLink* link) { return Swap(board, link, &noBoard); }
DemoSceneLink* SetDemoSceneLink(DemoSceneLink* link) { return Swap(scene, link, &noScene); }
DemoScreenLink* SetDemoScreenLink(DemoScreenLink* link) { return Swap(screen, link, &noScreen); }
DemoSoundLink& DemoSound() { return *sound; }
DemoBoardLink& DemoBoard() { return *board; }
DemoSceneLink& DemoScene() { return *scene; }
DemoScreenLink& DemoScreen() { return *screen; }
