#pragma once
// MenuItemImageButton: a clickable picture with a normal, a highlighted and
// a pressed image (all three needed to draw any), under its caption; the
// click, action and caption are the base item's. The mouse coming over it
// cross-fades from the normal to the highlighted image in 0.2 s, and
// leaving fades back over as long as the fade-in got. While a glow is set
// the highlighted image also pulses on its own at 300 alpha units a second,
// falling from full, rising again after half a second at nothing, and held
// at full while the mouse is over the button.

#include "ui/menu/MenuItem.h"

class MenuItemImageButton : public MenuItem {
 public:
  static constexpr double kFadeIn = 0.2;

  MenuItemImageButton() { type = kItemImageButton; }
  ~MenuItemImageButton() override;

  void Render() override;
  bool CheckIfUnderMouse() override;
  void CalcSize() override;

  // Loads the three images (a name that gives the image already held keeps
  // it; one that does not load leaves none).
  void SetImages(const String& normal, const String& highlighted, const String& pressedImage);
  // The glow texture (an empty name: none, and no pulse).
  void SetGlow(const String& name);
  bool HasGlow() const { return glow != nullptr; }
  int GetGlowAlpha() const { return glowAlpha; }
  Texture* GetNormal() const { return images[0]; }
  Texture* GetHighlighted() const { return images[1]; }
  Texture* GetPressedImage() const { return images[2]; }

 private:
  void DrawWhole(Texture* texture, uint32_t alpha);
  void Glow(double now);

  Texture* images[3] = {nullptr, nullptr, nullptr};
  Texture* glow = nullptr;
  bool fadingIn = false;
  // No fade has begun: the first frames show the normal image alone.
  double fadeStart = -1.0e6;
  double fadeNow = 0.0;
  double fadeLength = 1.0;
  double glowUpdated = 0.0;
  int glowDirection = 0;
  int glowAlpha = 0;
  double glowCycleStart = 0.0;
};
