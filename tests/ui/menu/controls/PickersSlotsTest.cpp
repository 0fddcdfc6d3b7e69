// The colour and character pickers feeding "PlayerName", the save-game slot
// list (buttons following the selection, tags, rows' records) and the
// player-model item's calls.
#include "tests/ui/menu/controls/ControlFixture.h"
#include "ui/menu/controls/MenuLoadSave.h"
#include "ui/menu/controls/MenuPickers.h"
#include "ui/menu/controls/MenuPlayerModel.h"
#include "ui/menu/controls/MenuTextEdit.h"

namespace {

using controltest::ControlTest;
using controltest::Quad;

// Builds small menus on the shared fixture, feeds them mouse presses, selections and script
// callbacks, and checks the values, quads and logged script calls that result. The tests link the
// pickers to the text field, and the slot list to its three buttons, by nothing but the items'
// names. Reading the log with Calls() also empties it, so a bare call ahead of a step drops the
// notes left by the set-up.
class PickerTest : public ControlTest {
 public:
  void SetUp() override {
    ControlTest::SetUp();
    name = menu->AddTextEdit("PlayerName", "Name", "", 0, "");
    name->SetPosition(100, 100);
    colours = menu->AddColorPicker("ColorPicker", "", "");
    colours->SetPosition(100, 300);
    chars = menu->AddCharPicker("CharPicker", "", "");
    chars->SetPosition(100, 400);
    Frame();
  }
  void Edit() {
    Release(name->GetPixelX() + 3, name->GetPixelY() + 3);
    ASSERT_TRUE(name->IsInEditMode());
  }
  // Frame() runs between the move and the press so that the press finds the mouse at its new
  // place. No release follows: the pickers have to act on the press alone.
  void Press(int x, int y) {
    MoveMouse(x, y);
    Frame();
    menu->MenuScreen::SendEvent(kMenuPress, 1, nullptr);
  }
  // The middle of a character cell.
  void PressCell(int row, int column) {
    // Cells are one W wide and one text height high, 32 to a row from the space on, so a cell's
    // code is 32 + 32 * row + column: (1, 1) gives 65, 'A', and (2, 31) gives 127.
    const int W = TextWidth("W"), T = TextHeight();
    Press(chars->GetPixelX() + column * W + W / 2, chars->GetPixelY() + row * T + T / 2);
  }
  MenuItemTextEdit* name = nullptr;
  MenuItemColorPicker* colours = nullptr;
  MenuItemCharPicker* chars = nullptr;
};

TEST_F(PickerTest, ASwatchColoursTheNextTypedCharacters) {
  Edit();
  // Sixteen swatches share 608 pixels, 38 each: x = 300 is 200 into the row, and 200 / 38 gives
  // swatch 5. Further down, 606 / 38 gives 15, the last one.
  Press(100 + 5 * 38 + 10, 310);
  EXPECT_EQ(colours->GetSelected(), 5);
  EXPECT_EQ(name->GetCurrColor(), 5);
  EXPECT_EQ(chars->GetTextColour(), TextColorTable[5]);
  PressCell(1, 1);  // 'A'
  EXPECT_EQ(std::string(name->GetEditText().AsChar()), "#5A");
  Press(100 + 608 - 2, 310);
  EXPECT_EQ(colours->GetSelected(), 15);
  // The swatch row drawn: the highlight square, then the 16 colours.
  menu->Render();
  std::vector<uint32_t> squares;
  for (const Quad& q : Quads())
    if (q.primitives == 2 && q.texture == 0) squares.push_back(q.colour);
  ASSERT_EQ(squares.size(), 17u);
  EXPECT_EQ(squares[0], 0xFFFFCB8Bu);
  for (int i = 0; i < 16; ++i) EXPECT_EQ(squares[size_t(i) + 1], TextColorTable[i]);
}

TEST_F(PickerTest, CellsTypeTheirCharacterAndTheRightAreaDeletesOrConfirms) {
  Edit();
  PressCell(0, 1);
  EXPECT_EQ(std::string(name->GetEditText().AsChar()), "!");
  PressCell(0, 3);   // '#': refused by the field
  PressCell(2, 31);  // 127: not typed
  // The picker records the cell even when nothing reaches the field, so the unchanged text is not
  // a missed press.
  EXPECT_EQ(chars->GetLastPicked(), 127);
  PressCell(1, 2);
  EXPECT_EQ(std::string(name->GetEditText().AsChar()), "!B");
  // 35 widths lie past the 32 columns of cells, in the area whose top deletes and whose bottom
  // confirms.
  const int right = chars->GetPixelX() + 35 * TextWidth("W");
  Press(right, chars->GetPixelY() + 3);
  EXPECT_EQ(std::string(name->GetEditText().AsChar()), "!");
  EXPECT_TRUE(name->IsInEditMode());
  Press(right, chars->GetPixelY() + chars->GetHeight() - 3);
  EXPECT_FALSE(name->IsInEditMode()) << "the lower right area is Return";
  PressCell(0, 2);
  EXPECT_EQ(std::string(name->GetEditText().AsChar()), "!") << "not editing: nothing typed";
  EXPECT_EQ(chars->GetLastPicked(), '"');
}

TEST_F(PickerTest, WithoutAPlayerNameThePickersChangeOnlyThemselves) {
  // Clear() drops the items SetUp made: colours and chars are set anew, and name must not be used
  // from here on.
  menu->Clear();
  colours = menu->AddColorPicker("ColorPicker", "", "");
  colours->SetPosition(100, 300);
  chars = menu->AddCharPicker("CharPicker", "", "");
  chars->SetPosition(100, 400);
  // An item called PlayerName does exist here but is a button, so the pickers can't go by the name
  // alone.
  menu->AddTextButton("PlayerName", "not a text field", "")->SetPosition(100, 100);
  Frame();
  Press(100 + 3 * 38 + 10, 310);
  EXPECT_EQ(colours->GetSelected(), 3);
  PressCell(1, 1);
  EXPECT_EQ(chars->GetLastPicked(), 'A');
}

class SlotsTest : public ControlTest {
 public:
  void SetUp() override {
    ControlTest::SetUp();
    // Rows 0 and 2 below start with two of these prefixes; row 1 has no texts and stands for an
    // empty slot.
    GScript.DoString(
        "TXT = {Menu = {AutoPrefix = '[auto]', CheckptPrefix = '[checkpoint]', "
        "QuickPrefix = '[quick]'}}");
    for (const char* button : {"LoadButton", "SaveButton", "DeleteButton"})
      menu->AddTextButton(button, button, "")->SetPosition(100, 700);
    slots = menu->AddLoadSave("slots", false);
    slots->SetPosition(100, 100);
    slots->SetMaxHeight(5 * TextHeight() + 5);
    slots->AddSlot("slot0", "[checkpoint] Hall", "Level 1", "12:00", "1");
    slots->AddSlot("empty", "", "", "", "");
    slots->AddSlot("slot2", "[auto] Store", "Level 2", "13:00", "2");
    Frame();
  }
  std::string Enabled() {
    std::string out;
    for (const char* button : {"LoadButton", "SaveButton", "DeleteButton"})
      if (!menu->FindItem(button)->IsDisabled()) out += std::string(button) + " ";
    return out;
  }
  MenuItemLoadSave* slots = nullptr;
};

TEST_F(SlotsTest, TheButtonsFollowTheSelectedRow) {
  // An empty slot can only be saved to, a filled one can be loaded and deleted too, and allowSave
  // governs the Save button alone.
  struct Case {
    int row;  // -1: none
    bool allowSave;
    const char* enabled;
  };
  const Case cases[] = {
      {-1, true, ""},
      {1, true, "SaveButton "},
      {1, false, ""},
      {0, true, "LoadButton SaveButton DeleteButton "},
      {2, false, "LoadButton DeleteButton "},
  };
  for (const Case& c : cases) {
    ASSERT_TRUE(slots->SetSelectedIndex(c.row));
    slots->SetAllowSave(c.allowSave);
    Frame();
    EXPECT_EQ(Enabled(), c.enabled) << "row " << c.row << " allow " << c.allowSave;
  }
  // -1 clears the selection and is accepted; 3, the row count, and -2 are refused.
  EXPECT_FALSE(slots->SetSelectedIndex(3));
  EXPECT_FALSE(slots->SetSelectedIndex(-2));
}

TEST_F(SlotsTest, RowsCarryTheirColumnsAndTheTagsAreColoured) {
  EXPECT_FALSE(slots->AddSlot("slot0", "again", "", "", "")) << "a caption once";
  EXPECT_EQ(slots->GetNumItems(), 3);
  ASSERT_NE(slots->GetSlot(2), nullptr);
  EXPECT_EQ(slots->GetSlot(2)->columns[1], String("Level 2"));
  EXPECT_EQ(slots->GetSlot(3), nullptr);
  // 0x1234 points to no object, so the list must not follow or free it and has to keep a record of
  // its own for the row.
  EXPECT_TRUE(slots->AddItem("plain", reinterpret_cast<void*>(0x1234)));
  ASSERT_NE(slots->GetSlot(3), nullptr) << "the list keeps only its own records";
  EXPECT_TRUE(slots->RemoveItem(3));
  menu->Render();
  std::vector<uint32_t> tags;
  for (const Quad& q : Quads())
    if (q.primitives > 2 && (q.colour == 0xFFE51010u || q.colour == 0xFFB8B8B8u))
      tags.push_back(q.colour);
  EXPECT_EQ(tags, (std::vector<uint32_t>{0xFFE51010u, 0xFFB8B8B8u}));
  slots->RemoveAll();
  EXPECT_EQ(slots->GetNumItems(), 0);
}

TEST_F(ControlTest, ThePlayerModelAsksTheScriptsEveryFrameAndReleasesOnce) {
  menu->AddPlayerModel("Model");
  // Pasted into Lua source, this name would close the string and call os.exit; it comes back whole
  // in the log, so it travels as a value.
  menu->AddPlayerModel("it's');os.exit('");
  Calls();
  menu->Render();
  menu->Render();
  EXPECT_EQ(Calls(),
            "render:Model|render:it's');os.exit('|version|render:Model|"
            "render:it's');os.exit('|version");
  menu->Clear();
  EXPECT_EQ(Calls(), "release:Model|release:it's');os.exit('");
  menu->Render();
  EXPECT_EQ(Calls(), "version");
}

// A failing callback goes to the script-error report and the menu goes
// on, whether the engine called in at the top or a script's call into the
// menu did (an error there once unwound through the menu's own frames,
// leaving items half released).
MenuScreen* clearedMenu = nullptr;

TEST_F(ControlTest, AFailingCallbackIsReportedAndTheMenuGoesOn) {
  // The callback notes its name before it fails, so each release is logged ahead of the alert its
  // error raises.
  GScript.DoString(
      "function _ALERT(message) note('alert') end "
      "function VexMenu:ReleasePlayerModel(name) note('release:' .. name) error('broken') end");
  clearedMenu = menu.get();
  GScript.RegisterFunction("ClearTheMenu", [](lua_State*) -> int {
    clearedMenu->Clear();
    return 0;
  });
  for (const bool fromScript : {false, true}) {
    SCOPED_TRACE(fromScript ? "from a script" : "from the engine");
    menu->AddPlayerModel("A");
    menu->AddPlayerModel("B");
    Calls();
    if (fromScript)
      ASSERT_TRUE(GScript.DoBuffer("ClearTheMenu() note('after')", "=clear"));
    else
      menu->Clear();
    // B is still released after A's callback failed, and 'after' shows that the calling script
    // itself was not stopped.
    EXPECT_EQ(Calls(), std::string("release:A|alert|release:B|alert") +
                           (fromScript ? "|after" : ""));
    EXPECT_EQ(menu->ItemCount(), 0);
  }
  // A callback the scripts never defined is reported the same way.
  GScript.DoString("VexMenu.RenderPlayerModel = nil");
  menu->AddPlayerModel("C");
  Calls();
  menu->Render();
  EXPECT_EQ(Calls(), "alert|version");
  // The pointer must not outlive the menu, which belongs to the fixture.
  clearedMenu = nullptr;
}

}  // namespace
