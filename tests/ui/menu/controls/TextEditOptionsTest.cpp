// The text field (colour-code composition, the cursor and deleting keys,
// starting and ending editing, Return writing the configuration), the
// number and password fields, and the option buttons.
#include <cstring>

#include "tests/ui/menu/controls/ControlFixture.h"
#include "ui/menu/controls/MenuOptions.h"
#include "ui/menu/controls/MenuSlider.h"
#include "ui/menu/controls/MenuTextEdit.h"

namespace {

using controltest::ControlTest;
using controltest::Quad;

// Checks text fields and option buttons on the fixture's menu, partly by calling a field's editing
// methods directly and partly by sending keys and clicks through the menu. Text is compared in its
// stored form, where a colour is "#" and a digit in front of the characters it colours, and cursor
// positions count those bytes too. Editing starts with a mouse release on the field and ends with
// Return, a click elsewhere or the start of another field. What the scripts were asked to do is
// read from the call log, which is emptied by each reading.
class TextEditTest : public ControlTest {
 public:
  MenuItemTextEdit* Field(const char* name = "PlayerName", const char* text = "",
                          int maxLength = 0) {
    MenuItemTextEdit* field = menu->AddTextEdit(name, "Name", "", maxLength, text);
    field->SetPosition(100, 100);
    return field;
  }
  // Call this after the field is placed, as the frame must run before its pixel position is used.
  // A failed ASSERT returns only from this helper, not from the test that called it.
  void StartEditing(MenuItemTextEdit* field) {
    Frame();
    Release(field->GetPixelX() + 3, field->GetPixelY() + 3);
    ASSERT_TRUE(field->IsInEditMode());
  }
  static std::string Text(const MenuItemTextEdit& field) { return field.GetEditText().AsChar(); }
};

TEST_F(TextEditTest, TypedCharactersTakeTheCurrentColour) {
  struct Case {
    const char* before;
    int cursor;  // -1: at the end
    int colour;
    const char* typed;
    const char* after;
    int cursorAfter;
  };
  // A code is written only where the colour changes. Typing x in colour 2 at position 4 of
  // "#4abcd" gives "#4ab#2x#4cd": the old colour is restated for "cd", and the cursor ends at 4 +
  // 3 + 2 = 9, behind the restated code. Colour 0 on uncoloured text adds no code.
  const Case cases[] = {
      {"", -1, 4, "ab", "#4ab", 4},
      {"#4ab", -1, 2, "c", "#4ab#2c", 7},
      {"#4abcd", 4, 2, "x", "#4ab#2x#4cd", 9},
      {"#4abcd", 4, 4, "x", "#4abxcd", 5},
      {"#4ab#2", -1, 2, "c", "#4ab#2c", 7},  // the code before the cursor goes with the character
      {"ab", -1, 0, "c", "abc", 3},
      {"#2a#4c", 5, 2, "b", "#2ab#4c", 6},  // the cursor stays after the code
      {"#4ab", 2, 4, "x", "#4xab", 3},
  };
  for (const Case& c : cases) {
    MenuItemTextEdit* field = Field("Field", c.before);
    // With -1 the cursor is left where the new field puts it, which is the end of the text.
    if (c.cursor >= 0) field->SetCursor(c.cursor);
    field->SetCurrColor(c.colour);
    for (const char* p = c.typed; *p; ++p) field->OnPrintable((unsigned char)*p, false);
    EXPECT_EQ(Text(*field), c.after) << c.before << " + " << c.typed;
    EXPECT_EQ(field->GetCursor(), c.cursorAfter) << c.before << " + " << c.typed;
    menu->Clear();
  }
}

TEST_F(TextEditTest, TheVisibleLengthIgnoresCodesAndLimitsTyping) {
  MenuItemTextEdit* field = Field("Field", "#4ab#2c", 3);
  // "#4ab#2c" is seven bytes but shows three characters, so a limit of 3 is already reached and
  // the next character is refused.
  EXPECT_EQ(field->GetTextLength(), 3);
  field->OnPrintable('d', false);
  EXPECT_EQ(Text(*field), "#4ab#2c");
  for (int refused : {int('#'), 0x1F, 0x80, 0xFF}) {
    // A limit of 0 means none, so the refusals that follow are due to the character alone. A typed
    // "#" would otherwise read as the start of a colour code.
    field->SetMaxLength(0);
    field->OnPrintable((unsigned char)refused, false);
    EXPECT_EQ(Text(*field), "#4ab#2c") << refused;
  }
  // The text never passes its buffer.
  field->SetEditText(String(std::string(MenuItemTextEdit::kMaxText, 'a').c_str()));
  field->OnPrintable('b', false);
  EXPECT_EQ(int(Text(*field).size()), MenuItemTextEdit::kMaxText);
}

TEST_F(TextEditTest, CursorAndDeletingKeysStepOverCodes) {
  enum Op { kLeft, kRight, kBack, kDelete, kHome, kEnd };
  struct Case {
    const char* text;
    int cursor;
    Op op;
    const char* after;
    int cursorAfter;
  };
  // The cursor rests behind a code, not in front of it: in "#4ab#2c" Left goes from 6 to 3, over
  // "b" and "#2" together, and Right goes from 3 to 6. Deleting drops a code once it colours
  // nothing: Backspace at 7 turns "#4ab#2c" into "#4ab", but "#4ab#2cd" into "#4ab#2d", since "d"
  // still needs it. With nothing to delete on that side, text and cursor stay.
  const Case cases[] = {
      {"#4ab#2c", 7, kLeft, "#4ab#2c", 6},
      {"#4ab#2c", 6, kLeft, "#4ab#2c", 3},
      {"#4ab", 2, kLeft, "#4ab", 2},
      {"ab", 0, kLeft, "ab", 0},
      {"#4ab#2c", 3, kRight, "#4ab#2c", 6},
      {"#4ab#2c", 6, kRight, "#4ab#2c", 7},
      {"#4ab#2c", 7, kRight, "#4ab#2c", 7},
      {"#4ab#2c", 7, kBack, "#4ab", 4},
      {"#4ab#2cd", 7, kBack, "#4ab#2d", 6},
      {"#4a", 3, kBack, "", 0},
      {"ab", 2, kBack, "a", 1},
      {"#4ab#2c", 6, kBack, "#4a#2c", 5},
      {"#2a#4b", 5, kBack, "#4b", 2},
      {"#4a", 2, kBack, "#4a", 2},
      {"ab", 0, kBack, "ab", 0},
      {"", 0, kBack, "", 0},
      {"#2b#3c", 2, kDelete, "#3c", 2},
      {"#2b", 2, kDelete, "", 0},
      {"abc", 1, kDelete, "ac", 1},
      {"abc", 3, kDelete, "abc", 3},
      {"#4ab", 4, kHome, "#4ab", 2},
      {"ab", 1, kEnd, "ab", 2},
  };
  for (const Case& c : cases) {
    MenuItemTextEdit* field = Field("Field", c.text);
    field->SetCursor(c.cursor);
    // Confirms the starting position first, so a moved cursor is not mistaken for a fault of the
    // operation.
    ASSERT_EQ(field->GetCursor(), c.cursor) << c.text;
    switch (c.op) {
      case kLeft:
        field->OnCursorLeft();
        break;
      case kRight:
        field->OnCursorRight();
        break;
      case kBack:
        field->OnBackspace();
        break;
      case kDelete:
        field->OnDelete();
        break;
      case kHome:
        field->OnHome();
        break;
      case kEnd:
        field->OnEnd();
        break;
    }
    // The operation prints as its number in the enum, from 0 for kLeft to 5 for kEnd.
    EXPECT_EQ(Text(*field), c.after) << c.text << " op " << c.op << " at " << c.cursor;
    EXPECT_EQ(field->GetCursor(), c.cursorAfter) << c.text << " op " << c.op << " at " << c.cursor;
    menu->Clear();
  }
}

TEST_F(TextEditTest, KeysReachTheFieldOnlyWhileItIsEdited) {
  MenuItemTextEdit* field = Field("Field", "");
  Frame();
  EXPECT_FALSE(Key('A')) << "not editing";
  StartEditing(field);
  EXPECT_TRUE(menu->GetActiveTextEdit());
  EXPECT_TRUE(Key('A'));
  // A held key types like a first press.
  EXPECT_TRUE(Key('B', kMenuHeld));
  EXPECT_FALSE(Key(121)) << "F10 is left to others";
  EXPECT_FALSE(Key(0x70)) << "F1 types nothing";
  // These are Windows key codes, not characters: 37 is Left, 8 Backspace, 36 Home and 46 Delete.
  // Left puts the cursor between "a" and "b" for the space; Backspace takes the space out again,
  // Home goes to the start and Delete removes "a".
  EXPECT_TRUE(Key(37));
  EXPECT_TRUE(Key(' '));
  EXPECT_EQ(Text(*field), "a b");
  EXPECT_TRUE(Key(8));
  EXPECT_TRUE(Key(36));
  EXPECT_TRUE(Key(46));
  EXPECT_EQ(Text(*field), "b");
  Calls();
  // A click elsewhere ends editing without writing (no helpers on the page).
  Release(900, 700);
  EXPECT_FALSE(field->IsInEditMode());
  EXPECT_FALSE(menu->GetActiveTextEdit());
  EXPECT_EQ(Calls(), "version");
}

TEST_F(TextEditTest, AClickElsewhereEndsEditingOnlyWithAllOrNoneOfTheHelpers) {
  MenuItemTextEdit* field = Field("Field", "");
  menu->AddTextButton("BackButton", "Back", "")->SetPosition(100, 600);
  StartEditing(field);
  Release(900, 700);
  EXPECT_TRUE(field->IsInEditMode()) << "one of the four helpers: editing goes on";
  // The name's length spreads the buttons out: 8, 11 and 10 letters give rows at 700, 850 and 800,
  // clear of the Back button at 600. They also stay far from the click at x = 900.
  for (const char* helper : {"OKButton", "ColorPicker", "CharPicker"})
    menu->AddTextButton(helper, helper, "")->SetPosition(100, 300 + 50 * int(strlen(helper)));
  Frame();
  MenuItem* back = menu->FindItem("BackButton");
  Release(back->GetPixelX() + 2, back->GetPixelY() + 2);
  EXPECT_TRUE(field->IsInEditMode()) << "a click on a helper";
  Release(900, 700);
  EXPECT_FALSE(field->IsInEditMode());
}

TEST_F(TextEditTest, StartingAnotherFieldConfirmsTheFirst) {
  // The field clicked second hears the click first.
  MenuItemTextEdit* second = menu->AddTextEdit("Second", "Other", "", 0, "two");
  second->SetPosition(100, 300);
  MenuItemTextEdit* first = Field("First", "one");
  first->SetConfigOption("First");
  StartEditing(first);
  Calls();
  Release(second->GetPixelX() + 3, second->GetPixelY() + 3);
  EXPECT_FALSE(first->IsInEditMode());
  EXPECT_TRUE(second->IsInEditMode());
  // The second field is already editing when the first one ends, so ending the first must not
  // clear the menu's mark of an active field.
  EXPECT_TRUE(menu->GetActiveTextEdit()) << "the second one is being edited";
  // One save only: the first field has a configuration option and the second has none.
  EXPECT_EQ(Calls(), "version|save");
  GScript.DoString("first = Cfg.First");
  EXPECT_STREQ(GScript.Globals()["first"].GetString(), "one");
}

TEST_F(TextEditTest, ReturnStoresTheTextInTheConfigurationAsAValue) {
  // Quotes, a backslash and closing brackets would end or alter a Lua string if the text were
  // pasted into a chunk. Each must come back from Cfg byte for byte, colour code included.
  const char* const texts[] = {"Bob", "Bob'] = 1; os.exit() --", "a\\' ]] #4x"};
  for (const char* value : texts) {
    MenuItemTextEdit* field = Field("Field", value);
    field->SetConfigOption("PlayerName");
    StartEditing(field);
    Calls();
    EXPECT_TRUE(Key(13));
    EXPECT_FALSE(field->IsInEditMode());
    // No frame runs between emptying the log and Return, so there is no "version" here.
    EXPECT_EQ(Calls(), "save");
    GScript.DoString("stored = Cfg.PlayerName");
    EXPECT_STREQ(GScript.Globals()["stored"].GetString(), value);
    menu->Clear();
  }
  MenuItemTextEdit* plain = Field("Plain", "x");
  plain->OnEnter();
  EXPECT_EQ(Calls(), "") << "no config option: nothing written";
}

TEST_F(TextEditTest, ASpaceInAPlayerNameKeepsTheColourOfWhatFollows) {
  MenuItemTextEdit* field = Field("PlayerName", "#4ab");
  field->OnCursorLeft();  // after a
  Frame();                // the colour under the cursor: 4
  EXPECT_EQ(field->GetUnderCursorColor(), 4);
  field->SetCurrColor(2);
  field->OnPrintable(' ', false);
  // A letter typed here in colour 2 would give "#4a#2x#4b". The space gets no code of its own, yet
  // "#4" is restated for "b", and the cursor stands behind it at 4 + 2 = 6.
  EXPECT_EQ(Text(*field), "#4a #4b");
  EXPECT_EQ(field->GetCursor(), 6);
}

TEST_F(TextEditTest, TheNumberFieldTakesDigitsOnly) {
  MenuItemTextEdit* field = menu->AddNumEdit("Port", "Port", "", 0, "");
  field->SetPosition(100, 100);
  StartEditing(field);
  // The key counts as handled although it adds nothing, so it does not pass on to others while the
  // field is edited.
  EXPECT_TRUE(Key('A')) << "swallowed";
  EXPECT_TRUE(Key('1'));
  EXPECT_TRUE(Key('Z'));
  EXPECT_TRUE(Key('0'));
  EXPECT_EQ(Text(*field), "10");
  field->SetEditText("");
  EXPECT_TRUE(Key(13));
  // Return on an empty number field puts in a zero, so that it does not end editing without a
  // number.
  EXPECT_EQ(Text(*field), "0");
  EXPECT_FALSE(field->IsInEditMode());
}

TEST_F(TextEditTest, ThePasswordShowsOneStarPerByte) {
  MenuItemTextEdit* field = menu->AddPassword("Pass", "Pass", "", 0, "abc");
  field->SetPosition(100, 100);
  Frame();
  menu->Render();
  std::vector<int> glyphs;
  // A glyph is two triangles, so half the primitives is the number of characters in a text. The
  // test for more than 2 leaves out single quads, and would leave out a text of one character as
  // well.
  for (const Quad& q : Quads())
    if (q.primitives > 2) glyphs.push_back(q.primitives / 2);
  // The caption twice (the base item's and the field's), then three stars.
  EXPECT_EQ(glyphs, (std::vector<int>{4, 4, 3}));
}

class OptionTest : public ControlTest {};

TEST_F(OptionTest, TextOptionsAskTheScriptsToSwapTheirValue) {
  MenuItemTextButtonEx* option = menu->AddTextButtonEx("Detail", "Detail", "", "High");
  option->SetPosition(100, 100);
  EXPECT_EQ(option->GetText(), String("Detail: High"));
  option->ChangeValue("Low");
  EXPECT_EQ(option->GetText(), String("Detail: Low"));
  Frame();
  Calls();
  Click(option->GetPixelX() + 3, option->GetPixelY() + 3, 2);
  // The number after the name tells the scripts which button was used: 0 for the right, 1 for the
  // left. The swap request comes first, then the apply chunk if one is required, then the notice
  // of the change.
  EXPECT_EQ(Calls(), "version|swap:Detail:0|change:Detail");
  option->ApplyRequired(true);
  Click(option->GetPixelX() + 3, option->GetPixelY() + 3, 1);
  EXPECT_EQ(Calls(), "version|swap:Detail:1|apply|change:Detail");
  Click(900, 700, 1);
  EXPECT_EQ(Calls(), "version");
  menu->Clear();
  // The item's name alone decides this case: a click on "GraphicsQuality" asks for the swap but
  // sends no notice of a change.
  MenuItemTextButtonEx* quality = menu->AddTextButtonEx("GraphicsQuality", "Quality", "", "Max");
  quality->SetPosition(100, 100);
  Click(quality->GetPixelX() + 3, quality->GetPixelY() + 3, 1);
  EXPECT_EQ(Calls(), "version|swap:GraphicsQuality:1") << "no after-change call";
}

TEST_F(OptionTest, ANumberRangeStopsAtItsBounds) {
  struct Case {
    int min, max, value;
    int code;
    int expected;
  };
  // Button 1 counts up and button 2 down, and a step past a bound leaves the value alone. A
  // maximum of -1 means no upper bound, so 99 goes on to 100.
  const Case cases[] = {
      {1, 4, 4, 1, 4}, {1, 4, 4, 2, 3}, {1, 4, 1, 2, 1}, {1, 4, 2, 1, 3}, {1, -1, 99, 1, 100}};
  for (const Case& c : cases) {
    MenuItemNumRange* range = menu->AddNumRange("Bots", "Bots", "", c.min, c.max, c.value);
    range->SetPosition(100, 100);
    Click(range->GetPixelX() + 3, range->GetPixelY() + 3, c.code);
    EXPECT_EQ(range->GetValue(), c.expected) << c.value << " button " << c.code;
    EXPECT_EQ(range->GetText(), String("Bots: ") + String(std::to_string(c.expected).c_str()));
    menu->Clear();
  }
}

TEST_F(OptionTest, TheImageOptionCyclesThroughItsImages) {
  WriteTexture("HUD/c1", 16, 16);
  WriteTexture("HUD/c2", 16, 16);
  WriteTexture("HUD/c3", 16, 16);
  MenuItemImageButtonEx* option = menu->AddImageButtonEx("Cross", "", "", 0);
  option->SetPosition(300, 300);
  Frame();
  EXPECT_FALSE(option->UnderMouse());
  MoveMouse(300, 300);
  Frame();
  EXPECT_FALSE(option->UnderMouse()) << "no images: never under the mouse";
  menu->Render();
  EXPECT_TRUE(QuadsOf(0).empty() && Quads().size() == 0u) << "draws nothing";
  EXPECT_FALSE(option->AddImage(""));
  for (const char* name : {"HUD/c1", "HUD/c2", "HUD/c3"}) EXPECT_TRUE(option->AddImage(name));
  // The index starts at 0 and wraps both ways: left clicks go 1, 2, 0, then right clicks go 2, 1.
  // It ends on 1, which is why "HUD/c2" is the picture looked for below.
  const struct {
    int code;
    int index;
  } steps[] = {{1, 1}, {1, 2}, {1, 0}, {2, 2}, {2, 1}};
  for (const auto& s : steps) {
    // The click falls 2 pixels left of the drawn picture, which starts at 292, so it also relies
    // on a hit area wider than the picture.
    Click(300 - 10, 300 + 10, s.code);
    EXPECT_EQ(option->GetCurrent(), s.index);
  }
  // The slider of this name sets the picture's opacity: 50 of 100 gives alpha 0x7F, and the colour
  // stays white.
  menu->AddSlider("Crosshair", "", "", 0, 100, false, 50, 100, 100)->SetPosition(0, 0);
  Frame();
  menu->Render();
  const std::vector<Quad> drawn = QuadsOf(Handle("HUD/c2"));
  ASSERT_EQ(drawn.size(), 1u);
  EXPECT_EQ(drawn[0].colour, 0x7FFFFFFFu);
  // The position is the picture's centre, so a width of 16 starts 8 pixels to the left of it.
  EXPECT_EQ(int(drawn[0].x), 300 - 8);
}

}  // namespace
