// The option buttons: text options, number ranges and the image option.
#include "ui/menu/controls/MenuOptions.h"

#include <algorithm>
#include <cstdio>

#include "core/script/Script.h"
#include "render/device/RenderDevice.h"
#include "ui/hud/HUD.h"
#include "ui/menu/MenuLink.h"
#include "ui/menu/VexMenu.h"
#include "ui/menu/controls/ControlSupport.h"
#include "ui/menu/controls/MenuSlider.h"

using namespace menucontrols;

namespace {

// Left (1) and right (2) mouse buttons step the options.
bool IsStepButton(int code) { return code == 1 || code == 2; }

}  // namespace

// Steps option values on mouse clicks: through the scripts for text options, and within the item
// itself for number ranges and images. A press over the enabled item arms it, and a release over
// it makes the step. Captions are rebuilt from the unchanged stem each time, so old values never
// pile up. Number ranges share the text option's click test and follow-up calls.
void MenuItemTextButtonEx::ChangeValue(const String& value) { text = originalText + ": " + value; }

// A press only records whether it began over the enabled item, so a release after a press
// elsewhere does not count.
bool MenuItemTextButtonEx::Clicked(MenuEvent kind, int code) {
  if (!IsStepButton(code)) return false;
  if (kind == kMenuPress) {
    pressed = underMouse && !disabled;
    return false;
  }
  return kind == kMenuRelease && underMouse && !disabled && pressed;
}

void MenuItemTextButtonEx::AfterChange() {
  // The chunks may clear the page: copies first.
  const String itemName = name;
  const bool apply = applyRequired;
  if (apply) GScript.DoString("VexMenu:EnableApplyButton()");
  if (itemName != String("GraphicsQuality")) CallMenuMethod("AfterControlChange", itemName);
}

bool MenuItemTextButtonEx::SendEvent(MenuEvent kind, int code, void*) {
  if (!Clicked(kind, code)) return false;
  PlaySound("menu/menu/option-click");
  // The scripts answer with ChangeValue.
  // script calls VexMenu:SwapTextButtonEx(name, button): When a multiple-choice text button is
  //   clicked (button 1 for the right mouse button, else 0); the menu answers with the item's
  //   ChangeValue.
  CallMenuMethod("SwapTextButtonEx", name, code == 1 ? 1 : 0);
  AfterChange();
  return false;
}

void MenuItemNumRange::SetValue(int v) {
  value = v;
  // Sixteen bytes hold the longest int, "-2147483648", with its terminator. The value is stored as
  // given, without a check against the range.
  char shown[16];
  std::snprintf(shown, sizeof shown, "%d", v);
  ChangeValue(shown);
}

bool MenuItemNumRange::SendEvent(MenuEvent kind, int code, void*) {
  if (!Clicked(kind, code)) return false;
  const bool forward = code == 1;
  // With maximum 3 and value 3, a left click does nothing, not even a sound, while a right click
  // gives 2. A maximum of -1 lifts the upper bound only.
  if (forward ? (maximum == -1 || value < maximum) : minimum < value) {
    PlaySound("menu/menu/option-click");
    SetValue(value + (forward ? 1 : -1));
    AfterChange();
  }
  return false;
}

MenuItemImageButtonEx::~MenuItemImageButtonEx() {
  // Each successful AddImage added one texture, and each is released once here.
  for (Texture*& image : images) ReleaseMenuTexture(image);
}

bool MenuItemImageButtonEx::AddImage(const String& name) {
  if (name.Len() == 0) return false;
  Texture* image = LoadMenuTexture(MenuText(name));
  // A failed load is never stored, so Render can use any valid index without a null test.
  if (!image) return false;
  images.push_back(image);
  return true;
}

void MenuItemImageButtonEx::CalcSize() {
  width = int(32.0f * scaleX);
  height = int(32.0f * scaleY);
}

bool MenuItemImageButtonEx::CheckIfUnderMouse() {
  if (!visible || !HasCurrent()) return false;
  const POINT mouse = Mouse();
  // Half of 32 centres the box on the position: at scale 1 and pixelX 100 it spans 84 to 116, both
  // edges included.
  const int left = pixelX - int(16.0f * scaleX);
  const int top = pixelY - int(16.0f * scaleY);
  const bool over =
      left <= mouse.x && mouse.x <= left + width && top <= mouse.y && mouse.y <= top + height;
  // Leaving the picture rearms the hover sound, so it plays once per entry; a hoverTime of 0 means
  // not hovering.
  if (!over) {
    lightOnPlayed = false;
    hoverTime = 0.0;
    return false;
  }
  // Nothing here sets this back to false, so the caller must clear it before the test.
  underMouse = true;
  if (!lightOnPlayed && !disabled && lightOnSound.Len() > 0) {
    lightOnPlayed = true;
    PlaySound(MenuText(lightOnSound));
  }
  if (hoverTime == 0.0) hoverTime = MenuNow();
  return true;
}

void MenuItemImageButtonEx::Render() {
  CalcSize();
  if (!visible || !HasCurrent()) return;
  VexMenu* menu = GetMainMenu();
  auto* crosshair = dynamic_cast<MenuItemSlider*>(menu ? menu->FindItem("Crosshair") : nullptr);
  // A slider value of 50 gives 127. The clamp keeps the number within eight bits before it is
  // shifted into the top byte; without such a slider the picture is opaque.
  const uint32_t alpha =
      crosshair ? uint32_t(std::min(255, std::max(0, int(2.55f * float(crosshair->GetValue())))))
                : 255u;
  Texture* image = images[size_t(current)];
  const float w = float(NaturalWidth(image)) * scaleX;
  const float h = float(NaturalHeight(image)) * scaleY;
  DrawImage(image, float(pixelX) - w / 2.0f, float(pixelY) - h / 2.0f, w, h,
            (alpha << 24) | 0x00FFFFFFu);
}

bool MenuItemImageButtonEx::SendEvent(MenuEvent kind, int code, void*) {
  if (!IsStepButton(code)) return false;
  if (kind == kMenuPress) {
    pressed = underMouse && !disabled;
    return false;
  }
  // The empty test matters for the backward step, where count - 1 would become -1.
  if (kind != kMenuRelease || !underMouse || disabled || !pressed || images.empty()) return false;
  const int count = ImageCount();
  // With three images, forward from 2 wraps to 0 and backward from 0 to 2. An index outside the
  // images restarts at the first or the last.
  if (code == 1)
    current = HasCurrent() && current + 1 < count ? current + 1 : 0;
  else
    current = HasCurrent() && current > 0 ? current - 1 : count - 1;
  return false;
}
