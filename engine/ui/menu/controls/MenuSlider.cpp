// The options pages' horizontal slider and the crosshair image slider.
#include "ui/menu/controls/MenuSlider.h"

#include <algorithm>
#include <cstdio>

#include "core/script/Script.h"
#include "render/device/RenderDevice.h"
#include "ui/hud/HUD.h"
#include "ui/menu/MenuLink.h"
#include "ui/menu/VexMenu.h"
#include "ui/menu/controls/ControlSupport.h"

using namespace menucontrols;

// Lays out and draws a caption, two arrows, a track and a thumb, and turns mouse input into an
// integer value. SendEvent records which part is pressed and steps the value when the button comes
// up over an arrow. Dragging happens in CalcSize, which reads the mouse, works out thumbX and
// value, and runs the item's script if the value changed. CheckMouse and Render use the positions
// CalcSize left, so a layout has to come first. The image variant adds a picture picked by the
// value and tinted from other sliders.
MenuItemSlider::MenuItemSlider() {
  type = kItemSlider;
  leftArrow = LoadMenuTexture("HUD/border/strzalka_duza");
  rightArrow = LoadMenuTexture("HUD/border/strzalka_duza");
  thumb = LoadMenuTexture("HUD/border/dzwigienka_duza");
  track = LoadMenuTexture("HUD/border/kreska_duza");
}

MenuItemSlider::~MenuItemSlider() {
  ReleaseMenuTexture(leftArrow);
  ReleaseMenuTexture(rightArrow);
  ReleaseMenuTexture(thumb);
  ReleaseMenuTexture(track);
}

int MenuItemSlider::ValueBoxWidth() const {
  return SelectBigFont() ? MenuHud()->GetTextWidth("9.99") : 0;
}

// The box width is in pixels but layout widths are in units of a 1024-wide screen, so it is
// converted before it is taken off: with a view 2048 wide and a box of 80 pixels, w = 300 gives a
// track of 260. The view width at the time of the call is used.
void MenuItemSlider::SetSliderWidth(int w) {
  const int W = MenuViewWidth();
  sliderWidth = MenuExtent(w) - (W > 0 ? int(float(ValueBoxWidth()) * 1024.0f / float(W)) : 0);
}

String MenuItemSlider::ValueText() const {
  char text[32];
  if (floatValue)
    std::snprintf(text, sizeof text, "%0.2f", double(float(value) * 0.01f));
  else
    std::snprintf(text, sizeof text, "%d", value);
  return text;
}

void MenuItemSlider::CalcPosition() {
  const int W = MenuViewWidth();
  if (layoutX == -1) {
    // Pixels left of a centred control: a view of 1280 and a controlWidth of 640 give 800 pixels
    // of control, so 240 on each side.
    const int centred = int((float(W) - float(W) * float(controlWidth) / 1024.0f) / 2.0f);
    pixelX = AlignedX(align, centred, width, 0.0f, -40.0f * scaleX, scaleX, pixelX);
  } else {
    pixelX = int(float(layoutX) * scaleX);
  }
  pixelY = int(float(layoutY) * scaleY);
}

void MenuItemSlider::CalcSize() {
  MenuItem::CalcSize();
  const int before = value;
  const float sx = scaleX;
  const int W = MenuViewWidth();
  VexMenu* menu = GetMainMenu();
  const float menuWidth = float(menu ? menu->GetMenuWidth() : 0);
  width = fullWidth ? int(sx * menuWidth) : int(float(controlWidth) * sx + float(width));
  const float L = float(NaturalWidth(leftArrow)) * sx;
  const float R = float(NaturalWidth(rightArrow)) * sx;
  const float V = float(ValueBoxWidth());
  const float track = float(sliderWidth) * sx;
  if (fullWidth) {
    const float e = float(W) - float(W - width) / 2.0f;
    rightArrowX = int(e - R);
    leftArrowX = int(e - R - L - track);
  } else {
    // An automatic x: where the last layout put the item.
    const float left = layoutX == -1 ? float(pixelX) : float(layoutX) * sx;
    // Worked out from the control's right end, keeping V free for the value that Render prints
    // after the right arrow. Both arrows use one picture, so L equals R and the right arrow ends V
    // before that end, give or take rounding.
    leftArrowX = int(float(controlWidth) * sx + left - track - 2.0f * R - V);
    rightArrowX = int(L + track + float(leftArrowX));
  }
  const int lo = int(L + float(leftArrowX) - 9.0f * sx);
  const int range = maximum - minimum;
  if (pressedPart == kThumb) {
    const int mouseX = Mouse().x;
    thumbX = std::max(mouseX - grabX, lo);
    thumbX = std::min(thumbX, int(track + float(lo) - 18.0f * sx));
    const float t = L + float(leftArrowX);
    const float span = sx * float(sliderWidth - 18);
    // The span test also keeps the division below away from zero when the track is 18 units or
    // shorter.
    if (float(mouseX) < t || span <= 0.0f) {
      value = minimum;
    } else if (mouseX > rightArrowX) {
      value = maximum;
    } else {
      value = minimum + int((9.0f * sx + float(thumbX) - t) * float(range) / span);
      // The division truncates, so any offset past the left end counts one step more. With a span
      // of 200 and a range of 0 to 100, an offset of 100 gives 51, and the full 200 gives 101,
      // which the clamp below brings back to 100.
      if (9.0f * sx + float(thumbX) > t) ++value;
    }
    value = std::max(std::min(value, maximum), minimum);
  } else if (range != 0) {
    thumbX = int((track - 18.0f * sx) * float(value - minimum) / float(range) + L +
                 float(leftArrowX) - 9.0f * sx);
  } else {
    thumbX = lo;
  }
  if (value == before) return;
  // The chunks may replace this item's texts: copies first.
  const String chunk = action;
  const bool apply = applyRequired;
  if (chunk.Len() > 0) GScript.DoString("%s", MenuText(chunk));
  if (apply) GScript.DoString("VexMenu:EnableApplyButton()");
}

// Besides naming the part under the mouse, this sets the grab offsets and may move thumbX, so it
// is not a pure query. The thumb is tested before the track it lies on: a hit there keeps the
// distance from mouse to thumb, so the thumb does not jump when a drag starts.
int MenuItemSlider::CheckMouse() {
  if (!underMouse || disabled) return kNone;
  const POINT mouse = Mouse();
  const int m = mouse.x;
  const float L = float(NaturalWidth(leftArrow)) * scaleX;
  const float R = float(NaturalWidth(rightArrow)) * scaleX;
  if (leftArrowX < m && float(m) < float(leftArrowX) + L) {
    grabX = grabY = 0;
    return kLeftArrow;
  }
  if (rightArrowX < m && float(m) < float(rightArrowX) + R) {
    grabX = grabY = 0;
    return kRightArrow;
  }
  if (float(thumbX) + 9.0f * scaleX < float(m) && float(m) < float(thumbX) + 27.0f * scaleX) {
    grabX = m - thumbX;
    grabY = mouse.y - layoutY;
    return kThumb;
  }
  if (float(leftArrowX) + L < float(m) && m < rightArrowX) {
    // A click on the track: the thumb jumps under the mouse.
    thumbX = int(float(m) - float((NaturalWidth(thumb) - 9) / 2) * scaleX);
    grabX = m - thumbX;
    grabY = mouse.y - layoutY;
    return kThumb;
  }
  return kNone;
}

bool MenuItemSlider::SendEvent(MenuEvent kind, int code, void*) {
  const int part = CheckMouse();
  // A release goes on even with the mouse over no part, so a drag ends wherever the button comes
  // up. A press or hold over no part returns here and leaves pressedPart alone, which lets a drag
  // carry on outside the item.
  if ((part == kNone && kind != kMenuRelease) || code != 1) return false;
  if (kind == kMenuPress || kind == kMenuHeld) {
    pressedPart = part;
    return false;
  }
  if (kind != kMenuRelease) return false;
  pressedPart = kNone;
  const bool left = part == kLeftArrow;
  if (!left && part != kRightArrow) return false;
  if (left ? minimum < value : value < maximum) {
    PlaySound("menu/menu/scroller-move");
    value += left ? -1 : 1;
    // CalcSize compares only with the value at its own start and would not notice this step, so
    // the script is run here.
    const String chunk = action;
    if (chunk.Len() > 0) GScript.DoString("%s", MenuText(chunk));
  } else {
    StopSound();
  }
  return false;
}

uint32_t MenuItemSlider::StateColour() const {
  return disabled ? colours[1] : underMouse ? colours[2] : colours[0];
}

void MenuItemSlider::PrintShadowed(int x, int y, const char* text, uint32_t colour) {
  HUD* hud = MenuHud();
  if (!hud) return;
  if (drawShadow)
    hud->Print(x + 1, y + 1, text, CalcTransColor(0x50000000u), false, 1.0f, 800, 600);
  hud->Print(x, y, text, CalcTransColor(colour), false, 1.0f, 800, 600);
}

void MenuItemSlider::Render() {
  if (!visible || !SelectBigFont()) return;
  const float sx = scaleX, sy = scaleY;
  const int arrowY =
      int((float(height) - float(NaturalHeight(leftArrow)) * sy) * 0.5f + float(pixelY));
  DrawTiles(track, sx * float(NaturalWidth(leftArrow)) + float(leftArrowX),
            float(height) / 2.0f + float(pixelY) - 16.0f * sy, sx * float(sliderWidth), 0.0f, true);
  const uint32_t colour = CalcTransColor(disabled ? colours[1] : 0xFFFFFFFFu);
  // Swapping the horizontal texture coordinates mirrors the picture, so one arrow image serves
  // both ends.
  auto image = [&](Texture* texture, int x, int y, bool mirrored) {
    DrawImage(texture, float(x), float(y), float(NaturalWidth(texture)) * sx,
              float(NaturalHeight(texture)) * sy, colour, mirrored ? 1.0f : 0.0f, 0.0f,
              mirrored ? 0.0f : 1.0f, 1.0f);
  };
  image(leftArrow, leftArrowX, arrowY, false);
  image(thumb, thumbX, int(float(arrowY) - 6.0f * sy), false);
  image(rightArrow, rightArrowX, arrowY, true);
  SelectBigFont();
  PrintShadowed(pixelX, pixelY, MenuText(text), StateColour());
  if (!showValue) return;
  const String shown = ValueText();
  const int textWidth = MenuHud()->GetTextWidth(MenuText(shown));
  // The text is centred in a box as wide as "9.99": a box of 40 pixels and a text of 30 leave 5 on
  // each side.
  const int x = int(float(NaturalWidth(rightArrow)) * sx +
                    float(ValueBoxWidth() - textWidth) / 2.0f + float(rightArrowX));
  PrintShadowed(x, pixelY, MenuText(shown), StateColour());
}

MenuItemSliderImage::~MenuItemSliderImage() {
  for (Texture*& image : images) ReleaseMenuTexture(image);
}

bool MenuItemSliderImage::AddImage(const String& name) {
  Texture* image = LoadMenuTexture(MenuText(name));
  // A picture that does not load takes no number: if the second of three fails, the third becomes
  // number 2.
  if (!image) return false;
  images.push_back(image);
  return true;
}

uint32_t MenuItemSliderImage::CrosshairColour() {
  VexMenu* menu = GetMainMenu();
  // A channel without its slider (or with an item of another kind) is full.
  auto channel = [menu](const char* name, int& v) {
    auto* slider = dynamic_cast<MenuItemSlider*>(menu ? menu->FindItem(name) : nullptr);
    if (slider) v = slider->GetValue();
    return slider != nullptr;
  };
  int v = 0;
  const uint32_t alpha = channel("CrosshairTrans", v)
                             ? uint32_t(std::min(255, std::max(0, int(float(v) * 2.55f))))
                             : 255u;
  uint32_t colour = alpha << 24;
  const char* const names[3] = {"CrosshairR", "CrosshairG", "CrosshairB"};
  // Packed as alpha, red, green, blue from the top byte down: red 255, green 128 and blue 0
  // without a transparency slider give 0xFFFF8000. Only the low byte of a value counts.
  for (int i = 0; i < 3; ++i)
    colour |= (channel(names[i], v) ? uint32_t(v) & 0xFFu : 255u) << (16 - 8 * i);
  return colour;
}

void MenuItemSliderImage::Render() {
  MenuItemSlider::Render();
  // The base method's early return for a hidden item does not end this one, so visible is tested
  // again. A value of 0 or beyond the list shows no picture.
  if (!visible || value < 1 || value > ImageCount()) return;
  Texture* image = images[size_t(value - 1)];
  const float w = float(NaturalWidth(image)) * scaleX;
  const float h = float(NaturalHeight(image)) * scaleY;
  const float x = float(int(float(rightArrowX) + float(NaturalWidth(rightArrow)) * scaleX +
                            (float(ValueBoxWidth()) - w) * 0.5f));
  const float y = float(layoutY) * scaleY - (h - float(height) * scaleY) * 0.5f;
  DrawImage(image, x, y, w, h, CrosshairColour());
}
