#pragma once
// MenuItemSlider: the horizontal value control of the options pages: the
// caption, then a left arrow, a track with a draggable thumb, a right arrow
// and the value ("%d", or value / 100 with "%0.2f" for a float slider).
// An arrow click steps the value with the "menu/menu/scroller-move" sound
// and runs the item's action; a drag (the thumb taken, or the track
// clicked, which moves the thumb under the mouse) makes the value follow
// the mouse, and every change in a frame's CalcSize runs the action and,
// for an item that requires Apply, "VexMenu:EnableApplyButton()". Events are
// never taken.
//
// MenuItemSliderImage: a slider showing, instead of its number, image
// number `value` (1-based) tinted with the page's sliders "CrosshairR",
// "CrosshairG", "CrosshairB" and "CrosshairTrans" (alpha = value x 2.55);
// the crosshair chooser.
//
// A range of one value (min == max) keeps the thumb at the left and the
// value at min.

#include <vector>

#include "ui/menu/MenuItem.h"

// A slider's ends and value stay within -kSliderLimit .. kSliderLimit, so
// the range between its ends is an int.
constexpr int kSliderLimit = (1 << 30) - 1;

class MenuItemSlider : public MenuItem {
 public:
  enum Part : int { kNone = 0, kLeftArrow = 1, kRightArrow = 2, kThumb = 3 };

  MenuItemSlider();
  ~MenuItemSlider() override;

  void Render() override;
  void CalcSize() override;
  void CalcPosition() override;
  bool SendEvent(MenuEvent kind, int code, void* data) override;

  // The ends and the value are held to -kSliderLimit .. kSliderLimit.
  void SetMinMax(int min, int max, bool isFloat) {
    minimum = SliderNumber(min);
    maximum = SliderNumber(max);
    floatValue = isFloat;
  }
  int GetMin() const { return minimum; }
  int GetMax() const { return maximum; }
  void SetValue(int v) { value = SliderNumber(v); }
  int GetValue() const { return value; }
  bool IsFloat() const { return floatValue; }
  void SetFullWidth(bool on) { fullWidth = on; }
  bool GetFullWidth() const { return fullWidth; }
  // The track is w less the width of the value box ("9.99"); widths are
  // held to 0 .. kMenuMaxExtent.
  void SetSliderWidth(int w);
  int GetSliderWidth() const { return sliderWidth; }
  void SetControlWidth(int w) { controlWidth = MenuExtent(w); }
  void SetShowValue(bool on) { showValue = on; }
  // The shown value: "%d", or "%0.2f" of value / 100.
  String ValueText() const;

  int GetLeftArrowX() const { return leftArrowX; }
  int GetRightArrowX() const { return rightArrowX; }
  int GetThumbX() const { return thumbX; }
  int GetPressedPart() const { return pressedPart; }

 protected:
  static int SliderNumber(int n) {
    return n < -kSliderLimit ? -kSliderLimit : n > kSliderLimit ? kSliderLimit : n;
  }
  int CheckMouse();
  // The pixel width of "9.99" in the caption font.
  int ValueBoxWidth() const;
  // The state colour of the caption and the value.
  uint32_t StateColour() const;
  void PrintShadowed(int x, int y, const char* text, uint32_t colour);

  int minimum = 0;
  int maximum = 100;
  int value = 0;
  int sliderWidth = 0;
  int controlWidth = 0;
  bool fullWidth = false;
  int leftArrowX = 0;
  int rightArrowX = 0;
  int thumbX = 0;
  int grabX = 0;
  int grabY = 0;
  int pressedPart = kNone;
  bool floatValue = false;
  bool showValue = true;
  Texture* leftArrow = nullptr;
  Texture* rightArrow = nullptr;
  Texture* thumb = nullptr;
  Texture* track = nullptr;
};

class MenuItemSliderImage : public MenuItemSlider {
 public:
  MenuItemSliderImage() {
    type = kItemSliderImage;
    showValue = false;
  }
  ~MenuItemSliderImage() override;
  void Render() override;
  // Loads and appends the image; false (nothing added) when it does not load.
  bool AddImage(const String& name);
  int ImageCount() const { return int(images.size()); }
  // The tint from the page's crosshair sliders.
  static uint32_t CrosshairColour();

 private:
  std::vector<Texture*> images;
};
