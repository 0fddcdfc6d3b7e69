// The menus' vertical scroll bar.
#include "ui/menu/controls/MenuScroller.h"

#include <algorithm>

#include "render/device/RenderDevice.h"
#include "ui/hud/HUD.h"
#include "ui/menu/MenuLink.h"
#include "ui/menu/VexMenu.h"
#include "ui/menu/controls/ControlSupport.h"

using namespace menucontrols;

MenuItemScroller::MenuItemScroller() {
  type = kItemScroller;
  // Each of the four loads has its own release in the destructor, so the arrow texture, loaded
  // twice, is released twice as well.
  upArrow = LoadMenuTexture("HUD/border/strzalka_mala");
  downArrow = LoadMenuTexture("HUD/border/strzalka_mala");
  thumb = LoadMenuTexture("HUD/border/dzwigienka_mala");
  track = LoadMenuTexture("HUD/border/kreska_mala");
}

MenuItemScroller::~MenuItemScroller() {
  ReleaseMenuTexture(upArrow);
  ReleaseMenuTexture(downArrow);
  ReleaseMenuTexture(thumb);
  ReleaseMenuTexture(track);
}

void MenuItemScroller::SetMinMax(int min, int max) {
  minimum = min;
  maximum = std::max(min, max);
  value = std::min(std::max(value, minimum), maximum);
  // Hiding matters beyond the looks: SendEvent and Render both return at once while the scroller
  // is not visible.
  const bool range = minimum != maximum;
  SetVisibility(range);
  if (range)
    Enable();
  else
    Disable();
}

void MenuItemScroller::SetValue(int v) { value = std::min(std::max(v, minimum), maximum); }

int MenuItemScroller::ArrowHeight(const Texture* texture) const { return NaturalHeight(texture); }

void MenuItemScroller::CalcPosition() {
  VexMenu* menu = GetMainMenu();
  const int W = MenuViewWidth();
  if (layoutX == -1) {
    // With no column given, the bar's right edge meets that of the centred menu: a view of 1024, a
    // menu of 900 and a width of 16 at scale 1 give 1024 - 62 - 16 = 946.
    const float menuWidth = float(menu ? menu->GetMenuWidth() : 0);
    pixelX = int(float(W) - (float(W) - scaleX * menuWidth) * 0.5f - float(width));
  } else {
    pixelX = int(float(layoutX) * scaleX);
  }
  // No row given: where the page's list-like items begin.
  if (layoutY == -1 && menu) layoutY = menu->GetTopPos();
  pixelY = int(float(layoutY) * scaleY);
}

void MenuItemScroller::CalcSize() {
  MenuItem::CalcSize();
  const int a = ArrowHeight(upArrow);
  const int z = ArrowHeight(downArrow);
  const int S = int(float(scrollerHeight) * scaleY);
  width = int(float(NaturalWidth(thumb)) * scaleX);
  height = S;
  upArrowY = int(float(layoutY) * scaleY);
  downArrowY = upArrowY + S - z;
  const int range = maximum - minimum;
  // Dragging is worked out here and not in SendEvent: the thumb is put at the mouse less the grab
  // offset, held between the arrows, and the value is then read from its place.
  if (pressedPart == kThumb) {
    const int mouseY = Mouse().y;
    thumbY = mouseY - grabY;
    thumbY = std::max(thumbY, upArrowY + a - 2);
    thumbY = std::min(thumbY, S - 16 - z + upArrowY);
    // The value follows the mouse.
    const int track = S - (2 * z + 14);
    // Beyond the arrows the value snaps to the end of the range, however far the mouse has gone.
    if (mouseY < upArrowY + a) {
      value = minimum;
    } else if (mouseY > downArrowY + z) {
      value = maximum;
    } else if (track > 0) {
      // The reverse of the placing below. With S = 200, arrows of 16 and a range of 10, the track
      // is 154; a thumb 77 pixels down gives 5, and the next line makes it 6, as it does for any
      // move off the top. At the bottom that yields 11, which the clamp brings back to 10.
      value = int(float(thumbY - upArrowY - a + 2) * float(range) / float(track)) + minimum;
      if (thumbY + 2 > upArrowY + a) ++value;
    } else {
      value = minimum;  // no track to move along
    }
    value = std::max(std::min(value, maximum), minimum);
  } else if (range > 0 && value > minimum) {
    thumbY = int(float(S - 14 - 2 * z) * float(value - minimum) / float(range) + float(a) +
                 float(upArrowY) - 2.0f);
  } else {
    thumbY = upArrowY + a - 2;
  }
}

int MenuItemScroller::CheckMouse() {
  if (!underMouse) return kNone;
  const POINT mouse = Mouse();
  const int a = ArrowHeight(upArrow);
  const int z = ArrowHeight(downArrow);
  // The arrows are tested before the thumb, so they win where it overlaps them by its 2 pixels.
  if (upArrowY < mouse.y && mouse.y < upArrowY + a) {
    grabX = grabY = 0;
    return kUpArrow;
  }
  if (downArrowY < mouse.y && mouse.y < downArrowY + z) {
    grabX = grabY = 0;
    return kDownArrow;
  }
  if (thumbY + 2 < mouse.y && mouse.y < thumbY + 16) {
    grabX = mouse.x - layoutX;
    // CalcSize subtracts this offset from the mouse, so the thumb does not jump when it is taken
    // away from its top edge.
    grabY = mouse.y - thumbY;
    return kThumb;
  }
  return kNone;
}

bool MenuItemScroller::SendEvent(MenuEvent kind, int code, void*) {
  if (!visible) return false;
  const int part = CheckMouse();
  // A held event with the mouse off every part ends here and leaves pressedPart as it is, so a
  // drag goes on when the mouse slips off the bar. A release passes, so that the thumb is let go
  // wherever the mouse is.
  if ((part == kNone && kind != kMenuRelease) || code != 1) return false;
  if (kind == kMenuPress || kind == kMenuHeld) {
    pressedPart = part;
  } else if (kind == kMenuRelease) {
    // The step is taken on release and by the part then under the mouse, so holding an arrow down
    // does not repeat it.
    if (part == kUpArrow) {
      if (minimum < value) {
        PlaySound("menu/menu/scroller-move");
        --value;
      } else {
        StopSound();
      }
    } else if (part == kDownArrow) {
      if (value < maximum) {
        PlaySound("menu/menu/scroller-move");
        ++value;
      } else {
        StopSound();
      }
    }
    pressedPart = kNone;
  }
  return false;
}

void MenuItemScroller::Render() {
  if (!visible) return;
  SelectBigFont();
  // Run again for each drawn frame, since this is where a held thumb and its value follow the
  // mouse.
  CalcSize();
  const int a = ArrowHeight(upArrow);
  const uint32_t colour = CalcTransColor(disabled ? colours[1] : 0xFFFFFFFFu);
  const float trackHeight = float(scrollerHeight) * scaleY - float(2 * a);
  // A scroller shorter than its arrows has no track (a height of 0 would
  // mean one whole tile).
  if (trackHeight > 0.0f) DrawTiles(track, float(pixelX), float(upArrowY + a), 0.0f, trackHeight);
  // One arrow texture: drawn upside down for the up arrow.
  DrawImage(upArrow, float(pixelX), float(upArrowY), float(NaturalWidth(upArrow)), float(a), colour,
            0, 1, 1, 0);
  DrawImage(thumb, float(pixelX), float(thumbY), float(NaturalWidth(thumb)),
            float(NaturalHeight(thumb)), colour);
  DrawImage(downArrow, float(pixelX), float(downArrowY), float(NaturalWidth(downArrow)),
            float(NaturalHeight(downArrow)), colour);
}
