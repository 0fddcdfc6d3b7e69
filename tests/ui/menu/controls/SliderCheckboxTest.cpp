// The slider (maths, arrow clicks, drags, the shown value, the crosshair
// image slider's tint) and the checkbox (click sequences, the chunks in
// order, the small icon).
#include "tests/ui/menu/controls/ControlFixture.h"
#include "ui/menu/controls/MenuCheckbox.h"
#include "ui/menu/controls/MenuSlider.h"

namespace {

using controltest::ControlTest;
using controltest::Quad;

// Checks sliders and checkboxes by putting them on the fixture's menu, running a frame so they
// take up the mouse position, sending press and release events, and comparing value, geometry and
// the log of script calls. Reading the log with Calls() empties it, so a bare Calls() throws away
// what the preparation recorded. A frame leaves "version" in the log, and its place among the
// other entries shows whether a script ran during the frame or after it. Loops that make a new
// control per case clear the menu at the end of each pass.
class SliderTest : public ControlTest {
 public:
  void SetUp() override {
    ControlTest::SetUp();
    // Arrows 20 x 24, the thumb 36 x 30.
    WriteTexture("HUD/border/strzalka_duza", 20, 24);
    // The thumb's half (18) and quarter (9) widths return in the expected positions below, so
    // changing this size means changing those numbers too.
    WriteTexture("HUD/border/dzwigienka_duza", 36, 30);
    WriteTexture("HUD/border/kreska_duza", 16, 8);
  }
  // A slider of 0 .. 100 at (100, 200): control 600 wide, track 400 less
  // the value box.
  MenuItemSlider* Make(int value, bool isFloat = false, int min = 0, int max = 100) {
    MenuItemSlider* slider =
        menu->AddSlider("volume", "Volume", "", min, max, isFloat, value, 400, 600);
    // Tests that compare the call log replace this with note('moved'), so that their expected
    // strings need not carry the value.
    slider->SetAction("note('moved ' .. tostring(value))");
    slider->SetPosition(100, 200);
    return slider;
  }
  // Measured with the font in use rather than fixed, so the expected track width follows the font;
  // sliders of whole numbers reserve the same room.
  int ValueBox() { return TextWidth("9.99"); }
  // Somewhere on the slider's row.
  int RowY(const MenuItemSlider& s) { return s.GetPixelY() + s.GetHeight() / 2; }
};

TEST_F(SliderTest, ArrowsTrackAndThumbFollowTheLayout) {
  MenuItemSlider* slider = Make(25);
  Frame();
  const int track = 400 - ValueBox();
  EXPECT_EQ(slider->GetSliderWidth(), track);
  // Track and value box add up to 400, so this is 600 + 100 - 400 - 40 = 260 whatever the font.
  const int left = 600 + 100 - track - 2 * 20 - ValueBox();
  EXPECT_EQ(slider->GetLeftArrowX(), left);
  EXPECT_EQ(slider->GetRightArrowX(), 20 + track + left);
  // The thumb's travel is the track less half a thumb, and the cast cuts off the fraction. With a
  // value box of 40, for example, the track is 360 and the thumb stands at 342 * 25 / 100 + 20 +
  // 260 - 9 = 356.5, so 356.
  EXPECT_EQ(slider->GetThumbX(), int(float(track - 18) * 25 / 100 + 20 + left - 9));
  EXPECT_EQ(slider->GetWidth(), 600 + TextWidth("Volume"));
}

TEST_F(SliderTest, TheValueShowsAsAWholeNumberOrHundredths) {
  const struct {
    bool isFloat;
    int value;
    const char* shown;
  } cases[] = {{true, 37, "0.37"}, {false, 37, "37"}, {true, 250, "2.50"}, {false, -4, "-4"}};
  for (const auto& c : cases) {
    // The range has to hold all the values of the table, from -4 to 250. A float slider still
    // keeps a whole number, counted in hundredths: 250 shows as "2.50".
    MenuItemSlider* slider = Make(c.value, c.isFloat, -10, 300);
    EXPECT_EQ(slider->ValueText(), String(c.shown));
    EXPECT_EQ(slider->IsFloat(), c.isFloat);
    menu->Clear();
  }
}

TEST_F(SliderTest, ArrowClicksStepTheValueAndRunOnlyTheAction) {
  struct Case {
    int value;
    bool left;
    int expected;
    const char* calls;
  };
  // At a bound the click changes nothing, so the action does not run and only the frame's own
  // entry is logged.
  const Case cases[] = {
      {50, true, 49, "version|moved"},
      {50, false, 51, "version|moved"},
      {0, true, 0, "version"},
      {100, false, 100, "version"},
  };
  for (const Case& c : cases) {
    MenuItemSlider* slider = Make(c.value);
    slider->ApplyRequired(true);
    slider->SetAction("note('moved')");
    Frame();
    // Half of the 20 pixel arrow, so the click lands in its middle.
    const int x = c.left ? slider->GetLeftArrowX() + 10 : slider->GetRightArrowX() + 10;
    Calls();
    Click(x, RowY(*slider));
    EXPECT_EQ(slider->GetValue(), c.expected) << c.value << (c.left ? " left" : " right");
    EXPECT_EQ(Calls(), c.calls) << "no Apply chunk for an arrow click";
    menu->Clear();
  }
}

TEST_F(SliderTest, ADragFollowsTheMouseAndRunsActionAndApplyPerChange) {
  MenuItemSlider* slider = Make(50);
  slider->ApplyRequired(true);
  slider->SetAction("note('moved')");
  Frame();
  const int y = RowY(*slider);
  // Take the thumb by its middle.
  MoveMouse(slider->GetThumbX() + 18, y);
  Frame();
  // Press and release are sent apart, so the frames between them run with the button held. The
  // class-qualified call goes straight to MenuScreen's handler without virtual dispatch.
  menu->MenuScreen::SendEvent(kMenuPress, 1, nullptr);
  ASSERT_EQ(slider->GetPressedPart(), MenuItemSlider::kThumb);
  Calls();
  MoveMouse(0, y);
  Frame();
  EXPECT_EQ(slider->GetValue(), 0) << "left of the track: min";
  // The drag is worked out inside the frame, so its chunks come before "version"; an arrow click
  // acts after the frame and logs them the other way round.
  EXPECT_EQ(Calls(), "moved|apply|version");
  MoveMouse(1000, y);
  Frame();
  EXPECT_EQ(slider->GetValue(), 100) << "beyond the right arrow: max";
  EXPECT_EQ(Calls(), "moved|apply|version");
  Frame();
  EXPECT_EQ(Calls(), "version") << "no change, no chunk";
  menu->MenuScreen::SendEvent(kMenuRelease, 1, nullptr);
  EXPECT_EQ(slider->GetPressedPart(), 0);
  // 40 pixels from the arrow's left edge is 20 pixels into the track, where a thumb still held
  // would give a low value.
  MoveMouse(slider->GetLeftArrowX() + 40, y);
  Frame();
  EXPECT_EQ(slider->GetValue(), 100) << "released: the value stays";
}

TEST_F(SliderTest, AClickOnTheTrackMovesTheThumbUnderTheMouse) {
  MenuItemSlider* slider = Make(0);
  Frame();
  const int x = slider->GetRightArrowX() - 60;
  MoveMouse(x, RowY(*slider));
  Frame();
  menu->MenuScreen::SendEvent(kMenuPress, 1, nullptr);
  EXPECT_EQ(slider->GetPressedPart(), MenuItemSlider::kThumb);
  // The press itself moves the thumb, before another frame runs. Integer division makes the offset
  // 27 / 2 = 13. The value is read after the next frame.
  EXPECT_EQ(slider->GetThumbX(), x - (36 - 9) / 2);
  Frame();
  EXPECT_GT(slider->GetValue(), 50);
  menu->MenuScreen::SendEvent(kMenuRelease, 1, nullptr);
  EXPECT_EQ(slider->GetPressedPart(), 0);
}

TEST_F(SliderTest, AOneValueRangeKeepsTheThumbAtTheLeft) {
  MenuItemSlider* slider = Make(5, false, 5, 5);
  Frame();
  // With min equal to max there is no span to divide by; the thumb takes the place of a zero
  // fraction, just past the left arrow and a quarter thumb back.
  EXPECT_EQ(slider->GetThumbX(), slider->GetLeftArrowX() + 20 - 9);
  MoveMouse(slider->GetThumbX() + 18, RowY(*slider));
  Frame();
  menu->MenuScreen::SendEvent(kMenuPress, 1, nullptr);
  MoveMouse(slider->GetRightArrowX() - 5, RowY(*slider));
  Frame();
  EXPECT_EQ(slider->GetValue(), 5);
}

TEST_F(SliderTest, TheCrosshairImageTakesItsTintFromThePagesSliders) {
  WriteTexture("HUD/crosshair1", 16, 16);
  WriteTexture("HUD/crosshair2", 24, 24);
  auto* image = menu->AddSliderImage("Crosshair", "Crosshair", "", 1, 2, false, 2, 200, 400);
  image->SetPosition(100, 300);
  EXPECT_TRUE(image->AddImage("HUD/crosshair1"));
  EXPECT_TRUE(image->AddImage("HUD/crosshair2"));
  EXPECT_FALSE(image->AddImage("HUD/no such picture"));
  menu->AddSlider("CrosshairR", "R", "", 0, 255, false, 255, 100, 100)->SetPosition(0, 0);
  menu->AddSlider("CrosshairG", "G", "", 0, 255, false, 0, 100, 100)->SetPosition(0, 50);
  menu->AddSlider("CrosshairTrans", "T", "", 0, 100, false, 100, 100, 100)->SetPosition(0, 100);
  // The colour is laid out as alpha, red, green, blue. Red 255 and green 0 come from their
  // sliders, and the absent blue counts as 255.
  EXPECT_EQ(MenuItemSliderImage::CrosshairColour(), 0xFFFF00FFu) << "no blue slider: full blue";
  menu->AddTextButton("CrosshairB", "not a slider", "");
  // Finding an item of the right name is not enough: one that is not a slider is passed over.
  EXPECT_EQ(MenuItemSliderImage::CrosshairColour(), 0xFFFF00FFu);
  static_cast<MenuItemSlider*>(menu->FindItem("CrosshairTrans"))->SetValue(50);
  // 50 of 100 gives 255 * 0.5 = 127.5, cut to 0x7F. The other three channels stay as they were.
  EXPECT_EQ(MenuItemSliderImage::CrosshairColour(), 0x7FFF00FFu);
  Frame();
  menu->Render();
  const std::vector<Quad> second = QuadsOf(Handle("HUD/crosshair2"));
  ASSERT_EQ(second.size(), 1u);
  EXPECT_EQ(second[0].colour, 0x7FFF00FFu);
  EXPECT_EQ(int(second[0].w), 24);
  // Values count the pictures from 1, so 0 and 3 lie on either side of the two loaded ones and
  // nothing is drawn.
  for (int value : {0, 3}) {
    image->SetValue(value);
    Frame();
    menu->Render();
    EXPECT_TRUE(QuadsOf(Handle("HUD/crosshair1")).empty()) << value;
    EXPECT_TRUE(QuadsOf(Handle("HUD/crosshair2")).empty()) << value;
  }
}

class CheckboxTest : public ControlTest {
 public:
  void SetUp() override {
    ControlTest::SetUp();
    WriteTexture("HUD/ikonki/checkbox_zaznaczony", 32, 32);
    WriteTexture("HUD/ikonki/checkbox_pusty", 32, 32);
  }
  MenuItemCheckbox* Make(const char* name) {
    MenuItemCheckbox* box = menu->AddCheckbox(name, "Invert mouse", "");
    box->SetAction("note('action')");
    box->SetPosition(100, 100);
    return box;
  }
};

TEST_F(CheckboxTest, AClickTogglesQueuesTheActionAndTellsTheScriptsInOrder) {
  struct Case {
    const char* name;
    bool apply;
    const char* calls;
  };
  const Case cases[] = {
      {"Name", true, "apply|change:Name|action"},
      {"Name", false, "change:Name|action"},
      {"it's", false, "change:it's|action"},  // the name is an argument, not Lua text
  };
  for (const Case& c : cases) {
    MenuItemCheckbox* box = Make(c.name);
    box->ApplyRequired(c.apply);
    Frame();
    Calls();
    MoveMouse(box->GetPixelX() + 5, box->GetPixelY() + 5);
    Frame();
    // The press reports false and the release true, because the box toggles on the release.
    EXPECT_FALSE(menu->MenuScreen::SendEvent(kMenuPress, 1, nullptr));
    EXPECT_TRUE(menu->MenuScreen::SendEvent(kMenuRelease, 1, nullptr));
    EXPECT_TRUE(box->IsChecked());
    // The leading "version" comes from the frame that put the mouse on the box. The action comes
    // last, after the scripts have heard of the change.
    EXPECT_EQ(Calls(), std::string("version|") + c.calls);
    menu->Clear();
  }
}

TEST_F(CheckboxTest, PressAndReleaseMustBothBeOnTheEnabledBox) {
  MenuItemCheckbox* box = Make("Box");
  Frame();
  const int x = box->GetPixelX() + 5, y = box->GetPixelY() + 5;
  struct Step {
    int pressX, releaseX;
    bool disabled;
    int code;
    bool checked;
  };
  // One box goes through all the steps, so its state carries over: the first four must leave it
  // unchecked, the fifth checks it and the sixth clears it again.
  const Step steps[] = {
      {x, 900, false, 1, false},  // released elsewhere
      {900, x, false, 1, false},  // pressed elsewhere
      {x, x, true, 1, false},     // disabled
      {x, x, false, 2, false},    // right button
      {x, x, false, 1, true},    {x, x, false, 1, false},
  };
  for (const Step& s : steps) {
    // Both branches are needed, since the box would otherwise stay disabled for the steps after
    // the third.
    if (s.disabled)
      box->Disable();
    else
      box->Enable();
    MoveMouse(s.pressX, y);
    Frame();
    menu->MenuScreen::SendEvent(kMenuPress, s.code, nullptr);
    MoveMouse(s.releaseX, y);
    Frame();
    menu->MenuScreen::SendEvent(kMenuRelease, s.code, nullptr);
    EXPECT_EQ(box->IsChecked(), s.checked) << s.pressX << " -> " << s.releaseX;
  }
}

TEST_F(CheckboxTest, ASmallFontHalvesTheIconAndTheCaptionFollows) {
  for (int size : {40, 10}) {
    MenuItemCheckbox* box = Make("Box");
    box->SetBigFont("vexfont", size);
    Frame();
    menu->Render();
    const std::vector<Quad> icons = QuadsOf(Handle("HUD/ikonki/checkbox_pusty"));
    ASSERT_EQ(icons.size(), 1u);
    const int icon = size == 10 ? 16 : 32;
    EXPECT_EQ(int(icons[0].w), icon);
    EXPECT_EQ(int(icons[0].x), 100);
    // The width is the caption at the chosen font size, the icon as drawn and a gap of 4 pixels,
    // so it shrinks with the icon as well as with the text.
    EXPECT_EQ(box->GetWidth(), TextWidth("Invert mouse", size) + icon + 4);
    menu->Clear();
  }
}

}  // namespace
