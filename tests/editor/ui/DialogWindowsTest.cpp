// The editor's small dialogs as windows on the virtual display: what the
// controls do when they are used (choices, switches, selections, OK and
// Cancel pressed), and the pictures of the options dialog and the action
// editor.
#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>
#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/listbox.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include <string>

#include "core/base/MessageSink.h"
#include "core/script/Script.h"
#include "core/script/ScriptObject.h"
#include "editor/ui/EditorDialogs.h"
#include "input/device/DIInputSystem.h"
#include "render/graphics/GraphicsDevice.h"
#include "system/ORVSystem.h"
#include "tests/editor/ui/WindowPictures.h"
#include "tests/support/FakeClock.h"
#include "tests/support/FakeInputDevice.h"
#include "tests/support/VirtualDisplay.h"

namespace {

// What a click does: the control's own event, as the toolkit sends it.
void Choose(wxChoice* choice, int item) {
  choice->SetSelection(item);
  wxCommandEvent event(wxEVT_CHOICE, choice->GetId());
  event.SetEventObject(choice);
  event.SetInt(item);
  choice->ProcessWindowEvent(event);
}

void Click(wxCheckBox* box) {
  if (!box->IsEnabled()) return;
  box->SetValue(!box->GetValue());
  wxCommandEvent event(wxEVT_CHECKBOX, box->GetId());
  event.SetEventObject(box);
  event.SetInt(box->GetValue());
  box->ProcessWindowEvent(event);
}

void Select(wxListBox* list, int item) {
  list->SetSelection(item);
  wxCommandEvent event(wxEVT_LISTBOX, list->GetId());
  event.SetEventObject(list);
  event.SetInt(item);
  list->ProcessWindowEvent(event);
}

// Presses OK or Cancel of a dialog shown without a modal loop: true when
// the dialog closed.
bool Press(wxDialog* dialog, int button) {
  wxCommandEvent event(wxEVT_BUTTON, button);
  event.SetEventObject(dialog->FindWindow(button));
  dialog->ProcessWindowEvent(event);
  return !dialog->IsShown();
}

// The Lua state, a running engine with an input system and a graphics
// device (no window), and the boxes recorded.
struct Engine {
  Engine() {
    // The engine's end tells the game's scripts.
    ok = GScript.Init() && GScript.DoBuffer("Game = { OnSwitchToState = function() end }", "=test");
    engine = new ORVSystem(&clock);
    GEngine = engine;
    engine->input = new DIInputSystem(0, device, GScript);
    engine->graphics = &graphics;
    previousSink = SetMessageSink(&boxes);
  }
  ~Engine() {
    SetMessageSink(previousSink);
    delete engine->input;
    engine->input = nullptr;
    engine->graphics = nullptr;
    delete engine;
    GEngine = nullptr;
    GScript.Release();
  }
  bool ok = false;
  FakeClock clock;
  FakeInputDevice device;
  GraphicsDevice graphics;
  ORVSystem* engine = nullptr;
  RecordingMessageSink boxes;
  MessageSink* previousSink = nullptr;
};

TEST(DialogWindows, TheOptionsDialogSwitchesTheEngineAndWritesTheResolutionBack) {
  VEX_ON_VIRTUAL_DISPLAY_ALONE();
  Display display;
  ASSERT_TRUE(display.ok);
  Engine engine;
  ASSERT_TRUE(engine.ok);
  ASSERT_TRUE(GScript.DoBuffer("Cfg = { Resolution = '1024X768' }", "=test"));
  auto* dialog = new CInfoDlg(nullptr, GScript);
  dialog->infoText = "Options of the running game";
  dialog->Move(0, 0);
  dialog->Show();
  // The stored setting, read with 'X' as 'x', is the one selected; the
  // switches show the engine's state (shadows on, the mouse as it is).
  EXPECT_EQ(dialog->resolution->GetStringSelection(), "1024x768");
  EXPECT_TRUE(dialog->shadows->GetValue());
  EXPECT_FALSE(dialog->inverseMouse->GetValue());
  EXPECT_EQ(dialog->info->GetValue(), "Options of the running game");
  Compare(Photograph(dialog), "options_dialog");

  // Chosen again, the entry is written back as it was stored; another
  // entry is written with a capital X.
  Choose(dialog->resolution, 2);
  EXPECT_STREQ(GScript.Globals()["Cfg"]["Resolution"].GetString(), "1024X768");
  Choose(dialog->resolution, 0);
  EXPECT_STREQ(GScript.Globals()["Cfg"]["Resolution"].GetString(), "640X480");

  // Each click flips the engine's switch at once.
  Click(dialog->inverseMouse);
  EXPECT_TRUE(engine.engine->input->invertMouse);
  EXPECT_TRUE(dialog->inverseMouse->GetValue());
  Click(dialog->shadows);
  EXPECT_FALSE(engine.graphics.shadows);
  EXPECT_FALSE(dialog->shadows->GetValue());
  Click(dialog->inverseMouse);
  EXPECT_FALSE(engine.engine->input->invertMouse);

  // Cancel keeps the text; Accept takes it.
  dialog->info->SetValue("typed");
  EXPECT_TRUE(Press(dialog, wxID_CANCEL));
  EXPECT_EQ(dialog->infoText, "Options of the running game");
  dialog->Show();
  dialog->info->SetValue("typed");
  EXPECT_TRUE(Press(dialog, wxID_OK));
  EXPECT_EQ(dialog->infoText, "typed");
  Close(dialog);

  // A setting that is no entry selects nothing; without an engine the
  // switches are off and cannot be used.
  ASSERT_TRUE(GScript.DoBuffer("Cfg.Resolution = '123X45'", "=test"));
  ORVSystem* running = GEngine;
  GEngine = nullptr;
  dialog = new CInfoDlg(nullptr, GScript);
  dialog->Show();
  EXPECT_EQ(dialog->resolution->GetSelection(), wxNOT_FOUND);
  EXPECT_FALSE(dialog->shadows->IsEnabled());
  EXPECT_FALSE(dialog->inverseMouse->IsEnabled());
  EXPECT_FALSE(dialog->shadows->GetValue());
  Close(dialog);
  GEngine = running;
  EXPECT_FALSE(engine.graphics.shadows);
  EXPECT_TRUE(engine.boxes.shown.empty());
}

TEST(DialogWindows, TheActionEditorDescribesTheSelectedActionAndKeepsItOnOk) {
  VEX_ON_VIRTUAL_DISPLAY_ALONE();
  Display display;
  ASSERT_TRUE(display.ok);
  Engine engine;
  ASSERT_TRUE(engine.ok);
  ASSERT_TRUE(GScript.DoBuffer(
      "TXT = { Actions = { Jump = 'Jumps over a gap in front of the player', Fire = 12,"
      " Use = { } } }", "=test"));
  auto* dialog = new CActionDlg(nullptr, GScript);
  dialog->SetActions({"Fire", "Jump", "JumpHigh", "Use", "Wait"});
  dialog->actionName = "Jump";
  dialog->arguments = "2.5";
  dialog->Move(0, 0);
  dialog->Show();
  // The name selects the first item it begins; its description shows.
  EXPECT_EQ(dialog->actions->GetSelection(), 1);
  EXPECT_EQ(dialog->descriptionText->GetLabel(), "Jumps over a gap in front of the player");
  EXPECT_EQ(dialog->argumentsEdit->GetValue(), "2.5");
  Compare(Photograph(dialog), "action_editor");

  struct Case {
    int item;
    const char* description;
  } cases[] = {
      {0, "12"},  // a number, as text
      {3, ""},    // a table is no description
      {4, ""},    // no entry
      {2, ""},    // JumpHigh is not Jump
  };
  for (const Case& c : cases) {
    Select(dialog->actions, c.item);
    EXPECT_EQ(dialog->description, c.description) << c.item;
    EXPECT_EQ(dialog->descriptionText->GetLabel(), c.description) << c.item;
  }

  // Cancel keeps the action and the arguments; OK takes both.
  Select(dialog->actions, 0);
  dialog->argumentsEdit->SetValue("typed");
  EXPECT_TRUE(Press(dialog, wxID_CANCEL));
  EXPECT_EQ(dialog->actionName, "Jump");
  EXPECT_EQ(dialog->arguments, "2.5");
  dialog->Show();
  EXPECT_EQ(dialog->actions->GetSelection(), 1);
  Select(dialog->actions, 0);
  dialog->argumentsEdit->SetValue("typed");
  EXPECT_TRUE(Press(dialog, wxID_OK));
  EXPECT_EQ(dialog->actionName, "Fire");
  EXPECT_EQ(dialog->arguments, "typed");

  // A name no item begins with selects nothing and shows no description.
  dialog->actionName = "Crouch";
  dialog->Show();
  EXPECT_EQ(dialog->actions->GetSelection(), wxNOT_FOUND);
  EXPECT_EQ(dialog->descriptionText->GetLabel(), "");
  Close(dialog);
}

TEST(DialogWindows, NumbersAndLevelNamesAreCheckedWhenOkIsPressed) {
  VEX_ON_VIRTUAL_DISPLAY_ALONE();
  Display display;
  ASSERT_TRUE(display.ok);
  Engine engine;
  ASSERT_TRUE(engine.ok);

  // A number that does not read keeps the prompt open with the message and
  // the old value; one that reads closes it.
  auto* prompt = new CGenerateWaypointsDlg("Generate", "Step:", 1.5f, nullptr);
  prompt->Show();
  EXPECT_EQ(prompt->edit->GetValue(), "1.5");
  prompt->edit->SetValue("abc");
  EXPECT_FALSE(Press(prompt, wxID_OK));
  ASSERT_EQ(engine.boxes.shown.size(), 1u);
  EXPECT_EQ(engine.boxes.shown[0].text, "Please enter a number.");
  EXPECT_EQ(prompt->value, 1.5f);
  prompt->edit->SetValue(" 2.25 ");
  EXPECT_TRUE(Press(prompt, wxID_OK));
  EXPECT_EQ(prompt->value, 2.25f);
  Close(prompt);

  // The save-level dialog: refused names keep it open with their message
  // and save nothing; a good one is saved without the blanks around it.
  ASSERT_TRUE(GScript.DoBuffer("Lev = { _Name = 'tworooms' } saved = ''"
                               " Game.SaveLevel = function(self, name) saved = name end", "=test"));
  struct Case {
    const char* typed;
    const char* message;  // null: saved
    const char* saved;
  } cases[] = {
      {"1abc", "Please enter a valid name.", ""},
      {"   ", "Please enter a valid name.", ""},
      {"../up", "Please enter a valid name.", ""},
      {"  Test  ", nullptr, "Test"},
      {"_test", nullptr, "_test"},
  };
  for (const Case& c : cases) {
    engine.boxes.shown.clear();
    ASSERT_TRUE(GScript.DoBuffer("saved = ''", "=test"));
    auto* save = new CSaveLevelDlg(nullptr, "");
    save->Show();
    EXPECT_EQ(save->edit->GetValue(), "tworooms");
    save->edit->SetValue(c.typed);
    const bool closed = Press(save, wxID_OK);
    EXPECT_EQ(closed, c.message == nullptr) << c.typed;
    if (c.message) {
      ASSERT_EQ(engine.boxes.shown.size(), 1u) << c.typed;
      EXPECT_EQ(engine.boxes.shown[0].text, c.message) << c.typed;
    } else {
      EXPECT_TRUE(engine.boxes.shown.empty()) << c.typed;
    }
    EXPECT_STREQ(GScript.Globals()["saved"].GetString(), c.saved) << c.typed;
    Close(save);
  }
}

// An assertion inside wxWidgets fails the test at once: no box waits for
// an answer until the test's time-out.
TEST(DialogWindows, AWxWidgetsAssertionFailsTheTestInsteadOfOpeningABox) {
  VEX_ON_VIRTUAL_DISPLAY_ALONE();
  Display display;
  ASSERT_TRUE(display.ok);
  EXPECT_NONFATAL_FAILURE(wxFAIL_MSG("a window id out of range"), "a window id out of range");
}

}  // namespace
