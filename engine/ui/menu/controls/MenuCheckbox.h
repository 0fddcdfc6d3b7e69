#pragma once
// MenuItemCheckbox: an on/off option, a tick-box icon beside the caption
// (at the right end of the item for align 3). A click (press and release
// over it) toggles it with the "menu/menu/checkbox-click" sound, queues the
// item's action like a button, runs "VexMenu:EnableApplyButton()" for an
// item that requires Apply and calls VexMenu:AfterControlChange(name); the
// release is taken. The icon is drawn at half size for caption fonts of 10
// pixels or less.

#include "ui/menu/MenuItem.h"

class MenuItemCheckbox : public MenuItem {
 public:
  MenuItemCheckbox();
  ~MenuItemCheckbox() override;

  void Render() override;
  void CalcSize() override;
  void CalcPosition() override;
  bool SendEvent(MenuEvent kind, int code, void* data) override;

  void SetChecked(bool on) { checked = on; }
  bool IsChecked() const { return checked; }
  // The icons (flags | 10); the colour is kept with each.
  void SetTextureChecked(const String& name, unsigned long colour, unsigned long flags);
  void SetTextureUnchecked(const String& name, unsigned long colour, unsigned long flags);
  // The icon's size in pixels for the current state and scale.
  int IconWidth() const;
  int IconHeight() const;

 private:
  const Texture* Icon() const { return checked ? checkedIcon : uncheckedIcon; }

  bool checked = false;
  Texture* checkedIcon = nullptr;
  Texture* uncheckedIcon = nullptr;
  uint32_t checkedColour = 0xFFFFFFFFu;
  uint32_t uncheckedColour = 0xFFFFFFFFu;
};
