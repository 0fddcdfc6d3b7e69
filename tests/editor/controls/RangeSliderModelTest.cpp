// The range slider's maths: limits and selection with the messages they
// send, reversal, the pixel mapping, dragging each part and key stepping.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "editor/controls/RangeSliderModel.h"

namespace {

struct Slider {
  Slider() {
    model.changed = [this](int what) { messages.push_back(what); };
  }
  RangeSliderModel model;
  std::vector<int> messages;
};

TEST(RangeSlider, LimitsAndSelectionSendWhatTheyChanged) {
  struct Case {
    const char* name;
    void (*act)(RangeSliderModel&);
    double left, right, min, max;
    std::vector<int> messages;
  };
  const Case cases[] = {
      {"limits above the left end", [](RangeSliderModel& m) { m.SetLimits(0.5, 1); }, 0.5, 1, 0.5,
       1, {0}},
      {"limits given the wrong way round", [](RangeSliderModel& m) { m.SetLimits(1, 0); }, 0, 1, 0,
       1, {}},
      {"limits below both ends", [](RangeSliderModel& m) { m.SetLimits(-2, 0.25); }, 0, 0.25, -2,
       0.25, {1}},
      {"limits above both ends", [](RangeSliderModel& m) { m.SetLimits(2, 3); }, 2, 2, 2, 3,
       {0, 1}},
      {"selection the wrong way round", [](RangeSliderModel& m) { m.SetSelection(0.8, 0.2); },
       0.2, 0.2, 0, 1, {}},
      {"selection past both limits", [](RangeSliderModel& m) { m.SetSelection(-1, 5); }, 0, 1, 0,
       1, {0, 1}},
      {"start past the end", [](RangeSliderModel& m) { m.SetSelectionStart(3); }, 1, 1, 0, 1, {}},
      {"end before the start", [](RangeSliderModel& m) { m.SetSelectionEnd(-3); }, 0, 0, 0, 1,
       {}},
  };
  for (const Case& c : cases) {
    Slider s;
    c.act(s.model);
    EXPECT_DOUBLE_EQ(s.model.Left(), c.left) << c.name;
    EXPECT_DOUBLE_EQ(s.model.Right(), c.right) << c.name;
    EXPECT_DOUBLE_EQ(s.model.Min(), c.min) << c.name;
    EXPECT_DOUBLE_EQ(s.model.Max(), c.max) << c.name;
    EXPECT_EQ(s.messages, c.messages) << c.name;
  }
}

TEST(RangeSlider, ReversalNegatesAndSwapsAndTwiceRestores) {
  Slider s;
  s.model.SetLimits(-10, 20);
  s.model.SetSelection(2, 5);
  s.model.SetHighlight(3, 4);
  s.model.SetReversed(true);
  EXPECT_DOUBLE_EQ(s.model.Min(), -20);
  EXPECT_DOUBLE_EQ(s.model.Max(), 10);
  EXPECT_DOUBLE_EQ(s.model.Left(), -5);
  EXPECT_DOUBLE_EQ(s.model.Right(), -2);
  EXPECT_DOUBLE_EQ(s.model.HighlightMin(), -4);
  // Values given to a reversed slider are stored reversed.
  s.model.SetSelection(1, 6);
  EXPECT_DOUBLE_EQ(s.model.Left(), -6);
  EXPECT_DOUBLE_EQ(s.model.Right(), -1);
  s.model.SetReversed(false);
  EXPECT_DOUBLE_EQ(s.model.Left(), 1);
  EXPECT_DOUBLE_EQ(s.model.Right(), 6);
  EXPECT_DOUBLE_EQ(s.model.Min(), -10);
  EXPECT_DOUBLE_EQ(s.model.Max(), 20);
  EXPECT_DOUBLE_EQ(s.model.HighlightMin(), 3);
  EXPECT_DOUBLE_EQ(s.model.HighlightMax(), 4);

  // A highlight outside the limits is pulled in, its ends in order.
  s.model.SetHighlight(30, -30);
  EXPECT_DOUBLE_EQ(s.model.HighlightMin(), -10);
  EXPECT_DOUBLE_EQ(s.model.HighlightMax(), 20);
}

TEST(RangeSlider, PixelsAndTheArrowsHitRectangles) {
  Slider s;
  s.model.SetSelection(0.25, 0.75);
  s.model.Layout(240, 20);  // arrows of 15, a track of 210
  EXPECT_EQ(s.model.ArrowSize(), 15);
  EXPECT_EQ(s.model.Length(), 210);
  EXPECT_EQ(s.model.Px(0.25), 53);  // 52.5 + 0.5
  EXPECT_EQ(s.model.Px(1), 210);
  const SliderRect left = s.model.LeftArrowHit();
  EXPECT_EQ(left.left, 54);
  EXPECT_EQ(left.right, 53 + 15 - 2);
  EXPECT_EQ(s.model.RightArrowRect().left, 158 + 15);
  // Vertical: the same along y.
  s.model.SetVertical(true);
  s.model.Layout(20, 240);
  EXPECT_EQ(s.model.LeftArrowHit().top, 54);
  EXPECT_EQ(s.model.LeftArrowHit().left, 1);
  // An empty interval has one position, and keys move nothing.
  Slider empty;
  empty.model.SetLimits(1, 1);
  empty.model.Layout(240, 20);
  EXPECT_EQ(empty.model.Px(1), 0);
  empty.messages.clear();
  empty.model.KeyDown(kKeyRight, false, false);
  EXPECT_TRUE(empty.messages.empty());
}

TEST(RangeSlider, DraggingEachPart) {
  Slider s;
  s.model.SetSelection(0.25, 0.75);
  s.model.Layout(240, 20);
  // The bar grabbed at its centre and pulled far left keeps its width.
  const SliderRect left = s.model.LeftArrowHit(), right = s.model.RightArrowHit();
  const int barCentre = (left.right + 1 + right.left - 1) / 2;
  s.model.ButtonDown(barCentre, 10);
  ASSERT_TRUE(s.model.Tracking());
  EXPECT_EQ(s.model.TrackedPart(), kBar);
  s.model.MouseMove(-500, 10);
  EXPECT_DOUBLE_EQ(s.model.Left(), 0);
  EXPECT_DOUBLE_EQ(s.model.Right(), 0.5);
  s.model.MouseMove(5000, 10);
  EXPECT_DOUBLE_EQ(s.model.Right(), 1);
  EXPECT_DOUBLE_EQ(s.model.Left(), 0.5);
  s.model.ButtonUp();
  EXPECT_FALSE(s.model.Tracking());
  EXPECT_EQ(s.messages, (std::vector<int>{2, 2}));

  // The left arrow stops at the right end; the right arrow at the left end.
  s.messages.clear();
  s.model.Layout(240, 20);
  const SliderRect l = s.model.LeftArrowHit();
  s.model.ButtonDown((l.left + l.right) / 2, 10);
  EXPECT_EQ(s.model.TrackedPart(), kLeftArrow);
  s.model.MouseMove(1000, 10);
  EXPECT_DOUBLE_EQ(s.model.Left(), 1);
  s.model.ButtonUp();
  s.model.SetSelection(0.5, 0.75);
  s.model.Layout(240, 20);
  const SliderRect r = s.model.RightArrowHit();
  s.model.ButtonDown((r.left + r.right) / 2, 10);
  EXPECT_EQ(s.model.TrackedPart(), kRightArrow);
  s.model.MouseMove(-1000, 10);
  EXPECT_DOUBLE_EQ(s.model.Right(), 0.5);
  s.model.MouseMove(-1000, 10);  // no change: wParam 0
  s.model.ButtonUp();
  EXPECT_EQ(s.messages, (std::vector<int>{0, 1, 0}));
  // A press outside every part starts nothing.
  s.model.ButtonDown(239, 10);
  EXPECT_FALSE(s.model.Tracking());
}

TEST(RangeSlider, KeysStepOnePixelAndShiftMovesTheRightEnd) {
  struct Case {
    RangeSliderKey key;
    bool shift, ctrl, vertical;
    double left, right;
    std::vector<int> messages;
  };
  // Limits 0..200 on a track of 200 pixels: a step of 1.
  const Case cases[] = {
      {kKeyRight, false, false, false, 51, 101, {2}},
      {kKeyLeft, false, false, false, 49, 99, {2}},
      {kKeyRight, true, false, false, 50, 101, {0}},
      {kKeyLeft, true, false, false, 50, 99, {0}},
      {kKeyRight, false, true, false, 50, 100, {}},  // Ctrl held: nothing
      {kKeyUp, false, false, false, 50, 100, {}},    // not this slider's key
      {kKeyDown, false, false, true, 51, 101, {2}},
      {kKeyUp, false, false, true, 49, 99, {2}},
  };
  for (const Case& c : cases) {
    Slider s;
    s.model.SetLimits(0, 200);
    s.model.SetSelection(50, 100);
    s.model.SetVertical(c.vertical);
    if (c.vertical)
      s.model.Layout(20, 230);
    else
      s.model.Layout(230, 20);
    ASSERT_EQ(s.model.Length(), 200);
    s.messages.clear();
    s.model.KeyDown(c.key, c.shift, c.ctrl);
    EXPECT_DOUBLE_EQ(s.model.Left(), c.left);
    EXPECT_DOUBLE_EQ(s.model.Right(), c.right);
    EXPECT_EQ(s.messages, c.messages);
  }
  // At the ends nothing moves, but the parent still hears of it; Shift
  // never takes the right end below the left one.
  Slider s;
  s.model.SetLimits(0, 200);
  s.model.SetSelection(0, 0);
  s.model.Layout(230, 20);
  s.model.KeyDown(kKeyLeft, false, false);
  s.model.KeyDown(kKeyLeft, true, false);
  EXPECT_DOUBLE_EQ(s.model.Left(), 0);
  EXPECT_DOUBLE_EQ(s.model.Right(), 0);
  s.model.SetSelection(190, 200);
  s.model.KeyDown(kKeyRight, false, false);
  EXPECT_DOUBLE_EQ(s.model.Right(), 200);
}

}  // namespace
