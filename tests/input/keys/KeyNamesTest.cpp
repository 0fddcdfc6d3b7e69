// Key codes from physical keys, the three name tables and the lookups
// between names and codes, printable characters and the keyboard layout.
#include <cstdlib>
#include <string>

#include "tests/input/InputFixture.h"

namespace {

using Key = FakeInputDevice;

class KeyNamesTest : public InputTest {
 protected:
  // The base class has already built an input system, but without this TXT. The localized names
  // are read at construction, so a second one is made after the table exists. The table is kept
  // small on purpose: keys left out of it show what a missing entry gives.
  void SetUp() override {
    InputTest::SetUp();
    Run(R"(TXT = {None = "Keine", Keys = {LeftShift = "Umschalt links", Space = "Leertaste",
                                          MouseWheelForward = "Rad vor"}})");
    MakeInput();
  }
  // AsChar may give a null pointer, from which a std::string must not be built, so null becomes an
  // empty string.
  static std::string S(const String& text) { return text.AsChar() ? text.AsChar() : ""; }
};

TEST(KeyCodes, PhysicalKeysGiveTheCodesOfTheOriginalDirectInputPath) {
  struct Case {
    int scancode;
    int code;
    const char* key;
  };
  // Scancodes are USB keyboard usages, and code 0 means that the key has none. There is no fixed
  // offset between the two: usages 30 and 39 are the digits 1 and 0, whose codes are 49 and 48.
  // The Shift and Control keys give the code of their side, not the general one.
  const Case cases[] = {
      {4, 'A', "A"},
      {29, 'Z', "Z"},
      {30, '1', "1"},
      {39, '0', "0"},
      {40, 13, "Return"},
      {88, 252, "keypad Enter"},
      {53, 223, "the key left of 1"},
      {70, 0, "Print Screen"},
      {95, 103, "keypad 7, whatever Num Lock says"},
      {98, 96, "keypad 0"},
      {99, 110, "keypad ."},
      {74, 36, "Home"},
      {224, 162, "Left Control"},
      {228, 163, "Right Control"},
      {230, 165, "Right Alt (AltGr)"},
      {225, 160, "Left Shift"},
      {227, 0, "left Windows key"},
      {101, 0, "menu key"},
      {100, 0, "the ISO key left of Z"},
      {104, 0, "F13"},
      {58, 112, "F1"},
      {69, 123, "F12"},
      {-1, 0, "negative"},
      {232, 0, "past the keyboard usages"},
      {100000, 0, "far out"},
  };
  for (const Case& c : cases) EXPECT_EQ(KeyCodeFromScancode(c.scancode), c.code) << c.key;
}

TEST(KeyCodes, CodesLeadBackToTheirFirstKey) {
  EXPECT_EQ(ScancodeFromKeyCode('A'), 4);
  // The general Shift and Control codes belong to no single key, so they lead back to the left
  // one. Mouse buttons and codes without a key give 0.
  EXPECT_EQ(ScancodeFromKeyCode(kKeyShift), 225);
  EXPECT_EQ(ScancodeFromKeyCode(kKeyControl), 224);
  EXPECT_EQ(ScancodeFromKeyCode(220), 49);
  EXPECT_EQ(ScancodeFromKeyCode(kKeyMouseLeft), 0);
  EXPECT_EQ(ScancodeFromKeyCode(44), 0);
  EXPECT_EQ(ScancodeFromKeyCode(256), 0);
  EXPECT_EQ(KeyCodeFromButton(0), kKeyMouseLeft);
  EXPECT_EQ(KeyCodeFromButton(1), kKeyMouseRight);
  EXPECT_EQ(KeyCodeFromButton(2), kKeyMouseMiddle);
  EXPECT_EQ(KeyCodeFromButton(3), 0);
}

TEST(KeyCodes, TheKeyboardLayoutFollowsTheLocaleAndIsUSEnglishWhenUnknown) {
  struct Case {
    const char* locale;
    unsigned layout;
  };
  // The language number stands in both halves: 0x0407 for German gives 0x04070407. Whatever
  // follows the dot or the at sign is ignored, a bare language is enough, and anything unknown,
  // empty or null falls back to 0x0409.
  const Case cases[] = {
      {"de_DE.UTF-8", 0x04070407}, {"de_AT.UTF-8", 0x0c070c07},
      {"fr", 0x040c040c},          {"en_GB.UTF-8@euro", 0x08090809},
      {"pl_PL", 0x04150415},       {"xx_YY", 0x04090409},
      {"C", 0x04090409},           {"", 0x04090409},
      {nullptr, 0x04090409},
  };
  for (const Case& c : cases)
    EXPECT_EQ(KeyboardLayoutFromLocale(c.locale), c.layout) << (c.locale ? c.locale : "null");
}

TEST_F(KeyNamesTest, NamesAreFoundIgnoringCaseAtTheLowestCode) {
  struct Case {
    const char* name;
    int code;
  };
  // An unknown name gives 0, just like "None", so callers cannot tell the two apart by the code.
  const Case english[] = {
      {"LEFT SHIFT", 160}, {"Shift", 16},      {"left mouse button", 1},
      {"None", 0},         {"no such key", 0}, {"", 0},
      {"~", 192},          {"a", 'A'},         {"Numpad Enter", 252},
      {"F12", 123},
  };
  for (const Case& c : english) EXPECT_EQ(input->GetKeyByName(c.name), c.code) << c.name;
  const Case shortNames[] = {
      {"WheelFwd", 253}, {"a", 'A'}, {"lshift", 160}, {"Tilde", 192}, {"None", 0}, {"x y", 0},
  };
  for (const Case& c : shortNames) EXPECT_EQ(input->GetKeyByShortName(c.name), c.code) << c.name;
}

TEST_F(KeyNamesTest, EveryCodeHasThreeNamesWithTheLocalizedOnesFromTXT) {
  EXPECT_EQ(S(input->GetKeyNameEng(223)), "None");
  EXPECT_EQ(S(input->GetKeyNameEng(192)), "~");
  EXPECT_EQ(S(input->GetKeyName(192)), "~");
  EXPECT_EQ(S(input->GetKeyName(160)), "Umschalt links");
  EXPECT_EQ(S(input->GetKeyName(32)), "Leertaste");
  EXPECT_EQ(S(input->GetKeyName(0)), "Keine");
  EXPECT_EQ(S(input->GetKeyName(223)), "Keine");
  // Letters and function keys get their localized name without any entry in TXT.
  EXPECT_EQ(S(input->GetKeyName('Q')), "Q");
  EXPECT_EQ(S(input->GetKeyName(116)), "F5");
  // A key whose TXT entry is missing has an empty localized name.
  EXPECT_EQ(S(input->GetKeyName(27)), "");
  EXPECT_EQ(S(input->GetShortName(254)), "WheelBack");
  EXPECT_EQ(S(input->GetKeyNameByEngName("mouse wheel forward")), "Rad vor");
  // An unknown English name leads to code 0, so the answer is that code's name in the table asked
  // for: "Keine" here, "None" among the short names.
  EXPECT_EQ(S(input->GetKeyNameByEngName("nothing")), "Keine");
  EXPECT_EQ(S(input->GetShortNameByEngName("Right Ctrl")), "RCtrl");
  EXPECT_EQ(S(input->GetShortNameByEngName("nothing")), "None");
}

TEST_F(KeyNamesTest, WithoutTXTTheLocalizedNamesAreEmptyAndTheOthersStand) {
  Run("TXT = nil");
  MakeInput();
  EXPECT_EQ(S(input->GetKeyName(160)), "");
  EXPECT_EQ(S(input->GetKeyName(0)), "");
  EXPECT_EQ(S(input->GetKeyName('7')), "7");
  EXPECT_EQ(input->GetKeyByName("Left Shift"), 160);
}

TEST_F(KeyNamesTest, PrintableKeysFollowTheLayoutAndShift) {
  // The fake layout is indexed by scancode, while the calls below take key codes. 'A' goes to
  // scancode 4 and gives 'a'; code 96 goes to 98 and gives '0'.
  device.characters = {{4, 'a'}, {44, ' '}, {40, '\r'}, {98, '0'}};
  EXPECT_TRUE(input->IsKeyPrintable('A'));
  EXPECT_EQ(input->KeyToPrintable('A'), 'a');
  device.shift = true;
  EXPECT_EQ(input->KeyToPrintable('A'), 'A');
  EXPECT_EQ(input->KeyToPrintable(' '), ' ');
  EXPECT_EQ(input->KeyToPrintable(96), '0');
  EXPECT_FALSE(input->IsKeyPrintable(kKeyLeftShift));
  EXPECT_FALSE(input->IsKeyPrintable(kKeyMouseLeft));
  // Code 44 has no key. It must not be mistaken for scancode 44, which has a character in the
  // table above.
  EXPECT_FALSE(input->IsKeyPrintable(44));
  EXPECT_EQ(input->KeyToPrintable(255), 0);
}

TEST_F(KeyNamesTest, TheKeyboardLayoutBoxShowsLanguageThenDevice) {
  const char* saved = std::getenv("LC_ALL");
  // The value is copied because setenv may invalidate the pointer from getenv. The variable is put
  // back before the first ASSERT, which could leave the test early.
  const std::string previous = saved ? saved : "";
  setenv("LC_ALL", "fr_CA.UTF-8", 1);
  EXPECT_EQ(input->GetKBType(), 1);
  if (saved)
    setenv("LC_ALL", previous.c_str(), 1);
  else
    unsetenv("LC_ALL");
  ASSERT_EQ(boxes.shown.size(), 1u);
  EXPECT_EQ(boxes.shown[0].caption, "Keyboard layout");
  // The layout is 0x0c0c0c0c, shown as its two halves in hexadecimal without leading zeros.
  EXPECT_EQ(boxes.shown[0].text, "0xc0c - 0xc0c");
}

TEST_F(KeyNamesTest, KeysDownNowAreAnsweredWithTheSignBitWhateverThePassesSaw) {
  // No pass runs in this test, so the answers can only come from the device itself. The general
  // Shift code must look at both sides, since it leads back to the left key alone.
  device.keysDown = {229};  // Right Shift
  device.buttonsDown = {1};
  EXPECT_EQ(input->GetAsyncKeyState(kKeyRightShift), -32768);
  EXPECT_EQ(input->GetAsyncKeyState(kKeyShift), -32768);
  EXPECT_EQ(input->GetAsyncKeyState(kKeyLeftShift), 0);
  EXPECT_EQ(input->GetAsyncKeyState(kKeyMouseRight), -32768);
  EXPECT_EQ(input->GetAsyncKeyState(kKeyMouseLeft), 0);
  EXPECT_EQ(input->GetAsyncKeyState(0), 0);
  EXPECT_EQ(input->GetAsyncKeyState(400), 0);
}

}  // namespace
