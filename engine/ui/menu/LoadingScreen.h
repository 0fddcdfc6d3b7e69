#pragma once
// LoadingScreen: the picture shown while a level loads (a full-screen
// background, the level's picture, a round gauge whose fill and needle
// follow the progress, and for multiplayer maps "Loading map <name>...").
// Loading blocks the frame loop, so the screen draws and presents whole
// frames itself: one at each activation and, at most every 0.02 s of engine
// time, one from Progress. The main menu owns the one instance.
//
// Progress: SetOverall(count, amount) announces that the units up to count
// are worth `amount` percent more; each Progress(n) moves the bar by n
// units' worth, up to 100 %. Progress before any total (or a total that
// adds no units) moves nothing. A count below 0 is 0, and the units loaded
// stay within int.
//
// Frames go through the HUD's render device into the active view's window
// (the view's clear colour is black for them and restored after). Textures
// are "HUD/loading/loading", "HUD/loading_screen_pasek" (the gauge, shown
// by alpha test), "HUD/loading/pierscien" (the needle), "HUD/loading/shadow"
// and the level picture named at activation; all are released on
// deactivation. Icon slots 0-29 (SetIcon) keep their textures across
// activations and are drawn at their layout positions; other indices are
// ignored. Main thread only; never copied.

#include "core/base/String.h"

class Texture;

class LoadingScreen {
 public:
  static constexpr int kIcons = 30;
  static constexpr double kFrameInterval = 0.02;

  LoadingScreen() = default;
  ~LoadingScreen();
  LoadingScreen(const LoadingScreen&) = delete;
  LoadingScreen& operator=(const LoadingScreen&) = delete;

  bool Active() const { return active; }
  // mode has no effect; picture: the level picture's texture name; level:
  // the map name shown for multiplayer maps (DM_, DMORV_, CTF_ in either
  // case), spelled as its folder under Levels/ when one matches.
  void Activate(bool on, int mode, const String& picture, const String& level);
  void SetOverall(int count, float amount);
  int GetOverall() const { return overall; }
  void Progress(int amount);
  void SetIcon(int index, int x, int y, const String& name);
  void Render();

  float GetBar() const { return bar; }
  float GetStep() const { return step; }
  int GetLoaded() const { return loaded; }
  const String& GetLevelName() const { return levelName; }
  const String& GetPictureName() const { return pictureName; }
  const Texture* IconTexture(int index) const {
    return index >= 0 && index < kIcons ? icons[index].texture : nullptr;
  }

 private:
  struct Icon {
    int x = 0;
    int y = 0;
    String name;
    Texture* texture = nullptr;
  };
  void DrawProgress(float sx, float sy, int W, int H);
  void ReleaseAll();

  bool active = false;
  int loaded = 0;
  int overall = 0;
  float bar = 0.0f;
  float step = 0.0f;
  Texture* background = nullptr;
  Icon icons[kIcons];
  Texture* gauge = nullptr;
  Texture* picture = nullptr;
  Texture* needle = nullptr;
  Texture* shadow = nullptr;
  String pictureName;
  String levelName;
  double lastFrame = -1.0;
};
