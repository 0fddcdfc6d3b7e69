// The menus' image button with its cross-fade and glow.
#include "ui/menu/controls/MenuImageButton.h"

#include <algorithm>

#include "render/device/RenderDevice.h"
#include "ui/menu/MenuLink.h"
#include "ui/menu/controls/ControlSupport.h"

using namespace menucontrols;

// Draws a button from three images, choosing and blending them each frame by the mouse and press
// state. Render lays the pressed image, or a mix of normal and highlighted, then the optional
// glow, and leaves the rest to the base item. Entering and leaving share the fade times, which
// lets a fade-out start from the strength the fade-in had reached. Each texture held counts as one
// reference, given back when it is replaced or the button goes.
MenuItemImageButton::~MenuItemImageButton() {
  for (Texture*& image : images) ReleaseMenuTexture(image);
  ReleaseMenuTexture(glow);
}

void MenuItemImageButton::SetImages(const String& normal, const String& highlighted,
                                    const String& pressedImage) {
  const String* names[3] = {&normal, &highlighted, &pressedImage};
  for (int i = 0; i < 3; ++i) {
    // Loaded before the held image is let go, so a name that gives the same texture never drops
    // its last reference in between.
    Texture* loaded = LoadMenuTexture(MenuText(*names[i]));
    if (loaded && loaded == images[i]) {
      ReleaseMenuTexture(loaded);  // the extra reference
      continue;
    }
    ReleaseMenuTexture(images[i]);
    images[i] = loaded;
  }
}

void MenuItemImageButton::SetGlow(const String& name) {
  ReleaseMenuTexture(glow);
  if (name.Len() > 0) glow = LoadMenuTexture(MenuText(name));
  // The pulse steps from now on.
  glowUpdated = MenuNow();
}

bool MenuItemImageButton::CheckIfUnderMouse() { return visible && MenuItem::CheckIfUnderMouse(); }

void MenuItemImageButton::CalcSize() {
  // The normal image alone sets the size; DrawWhole stretches the other two to it.
  width = int(float(NaturalWidth(images[0])) * scaleX);
  height = int(float(NaturalHeight(images[0])) * scaleY);
}

void MenuItemImageButton::DrawWhole(Texture* texture, uint32_t alpha) {
  // Capped before the shift, since 256 moved into the top byte would wrap to 0 and hide the image.
  DrawImage(texture, float(pixelX), float(pixelY), float(width), float(height),
            (std::min(alpha, 255u) << 24) | 0x00FFFFFFu);
}

void MenuItemImageButton::Glow(double now) {
  // The half second counts from the last moment at full. Falling 255 units at 300 a second takes
  // about 0.85 s, so the glow turns as soon as it reaches 0.
  if (glowAlpha < 1 && now - glowCycleStart > 0.5) {
    glowDirection = 1;
    glowAlpha = 0;
  }
  if (glowAlpha > 254 || underMouse) {
    glowCycleStart = now;
    glowDirection = -1;
    glowAlpha = 255;
  }
  // Shorter steps wait, because the alpha is a whole number: rising by 300 * 0.002 = 0.6 would be
  // cut back to the old value every frame.
  if (now - glowUpdated > 0.02) {
    glowAlpha = int(double(glowAlpha) + 300.0 * double(glowDirection) * (now - glowUpdated));
    glowAlpha = std::max(0, std::min(255, glowAlpha));
    glowUpdated = now;
  }
  DrawWhole(images[1], uint32_t(glowAlpha));
}

void MenuItemImageButton::Render() {
  if (!visible) return;
  UpdateScale();
  CalcPosition();
  const double now = MenuNow();
  if (images[0] && images[1] && images[2]) {
    if (underMouse && !disabled) {
      if (pressed) {
        DrawWhole(images[2], 255);
        // Marks the fade as begun, so letting go over the button carries on from the old start
        // time instead of fading in afresh.
        fadingIn = true;
      } else {
        if (!fadingIn) {
          fadeStart = now;
          fadeLength = kFadeIn;
          fadingIn = true;
        }
        fadeNow = now;
        const double e = std::max(0.0, fadeNow - fadeStart);
        if (e <= fadeLength) {
          DrawWhole(images[0], 255);
          DrawWhole(images[1], uint32_t(e / fadeLength * 255.0));
        } else {
          DrawWhole(images[1], 255);
        }
      }
    } else {
      // fadeNow still holds the time of the last hovered frame without a press, so its distance
      // from fadeStart tells how far the fade-in got.
      if (fadingIn && !disabled) {
        // Back out over as long as the fade-in got.
        fadeLength = std::min(kFadeIn, fadeNow - fadeStart);
        fadeStart = now;
        fadingIn = false;
      }
      fadeNow = now;
      const double e = std::max(0.0, fadeNow - fadeStart);
      DrawWhole(images[0], 255);
      if (e <= fadeLength && !disabled) {
        // 1275 is 255 / 0.2, the rate of the fade-in. Leaving after 0.1 s starts at 127, and 0.05
        // s later the alpha is int(127.5 - 63) = 64.
        const int alpha = int(fadeLength * 1275.0 - double(int(e * 1275.0)));
        DrawWhole(images[1], uint32_t(std::max(0, alpha)));
      }
    }
  }
  if (glow) Glow(now);
  MenuItem::Render();
}
