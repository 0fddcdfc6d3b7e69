/*
 * Keeps a selection inside its limits and converts between values and pixels. The setters store
 * values, clamp them and ask for a redraw. Layout derives the track length and the hit rectangles
 * from the client size, and the mouse and key handlers work from those, so it must run first: with
 * a zero length MouseMove and KeyDown do nothing. A drag runs from ButtonDown, which records the
 * part and the grab offset, through MouseMove to ButtonUp.
 */
#include "editor/controls/RangeSliderModel.h"

#include <algorithm>
#include <cmath>
#include <utility>

void RangeSliderModel::SetLimits(double a, double b) {
  double low = std::min(a, b), high = std::max(a, b);
  // The pair holds copies, so both can be assigned without a temporary. Reversed limits 2 and 10
  // are stored as -10 and -2.
  if (reversed_) std::tie(low, high) = std::pair(-high, -low);
  min_ = low;
  max_ = high;
  Normalize();
  Redraw();
}

void RangeSliderModel::SetSelection(double l, double r) {
  double low = std::min(l, r), high = r;
  if (reversed_) std::tie(low, high) = std::pair(-high, -low);
  left_ = low;
  right_ = high;
  Normalize();
  Redraw();
}

void RangeSliderModel::SetSelectionStart(double x) {
  // The start stops at the other end and does not push it: with 2 to 5 stored, 8 gives 5 to 5.
  left_ = std::min(x, right_);
  Normalize();
  Redraw();
}

void RangeSliderModel::SetSelectionEnd(double x) {
  right_ = std::max(x, left_);
  Normalize();
  Redraw();
}

void RangeSliderModel::SetHighlight(double a, double b) {
  double low = a, high = b;
  if (reversed_) std::tie(low, high) = std::pair(-high, -low);
  highlightMin_ = low;
  highlightMax_ = high;
  NormalizeHighlight();
  Redraw();
}

void RangeSliderModel::ShowHighlight(bool show) {
  if (show == showHighlight_) return;
  showHighlight_ = show;
  Redraw();
}

void RangeSliderModel::SetVertical(bool vertical) {
  // The two flags are opposites, so unequal values mean the orientation is already the wanted one.
  if (vertical != horizontal_) return;
  horizontal_ = !vertical;
  Redraw();
}

void RangeSliderModel::SetReversed(bool reversed) {
  if (reversed == reversed_) return;
  reversed_ = reversed;
  // Negating and swapping keeps each pair in order and the selection within its limits, so no
  // Normalize is needed: limits 0 to 10 with selection 2 to 5 become -10 to 0 with -5 to -2. Doing
  // it twice restores the values.
  std::tie(left_, right_) = std::pair(-right_, -left_);
  std::tie(min_, max_) = std::pair(-max_, -min_);
  std::tie(highlightMin_, highlightMax_) = std::pair(-highlightMax_, -highlightMin_);
  Redraw();
}

// Expects left_ not above right_ and min_ not above max_. A selection wholly outside collapses
// onto the nearer limit: 12 to 15 within 0 to 10 becomes 10 to 10. Only an end that is moved here
// is reported, right after its move.
void RangeSliderModel::Normalize() {
  if (left_ < min_) {
    left_ = min_;
    Notify(kLeftChanged);
    if (right_ < left_) {
      right_ = left_;
      Notify(kRightChanged);
    }
  }
  if (right_ > max_) {
    right_ = max_;
    Notify(kRightChanged);
    if (left_ > right_) {
      left_ = right_;
      Notify(kLeftChanged);
    }
  }
}

void RangeSliderModel::NormalizeHighlight() {
  if (highlightMax_ < highlightMin_) std::swap(highlightMin_, highlightMax_);
  if (highlightMin_ < min_) {
    highlightMin_ = min_;
    if (highlightMax_ < min_) highlightMax_ = min_;
  }
  if (highlightMax_ > max_) {
    highlightMax_ = max_;
    if (highlightMin_ > max_) highlightMin_ = max_;
  }
}

SliderRect RangeSliderModel::Oriented(int alongStart, int acrossStart, int alongEnd,
                                      int acrossEnd) const {
  if (horizontal_) return {alongStart, acrossStart, alongEnd, acrossEnd};
  return {acrossStart, alongStart, acrossEnd, alongEnd};
}

int RangeSliderModel::Px(double value) const {
  // An empty interval (or a track too short to have pixels) has one
  // position: the track's start.
  if (!(max_ > min_) || length_ <= 0) return 0;
  // The 0.5 rounds to the nearest pixel: value 2.5 in 0 to 10 on a 200-pixel track gives 50.5,
  // hence 50.
  const double px = (value - min_) / (max_ - min_) * length_ + 0.5;
  // Converting a NaN or an out-of-range double to int is undefined, and clamp lets NaN through, so
  // both are dealt with before the cast.
  if (!std::isfinite(px)) return 0;
  return int(std::clamp(px, -1e6, 1e6));
}

void RangeSliderModel::Layout(int clientWidth, int clientHeight) {
  const int along = horizontal_ ? clientWidth : clientHeight;
  thickness_ = horizontal_ ? clientHeight : clientWidth;
  arrowSize_ = thickness_ * 3 / 4;
  // Both arrows lie outside the track. A 220 by 20 horizontal client gives arrows of 15 and a
  // length of 190; the right arrow is shifted by one arrow size, so the two only touch when the
  // ends are equal, and at the maximum it ends at 190 + 30 = 220.
  length_ = along - 2 * arrowSize_;
  const int size = arrowSize_;
  const int l = Px(left_), r = Px(right_);
  leftArrow_ = Oriented(l, 0, l + size, thickness_);
  rightArrow_ = Oriented(r + size, 0, r + 2 * size, thickness_);
  // Moved in by 1 at the start edges and by 2 at the end edges.
  auto inset = [](SliderRect rect) {
    return SliderRect{rect.left + 1, rect.top + 1, rect.right - 2, rect.bottom - 2};
  };
  leftHit_ = inset(leftArrow_);
  rightHit_ = inset(rightArrow_);
}

SliderRect RangeSliderModel::BarRect() const {
  return Oriented(Px(left_) + arrowSize_ + 1, 1, Px(right_) + arrowSize_, thickness_ - 1);
}

bool RangeSliderModel::HighlightRect(SliderRect& rect) const {
  // The ranges must truly overlap; merely touching counts as hidden, and rect is then left
  // unchanged.
  if (!showHighlight_ || !(highlightMin_ < right_ && highlightMax_ > left_)) return false;
  const int start = arrowSize_ + std::max(Px(left_), Px(highlightMin_));
  const int end = arrowSize_ + std::min(Px(right_), Px(highlightMax_));
  rect = Oriented(start, 1, end, thickness_ - 1);
  return true;
}

void RangeSliderModel::ButtonDown(int x, int y) {
  Redraw();
  if (tracking_) return;
  const SliderRect left = leftHit_, right = rightHit_;
  const int alongLeftEnd = horizontal_ ? left.right : left.bottom;
  const int alongRightStart = horizontal_ ? right.left : right.top;
  const int across = thickness_;
  const SliderRect bar = Oriented(alongLeftEnd + 1, 0, alongRightStart - 1, across);
  SliderRect grabbed;
  if (left.Contains(x, y)) {
    trackedPart_ = kLeftArrow;
    grabbed = left;
  } else if (right.Contains(x, y)) {
    trackedPart_ = kRightArrow;
    grabbed = right;
  } else if (bar.Contains(x, y)) {
    trackedPart_ = kBar;
    grabbed = bar;
  } else {
    return;
  }
  tracking_ = true;
  // Remembering the distance from the part's centre keeps it from jumping to the pointer. An arrow
  // hit area from 1 to 13 has its centre at 7, so a press at 10 stores 3.
  const int centreX = (grabbed.left + grabbed.right) / 2;
  const int centreY = (grabbed.top + grabbed.bottom) / 2;
  grabAlong_ = horizontal_ ? x - centreX : y - centreY;
  grabAcross_ = horizontal_ ? y - centreY : x - centreX;
}

void RangeSliderModel::MouseMove(int x, int y) {
  if (!tracking_) return;
  // Without a track there is nothing to drag along.
  if (length_ <= 0) return;
  const int pos = (horizontal_ ? x : y) - grabAlong_;
  const int size = arrowSize_;
  const double span = max_ - min_;
  int what = kBothChanged;
  if (trackedPart_ == kLeftArrow) {
    // Takes off the arrow's own half width to get back to the track position. The right arrow's
    // centre lies one arrow further on, hence three halves below.
    left_ = min_ + double(pos - size / 2) / length_ * span;
    left_ = std::min(left_, right_);
    left_ = std::max(left_, min_);
    what = kLeftChanged;
  } else if (trackedPart_ == kRightArrow) {
    const double before = right_;
    right_ = min_ + double(pos - 3 * size / 2) / length_ * span;
    right_ = std::max(right_, left_);
    right_ = std::min(right_, max_);
    what = right_ != before ? kRightChanged : kLeftChanged;
  } else {
    const double d = double(pos - size) / length_ * span;
    // The width is read before either end changes, so the bar moves without resizing. With limits
    // 0 to 10, width 3 and middle 1, the ends come out as -0.5 and 2.5 and are shifted to 0 and 3.
    const double w = right_ - left_;
    left_ = min_ + d - w / 2;
    right_ = min_ + d + w / 2;
    if (left_ <= min_) {
      left_ = min_;
      right_ = min_ + w;
    }
    if (right_ >= max_) {
      right_ = max_;
      left_ = max_ - w;
    }
  }
  Notify(what);
  Redraw();
}

void RangeSliderModel::ButtonUp() {
  if (!tracking_) return;
  tracking_ = false;
  Redraw();
}

void RangeSliderModel::KeyDown(RangeSliderKey key, bool shift, bool ctrl) {
  if (ctrl) return;
  const bool increasing = horizontal_ ? key == kKeyRight : key == kKeyDown;
  const bool decreasing = horizontal_ ? key == kKeyLeft : key == kKeyUp;
  if (!increasing && !decreasing) return;
  if (length_ <= 0) return;
  // One key press moves by the value of one pixel. With 0 to 10 on 200 pixels the step is 0.05, so
  // selection 2 to 5 is at pixels 40 and 100 and moves up to 2.05 and 5.05. A move that would
  // leave the track is dropped for both ends, which keeps the width.
  const double step = (max_ - min_) / length_;
  if (step == 0) return;
  const int delta = decreasing ? -1 : 1;
  const int l = int((left_ - min_) / step + 0.5) + (shift ? 0 : delta);
  if (l >= 0) {
    const int r = int((right_ - min_) / step + 0.5) + delta;
    // Shift moves only the right end: never past the left one.
    if (r <= length_ && r >= l) {
      left_ = min_ + step * l;
      right_ = min_ + step * r;
    }
  }
  Notify(shift ? kLeftChanged : kBothChanged);
  Redraw();
}
