// The menu item base: layout per align mode, hover and click sequences,
// transparency, descriptions and the plate, on the main menu over the null
// module.
#include "tests/ui/menu/MenuFixture.h"

namespace {

using menutest::MenuTest;

class MenuItemTest : public MenuTest {
 public:
  // The action is a Lua note('clicked'), so a test can find it as text in the pending action or as
  // "clicked" in Calls() once it has run. The tables that clear the menu between rows take a new
  // button instead of keeping the old reference.
  MenuItem& Button(const char* text = "Start game") {
    MenuItem* item = menu->AddTextButton("b", text, "");
    item->SetAction("note('clicked')");
    return *item;
  }
  // Lays the item out as a frame does.
  static void Layout(MenuItem& item) {
    // The order matters: a centred or right-aligned x is worked out from the item's width, so the
    // size has to be known before the position.
    item.UpdateScale();
    item.CalcSize();
    item.CalcPosition();
    // Starts the item as not hovered, so that the next CheckIfUnderMouse() over it counts as an
    // arrival.
    item.SetUnderMouse(false);
  }
  int CaptionWidth(const MenuItem& item) {
    hud.SetFont("vexfont", "", item.GetBigFontSize());
    return hud.GetTextWidth(item.GetText().AsChar());
  }
};

TEST_F(MenuItemTest, LayoutFollowsTheAlignModeOnEveryViewSize) {
  struct Case {
    float viewW, viewH;
    int x, y;
    MenuAlign align;
    // In units of the 1024-wide layout, scaled by sx = viewW / 1024. The rows whose x doesn't
    // depend on it pass 0.
    int menuWidth;
    // Expected pixel x from the caption width w and the view.
    int (*expected)(int W, float sx, int w, int menuWidth);
  };
  // With the automatic x (-1) at 800 pixels, sx is 0.78125 and a 600 menu covers 468.75 pixels, so
  // left starts at int(165.625) = 165. A given x of 300 lands on int(234.375) = 234: left and
  // centre both start there, right ends there and kAlignAt puts the middle of the caption there.
  const Case cases[] = {
      {1024, 768, -1, 100, kAlignCentre, 0, [](int W, float, int w, int) { return (W - w) / 2; }},
      {800, 600, -1, 100, kAlignCentre, 0, [](int W, float, int w, int) { return (W - w) / 2; }},
      {800, 600, -1, 100, kAlignLeft, 600,
       [](int W, float sx, int, int mw) { return int((float(W) - sx * float(mw)) * 0.5f); }},
      {800, 600, -1, 100, kAlignRight, 600,
       [](int W, float sx, int w, int mw) {
         // Truncates once, at the end: 800 - 165.625 - w gives 634 - w. Cutting the margin to 165
         // first would give 635 - w, one pixel off.
         return int(float(W) - (float(W) - sx * float(mw)) * 0.5f - float(w));
       }},
      {800, 600, 300, 100, kAlignCentre, 0,
       [](int, float sx, int, int) { return int(300 * sx); }},
      {800, 600, 300, 100, kAlignLeft, 0, [](int, float sx, int, int) { return int(300 * sx); }},
      {800, 600, 300, 100, kAlignRight, 0,
       [](int, float sx, int w, int) { return int(300 * sx) - w; }},
      {800, 600, 300, 100, kAlignAt, 0,
       [](int, float sx, int w, int) { return int(300 * sx) - w / 2; }},
  };
  for (const Case& c : cases) {
    // The view size is static state that the layout reads, so it is set before the row's Layout().
    ScreenVertex::FX = c.viewW;
    ScreenVertex::FY = c.viewH;
    menu->SetMenuWidth(c.menuWidth);
    MenuItem& item = Button();
    item.SetAlign(c.align);
    item.SetPosition(c.x, c.y);
    Layout(item);
    const float sx = c.viewW / 1024.0f;
    const int w = item.GetWidth();
    // With a width of 0 the centre, right and kAlignAt formulas would no longer show whether the
    // width is taken into account.
    EXPECT_GT(w, 0);
    EXPECT_EQ(item.GetPixelX(), c.expected(int(c.viewW), sx, w, c.menuWidth))
        << "view " << c.viewW << " x " << c.x << " align " << c.align;
    // y scales by the view's height and ignores the align: 100 stays 100 at 768 and becomes
    // int(78.125) = 78 at 600.
    EXPECT_EQ(item.GetPixelY(), int(float(c.y) * c.viewH / 768.0f));
    menu->Clear();
  }
}

// Align 4 with an automatic x keeps the pixel x it had.
TEST_F(MenuItemTest, AlignFourWithAnAutomaticXLeavesThePixelXAlone) {
  MenuItem& item = Button();
  item.SetPosition(-1, 10);
  Layout(item);
  // This first layout, under the align the button came with, has to run: the x it leaves behind is
  // the value the second layout must not touch.
  const int centred = item.GetPixelX();
  item.SetAlign(kAlignAt);
  item.SetPosition(-1, 10);
  Layout(item);
  EXPECT_EQ(item.GetPixelX(), centred);
}

TEST_F(MenuItemTest, TheCaptionBoxIncludesItsRightAndBottomEdges) {
  MenuItem& item = Button();
  item.SetPosition(100, 200);
  Layout(item);
  const int x = item.GetPixelX(), y = item.GetPixelY();
  const int r = x + item.GetWidth(), b = y + item.GetHeight();
  struct Case {
    int mx, my;
    bool over;
  };
  // Both far edges belong to the box: a caption at x 400 with a width of 200 is hit from 400 to
  // 600 and missed at 601, so it covers one column more than its width, and one row more than its
  // height.
  const Case cases[] = {{x, y, true},      {r, b, true},      {r + 1, b, false},
                        {r, b + 1, false}, {x - 1, y, false}, {x, y - 1, false}};
  for (const Case& c : cases) {
    MoveMouse(c.mx, c.my);
    EXPECT_EQ(item.CheckIfUnderMouse(), c.over) << c.mx << "," << c.my;
    // CheckIfUnderMouse() answers and also stores the hover; UnderMouse() reads the stored state,
    // so the two must agree.
    EXPECT_EQ(item.UnderMouse(), c.over) << c.mx << "," << c.my;
    item.SetUnderMouse(false);
  }
  item.SetVisibility(false);
  // The same corner that hit in the first row, so the miss can come from the visibility alone.
  MoveMouse(x, y);
  EXPECT_FALSE(item.CheckIfUnderMouse()) << "an invisible item is never under the mouse";
}

TEST_F(MenuItemTest, TheLightOnSoundPlaysOncePerHoverAndNotWhileDisabled) {
  StartSound({"hover"});
  MenuItem& item = Button();
  item.SetLightOnSound("hover");
  item.SetPosition(100, 200);
  Layout(item);
  MoveMouse(item.GetPixelX() + 1, item.GetPixelY() + 1);
  ASSERT_TRUE(item.CheckIfUnderMouse());
  const double arrived = item.GetHoverTime();
  EXPECT_DOUBLE_EQ(arrived, Now());
  // Lets time pass while the cursor stays, so a hover time rewritten on a later check would differ
  // from the arrival.
  Advance(0.5);
  EXPECT_TRUE(item.CheckIfUnderMouse());
  EXPECT_TRUE(item.CheckIfUnderMouse());
  EXPECT_EQ(Sounds2D(), 1) << "once per hover";
  EXPECT_DOUBLE_EQ(item.GetHoverTime(), arrived) << "the arrival is kept while over";
  MoveMouse(0, 0);
  EXPECT_FALSE(item.CheckIfUnderMouse());
  EXPECT_EQ(item.GetHoverTime(), 0.0);
  MoveMouse(item.GetPixelX() + 1, item.GetPixelY() + 1);
  EXPECT_TRUE(item.CheckIfUnderMouse());
  EXPECT_EQ(Sounds2D(), 2) << "a new hover plays again";
  MoveMouse(0, 0);
  // Lets the item notice that the mouse left. Without this check it would still count as hovered
  // when the cursor comes back, and the unchanged sound count would say nothing about Disable().
  item.CheckIfUnderMouse();
  item.Disable();
  MoveMouse(item.GetPixelX() + 1, item.GetPixelY() + 1);
  EXPECT_TRUE(item.CheckIfUnderMouse()) << "a disabled item is still under the mouse";
  EXPECT_EQ(Sounds2D(), 2) << "but silent";
}

// Sequences of press (P), release (R), moving off (O) and on (N) the item,
// with the left button unless noted; what the last release answers and
// whether the action was queued and the accept sound made.
TEST_F(MenuItemTest, PressAndReleaseSequences) {
  StartSound({"accept"});
  struct Case {
    const char* name;
    const char* steps;
    bool disabled;
    bool withAction;
    int code;
    bool consumed;
    bool queued;
    int sounds;
  };
  // The release is consumed exactly where the action is queued. The sound goes its own way: a
  // button without an action still plays it, yet queues nothing and leaves the release unconsumed.
  const Case cases[] = {
      {"click", "NPR", false, true, 1, true, true, 1},
      {"press, move off, release", "NPOR", false, true, 1, false, false, 0},
      {"release without press", "NR", false, true, 1, false, false, 0},
      {"press off, move on, release", "OPNR", false, true, 1, false, false, 0},
      {"disabled", "NPR", true, true, 1, false, false, 0},
      {"no action: only the sound", "NPR", false, false, 1, false, false, 1},
      {"another button", "NPR", false, true, 2, false, false, 0},
  };
  for (const Case& c : cases) {
    menu->Clear();
    // Resets the menu's action so that a click queued by an earlier row can't pass for this row's.
    menu->SetItemAction("");
    MenuItem& item = Button();
    if (!c.withAction) item.SetAction("");
    item.SetAcceptSound("accept");
    if (c.disabled) item.Disable();
    item.SetPosition(100, 200);
    Layout(item);
    // The sound count runs on through the whole test, so a row is judged by the difference.
    const int before = Sounds2D();
    bool answer = false;
    for (const char* step = c.steps; *step; ++step) {
      switch (*step) {
        case 'N':
          MoveMouse(item.GetPixelX() + 1, item.GetPixelY() + 1);
          // Moving the cursor is followed by a check, so that the item's stored hover is up to
          // date before the next press or release.
          item.CheckIfUnderMouse();
          break;
        case 'O':
          MoveMouse(0, 0);
          item.SetUnderMouse(false);
          item.CheckIfUnderMouse();
          break;
        case 'P':
          // A press is not consumed in any row, not even in the full click; only a release can be.
          EXPECT_FALSE(item.SendEvent(kMenuPress, c.code, nullptr)) << c.name;
          break;
        case 'R':
          answer = item.SendEvent(kMenuRelease, c.code, nullptr);
          break;
      }
    }
    EXPECT_EQ(answer, c.consumed) << c.name;
    EXPECT_EQ(menu->GetPendingAction() == "note('clicked')", c.queued) << c.name;
    EXPECT_EQ(Sounds2D() - before, c.sounds) << c.name;
    EXPECT_FALSE(item.IsPressed()) << c.name << ": a release always ends the press";
  }
}

// With both exit movie frames the click goes to the menu's exit movie: no
// movie plays, so the action runs at once, the cursor goes, and the release
// is not consumed. One frame alone takes the normal path.
TEST_F(MenuItemTest, ExitMovieFramesHandTheActionToTheExitMovie) {
  StartSound({"accept"});
  struct Case {
    int start, end;
    bool consumed;
    const char* ranAtOnce;
  };
  // -1 stands for a frame that is not set. The empty string in the last two rows means the action
  // was queued but had not run by the time the release returned.
  const Case cases[] = {{3, 9, false, "clicked"}, {3, -1, true, ""}, {-1, 9, true, ""}};
  for (const Case& c : cases) {
    menu->Clear();
    menu->SetItemAction("");
    // The first row hides the cursor, and the rows after it expect it to be still shown, so it is
    // switched on again for each.
    menu->ShowMouse(true);
    MenuItem& item = Button();
    item.SetAcceptSound("accept");
    item.PlayExitMovie(c.start, c.end);
    item.SetPosition(100, 200);
    Layout(item);
    MoveMouse(item.GetPixelX() + 1, item.GetPixelY() + 1);
    item.CheckIfUnderMouse();
    const int before = Sounds2D();
    item.SendEvent(kMenuPress, 1, nullptr);
    // Reading the notes also empties them, so the next Calls() holds just what the release ran.
    Calls();
    EXPECT_EQ(item.SendEvent(kMenuRelease, 1, nullptr), c.consumed) << c.start << "," << c.end;
    EXPECT_EQ(Calls(), c.ranAtOnce);
    // The exit movie path skips the accept sound, although one is set.
    EXPECT_EQ(Sounds2D() - before, c.consumed ? 1 : 0);
    EXPECT_EQ(menu->MouseShown(), c.consumed) << "the exit movie takes the cursor away";
  }
}

TEST_F(MenuItemTest, TheApplyChunkRunsWhenTheItemAsksForIt) {
  MenuItem& item = Button();
  item.ApplyRequired(true);
  item.SetPosition(100, 200);
  Layout(item);
  MoveMouse(item.GetPixelX() + 1, item.GetPixelY() + 1);
  item.CheckIfUnderMouse();
  item.SendEvent(kMenuPress, 1, nullptr);
  EXPECT_TRUE(item.SendEvent(kMenuRelease, 1, nullptr));
  // The apply chunk runs within the release itself, while the button's own action is still
  // waiting: "clicked" is not among the notes.
  EXPECT_EQ(Calls(), "apply");
}

TEST_F(MenuItemTest, TransparencyScalesTheAlphaOnly) {
  MenuItem& item = Button();
  struct Case {
    uint8_t transparency;
    uint32_t in, out;
  };
  // The new alpha is alpha * transparency / 255, cut to a whole number: 0x50 is 80, and 80 * 128 /
  // 255 = 40.2 gives 40, or 0x28. At 0 the alpha is gone but red, green and blue stay as they
  // were.
  const Case cases[] = {{255, 0x80FF0102u, 0x80FF0102u},
                        {128, 0xFF123456u, 0x80123456u},
                        {128, 0x50000000u, 0x28000000u},
                        {0, 0xFFABCDEFu, 0x00ABCDEFu}};
  for (const Case& c : cases) {
    item.SetTransparency(c.transparency);
    EXPECT_EQ(item.CalcTransColor(c.in), c.out) << int(c.transparency);
  }
}

TEST_F(MenuItemTest, ABackslashNInADescriptionBreaksTheLineAfterABlank) {
  MenuItem& item = Button();
  // The C++ literal holds a backslash and the letter n as two characters. They become a blank and
  // a real line break, so the length doesn't change.
  item.SetDesc("first\\nsecond");
  EXPECT_EQ(item.GetDesc(), String("first \nsecond"));
  // A backslash at the very end has no next character to look at, and stays as it is.
  item.SetDesc("ends with a backslash\\");
  EXPECT_EQ(item.GetDesc(), String("ends with a backslash\\"));
  item.SetDesc(String('x', 400));
  EXPECT_EQ(item.GetDesc().Len(), MenuItem::kMaxDescription);
}

// The description's colour over the pulse of a warning: 255 at the arrival,
// falling to 128 at half a second, back to 255 at one second, and again.
TEST_F(MenuItemTest, AWarningDescriptionPulsesOncePerSecond) {
  MenuItem& item = Button();
  item.SetDesc("careful");
  // The four colours differ, so the draws show which one is used: the help line takes the last,
  // green.
  item.SetColors(0xFFFFFFFFu, 0xFF808080u, 0xFFFF0000u, 0xFF00FF00u);
  item.SetWarning(true);
  item.SetPosition(100, 200);
  Layout(item);
  MoveMouse(item.GetPixelX() + 1, item.GetPixelY() + 1);
  ASSERT_TRUE(item.CheckIfUnderMouse());
  struct Case {
    double after;
    uint32_t alpha;
  };
  // e = trunc(t * 255): 0.25 s -> 63, 0.5 s -> 127, 0.75 s -> 191 (each
  // read half a millisecond later, clear of rounding).
  const Case cases[] = {{0.0, 255}, {0.25, 192}, {0.5, 128}, {0.75, 191}, {1.0, 255}};
  const uint64_t arrived = link.clock.now;
  for (const Case& c : cases) {
    // Set from the arrival and not added up, so the half milliseconds of earlier rows don't pile
    // up.
    link.clock.now = arrived + uint64_t((c.after + 0.0005) * 1e9);
    null.record->ClearLog();
    item.RenderDesc();
    ASSERT_EQ(Draws().size(), 2u);
    EXPECT_EQ(Draws()[0].state.states.color, c.alpha << 24) << c.after << ": the shadow";
    EXPECT_EQ(Draws()[1].state.states.color, (c.alpha << 24) | 0x00FF00u) << c.after;
  }
  // Takes the hover from 1.0005 to 1.0205 seconds. The last row must not have restarted the pulse
  // yet, or the hover time would now lie 0.02 seconds back instead of matching Now().
  Advance(0.02);
  null.record->ClearLog();
  item.RenderDesc();
  EXPECT_DOUBLE_EQ(item.GetHoverTime(), Now()) << "past a second the pulse starts again";
  EXPECT_EQ(Draws().back().state.states.color, 0xFF00FF00u);
}

TEST_F(MenuItemTest, TheHelpLineShowsOnlyUnderTheMouseAtFullOpacity) {
  MenuItem& item = Button();
  item.SetDesc("help");
  item.SetPosition(100, 200);
  Layout(item);
  null.record->ClearLog();
  item.RenderDesc();
  EXPECT_TRUE(Draws().empty()) << "not under the mouse";
  item.SetUnderMouse(true);
  // 254 is the nearest value below full, so the rule is exactly 255 and not some threshold near
  // it.
  item.SetTransparency(254);
  item.RenderDesc();
  EXPECT_TRUE(Draws().empty()) << "not at full opacity";
  item.SetTransparency(255);
  item.RenderDesc();
  EXPECT_EQ(Draws().size(), 2u) << "the shadow, then the line";
}

TEST_F(MenuItemTest, APlateNeedsAllThreePiecesAndCentresOnTheLayoutScreen) {
  WriteTexture("HUD/blachy_menu/steel_lewa", 16, 64);
  WriteTexture("HUD/blachy_menu/steel_centrum", 32, 64);
  MenuItem& item = Button();
  item.SetPosition(-1, 300);
  item.SetBackground("steel");
  EXPECT_FALSE(item.HasPlate()) << "the right cap is missing";
  WriteTexture("HUD/blachy_menu/steel_prawa", 16, 64);
  // Asks again now that the third texture exists; the first call had found the plate incomplete.
  item.SetBackground("steel");
  ASSERT_TRUE(item.HasPlate());
  hud.SetFont("vexfont", "", item.GetBigFontSize());
  const float th = float(hud.GetTextHeight());
  // Scales the 64-high textures to the text height plus 42. With a text height of 22, k is 1, a
  // cap is 16 wide and a tile int(25.6) = 25.
  const float k = (th + 42.0f) / 64.0f;
  const int cap = int(16 * k), tile = int(32 * k * 0.8f);
  const int* g = item.PlateGeometry();
  // Three groups of x, y, width and height for left cap, tile and right cap, then the tile count.
  // The middle is 400 wide and starts at (1024 - 400) / 2 = 312. Both caps overlap it by one unit:
  // the left ends on 312 and the right starts on 711, its last column. The count rounds up, so a
  // tile of 30 needs 14.
  const int expected[13] = {312 - cap + 1, 277, cap, 42, 312, 277, tile, 42, 711, 277, cap, 42,
                            (400 + tile - 1) / tile};
  for (int i = 0; i < 13; ++i) EXPECT_EQ(g[i], expected[i]) << i;
  null.record->ClearLog();
  item.Render();
  EXPECT_EQ(int(Draws().size()), 2 + expected[12] + 1) << "caps, tiles and the caption";
}

}  // namespace
