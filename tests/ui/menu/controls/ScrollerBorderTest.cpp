// The scroller (range, clamping, arrow clicks and thumb drags), the border
// (columns, separators, header band, attached scroller), the tab group's
// raised tab and the HUD's panel, on the null module.
#include <cmath>

#include "tests/ui/menu/controls/ControlFixture.h"
#include "ui/menu/controls/MenuBorder.h"
#include "ui/menu/controls/MenuScroller.h"

namespace {

using controltest::ControlTest;
using controltest::Quad;

// Builds each control at a known place with textures of known sizes, and compares its value and
// the quads it draws with positions worked out by hand. At the 1024 x 768 view one menu unit is
// one pixel, so the expected numbers are plain sums; the attached-scroller test changes the view
// to bring scaling in. Drawn pieces are told apart by their texture's handle, and the border's
// SetUp writes its textures before it asks for the handles.
class ScrollerTest : public ControlTest {
 public:
  void SetUp() override {
    ControlTest::SetUp();
    // Arrows 12 high, the thumb 16 x 20.
    WriteTexture("HUD/border/strzalka_mala", 16, 12);
    WriteTexture("HUD/border/dzwigienka_mala", 16, 20);
    WriteTexture("HUD/border/kreska_mala", 16, 8);
  }
  // A scroller 200 units high at (500, 100) on the 1024 x 768 view.
  MenuItemScroller* Bar(int min, int max, int value) {
    MenuItemScroller* bar = menu->AddScroller("bar", "", "", min, max, value, 200);
    bar->SetPosition(500, 100);
    return bar;
  }
};

TEST_F(ScrollerTest, TheRangeHidesTheScrollerForOneValueAndClampsTheValue) {
  MenuItemScroller* bar = Bar(0, 100, 9);
  EXPECT_EQ(menu->GetScroller(), bar) << "the page's scroller";
  bar->SetMinMax(0, 5);
  EXPECT_EQ(bar->GetValue(), 5);
  EXPECT_TRUE(bar->IsVisible());
  bar->SetMinMax(0, 0);
  EXPECT_FALSE(bar->IsVisible());
  EXPECT_TRUE(bar->IsDisabled());
  bar->SetMinMax(0, 5);
  EXPECT_TRUE(bar->IsVisible());
  EXPECT_FALSE(bar->IsDisabled());
  // The maximum is raised to the minimum, 3, and the value, 0 since the one-value range, is lifted
  // with it.
  bar->SetMinMax(3, -4);
  EXPECT_EQ(bar->GetMax(), 3) << "a range turned over is one value";
  EXPECT_EQ(bar->GetValue(), 3);
  bar->SetMinMax(0, 10);
  bar->SetValue(99);
  EXPECT_EQ(bar->GetValue(), 10);
  bar->SetValue(-3);
  EXPECT_EQ(bar->GetValue(), 0);
  Frame();
  EXPECT_EQ(menu->GetFirstShown(), 1) << "the page's first shown row is the value + 1";
}

TEST_F(ScrollerTest, ArrowClicksStepTheValueWithinTheRange) {
  struct Case {
    int value;
    int y;  // where the release happens
    int expected;
  };
  // Up arrow: 100 .. 112; down arrow: 288 .. 300.
  const Case cases[] = {
      {0, 105, 0}, {5, 105, 4}, {5, 294, 6}, {10, 294, 10}, {5, 200, 5},
  };
  // At 0 the up arrow and at 10 the down arrow change nothing. For value 5 the thumb covers 191 to
  // 211, so the click at 200 lands on it and leaves it unmoved.
  for (const Case& c : cases) {
    MenuItemScroller* bar = Bar(0, 10, c.value);
    Click(505, c.y);
    EXPECT_EQ(bar->GetValue(), c.expected) << "value " << c.value << " click at " << c.y;
    EXPECT_EQ(bar->GetPressedPart(), 0);
    menu->Clear();
  }
}

TEST_F(ScrollerTest, TheThumbSitsOnTheTrackAndADragMovesTheValue) {
  MenuItemScroller* bar = Bar(0, 10, 5);
  Frame();
  EXPECT_EQ(bar->GetUpArrowY(), 100);
  // The down arrow's top is 100 + 200 - 12. The thumb's travel is 200 - 14 - 2 * 12 = 162 pixels,
  // so value 5 of 10 puts it 81 below its topmost place, 110, at 191.
  EXPECT_EQ(bar->GetDownArrowY(), 288);
  // (S - 14 - 2z) * value / range + a + up - 2
  EXPECT_EQ(bar->GetThumbY(), int(162.0f * 5 / 10 + 12 + 100 - 2));
  bar->SetValue(0);
  Frame();
  EXPECT_EQ(bar->GetThumbY(), 110);
  // Take the thumb 5 pixels below its top.
  MoveMouse(505, 115);
  Frame();
  menu->MenuScreen::SendEvent(kMenuPress, 1, nullptr);
  EXPECT_EQ(bar->GetPressedPart(), MenuItemScroller::kThumb);
  struct Step {
    int mouseY;
    int value;
    int thumbY;
  };
  // Held 5 below its top, the thumb follows at mouseY - 5, kept between 110 and 272, its places
  // for values 0 and 10. At 196 it sits at 191, the place of value 5, yet the value is 6: during a
  // drag the thumb goes by the mouse, not by the value.
  const Step steps[] = {
      {196, 6, 191},   // (191 - 100 - 12 + 2) * 10 / 162 = 5, and one more past the arrow
      {50, 0, 110},    // above the track: min; the thumb stops at the arrow
      {400, 10, 272},  // below the down arrow: max; the thumb stops above it
  };
  for (const Step& s : steps) {
    MoveMouse(505, s.mouseY);
    Frame();
    EXPECT_EQ(bar->GetValue(), s.value) << "mouse at " << s.mouseY;
    EXPECT_EQ(bar->GetThumbY(), s.thumbY) << "mouse at " << s.mouseY;
  }
  // Released away from the scroller: the drag ends there.
  menu->MenuScreen::SendEvent(kMenuRelease, 1, nullptr);
  EXPECT_EQ(bar->GetPressedPart(), 0);
  // With the part let go, this move must leave the value at 10.
  MoveMouse(505, 150);
  Frame();
  EXPECT_EQ(bar->GetValue(), 10);
}

TEST_F(ScrollerTest, ItDrawsTrackArrowsAndThumbTheUpArrowTurned) {
  Bar(0, 10, 0);
  Frame();
  menu->Render();
  const int arrow = Handle("HUD/border/strzalka_mala");
  const std::vector<Quad> arrows = QuadsOf(arrow);
  ASSERT_EQ(arrows.size(), 2u);
  EXPECT_EQ(int(arrows[0].y), 100);
  EXPECT_EQ(int(arrows[1].y), 288);
  const std::vector<Quad> track = QuadsOf(Handle("HUD/border/kreska_mala"));
  ASSERT_FALSE(track.empty());
  // The pieces together fill the 176 pixels between the arrows, 112 to 288, however many that
  // takes.
  EXPECT_EQ(int(track.front().y), 112);
  EXPECT_EQ(int(track.back().y + track.back().h), 112 + 200 - 24);
  ASSERT_EQ(QuadsOf(Handle("HUD/border/dzwigienka_mala")).size(), 1u);
}

class BorderTest : public ControlTest {
 public:
  void SetUp() override {
    ControlTest::SetUp();
    const struct {
      const char* name;
      int w, h;
    } pieces[] = {
        {"naroznik_lewy_dol", 24, 24},  {"naroznik_lewy_gora", 20, 20},
        {"naroznik_prawy_dol", 26, 26}, {"naroznik_prawy_gora", 22, 22},
        {"ramka_dolna_srodek", 16, 8},  {"ramka_gorna_srodek", 16, 8},
        {"ramka_lewa", 8, 16},          {"ramka_prawa", 8, 16},
        {"tlo_paski", 32, 32},          {"tlo_paski_ciemne", 32, 32},
    };
    for (const auto& p : pieces) WriteTexture(std::string("HUD/border/") + p.name, p.w, p.h);
    light = Handle("HUD/border/tlo_paski");
    dark = Handle("HUD/border/tlo_paski_ciemne");
    leftEdge = Handle("HUD/border/ramka_lewa");
    topEdge = Handle("HUD/border/ramka_gorna_srodek");
  }
  MenuItemBorder* Panel(int w, int h) {
    MenuItemBorder* border = menu->AddBorder("panel");
    border->SetSize(w, h);
    border->SetPosition(100, 100);
    return border;
  }
  int light = 0, dark = 0, leftEdge = 0, topEdge = 0;
};

TEST_F(BorderTest, ColumnsAlternateStripesWithSeparatorsBetweenThem) {
  MenuItemBorder* border = Panel(400, 200);
  border->SetColumnsCount(3);
  for (int i = 0; i < 3; ++i) border->SetColumnWidth(i, 100);
  border->SetColumnWidth(3, 999);  // no such column: ignored
  border->SetColumnWidth(-1, 999);
  Frame();
  menu->Render();
  using Spans = std::vector<std::pair<int, int>>;
  // The last column was given 100 but runs on to the panel's right edge at 500.
  EXPECT_EQ(SpansX(light), (Spans{{100, 200}, {300, 500}}));
  EXPECT_EQ(SpansX(dark), (Spans{{200, 300}}));
  // Separators: the left edge at X + 93 and X + 193 down the whole panel;
  // the frame's own left edge at X - 7.
  std::vector<int> xs;
  for (const Quad& q : QuadsOf(leftEdge)) xs.push_back(int(q.x));
  // Several pieces can share one x down a line; sorting and dropping repeats leaves one entry for
  // each line.
  std::sort(xs.begin(), xs.end());
  xs.erase(std::unique(xs.begin(), xs.end()), xs.end());
  EXPECT_EQ(xs, (std::vector<int>{93, 193, 293}));
  for (const Quad& q : QuadsOf(leftEdge)) {
    if (int(q.x) != 93) {
      EXPECT_GE(q.y, 100.0f) << "separators run down from the top";
    }
  }
}

TEST_F(BorderTest, AHeaderBandIsDarkWithAnEdgeBelowIt) {
  MenuItemBorder* border = Panel(400, 200);
  border->SetHeader(40);
  Frame();
  menu->Render();
  // With no quads drawn these starting values stay and fail the checks below. Both bounds at 140,
  // which is 100 + 40, mean that the two backgrounds meet without gap or overlap.
  float darkBottom = 0, lightTop = 1e9f;
  for (const Quad& q : QuadsOf(dark)) darkBottom = std::max(darkBottom, q.y + q.h);
  for (const Quad& q : QuadsOf(light)) lightTop = std::min(lightTop, q.y);
  EXPECT_EQ(int(darkBottom), 140);
  EXPECT_EQ(int(lightTop), 140);
  std::vector<int> ys;
  for (const Quad& q : QuadsOf(topEdge)) ys.push_back(int(q.y));
  EXPECT_NE(std::find(ys.begin(), ys.end(), 133), ys.end()) << "an edge at Y + 33";
  EXPECT_NE(std::find(ys.begin(), ys.end(), 93), ys.end()) << "the top edge at Y - 7";
}

TEST_F(BorderTest, TheTabGroupRaisesTheLeftTabForAlignTwoOnly) {
  // Only kAlignLeft raises the left tab; centre and right both raise the one at x = 280.
  for (MenuAlign align : {kAlignLeft, kAlignCentre, kAlignRight}) {
    MenuItemTabGroup* tabs = menu->AddTabGroup("tabs");
    tabs->SetSize(400, 300);
    tabs->SetAlign(align);
    tabs->SetPosition(100, 100);
    Frame();
    menu->Render();
    // The raised tab: dark stripes from Y, 50 high; the other light, from Y + 10.
    const int raisedX = align == kAlignLeft ? 100 : 280;
    const int lowX = align == kAlignLeft ? 280 : 100;
    bool raised = false, low = false;
    for (const Quad& q : QuadsOf(dark))
      if (int(q.x) == raisedX && int(q.y) == 100) raised = true;
    for (const Quad& q : QuadsOf(light))
      if (int(q.x) == lowX && int(q.y) == 110) low = true;
    EXPECT_TRUE(raised) << "align " << align;
    EXPECT_TRUE(low) << "align " << align;
    for (const Quad& q : QuadsOf(dark)) EXPECT_GE(int(q.y), 100);
    menu->Clear();
  }
}

TEST_F(BorderTest, AnAttachedScrollerKeepsToTheRightEdge) {
  MenuItemBorder* border = Panel(400, 200);
  MenuItemScroller* bar = menu->AddScroller("bar", "", "", 0, 5, 0, 10);
  ScreenVertex::FX = 800.0f;  // sx = 0.78125
  ScreenVertex::FY = 600.0f;
  // The border has to take in the new view before the scroller is placed, since the offset in
  // pixels is divided by the scale.
  border->UpdateScale();
  border->AddScroller(bar);
  // The panel's right edge is 500. 14 / 0.78125 is 17.92, rounded up to 18, so x is 482; after a
  // frame the offset is 16 pixels, 20.48 rounded up to 21, giving 479.
  EXPECT_EQ(bar->GetPosX(), 400 + 100 - int(std::ceil(14 / 0.78125)));
  EXPECT_EQ(bar->GetPosY(), 86);
  // The height of 10 the bar was made with is replaced: 232 is the panel's 200 plus 32, starting
  // 14 above its top.
  EXPECT_EQ(bar->GetScrollerHeight(), 232);
  Frame();
  EXPECT_EQ(bar->GetPosX(), 400 + 100 - int(std::ceil(16 / 0.78125)));
  border->RemoveScroller();
  EXPECT_EQ(border->GetScroller(), nullptr);
}

TEST_F(BorderTest, TheHudsPanelIsABorder) {
  // The HUD draws at once, with neither Frame() nor Render() called, and its light stripes run
  // unbroken from 100 to 500.
  hud.DrawBorder(100, 100, 400, 200);
  EXPECT_FALSE(QuadsOf(light).empty());
  EXPECT_EQ(SpansX(light), (std::vector<std::pair<int, int>>{{100, 500}}));
}

using BareTest = ControlTest;

TEST_F(BareTest, MissingFrameTexturesDrawNothing) {
  // BorderTest's SetUp does not run here, so it wrote no frame textures; a two-primitive quad
  // would be a piece of the frame.
  menu->AddBorder("bare")->SetSize(300, 300);
  menu->AddTabGroup("bare tabs")->SetSize(300, 300);
  Frame();
  menu->Render();
  for (const Quad& q : Quads()) EXPECT_NE(q.primitives, 2) << "a quad at " << q.x << ", " << q.y;
}

}  // namespace
