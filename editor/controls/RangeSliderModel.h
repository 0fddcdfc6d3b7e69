#pragma once
// The range slider's model: a sub-range [left, right] of an interval
// [min, max], chosen with two arrow handles and the bar between them. The
// window (editor/ui/RangeSliderCtrl.h) draws it from Layout's rectangles
// and feeds it the mouse and the keys; every change of the selection is
// reported through `changed` with what changed (0 the left end, 1 the
// right end, 2 both), as the control's parent hears it.
//
// Coordinates are "along" the slider (x when horizontal, y when vertical)
// and "across" it. A reversed slider keeps its values negated and swapped
// (so its arrows still run from the smaller stored value): the getters give
// the stored values.

#include <functional>

enum RangeSliderChange { kLeftChanged = 0, kRightChanged = 1, kBothChanged = 2 };
enum RangeSliderPart { kLeftArrow = 0, kRightArrow = 1, kBar = 2 };
enum RangeSliderKey { kKeyLeft, kKeyRight, kKeyUp, kKeyDown };

struct SliderRect {
  int left = 0, top = 0, right = 0, bottom = 0;  // right and bottom outside
  bool Contains(int x, int y) const { return x >= left && x < right && y >= top && y < bottom; }
};

class RangeSliderModel {
 public:
  void SetLimits(double a, double b);
  void SetSelection(double l, double r);
  void SetSelectionStart(double x);
  void SetSelectionEnd(double x);
  void SetHighlight(double a, double b);
  void ShowHighlight(bool show);
  void SetVertical(bool vertical);
  void SetReversed(bool reversed);

  double Min() const { return min_; }
  double Max() const { return max_; }
  double Left() const { return left_; }
  double Right() const { return right_; }
  double HighlightMin() const { return highlightMin_; }
  double HighlightMax() const { return highlightMax_; }
  bool Horizontal() const { return horizontal_; }
  bool Reversed() const { return reversed_; }
  bool HighlightShown() const { return showHighlight_; }
  bool Tracking() const { return tracking_; }
  int TrackedPart() const { return trackedPart_; }
  int ArrowSize() const { return arrowSize_; }
  int Length() const { return length_; }

  // The drawing pass's measures: arrow size = 3/4 of the thickness, the
  // track between the arrows, and the arrows' hit rectangles (in window
  // coordinates). Called with the client size before every drawing.
  void Layout(int clientWidth, int clientHeight);
  // Pixel along the track for a value (0 while the interval is empty).
  int Px(double value) const;
  SliderRect LeftArrowRect() const { return leftArrow_; }
  SliderRect RightArrowRect() const { return rightArrow_; }
  SliderRect LeftArrowHit() const { return leftHit_; }
  SliderRect RightArrowHit() const { return rightHit_; }
  // The white bar between the arrows and the highlight over it (empty
  // when hidden or outside the selection), as drawn.
  SliderRect BarRect() const;
  bool HighlightRect(SliderRect& rect) const;

  // Mouse (window coordinates) and keys. A press on a part starts a drag;
  // moves change the values while it lasts.
  void ButtonDown(int x, int y);
  void MouseMove(int x, int y);
  void ButtonUp();
  void KeyDown(RangeSliderKey key, bool shift, bool ctrl);

  std::function<void(int)> changed;
  std::function<void()> redraw;

 private:
  void Normalize();
  void NormalizeHighlight();
  void Notify(int what) {
    if (changed) changed(what);
  }
  void Redraw() {
    if (redraw) redraw();
  }
  // A rectangle given along and across, in window coordinates.
  SliderRect Oriented(int alongStart, int acrossStart, int alongEnd, int acrossEnd) const;

  double min_ = 0, max_ = 1, left_ = 0, right_ = 1;
  double highlightMin_ = 0, highlightMax_ = 0;
  int arrowSize_ = 10;
  int length_ = 0;
  int thickness_ = 0;
  bool horizontal_ = true;
  bool showHighlight_ = false;
  bool reversed_ = false;
  bool tracking_ = false;
  int trackedPart_ = kLeftArrow;
  SliderRect leftArrow_, rightArrow_, leftHit_, rightHit_;
  int grabAlong_ = 0, grabAcross_ = 0;
};
