// The image button's cross-fade and glow, the key rows (capture, binding,
// duplicates cleared, the window of rows), the single key settings and the
// key list.
#include <cmath>

#include "tests/ui/menu/controls/ControlFixture.h"
#include "ui/menu/controls/MenuImageButton.h"
#include "ui/menu/controls/MenuKeyBinding.h"
#include "ui/menu/controls/MenuScroller.h"

namespace {

using controltest::ControlTest;
using controltest::Quad;

// Builds an image button from textures of its own and reduces a frame to pairs of texture handle
// and alpha, so that a test can state exactly which images were drawn, in which order and how
// strongly.
class ImageButtonTest : public ControlTest {
 public:
  void SetUp() override {
    // The base set-up comes first, because writing textures and asking for their handles relies on
    // what it prepares.
    ControlTest::SetUp();
    WriteTexture("HUD/b_normal", 64, 32);
    WriteTexture("HUD/b_light", 64, 32);
    WriteTexture("HUD/b_down", 64, 32);
    WriteTexture("HUD/b_glow", 8, 8);
    normal = Handle("HUD/b_normal");
    light = Handle("HUD/b_light");
    down = Handle("HUD/b_down");
  }
  MenuItemImageButton* Make() {
    MenuItemImageButton* button =
        menu->AddImageButton("play", "", "", "HUD/b_normal", "HUD/b_light", "HUD/b_down");
    // With 64 by 32 images the button covers 200-264 by 200-232. The tests use (210, 210) as a
    // point on it and (900, 700) as one well away.
    button->SetPosition(200, 200);
    return button;
  }
  // The alpha of each image drawn in a frame, in drawing order.
  std::vector<std::pair<int, uint32_t>> Frame2() {
    menu->Render();
    std::vector<std::pair<int, uint32_t>> drawn;
    // A line of text has more than two primitives, so captions are left out. The alpha is the top
    // byte of the colour: 0xFF000001 gives 255.
    for (const Quad& q : Quads())
      if (q.primitives == 2) drawn.emplace_back(q.texture, q.colour >> 24);
    // Without this the next call would report this frame's images again.
    null.record->ClearLog();
    return drawn;
  }
  using Drawn = std::vector<std::pair<int, uint32_t>>;
  int normal = 0, light = 0, down = 0;
};

TEST_F(ImageButtonTest, HoveringCrossFadesInAndLeavingFadesBackAsFarAsItGot) {
  Make();
  Advance(5.0);
  MoveMouse(900, 700);
  EXPECT_EQ(Frame2(), (Drawn{{normal, 255}})) << "at rest";
  MoveMouse(210, 210);
  EXPECT_EQ(Frame2(), (Drawn{{normal, 255}, {light, 0}})) << "the fade starts";
  // The fade runs at 1275 alpha a second, so a full one takes 0.2 s. After 0.1 s the value is
  // 127.5, cut to 127.
  Advance(0.1);
  EXPECT_EQ(Frame2(), (Drawn{{normal, 255}, {light, 127}}));
  MoveMouse(900, 700);
  EXPECT_EQ(Frame2(), (Drawn{{normal, 255}, {light, 127}})) << "back from as far as it got";
  // Fading out starts from the 127.5 reached, not from 255. In 0.05 s it loses 63.75, cut to 63,
  // which leaves 64.5 and is drawn as 64.
  Advance(0.05);
  EXPECT_EQ(Frame2(),
            (Drawn{{normal, 255}, {light, uint32_t(int(0.1 * 1275 - int(0.05 * 1275)))}}));
  // That makes 0.11 s since the mouse left, enough to lose 140 of the 127.5 there was, so the
  // highlighted image is no longer drawn.
  Advance(0.06);
  EXPECT_EQ(Frame2(), (Drawn{{normal, 255}}));
  MoveMouse(210, 210);
  Frame2();
  // Longer than the 0.2 s fade. Once it is complete the normal image is dropped and the
  // highlighted one stands alone.
  Advance(0.3);
  EXPECT_EQ(Frame2(), (Drawn{{light, 255}})) << "a whole fade-in";
  // The qualified name calls MenuScreen's own handler directly, bypassing any override in the
  // menu's class.
  menu->MenuScreen::SendEvent(kMenuPress, 1, nullptr);
  EXPECT_EQ(Frame2(), (Drawn{{down, 255}})) << "pressed";
}

TEST_F(ImageButtonTest, ADisabledButtonShowsItsNormalImageAndStillGlows) {
  MenuItemImageButton* button = Make();
  button->Disable();
  Advance(5.0);
  MoveMouse(210, 210);
  Frame2();
  // On an enabled button this would show the highlighted image at 127; the disabled one stays at
  // its normal image.
  Advance(0.1);
  EXPECT_EQ(Frame2(), (Drawn{{normal, 255}}));
  button->SetGlow("HUD/b_glow");
  EXPECT_TRUE(button->HasGlow());
  // Away from the button, so the highlighted image in the next frame comes from the glow and not
  // from hovering.
  MoveMouse(900, 700);
  const Drawn drawn = Frame2();
  ASSERT_EQ(drawn.size(), 2u);
  EXPECT_EQ(drawn[1].first, light) << "the glow pulses the highlighted image";
  button->SetGlow("");
  EXPECT_FALSE(button->HasGlow());
  EXPECT_EQ(Frame2(), (Drawn{{normal, 255}}));
}

TEST_F(ImageButtonTest, TheGlowFallsAndRisesAtThreeHundredASecond) {
  MenuItemImageButton* button = Make();
  Advance(5.0);
  button->SetGlow("HUD/b_glow");
  MoveMouse(210, 210);
  // The frame under the mouse sets the glow to full, which is the starting value for the steps
  // below.
  Frame2();
  EXPECT_EQ(button->GetGlowAlpha(), 255) << "held full under the mouse";
  MoveMouse(900, 700);
  struct Step {
    // Seconds since the previous step, not since the start.
    double after;
    int alpha;
  };
  // From full: 300 a second down to nothing, then (half a second after it
  // was last full) up again.
  const Step steps[] = {{0.1, 225}, {0.5, 75}, {0.3, 0}, {0.3, 90}, {0.5, 240}};
  // Traced at 300 a second: 255 - 30 = 225, then 225 - 150 = 75, then 75 - 90 stops at 0 and does
  // not go negative. Rising again, 0 + 90 = 90 and 90 + 150 = 240. The tolerance of 1 allows for
  // rounding.
  for (const Step& s : steps) {
    Advance(s.after);
    Frame2();
    EXPECT_NEAR(button->GetGlowAlpha(), s.alpha, 1) << "after " << s.after;
  }
}

TEST_F(ImageButtonTest, WithoutAllThreeImagesOnlyTheGlowAndCaptionDraw) {
  MenuItemImageButton* button =
      menu->AddImageButton("b", "Go", "", "HUD/b_normal", "HUD/missing", "HUD/b_down");
  button->SetPosition(200, 200);
  button->SetGlow("HUD/b_glow");
  Advance(5.0);
  const Drawn drawn = Frame2();
  // One missing image is enough to suppress the normal one too, although its file exists and still
  // gives the button its width.
  for (const auto& d : drawn) EXPECT_NE(d.first, normal);
  EXPECT_EQ(button->GetWidth(), 64) << "sized by the normal image";
}

// Drives the key controls through real clicks and key events, then reads the bindings back from
// the rows and the unbinding calls from the script record.
class KeyTest : public ControlTest {
 public:
  MenuItemKeyControl* Row(const char* caption, const char* primary, const char* alternate) {
    auto* row =
        menu->AddKeyControl(caption, caption, "s1", "s2", primary, alternate, primary, alternate);
    return row;
  }
  // The middle of a row's key column (1 primary, 2 alternate).
  void ClickColumn(MenuItemKeyControl* row, int column) {
    // A third of the menu width of 900 that the tests set before clicking. The caption is column
    // 0, so the middles lie 150, 450 and 750 pixels from the row's left edge. Another menu width
    // would need another number here.
    const int c = 300;
    Release(row->GetPixelX() + column * c + c / 2, row->GetPixelY() + 3);
  }
};

TEST_F(KeyTest, ClickingAColumnThenAKeyBindsItAndTakesItFromOtherRows) {
  menu->SetMenuWidth(900);
  Row("Header", "None", "None");
  MenuItemKeyControl* forward = Row("Forward", "W", "Up");
  MenuItemKeyControl* fire = Row("Fire", "F", "None");
  Frame();
  // A row outside the window has a pixel Y of -1, and a click worked out from that would miss it.
  ASSERT_NE(forward->GetPixelY(), -1);
  Calls();
  ClickColumn(forward, 1);
  EXPECT_EQ(forward->GetCaptureState(), MenuItemKeyControl::kPrimary);
  // The key is bound although the event is reported as not handled; cancelling with Escape, by
  // contrast, returns true.
  EXPECT_FALSE(Key('F', kMenuRelease));
  EXPECT_EQ(forward->GetPrimaryKey(), String("F"));
  EXPECT_EQ(forward->GetAlternateKey(), String("Up"));
  EXPECT_EQ(fire->GetPrimaryKey(), String("None")) << "one key, one row";
  EXPECT_EQ(forward->GetCaptureState(), 0);
  // Binding also runs the scripts: the old use of F is released by name, and the record has
  // "version" ahead of it.
  EXPECT_EQ(Calls(), "version|unbind:F");
}

TEST_F(KeyTest, CaptureSwitchesColumnsAndEscapeOrAClickAsideCancels) {
  menu->SetMenuWidth(900);
  Row("Header", "None", "None");
  MenuItemKeyControl* row = Row("Jump", "Space", "None");
  ClickColumn(row, 1);
  // A click on the other column of a waiting row moves the capture there and does not bind the
  // mouse button.
  ClickColumn(row, 2);
  EXPECT_EQ(row->GetCaptureState(), MenuItemKeyControl::kAlternate);
  EXPECT_TRUE(Key(27, kMenuRelease));
  EXPECT_EQ(row->GetCaptureState(), 0);
  EXPECT_EQ(row->GetPrimaryKey(), String("Space"));
  EXPECT_EQ(row->GetAlternateKey(), String("None"));
  ClickColumn(row, 1);
  ClickColumn(row, 0);
  EXPECT_EQ(row->GetCaptureState(), 0) << "a click on the caption cancels";
  EXPECT_FALSE(Key('G', kMenuRelease));
  EXPECT_EQ(row->GetPrimaryKey(), String("Space")) << "idle rows take no key";
  // Two clicks on the same column: the first starts the capture, the second is taken as the key,
  // here button 1.
  ClickColumn(row, 1);
  ClickColumn(row, 1);
  EXPECT_EQ(row->GetPrimaryKeyEng(), input->GetKeyNameEng(1)) << "a second click binds the button";
}

TEST_F(KeyTest, RowsOutsideTheWindowAreHidden) {
  menu->SetMenuWidth(900);
  menu->SetTopPos(100);
  Row("Header", "None", "None");
  std::vector<MenuItemKeyControl*> rows;
  for (int i = 0; i < 30; ++i) rows.push_back(Row("Action", "None", "None"));
  MenuItemScroller* bar = menu->AddScroller("keys", "", "", 0, 10, 0, 400);
  bar->SetPosition(950, 100);
  Frame();
  Frame();
  const int height = rows[0]->GetHeight();
  ASSERT_GT(height, 0);
  // The bar's 400 pixels less 130 leave 270 for rows, rounded up to whole ones. A text height of
  // 40, for instance, would give 6.75, so 7 rows, and a largest value of 31 - 7 - 1 = 23.
  const int shown = int(std::ceil(float(400 - 130) / float(TextHeight())));
  EXPECT_EQ(bar->GetMax(), 31 - shown - 1) << "the page's range of rows";
  const int first = menu->GetFirstShown();
  EXPECT_EQ(first, 1);
  for (int i = 0; i < 30; ++i) {
    // The vector leaves out the header, which is row 0 of the page, so its entries are one behind
    // the page's indices.
    const int index = i + 1;
    if (index < first + shown)
      EXPECT_EQ(rows[size_t(i)]->GetPixelY(), 116 + (index - first + 1) * height) << index;
    else
      EXPECT_EQ(rows[size_t(i)]->GetPixelY(), -1) << index;
  }
  null.record->ClearLog();
  // Rendered directly, so the row itself has to notice that it is hidden.
  rows[29]->Render();
  EXPECT_TRUE(Draws().empty()) << "a hidden row draws nothing";
}

TEST_F(KeyTest, ASimpleKeySettingWaitsIgnoresTheMouseAndTakesAKey) {
  auto* chat = menu->AddSimpleKeyConf("chat", "T", "T", 2);
  chat->SetPosition(100, 100);
  auto* team = menu->AddSimpleKeyConf("team", "Y", "Y", 0);
  team->SetPosition(100, 200);
  Frame();
  EXPECT_EQ(chat->GetText(), String("T"));
  Release(chat->GetPixelX() + 2, chat->GetPixelY() + 2);
  EXPECT_TRUE(chat->IsWaiting());
  EXPECT_TRUE(MenuItemSimpleKeyConf::AnyWaiting());
  Release(team->GetPixelX() + 2, team->GetPixelY() + 2);
  EXPECT_FALSE(team->IsWaiting()) << "one waits at a time";
  // Mouse codes are swallowed without being bound, and the setting goes on waiting.
  for (int code : {1, 2, 4, 253, 254}) EXPECT_TRUE(Key(code, kMenuRelease));
  EXPECT_TRUE(chat->IsWaiting());
  EXPECT_TRUE(Key(27, kMenuRelease));
  EXPECT_FALSE(chat->IsWaiting());
  EXPECT_EQ(chat->GetKeyName(), String("T")) << "Escape keeps the key";
  Release(chat->GetPixelX() + 2, chat->GetPixelY() + 2);
  Calls();
  // Y belongs to the other setting, so binding it here must also clear it there; otherwise one key
  // would serve two settings.
  EXPECT_TRUE(Key('Y', kMenuRelease));
  EXPECT_EQ(chat->GetKeyName(), String("Y"));
  EXPECT_EQ(team->GetKeyNameEng(), String("None")) << "taken from the other setting";
  EXPECT_EQ(input->GetMessageKey(1), 'Y');
  EXPECT_EQ(Calls(), "unbind:Y");
  EXPECT_FALSE(MenuItemSimpleKeyConf::AnyWaiting());
  // A setting cleared away while waiting lets the next one wait.
  Release(team->GetPixelX() + 2, team->GetPixelY() + 2);
  EXPECT_TRUE(team->IsWaiting());
  // The waiting state is shared by the settings, so a setting destroyed while waiting has to
  // release it, or no later one could start.
  menu->Clear();
  EXPECT_FALSE(MenuItemSimpleKeyConf::AnyWaiting());
}

TEST_F(KeyTest, TheKeyListDrawsItsPanelButNoRows) {
  auto* list = menu->AddKeyList("keys", false);
  list->SetPosition(100, 100);
  list->SetMaxHeight(300);
  list->AddItem("a row", nullptr);
  Frame();
  // Frame has emptied the log, so the quads checked next come from this one render.
  menu->Render();
  for (const Quad& q : Quads()) EXPECT_EQ(q.primitives, 2) << "no text";
}

}  // namespace
