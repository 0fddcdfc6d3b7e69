// The main menu: opening and closing with the mouse state saved and
// restored, the start-up logo's timing on the test's clock, the cursor and
// the menu sounds.
#include "tests/ui/menu/MenuFixture.h"

namespace {

using menutest::MenuTest;

// Adds nothing to MenuTest; the class exists so that these tests run under their own suite name.
class VexMenuTest : public MenuTest {};

TEST_F(VexMenuTest, OpeningAndClosingRestoreTheMouseAsItWas) {
  struct Case {
    bool locked;
    bool visible;
  };
  // Three different pairs, so a close that put back a fixed state would fail at least two of them.
  const Case cases[] = {{true, false}, {false, true}, {false, false}};
  // The opened menu finds its cursor in this image; without the file GetCursor stays null, as a
  // later test shows.
  WriteTexture("HUD/kursor", 4, 4);
  for (const Case& c : cases) {
    input->LockMouse(c.locked);
    input->ShowMouse(c.visible);
    ASSERT_EQ(input->IsMouseLocked() != 0, c.locked);
    ASSERT_EQ(input->IsMouseVisible() != 0, c.visible);
    // Reading the record also empties it. The discarded call drops what earlier steps left, so the
    // exact strings below cover one opening and one closing.
    Calls();
    // Puts an item on the page before the menu opens, so that the count of 0 after closing is not
    // simply the starting state.
    menu->AddTextButton("old", "Old page", "");
    menu->Activate(true);
    EXPECT_TRUE(menu->Active());
    EXPECT_FALSE(input->IsMouseLocked()) << "the menu needs the mouse free";
    EXPECT_FALSE(input->IsMouseVisible()) << "the menu draws its own cursor";
    EXPECT_TRUE(menu->MouseShown());
    EXPECT_NE(menu->GetCursor(), nullptr);
    EXPECT_EQ(Calls(), "ApplySettings|screen:main|OpenMenu");
    menu->Activate(false);
    EXPECT_FALSE(menu->Active());
    EXPECT_EQ(input->IsMouseLocked() != 0, c.locked) << c.locked << c.visible;
    EXPECT_EQ(input->IsMouseVisible() != 0, c.visible) << c.locked << c.visible;
    EXPECT_EQ(menu->GetCursor(), nullptr);
    EXPECT_FALSE(menu->MouseShown());
    EXPECT_EQ(Calls(), "CloseMenu");
    EXPECT_EQ(menu->ItemCount(), 0) << "the page is emptied";
    // tostring tells a flag that is false from one that was never set, which would read "nil".
    GScript.DoString("paused = tostring(Game.Paused)");
    EXPECT_STREQ(GScript.Globals()["paused"].GetString(), "false");
  }
}

// Opening again while open saves the menu's own mouse state (free, system
// cursor hidden), which the next close then restores.
TEST_F(VexMenuTest, OpeningTwiceSavesTheMenusOwnMouseState) {
  // The first opening saves this locked state and the second overwrites it, so the lock is lost by
  // the time the menu closes.
  input->LockMouse(1);
  menu->Activate(true);
  menu->Activate(true);
  menu->Activate(false);
  EXPECT_FALSE(input->IsMouseLocked());
  EXPECT_FALSE(input->IsMouseVisible());
}

TEST_F(VexMenuTest, AClosedMenuTakesNoEventEvenDuringTheWaitTime) {
  // The clock never advances here, so the ten seconds are still running for both events. What
  // differs between them is whether the menu is open.
  menu->SetWaitTime(10.0f);
  EXPECT_FALSE(menu->SendEvent(kMenuRelease, 27, nullptr));
  menu->Activate(true);
  EXPECT_TRUE(menu->SendEvent(kMenuRelease, 27, nullptr)) << "swallowed while open";
}

TEST_F(VexMenuTest, AMissingCursorImageLeavesTheMenuWithoutCursor) {
  menu->Activate(true);
  EXPECT_EQ(menu->GetCursor(), nullptr);
  null.record->ClearLog();
  menu->Render();
  EXPECT_TRUE(Draws().empty());
}

TEST_F(VexMenuTest, TheCursorIsDrawnAtItsOwnSizeAroundItsHotSpot) {
  WriteTexture("HUD/pointer", 16, 32);
  menu->Activate(true);
  menu->SetMouseTexture(3, 5, "HUD/pointer", 0);
  MoveMouse(200, 300);
  null.record->ClearLog();
  menu->Render();
  ASSERT_EQ(Draws().size(), 1u);
  const hudtest::Vertex* v = Vertices(Draws()[0].first);
  // The box starts inside out, so the first vertex replaces all four limits.
  float left = 1e9f, top = 1e9f, right = -1e9f, bottom = -1e9f;
  // Three corners of a rectangle already span its bounding box, so the first four vertices are
  // enough.
  for (int i = 0; i < 4; ++i) {
    left = std::min(left, PixelX(v[i].x));
    right = std::max(right, PixelX(v[i].x));
    top = std::min(top, PixelY(v[i].y));
    bottom = std::max(bottom, PixelY(v[i].y));
  }
  // The HUD shifts quads half a pixel (HUD.h).
  EXPECT_NEAR(left, 197.0f - 0.5f, 0.01f);
  // The hot spot is subtracted from the mouse position: 200 - 3 = 197 across and 300 - 5 = 295
  // down. The half pixel comes off after that.
  EXPECT_NEAR(top, 295.0f - 0.5f, 0.01f);
  // The half-pixel shift cancels out in a difference, so the size is compared without it.
  EXPECT_NEAR(right - left, 16.0f, 0.01f);
  EXPECT_NEAR(bottom - top, 32.0f, 0.01f);
  // Hiding the menu's mouse stops the drawing while the menu stays open.
  menu->ShowMouse(false);
  null.record->ClearLog();
  menu->Render();
  EXPECT_TRUE(Draws().empty());
}

// The start-up logo on the test's clock: 12 s without input, 1 s while
// Escape is held; a frame of the logo draws nothing else.
TEST_F(VexMenuTest, TheStartUpLogoEndsAfterTwelveSecondsOrOneWithEscapeHeld) {
  struct Case {
    bool escape;
    double stillAt, goneAt;
  };
  // The times lie 0.1 s on either side of the limit: 11.9 and 12.1 around 12 s, 0.9 and 1.1 around
  // 1 s.
  const Case cases[] = {{false, 11.9, 12.1}, {true, 0.9, 1.1}};
  WriteTexture("HUD/startup_logo", 8, 8);
  for (const Case& c : cases) {
    menu->EnableSplash(true);
    menu->Activate(true);
    // Gives the page something to draw, so that a single draw shows the logo holding the page
    // back.
    menu->AddTextButton("b", "Button", "");
    if (c.escape) {
      device.Press(FakeInputDevice::kEscape);
      // The press reaches the key status once the input has ticked, so this must come before the
      // first frame.
      input->Tick();
      ASSERT_NE(input->GetKeyStatus(27), 0u);
    }
    null.record->ClearLog();
    menu->Render();
    EXPECT_EQ(Draws().size(), 1u) << "the logo alone";
    Advance(c.stillAt);
    menu->Render();
    EXPECT_TRUE(menu->SplashOn()) << c.stillAt;
    // Advance is relative: 11.9 s have passed already, so the remaining 0.2 s bring the clock to
    // 12.1 s.
    Advance(c.goneAt - c.stillAt);
    menu->Render();
    EXPECT_FALSE(menu->SplashOn()) << c.goneAt;
    // The frame that ended the logo is dropped from the log, so the draws counted next belong to
    // the following frame.
    null.record->ClearLog();
    menu->Render();
    EXPECT_GT(Draws().size(), 0u) << "the page after the logo";
    if (c.escape) {
      device.Release(FakeInputDevice::kEscape);
      input->Tick();
      input->Tick();
    }
    menu->Activate(false);
  }
}

TEST_F(VexMenuTest, AMissingLogoEndsTheSplashAtOnceWithoutDrawing) {
  // No logo texture was written for this test, so the first frame has nothing to show and ends the
  // splash without waiting for the clock.
  menu->EnableSplash(true);
  null.record->ClearLog();
  menu->Render();
  EXPECT_FALSE(menu->SplashOn());
  EXPECT_TRUE(Draws().empty());
}

TEST_F(VexMenuTest, OneLoopingMenuSoundIsRememberedAndStopped) {
  StartSound({"click", "music"});
  menu->PlayMenuSound("music", true);
  const int looping = menu->GetLoopingSound();
  ASSERT_NE(looping, -1);
  EXPECT_TRUE(sound->Sound2D_IsPlaying(looping));
  menu->PlayMenuSound("click", false);
  EXPECT_EQ(menu->GetLoopingSound(), looping) << "a one-shot leaves the loop alone";
  menu->PlayMenuSound("click", true);
  EXPECT_EQ(menu->GetLoopingSound(), looping);
  // The two are the looping music and the one-shot click. Had the refused loop started as well,
  // there would be three.
  EXPECT_EQ(Sounds2D(), 2) << "a second loop is not started";
  menu->StopSound();
  EXPECT_EQ(menu->GetLoopingSound(), -1);
  EXPECT_FALSE(sound->Sound2D_IsPlaying(looping));
  // Drops earlier records, so that the message for the unknown sound stands alone.
  Calls();
  menu->PlayMenuSound("nothing-here", false);
  EXPECT_EQ(Calls(), "print:Sound not created");
  // A game without Game:Print hears nothing and sees no script error.
  GScript.DoString("Game.Print = nil function _ALERT(message) note('alert') end");
  menu->PlayMenuSound("nothing-here", false);
  EXPECT_EQ(Calls(), "");
}

TEST_F(VexMenuTest, PausingKeepsTheRoomAndResumingBringsItBack) {
  StartSound({"click"});
  sound->SetRoom(5, true);
  sound->SetRoomIntensity2D(0.4f, 0);
  sound->SetRoomIntensity3D(0.7f, 0);
  menu->PauseSounds();
  EXPECT_NE(menu->GetPausedSoundLevel(), -1);
  // Room and intensities are changed while paused; without this, a resume that restored nothing
  // would still find room 5.
  sound->SetRoom(2, true);
  sound->SetRoomIntensity2D(0.0f, 0);
  sound->SetRoomIntensity3D(0.0f, 0);
  menu->ResumeSounds();
  EXPECT_EQ(menu->GetPausedSoundLevel(), -1);
  EXPECT_EQ(sound->GetCurrentRoomType(), 5);
  // After the reset a further resume selects room 0, even though the paused level is already -1
  // and no sounds are held.
  menu->ResetRoomType();
  menu->ResumeSounds();
  EXPECT_EQ(sound->GetCurrentRoomType(), 0);
}

TEST_F(VexMenuTest, WithoutASoundEngineTheMenuIsSilent) {
  // StartSound was not called, so there is no engine. The request is dropped without the "Sound
  // not created" message that an unknown sound gives when an engine runs.
  menu->PlayMenuSound("click", true);
  EXPECT_EQ(menu->GetLoopingSound(), -1);
  menu->PauseSounds();
  EXPECT_EQ(menu->GetPausedSoundLevel(), -1);
  menu->ResumeSounds();
  EXPECT_EQ(Calls(), "");
}

}  // namespace
