#pragma once
// MenuItemScroller: the small vertical scroll bar of the menus (up arrow,
// track, draggable thumb, down arrow) holding a whole value in [min, max].
// Lists make one when their rows overflow and read its value as their first
// shown row; the scripts can make one of their own (MenuScreen::AddScroller),
// which becomes the page's scroller.
//
// Geometry, in pixels of the view: the up arrow at the layout y, the down
// arrow at the bottom of the scroller height, the thumb between them at a
// place proportional to the value; while the thumb is held the value
// follows the mouse (CalcSize). A click on an arrow steps the value by one
// with the "menu/menu/scroller-move" sound; at the end of the range it
// stops the menu's sound instead. Events never count as taken.
//
// A range of one value (min == max) hides and disables the scroller.

#include "ui/menu/MenuItem.h"

class MenuItemScroller : public MenuItem {
 public:
  enum Part : int { kNone = 0, kUpArrow = 1, kDownArrow = 2, kThumb = 3 };

  MenuItemScroller();
  ~MenuItemScroller() override;

  void Render() override;
  void CalcSize() override;
  void CalcPosition() override;
  bool SendEvent(MenuEvent kind, int code, void* data) override;

  // Stores both (a max below min is raised to min) and clamps the value
  // into the range; one value hides and disables the scroller.
  void SetMinMax(int min, int max);
  // Clamped into [min, max].
  void SetValue(int value);
  int GetValue() const { return value; }
  int GetMin() const { return minimum; }
  int GetMax() const { return maximum; }
  void SetScrollerHeight(int h) { scrollerHeight = h; }
  int GetScrollerHeight() const { return scrollerHeight; }
  void ScrollUp() {
    if (value > minimum) --value;
  }
  void ScrollDown() {
    if (value < maximum) ++value;
  }

  // The computed pixel rows of the last CalcSize, and the part held.
  int GetUpArrowY() const { return upArrowY; }
  int GetDownArrowY() const { return downArrowY; }
  int GetThumbY() const { return thumbY; }
  int GetPressedPart() const { return pressedPart; }

 protected:
  // The part under the mouse; grabbing the thumb notes where it was taken.
  int CheckMouse();

 private:
  int ArrowHeight(const Texture* texture) const;

  int minimum = 0;
  int maximum = 100;
  int value = 0;
  int scrollerHeight = 0;
  int upArrowY = 0;
  int downArrowY = 0;
  int thumbY = 0;
  int grabX = 0;
  int grabY = 0;
  int pressedPart = kNone;
  Texture* upArrow = nullptr;
  Texture* downArrow = nullptr;
  Texture* thumb = nullptr;
  Texture* track = nullptr;
};
