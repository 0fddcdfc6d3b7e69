// The menus' checkbox.
#include "ui/menu/controls/MenuCheckbox.h"

#include "core/script/Script.h"
#include "render/device/RenderDevice.h"
#include "ui/hud/HUD.h"
#include "ui/menu/MenuLink.h"
#include "ui/menu/VexMenu.h"
#include "ui/menu/controls/ControlSupport.h"

using namespace menucontrols;

// Shows an on/off option as an icon beside its caption and turns a left press followed by a
// release over the item into a toggle. The item holds both icon textures: a setter releases the
// old one before it loads the next, and the destructor releases both. CalcSize and Render take the
// icon's size from the same two methods, so the room reserved and the picture drawn agree for the
// current state and scale.
MenuItemCheckbox::MenuItemCheckbox() {
  type = kItemCheckbox;
  SetTextureChecked("HUD/ikonki/checkbox_zaznaczony", 0xFFFFFFFFu, 0);
  SetTextureUnchecked("HUD/ikonki/checkbox_pusty", 0xFFFFFFFFu, 0);
}

MenuItemCheckbox::~MenuItemCheckbox() {
  ReleaseMenuTexture(checkedIcon);
  ReleaseMenuTexture(uncheckedIcon);
}

void MenuItemCheckbox::SetTextureChecked(const String& name, unsigned long colour,
                                         unsigned long flags) {
  ReleaseMenuTexture(checkedIcon);
  checkedIcon = LoadMenuTexture(MenuText(name), uint32_t(flags));
  checkedColour = uint32_t(colour);
}

void MenuItemCheckbox::SetTextureUnchecked(const String& name, unsigned long colour,
                                           unsigned long flags) {
  ReleaseMenuTexture(uncheckedIcon);
  uncheckedIcon = LoadMenuTexture(MenuText(name), uint32_t(flags));
  uncheckedColour = uint32_t(colour);
}

// The scaled width is cut to whole pixels before it is halved: 25 pixels at scale 1.5 give 37,
// then 18 for a small font.
int MenuItemCheckbox::IconWidth() const {
  const int w = int(float(NaturalWidth(Icon())) * scaleX);
  return bigFontSize <= 10 ? w / 2 : w;
}

int MenuItemCheckbox::IconHeight() const {
  const int h = int(float(NaturalHeight(Icon())) * scaleY);
  return bigFontSize <= 10 ? h / 2 : h;
}

void MenuItemCheckbox::CalcSize() {
  MenuItem::CalcSize();
  // Render uses 3 of these 4 pixels as the gap after the icon.
  width += IconWidth() + 4;
  // The icon alone sets the height. Render centres the caption against it, so a caption 4 pixels
  // taller starts 2 pixels above pixelY.
  height = IconHeight();
}

void MenuItemCheckbox::CalcPosition() {
  // An x of -1 asks for placement by alignment. The centred x is worked out from width, so
  // CalcSize has to run first: a view of 1024 and a width of 200 give 412.
  if (layoutX == -1) {
    pixelX = AlignedX(align, (MenuViewWidth() - width) / 2, width, -10.0f * scaleX, 10.0f * scaleX,
                      scaleX, pixelX);
  } else {
    pixelX = int(float(layoutX) * scaleX);
  }
  pixelY = int(float(layoutY) * scaleY);
}

void MenuItemCheckbox::Render() {
  if (!visible || !SelectBigFont()) return;
  HUD* hud = MenuHud();
  const int w = IconWidth(), h = IconHeight();
  const bool iconRight = align == kAlignRight;
  DrawImage(const_cast<Texture*>(Icon()), float(iconRight ? pixelX + width - w - 3 : pixelX),
            float(pixelY), float(w), float(h), disabled ? CalcTransColor(colours[1]) : 0xFFFFFFFFu);
  const char* caption = MenuText(text);
  const int x = iconRight ? pixelX : pixelX + w + 3;
  const int y = pixelY + (h - hud->GetTextHeight(caption)) / 2;
  if (drawShadow)
    hud->Print(x + 1, y + 1, caption, CalcTransColor(0x50000000u), false, 1.0f, 800, 600);
  const uint32_t colour = disabled ? colours[1] : underMouse ? colours[2] : colours[0];
  hud->Print(x, y, caption, CalcTransColor(colour), false, 1.0f, 800, 600);
}

bool MenuItemCheckbox::SendEvent(MenuEvent kind, int code, void*) {
  if (code != 1) return false;
  if (kind == kMenuPress) {
    // Each left press sets the flag anew, so a press elsewhere clears it and a later release over
    // the box does not toggle.
    pressed = underMouse && !disabled;
    return false;
  }
  if (kind != kMenuRelease || !underMouse || disabled || !pressed) return false;
  PlaySound("menu/menu/checkbox-click");
  if (VexMenu* menu = GetMainMenu()) menu->SetItemAction(action);
  // Flipped before the script calls, so a handler that asks for the state gets the new one.
  checked = !checked;
  // The chunks may clear the page: nothing of the item is read after them.
  const String itemName = name;
  if (applyRequired) GScript.DoString("VexMenu:EnableApplyButton()");
  // script calls VexMenu:AfterControlChange(name): After a check box or option changed, with the
  //   item's name (where the menu defines it).
  CallMenuMethod("AfterControlChange", itemName);
  return true;
}
