#pragma once
// The sample game as the host runs it, headless (tests/system/SampleGame.h
// with the host's Lua functions, its "Script Error" box among them), and
// the host's windowless shell, whose posted messages the test hands to the
// host's handler after each pass, as the program's loop does. With
// hostController the engine makes the host's own game controller (its
// pause, menu and console keys) in place of the test's.
#include "editor/game/EditorGame.h"
#include "editor/game/HostLuaFunctions.h"
#include "editor/game/PlayFromEditor.h"
#include "editor/host/HostShell.h"
#include "tests/system/SampleGame.h"
#include "ui/menu/MenuItem.h"

namespace enginetest {

class HostedSampleGame : public SampleGameTest {
 protected:
  explicit HostedSampleGame(bool hostController = false) : hostController_(hostController) {}

  void SetUp() override {
    EngineTest::SetUp();
    DeleteEngine();
    if (hostController_) OurGame = CreateEditorGame;
    previousShell = SetHostShell(&shell);
    ASSERT_NO_FATAL_FAILURE(StartSampleGame());
    RegisterHostLuaFunctions(GScript);
  }
  void TearDown() override {
    SetHostShell(previousShell);
    EngineTest::TearDown();
  }

  // One pass: a game tick of 1/60 s with the clock moved on by as much,
  // then the messages the pass posted to the main window.
  void Frame() {
    clock.AdvanceMs(16);
    engine->game->Tick(false, 0.016f);
    for (const PostedMessage& posted : shell.TakePosted())
      HandleMainWindowMessage(posted.message, posted.w, posted.l);
  }
  void Frames(int n) {
    for (int i = 0; i < n; ++i) Frame();
  }

  // Rests the cursor on an item, then presses and releases the left button
  // in two passes.
  void Click(const MenuItem* item) {
    ASSERT_NE(item, nullptr);
    ASSERT_GT(item->GetWidth(), 0);
    input.device.cursorX = item->GetPixelX() + item->GetWidth() / 2;
    input.device.cursorY = item->GetPixelY() + item->GetHeight() / 2;
    clock.AdvanceMs(300);
    Frames(2);
    ASSERT_TRUE(item->UnderMouse());
    input.device.Button(0, true);
    Frame();
    input.device.Button(0, false);
    Frames(2);
  }

  HeadlessShell shell;
  HostShell* previousShell = nullptr;

 private:
  bool hostController_;
};

}  // namespace enginetest
