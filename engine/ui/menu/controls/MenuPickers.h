#pragma once
// The pickers that help to type a coloured player name with the mouse;
// both act on the page's text field "PlayerName" (found each time; without
// it they change only their own state). Neither takes events or runs an
// action.
//
// MenuItemColorPicker: a row of the 16 text colours, 38 units apart; a
// press on a swatch makes it the colour of the next typed characters and
// the text colour of the page's "CharPicker".
//
// MenuItemCharPicker: a 32 x 3 grid of the characters 32-127 ('#' left
// out), one "W" wide and one text line high per cell, with an area on the
// right: its lower half is Return, its upper half Backspace. A press on a
// cell types the character while "PlayerName" is being edited.

#include "ui/menu/MenuItem.h"

class MenuItemColorPicker : public MenuItem {
 public:
  MenuItemColorPicker() { type = kItemColorPicker; }
  void Render() override;
  void CalcSize() override;
  bool SendEvent(MenuEvent kind, int code, void* data) override;
  int GetSelected() const { return selected; }

 private:
  int selected = 0;
};

class MenuItemCharPicker : public MenuItem {
 public:
  MenuItemCharPicker();
  void Render() override;
  void CalcSize() override;
  bool SendEvent(MenuEvent kind, int code, void* data) override;
  void SetTextColour(uint32_t colour) { textColour = colour; }
  uint32_t GetTextColour() const { return textColour; }
  unsigned char GetLastPicked() const { return lastPicked; }

 private:
  unsigned char lastPicked = 0;
  uint32_t textColour;
};
