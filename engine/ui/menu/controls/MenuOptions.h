#pragma once
// The option buttons: a click with the left button steps forward, with the
// right button backward (a press and a release over the enabled item; the
// pressed flag stays after the release). Events are never taken.
//
// MenuItemTextButtonEx: the caption "<stem>: <value>"; the values live in
// the scripts: a click plays "menu/menu/option-click" and calls
// VexMenu:SwapTextButtonEx(name, 1 forward / 0 backward), which answers with
// ChangeValue; then the Apply chunk (for an item that requires Apply) and
// VexMenu:AfterControlChange(name) (except for "GraphicsQuality").
//
// MenuItemNumRange: the same caption with a whole value the item steps
// itself between min and max (-1: no upper bound); at a bound a click does
// nothing.
//
// MenuItemImageButtonEx: a 32 x 32 picture centred on its position cycling
// through its images (wrapping both ways), drawn with the alpha of the
// page's slider "Crosshair"; without images it is never under the mouse and
// draws nothing.

#include <vector>

#include "ui/menu/MenuItem.h"

class MenuItemTextButtonEx : public MenuItem {
 public:
  MenuItemTextButtonEx() { type = kItemTextButtonEx; }
  bool SendEvent(MenuEvent kind, int code, void* data) override;
  void SetOriginalText(const String& stem) { originalText = stem; }
  String GetOriginalText() const { return originalText; }
  // The caption becomes "<stem>: <value>".
  void ChangeValue(const String& value);

 protected:
  // Whether a release of this button counts as a click (and the button
  // is then 1 left, 0 right); a press notes the pressed flag.
  bool Clicked(MenuEvent kind, int code);
  // The Apply chunk and the after-change call.
  void AfterChange();

 private:
  String originalText;
};

class MenuItemNumRange : public MenuItemTextButtonEx {
 public:
  MenuItemNumRange() { type = kItemNumRange; }
  bool SendEvent(MenuEvent kind, int code, void* data) override;
  void SetMinMax(int min, int max) {
    minimum = min;
    maximum = max;
  }
  int GetMin() const { return minimum; }
  int GetMax() const { return maximum; }
  // Stores the value and shows it in the caption.
  void SetValue(int v);
  int GetValue() const { return value; }

 private:
  int minimum = 0;
  int maximum = -1;
  int value = 0;
};

class MenuItemImageButtonEx : public MenuItem {
 public:
  MenuItemImageButtonEx() { type = kItemImageButtonEx; }
  ~MenuItemImageButtonEx() override;
  void Render() override;
  bool CheckIfUnderMouse() override;
  void CalcSize() override;
  bool SendEvent(MenuEvent kind, int code, void* data) override;
  // Loads and appends the image; an empty name or one that does not load
  // adds nothing (false).
  bool AddImage(const String& name);
  int ImageCount() const { return int(images.size()); }
  // Any index is kept; one outside the images shows nothing.
  void SetCurrent(int index) { current = index; }
  int GetCurrent() const { return current; }

 private:
  bool HasCurrent() const { return current >= 0 && current < ImageCount(); }

  int current = 0;
  std::vector<Texture*> images;
};
