// VMENU's item entries through Lua on the main menu over the null module:
// creation of each kind with its defaults and unique names, the settings,
// the lists and the values read back, the loading screen's entries, and
// the neutral answers for missing names and items of another kind.
#include <string>

#include "tests/ui/menu/controls/ControlFixture.h"
#include "ui/menu/controls/MenuBorder.h"
#include "ui/menu/controls/MenuCheckbox.h"
#include "ui/menu/controls/MenuImageButton.h"
#include "ui/menu/controls/MenuKeyBinding.h"
#include "ui/menu/controls/MenuList.h"
#include "ui/menu/controls/MenuLoadSave.h"
#include "ui/menu/controls/MenuOptions.h"
#include "ui/menu/controls/MenuScroller.h"
#include "ui/menu/controls/MenuSlider.h"
#include "ui/menu/controls/MenuTextEdit.h"

namespace {

using menutest::MenuTest;

// Lets a test check an entry from both sides: Run sends a chunk to Lua, Answer and Count evaluate
// an expression there, and Find reaches the C++ item behind a name.
class MenuItemLibraryTest : public MenuTest {
 public:
  void SetUp() override {
    MenuTest::SetUp();
    // The scripts' side of the controls (the player model's hooks ...).
    GScript.DoString("%s", controltest::kControlScripts);
  }
  // What the expression gives, as Lua's tostring of each result joined by
  // commas ("" for no result at all).
  std::string Answer(const std::string& expression) {
    // answer is set to '?' first, so an expression that raises an error leaves the question mark
    // and cannot pass for a result. select('#', ...) counts the results with the nils among them,
    // which the length operator does not do reliably. Each result then becomes text, so nil reads
    // as "nil" and a failed pcall as "false,message".
    const std::string chunk =
        "answer = '?' local function pack(...) return {n = select('#', ...), ...} end "
        "local r = pack(" + expression + ") "
        "local t = {} for i = 1, r.n do t[i] = tostring(r[i]) end answer = table.concat(t, ',')";
    // The chunk is passed as the argument of "%s" because DoString's first parameter is a format:
    // a percent sign inside the chunk would otherwise be read as a conversion.
    GScript.DoString("%s", chunk.c_str());
    const char* text = GScript.Globals()["answer"].GetString();
    return text ? text : "?";
  }
  // How many results the call gives.
  std::string Count(const std::string& call) { return Answer("select('#', " + call + ")"); }
  void Run(const std::string& chunk) { GScript.DoString("%s", chunk.c_str()); }
  template <class Item>
  Item* Find(const char* name) {
    // Null for a missing name and for an item of another kind alike, so a caller that uses the
    // pointer at once relies on both being right. The cast also reaches base classes: a weapon
    // list or save list is found as MenuItemList, a tab group as MenuItemBorder.
    return dynamic_cast<Item*>(menu->FindItem(name));
  }
};

// The entries of item creation, item settings, lists and values and the
// loading screen, read back from Lua: each stands as a function, the
// server list's and the map table's makers too.
TEST_F(MenuItemLibraryTest, TheItemAndLoadingEntriesAreRegistered) {
  const char* const names =
      "AddTextButton AddCheckbox AddTextButtonEx AddSlider AddKeyControl AddSimpleKeyConf "
      "AddScroller AddTextEdit AddSliderImage AddPassword AddNumEdit AddList AddWeaponList "
      "AddNumRange AddLoadSave AddStaticText AddImageButton AddKeyList AddBorder AddTabGroup "
      "AddPlayerModel AddColorPicker AddCharPicker AddImageButtonEx SetItemText SetItemDesc "
      "SetItemPosition SetItemAction SetItemFonts SetItemFontsTex SetItemColors SetItemExitMovie "
      "SetItemAlign SetItemWidth SetItemVisibility SetItemApplyRequired SetItemWarning "
      "SetItemSounds EnableItemBG DisableItem EnableItem SetScrollerHeight SetButtonGlowAnim "
      "SetBorderSize SetBorderColCount SetBorderColumn SetBorderHeader SetBorderScroller "
      "SetScrollerForBorder SetKeyItemIndex SetSliderFullWidth SetStaticTextRect AddImageToSlider "
      "AddImageToButtonEx ChangeTextButtonExValue SetCheckboxValue SetListMaxHeight "
      "SetListBorderWidth SetListSeparatorPos GetListSeparatorPos AddItemToList AddSaveGameToList "
      "ClearList MoveListItemUp MoveListItemDown GetListItems GetSelectedSGSlot SetAllowSave "
      "IsItemChecked IsSliderFloat GetNumRangeValue GetSliderValue GetImageButtonExValue "
      "GetTextEditValue GetPrimaryKey GetAlternateKey GetSimpleKey ActivateLoadingScreen "
      "SetProgressIcon SetLoadingScreenOverall GetLoadingScreenOverall LoadingProgress";
  // The text goes through DoString's formatting before Lua sees it: %s takes the names, and %%S+
  // becomes the pattern %S+, which picks out each run of non-blanks.
  GScript.DoString(
      "local missing, count = {}, 0 "
      "for name in string.gmatch('%s', '%%S+') do count = count + 1 "
      "  if type(VMENU[name]) ~= 'function' then table.insert(missing, name) end "
      "end "
      "registered = count .. ' ' .. table.concat(missing, ' ')",
      names);
  // The count shows that the list was split as meant, and the blank after 82 is the separator
  // before an empty list of missing names. Adding a name above means raising the count here.
  EXPECT_EQ(Answer("registered"), "82 ");
  EXPECT_EQ(Answer("type(VMENU.AddServerList) .. ',' .. type(VMENU.AddMapTable)"),
            "function,function");
}

// The calls all run on one page, so the names must differ. The loop checks the kind alone; the
// checks after it read what the given and the left-out arguments became.
TEST_F(MenuItemLibraryTest, EachCreationEntryMakesItsKindUnderItsName) {
  struct Case {
    const char* call;
    const char* name;
    MenuItemType kind;
  };
  const Case cases[] = {
      {"AddTextButton('a', 'A', 'help')", "a", kItemTextButton},
      {"AddCheckbox('b', 'B', '')", "b", kItemCheckbox},
      {"AddTextButtonEx('c', 'Quality', '', 'High')", "c", kItemTextButtonEx},
      {"AddSlider('d', 'D', '', 0, 100, true, 50, 200, 300)", "d", kItemSlider},
      {"AddKeyControl('e', 'Jump', 's3', 's4', 'Space', 'None')", "e", kItemKeyControl},
      {"AddSimpleKeyConf('f', 'F1')", "f", kItemSimpleKeyConf},
      {"AddScroller('g', '', '', 0, 10, 4, 200)", "g", kItemScroller},
      {"AddTextEdit('h', 'Name', '', 12, 'Player')", "h", kItemTextEdit},
      {"AddSliderImage('i', 'I', '', 1, 5)", "i", kItemSliderImage},
      {"AddPassword('j', 'Password', '', 0, 'secret')", "j", kItemPassword},
      {"AddNumEdit('k', 'Port', '', 5, '3455')", "k", kItemNumEdit},
      {"AddList('l')", "l", kItemList},
      {"AddWeaponList('m')", "m", kItemWeaponList},
      {"AddNumRange('n', 'Frags', '', 1, 50, 20)", "n", kItemNumRange},
      {"AddLoadSave('o')", "o", kItemLoadSave},
      {"AddStaticText('p', 'Read me')", "p", kItemStaticText},
      {"AddImageButton('q', 'Q', '', 'x', 'y', 'z')", "q", kItemImageButton},
      {"AddKeyList('r')", "r", kItemKeyList},
      {"AddBorder('s')", "s", kItemBorder},
      {"AddTabGroup('t', true)", "t", kItemTabGroup},
      {"AddPlayerModel('u')", "u", kItemPlayerModel},
      {"AddColorPicker('v', 'V', '')", "v", kItemColorPicker},
      {"AddCharPicker('w', 'W', '')", "w", kItemCharPicker},
      {"AddImageButtonEx('x', 'X', '', 2)", "x", kItemImageButtonEx},
  };
  for (const Case& c : cases) {
    Run(std::string("VMENU.") + c.call);
    MenuItem* item = menu->FindItem(c.name);
    ASSERT_NE(item, nullptr) << c.call;
    EXPECT_EQ(item->GetType(), c.kind) << c.call;
  }
  EXPECT_EQ(menu->ItemCount(), int(std::size(cases)));
  EXPECT_EQ(menu->FindItem("a")->GetDesc(), String("help"));
  EXPECT_EQ(Find<MenuItemTextButtonEx>("c")->GetText(), String("Quality: High"));
  // After the help text come the lowest and highest value, the float flag and the value.
  auto* slider = Find<MenuItemSlider>("d");
  EXPECT_TRUE(slider->IsFloat());
  EXPECT_EQ(slider->GetMax(), 100);
  EXPECT_EQ(slider->GetValue(), 50);
  auto* image = Find<MenuItemSliderImage>("i");
  EXPECT_FALSE(image->IsFloat()) << "isFloat defaults to false";
  // The value was left out as well and is then 0, though the range given is 1 to 5.
  EXPECT_EQ(image->GetValue(), 0);
  EXPECT_EQ(menu->GetScroller(), Find<MenuItemScroller>("g"));
  EXPECT_EQ(Find<MenuItemScroller>("g")->GetValue(), 4);
  EXPECT_EQ(Find<MenuItemTextEdit>("h")->GetEditText(), String("Player"));
  EXPECT_EQ(Find<MenuItemTextEdit>("h")->GetMaxLength(), 12);
  EXPECT_EQ(Find<MenuItemNumRange>("n")->GetValue(), 20);
  EXPECT_EQ(Find<MenuItemImageButtonEx>("x")->GetCurrent(), 2);
  // Lists: AddList and AddWeaponList with a header row, the others without.
  EXPECT_TRUE(Find<MenuItemList>("l")->GetHeaderUse());
  EXPECT_TRUE(Find<MenuItemList>("m")->GetHeaderUse());
  EXPECT_FALSE(Find<MenuItemList>("o")->GetHeaderUse());
  EXPECT_FALSE(Find<MenuItemList>("r")->GetHeaderUse());
  EXPECT_FALSE(Find<MenuItemBorder>("s")->GetDark());
  EXPECT_TRUE(Find<MenuItemBorder>("t")->GetDark());
  EXPECT_FALSE(Find<MenuItemCheckbox>("b")->IsChecked());
  // The key strings: the English names default to the shown ones.
  auto* row = Find<MenuItemKeyControl>("e");
  EXPECT_EQ(row->GetPrimaryKeyEng(), String("Space"));
  EXPECT_EQ(row->GetAlternateKeyEng(), String("None"));
  EXPECT_EQ(row->GetSetting(0), String("s3"));
  auto* simple = Find<MenuItemSimpleKeyConf>("f");
  EXPECT_EQ(simple->GetKeyNameEng(), String("F1"));
  EXPECT_EQ(simple->GetMessageIndex(), 0);
}

// A name belongs to one item of the page, whatever its kind, and the first maker keeps it: a
// second call changes neither caption, help line nor tick. Scrollers have a further limit, since
// the page holds one at most.
TEST_F(MenuItemLibraryTest, ATakenNameMakesNothingAndThePageHasOneScroller) {
  Run("VMENU.AddTextButton('Back', 'Back', '') VMENU.AddTextButton('Back', 'Other', 'help')");
  EXPECT_EQ(menu->ItemCount(), 1);
  EXPECT_EQ(menu->FindItem("Back")->GetText(), String("Back"));
  EXPECT_EQ(menu->FindItem("Back")->GetDesc().Len(), 0);
  // A checkbox made again with true stays as it was; a new one takes it.
  Run("VMENU.AddCheckbox('Box', 'B', '') VMENU.AddCheckbox('Box', 'B', '', true) "
      "VMENU.AddCheckbox('Ticked', 'T', '', true)");
  EXPECT_FALSE(Find<MenuItemCheckbox>("Box")->IsChecked());
  EXPECT_TRUE(Find<MenuItemCheckbox>("Ticked")->IsChecked());
  // A name taken by another kind makes nothing either.
  Run("VMENU.AddSlider('Box', 'S', '', 0, 10)");
  EXPECT_EQ(menu->FindItem("Box")->GetType(), kItemCheckbox);
  const int before = menu->ItemCount();
  // The name Two is free, so its refusal comes from the scroller already there, and the count
  // rises by one instead of two.
  Run("VMENU.AddScroller('One', '', '', 0, 5) VMENU.AddScroller('Two', '', '', 0, 9)");
  EXPECT_EQ(menu->ItemCount(), before + 1);
  EXPECT_EQ(menu->FindItem("Two"), nullptr);
  // ClearScreen has to forget the page's scroller together with its items; if the old one were
  // still remembered, the new one would be refused.
  Run("VMENU.ClearScreen() VMENU.AddScroller('Two', '', '', 0, 9)");
  ASSERT_NE(menu->FindItem("Two"), nullptr) << "a cleared page takes a new scroller";
  EXPECT_EQ(menu->GetScroller(), menu->FindItem("Two"));
}

// pcall catches the error and answers false with the message, where the function is called `?'
// because Lua knows no name for a function called through pcall. The bad arguments come after good
// ones, yet no item is made: an entry has to read its arguments before it creates anything, or a
// half-made item would stay on the page.
TEST_F(MenuItemLibraryTest, WrongArgumentsRaiseTheirErrorBeforeAnythingIsMade) {
  EXPECT_EQ(Answer("pcall(VMENU.AddSlider, 's', 'S', '', 0, 'lots')"),
            "false,bad argument #5 to `?' (number expected, got string)");
  EXPECT_EQ(Answer("pcall(VMENU.AddTextButton, 't', {}, '')"),
            "false,bad argument #2 to `?' (string expected, got table)");
  // The same leak-free stop for an entry of the menu as a whole.
  EXPECT_EQ(Answer("pcall(VMENU.PlayMovie, 'intro', 'lots')"),
            "false,bad argument #2 to `?' (number expected, got string)");
  EXPECT_EQ(menu->ItemCount(), 0);
  Run("VMENU.AddTextButton(7, 8, 9)");
  EXPECT_EQ(menu->FindItem("7")->GetText(), String("8")) << "numbers are read as their text";
}

// The numbers and texts given differ from one another, so a setting that landed in the wrong field
// would show.
TEST_F(MenuItemLibraryTest, SettingsOfAnyItem) {
  Run("VMENU.AddTextButton('b', 'B', '')");
  MenuItem* item = menu->FindItem("b");
  Run("VMENU.SetItemText('b', 'Caption') VMENU.SetItemDesc('b', 'Help') "
      "VMENU.SetItemPosition('b', 100, 200) VMENU.SetItemAction('b', 'x = 1') "
      "VMENU.SetItemFonts('b', 'timesbd', 30, 'timesbd', 20) VMENU.SetItemAlign('b', 2) "
      "VMENU.SetItemWidth('b', 250) VMENU.SetItemExitMovie('b', 4, 9) "
      "VMENU.SetItemApplyRequired('b', true) VMENU.SetItemWarning('b', 1) "
      "VMENU.SetItemSounds('b', 'accept', 'hover') VMENU.DisableItem('b')");
  EXPECT_EQ(item->GetText(), String("Caption"));
  EXPECT_EQ(item->GetDesc(), String("Help"));
  EXPECT_EQ(item->GetPosX(), 100);
  EXPECT_EQ(item->GetPosY(), 200);
  EXPECT_EQ(item->GetAction(), String("x = 1"));
  EXPECT_EQ(item->GetBigFont(), String("timesbd"));
  EXPECT_EQ(item->GetBigFontSize(), 30) << "the caption's size, then the help line's";
  EXPECT_EQ(item->GetAlign(), kAlignLeft);
  EXPECT_EQ(item->GetWidth(), 250);
  EXPECT_EQ(item->ExitMovieStart(), 4);
  EXPECT_EQ(item->ExitMovieEnd(), 9);
  EXPECT_TRUE(item->ApplyRequired());
  EXPECT_TRUE(item->GetWarning());
  EXPECT_EQ(item->GetAcceptSound(), String("accept"));
  EXPECT_EQ(item->GetLightOnSound(), String("hover"));
  EXPECT_TRUE(item->IsDisabled());
  // Left-out arguments raise no error but do change the item: SetItemVisibility reads a missing
  // flag as false and hides, and SetItemAction reads a missing text as empty and clears the
  // action.
  Run("VMENU.EnableItem('b') VMENU.SetItemVisibility('b') VMENU.SetItemAction('b')");
  EXPECT_FALSE(item->IsDisabled());
  EXPECT_FALSE(item->IsVisible()) << "SetItemVisibility(name) hides";
  EXPECT_EQ(item->GetAction().Len(), 0);
  // Settings of a name no item has do nothing and raise nothing.
  Run("VMENU.SetItemText('nobody', 'x') VMENU.DisableItem('nobody')");
}

// Colours are ARGB words: negative numbers give their 32-bit pattern, and
// so do the positive numbers of 2^31 and more.
TEST_F(MenuItemLibraryTest, ColourNumbersBecomeTheirBitPatterns) {
  Run("VMENU.AddTextButton('b', 'B', '')");
  struct Case {
    const char* numbers;
    uint32_t colour;
  };
  // A number is cut toward zero and taken as a 32-bit word: -16777216.7 becomes -16777216, which
  // is 0xFF000000, and 2^31 and -2^31 both give 0x80000000. What fits no word has a fixed answer:
  // 1e300 stops at 0x7FFFFFFF, not at 0xFFFFFFFF, and 0/0, which is not a number, gives 0 as nil
  // does. A plain cast of such doubles to an integer is undefined in C++.
  const Case cases[] = {
      {"-1, -1, -1, -1", 0xFFFFFFFFu},
      {"4294967295, 4294967295, 4294967295, 4294967295", 0xFFFFFFFFu},
      {"2147483648, 0, 0, 0", 0x80000000u},
      {"-2147483648, 0, 0, 0", 0x80000000u},
      {"0x7F102030, 0, 0, 0", 0x7F102030u},
      {"-16777216.7, 0, 0, 0", 0xFF000000u},
      {"nil", 0u},
      {"1e300, 0, 0, 0", 0x7FFFFFFFu},
      {"0/0, 0, 0, 0", 0u},
  };
  for (const Case& c : cases) {
    Run(std::string("VMENU.SetItemColors('b', ") + c.numbers + ")");
    EXPECT_EQ(menu->FindItem("b")->GetTextColor(), c.colour) << c.numbers;
  }
}

TEST_F(MenuItemLibraryTest, VisibilityOfAKeyRowNarrowsTheKeyPage) {
  Run("VMENU.AddScroller('Scroll', '', '', 0, 0) VMENU.AddKeyList('Keys')");
  for (int i = 0; i < 12; ++i)
    Run("VMENU.AddKeyControl('k" + std::to_string(i) + "', 'Action', '', '', 'A', 'B')");
  // The scroller was made with the range 0 to 0 and before the rows, so its range has to be worked
  // out from the twelve rows here. This is not called again after two rows are hidden, so the
  // smaller maximum must come from SetItemVisibility itself.
  menu->UpdateKeyConfig();
  auto* scroller = Find<MenuItemScroller>("Scroll");
  const int wide = scroller->GetMax();
  Run("VMENU.SetItemVisibility('k11', false) VMENU.SetItemVisibility('k10', false)");
  EXPECT_LT(scroller->GetMax(), wide) << "the range follows at once";
  Run("VMENU.SetKeyItemIndex('k3', 9)");
  EXPECT_EQ(Find<MenuItemKeyControl>("k3")->GetKeyItemIndex(), 9);
}

TEST_F(MenuItemLibraryTest, SettingsOfParticularKinds) {
  WriteTexture("glow", 4, 4);
  WriteTexture("dot", 4, 4);
  Run("VMENU.AddBorder('Panel') VMENU.AddScroller('Scroll', '', '', 0, 10) "
      "VMENU.AddImageButton('Img', '', '', 'dot', 'dot', 'dot') VMENU.AddStaticText('Txt', 'T') "
      "VMENU.AddSliderImage('Cross', '', '', 1, 3) VMENU.AddImageButtonEx('Opt', '', '') "
      "VMENU.AddTextButtonEx('Quality', 'Quality', '', 'Low') "
      "VMENU.AddNumRange('Frags', 'Frags', '', 1, 9, 3) VMENU.AddSlider('Vol', '', '', 0, 100) "
      "VMENU.AddCheckbox('Box', '', '')");
  auto* border = Find<MenuItemBorder>("Panel");
  auto* scroller = Find<MenuItemScroller>("Scroll");
  Run("VMENU.SetBorderSize('Panel', 400, 300) VMENU.SetBorderColCount('Panel', 3) "
      "VMENU.SetBorderColumn('Panel', 1, 120) VMENU.SetBorderHeader('Panel', 30) "
      "VMENU.SetScrollerHeight('Scroll', 250)");
  EXPECT_EQ(border->GetPanelWidth(), 400);
  EXPECT_EQ(border->GetPanelHeight(), 300);
  EXPECT_EQ(border->GetColumnsCount(), 3);
  EXPECT_EQ(border->GetHeader(), 30);
  EXPECT_EQ(scroller->GetScrollerHeight(), 250);
  // Attaching answers its name whether or not anything was found.
  EXPECT_EQ(Answer("VMENU.SetBorderScroller('Panel', 'Scroll')"), "Panel");
  EXPECT_EQ(border->GetScroller(), scroller);
  // Both entries take the border first and the scroller second, but SetBorderScroller answers the
  // border's name and SetScrollerForBorder the scroller's. P and S name no item and still come
  // back, so a script cannot tell from the answer whether anything was attached.
  EXPECT_EQ(Answer("VMENU.SetScrollerForBorder('Panel', 'Scroll')"), "Scroll");
  EXPECT_EQ(Answer("VMENU.SetBorderScroller('P', 'S')"), "P");
  EXPECT_EQ(Answer("VMENU.SetScrollerForBorder('P', 'S')"), "S");

  Run("VMENU.SetButtonGlowAnim('Img', 'glow')");
  EXPECT_TRUE(Find<MenuItemImageButton>("Img")->HasGlow());
  Run("VMENU.SetButtonGlowAnim('Img')");
  EXPECT_FALSE(Find<MenuItemImageButton>("Img")->HasGlow());

  Run("VMENU.SetStaticTextRect('Txt')");
  auto* text = Find<MenuItemStaticText>("Txt");
  ASSERT_TRUE(text->HasRect()) << "the default rectangle is a rectangle too";
  EXPECT_EQ(text->GetRect().right, 0);
  Run("VMENU.SetStaticTextRect('Txt', 10, 20, 300, 400)");
  EXPECT_EQ(text->GetRect().bottom, 400);

  Run("VMENU.AddImageToSlider('Cross', 'dot') VMENU.AddImageToButtonEx('Opt') "
      "VMENU.AddImageToButtonEx('Opt', 'dot')");
  EXPECT_EQ(Find<MenuItemSliderImage>("Cross")->ImageCount(), 1);
  EXPECT_EQ(Find<MenuItemImageButtonEx>("Opt")->ImageCount(), 1) << "the empty name adds none";

  // The caption is put together again from the label and the new value. The entry serves the text
  // button and the number range alike, and the number 7 is accepted where the other call passes
  // text.
  Run("VMENU.ChangeTextButtonExValue('Quality', 'High') VMENU.ChangeTextButtonExValue('Frags', 7)");
  EXPECT_EQ(menu->FindItem("Quality")->GetText(), String("Quality: High"));
  EXPECT_EQ(menu->FindItem("Frags")->GetText(), String("Frags: 7"));
  Run("VMENU.SetSliderFullWidth('Vol', true) VMENU.SetCheckboxValue('Box', true)");
  EXPECT_TRUE(Find<MenuItemSlider>("Vol")->GetFullWidth());
  EXPECT_TRUE(Find<MenuItemCheckbox>("Box")->IsChecked());
  // A missing value counts as false, so this call unticks the box instead of leaving it alone.
  Run("VMENU.SetCheckboxValue('Box')");
  EXPECT_FALSE(Find<MenuItemCheckbox>("Box")->IsChecked());
}

// Row 0 is the header's place, so GetListItems starts at row 1 whether or not the list has a
// header. An entry's index in the Lua table is therefore also its row in the list.
TEST_F(MenuItemLibraryTest, ListsAreFilledOrderedAndReadWithoutRowZero) {
  Run("VMENU.AddList('Maps') VMENU.AddKeyList('Plain') VMENU.AddWeaponList('Weapons', false)");
  Run("for _, t in ipairs({'Header', 'A', 'B', 'C', 'A'}) do VMENU.AddItemToList('Maps', t) end");
  EXPECT_EQ(Find<MenuItemList>("Maps")->GetNumItems(), 4) << "a text already there is refused";
  EXPECT_EQ(Answer("unpack(VMENU.GetListItems('Maps'))"), "A,B,C");
  // One result, and that an empty table, so a script can take its length without testing for nil.
  // For an item that is no list the entry gives no result at all.
  EXPECT_EQ(Count("VMENU.GetListItems('Plain')"), "1");
  EXPECT_EQ(Answer("#VMENU.GetListItems('Plain')"), "0");
  Run("VMENU.AddItemToList('Plain', 'first')");
  EXPECT_EQ(Answer("#VMENU.GetListItems('Plain')"), "0") << "row 0 is left out without a header too";

  auto* list = Find<MenuItemList>("Maps");
  // Row 3 is C. Moving it up gives A, C, B, and the selection goes along to row 2, which is why
  // the move down brings C back. Had the selection stayed on 3, the second move would have started
  // from B, the last row.
  list->SetSelectedIndex(3);
  Run("VMENU.MoveListItemUp('Maps')");
  EXPECT_EQ(Answer("unpack(VMENU.GetListItems('Maps'))"), "A,C,B");
  Run("VMENU.MoveListItemDown('Maps')");
  EXPECT_EQ(Answer("unpack(VMENU.GetListItems('Maps'))"), "A,B,C");
  list->SetSelectedIndex(-1);
  Run("VMENU.MoveListItemUp('Maps') VMENU.MoveListItemDown('Maps')");
  EXPECT_EQ(Answer("unpack(VMENU.GetListItems('Maps'))"), "A,B,C") << "no selection moves nothing";

  Run("VMENU.SetListMaxHeight('Maps', 240) VMENU.SetListBorderWidth('Maps', 420)");
  EXPECT_EQ(list->GetMaxHeight(), 240);
  EXPECT_EQ(list->GetBorderWidth(), 420);
  Run("VMENU.SetListBorderWidth('Maps')");
  EXPECT_EQ(list->GetBorderWidth(), 300);

  Run("VMENU.AddItemToList('Weapons', 'Gun') VMENU.SetListSeparatorPos('Weapons', 2)");
  EXPECT_EQ(Answer("VMENU.GetListSeparatorPos('Weapons')"), "2");
  // The separator belongs to the weapon list; for a plain list the getter gives no result. Count
  // is needed to see that, since Answer shows no result and an empty text alike.
  EXPECT_EQ(Count("VMENU.GetListSeparatorPos('Maps')"), "0");

  Run("VMENU.ClearList('Maps')");
  EXPECT_EQ(list->GetNumItems(), 1) << "the header stays";
}

// Integers at the ends of what Lua hands over reach the items inside each
// setting's range, and the page still lays out and draws: sizes in layout
// units at most kMenuMaxExtent and never below 0, a slider's ends within
// kSliderLimit, the separator within the list sizes, the loading screen's
// counts within int.
TEST_F(MenuItemLibraryTest, ExtremeIntegersAreHeldToEachSettingsRange) {
  Run("VMENU.AddList('Maps') VMENU.AddWeaponList('Weapons', false) VMENU.AddBorder('Panel') "
      "VMENU.AddSlider('Wide', 'W', '', -2^31, 2^31 - 1, false, 2^31 - 1, 2^31 - 1, 2^31 - 1) "
      "for _, t in ipairs({'A', 'B', 'C'}) do "
      "  VMENU.AddItemToList('Maps', t) VMENU.AddItemToList('Weapons', t) end");
  // These are Lua expressions, worked out in Lua, whose numbers are doubles, so both ends arrive
  // exactly. The minus applies to the whole power, which makes the lower end -2147483648.
  const char* const top = "2^31 - 1";
  const char* const bottom = "-2^31";
  for (const char* end : {top, bottom}) {
    const std::string n = end;
    Run("VMENU.SetListMaxHeight('Maps', " + n + ") VMENU.SetListBorderWidth('Maps', " + n +
        ") VMENU.SetListMaxHeight('Weapons', " + n + ") VMENU.SetListSeparatorPos('Weapons', " +
        n + ") VMENU.SetBorderSize('Panel', " + n + ", " + n + ") VMENU.SetBorderHeader('Panel', " +
        n + ") VMENU.SetBorderColCount('Panel', 2) VMENU.SetBorderColumn('Panel', 0, " + n + ")");
    // The page is drawn while the extreme sizes stand, so the layout has to work with them and not
    // merely store them.
    menu->Render();
    // This compares the two pointers and not the texts, which holds because the loop copies them
    // from top and bottom.
    const int extent = end == top ? kMenuMaxExtent : 0;
    EXPECT_EQ(Find<MenuItemList>("Maps")->GetMaxHeight(), extent) << end;
    EXPECT_EQ(Find<MenuItemList>("Maps")->GetBorderWidth(), extent) << end;
    EXPECT_EQ(Find<MenuItemBorder>("Panel")->GetPanelWidth(), extent) << end;
    EXPECT_EQ(Find<MenuItemBorder>("Panel")->GetPanelHeight(), extent) << end;
    EXPECT_EQ(Find<MenuItemBorder>("Panel")->GetHeader(), extent) << end;
    EXPECT_EQ(Answer("VMENU.GetListSeparatorPos('Weapons')"), std::to_string(extent)) << end;
  }
  Run("VMENU.SetBorderColCount('Panel', 2^31 - 1)");
  EXPECT_EQ(Find<MenuItemBorder>("Panel")->GetColumnsCount(), MenuItemBorder::kMaxColumns);

  auto* slider = Find<MenuItemSlider>("Wide");
  // The ends as given lie 2^32 - 1 apart, more than an int can hold, so subtracting one from the
  // other would overflow. Ends and value are each brought within kSliderLimit.
  EXPECT_EQ(slider->GetMin(), -kSliderLimit);
  EXPECT_EQ(slider->GetMax(), kSliderLimit);
  EXPECT_EQ(slider->GetValue(), kSliderLimit);
  menu->Render();

  // The loading screen counts objects: a total at either end, and progress
  // past it, leave the bar between 0 and 100.
  WriteTexture("HUD/loading/loading", 8, 8);
  LoadingScreen& screen = menu->GetLoadingScreen();
  // Two advances of 2^31 - 1 add up to more than an int can hold, and two of -2^31 to less, so the
  // count has to be kept in range at each step and must not wrap round. The total also falls from
  // the top to the bottom with progress already counted.
  Run("VMENU.ActivateLoadingScreen() VMENU.SetLoadingScreenOverall(2^31 - 1) "
      "VMENU.LoadingProgress(2^31 - 1) VMENU.LoadingProgress(2^31 - 1) "
      "VMENU.SetLoadingScreenOverall(-2^31) VMENU.LoadingProgress(-2^31) "
      "VMENU.LoadingProgress(-2^31)");
  EXPECT_GE(screen.GetBar(), 0.0f);
  EXPECT_LE(screen.GetBar(), 100.0f);
  EXPECT_EQ(Answer("VMENU.GetLoadingScreenOverall()"), "0") << "no count below none";
  // The total stands at 0 again, so all 2^31 - 1 objects are new and share the 100 percent;
  // loading them in one call brings the bar to 100.
  Run("VMENU.SetLoadingScreenOverall(2^31 - 1, 100) VMENU.LoadingProgress(2^31 - 1)");
  EXPECT_FLOAT_EQ(screen.GetBar(), 100.0f);
}

TEST_F(MenuItemLibraryTest, TheSaveListKeepsSlotsAndAnswersTheChosenOne) {
  Run("VMENU.AddLoadSave('SaveList') VMENU.AddLoadSave('Other')");
  // Five rows are offered and four stay. 'empty', 'empty ' and 'Empty' are three different names,
  // since the comparison is exact, and the second 'Slot 1' is refused together with its columns.
  Run("VMENU.AddSaveGameToList('SaveList', 'Slot 1', 'C1L1', '12:00', '1', '2') "
      "VMENU.AddSaveGameToList('SaveList', 'empty', '', '', '', '') "
      "VMENU.AddSaveGameToList('SaveList', 'empty ', '', '', '', '') "
      "VMENU.AddSaveGameToList('SaveList', 'Empty', '', '', '', '') "
      "VMENU.AddSaveGameToList('SaveList', 'Slot 1', 'X', 'X', 'X', 'X')");
  auto* list = Find<MenuItemLoadSave>("SaveList");
  ASSERT_EQ(list->GetNumItems(), 4);
  ASSERT_NE(list->GetSlot(0), nullptr);
  EXPECT_EQ(list->GetSlot(0)->columns[1], String("12:00")) << "the refused row kept nothing";
  struct Case {
    int selected;
    const char* answer;
  };
  // Only the exact name empty answers nil, as does having no selection; 'empty ' with its blank
  // and 'Empty' come back as they stand. Without an argument the entry reads the list named
  // SaveList, so both forms must agree.
  const Case cases[] = {{0, "Slot 1"}, {1, "nil"}, {2, "empty "}, {3, "Empty"}, {-1, "nil"}};
  for (const Case& c : cases) {
    list->SetSelectedIndex(c.selected);
    EXPECT_EQ(Answer("VMENU.GetSelectedSGSlot()"), c.answer) << c.selected;
    EXPECT_EQ(Answer("VMENU.GetSelectedSGSlot('SaveList')"), c.answer) << c.selected;
  }
  EXPECT_EQ(Answer("VMENU.GetSelectedSGSlot('Nothing')"), "nil");
  EXPECT_EQ(Count("VMENU.GetSelectedSGSlot('Nothing')"), "1");

  auto* other = Find<MenuItemLoadSave>("Other");
  // SetAllowSave takes no list name and goes to the item called SaveList, so a save list under
  // another name keeps its setting. A missing flag means true here, while for SetItemVisibility
  // and SetCheckboxValue it means false.
  Run("VMENU.SetAllowSave(false)");
  EXPECT_FALSE(list->GetAllowSave());
  EXPECT_TRUE(other->GetAllowSave()) << "only the list named SaveList";
  Run("VMENU.SetAllowSave()");
  EXPECT_TRUE(list->GetAllowSave());
  // Without a name ClearList also means SaveList, and no row remains, because this list has no
  // header to keep.
  Run("VMENU.ClearList()");
  EXPECT_EQ(list->GetNumItems(), 0);
}

// The last two names given to AddKeyControl are the English ones, and GetPrimaryKey and
// GetAlternateKey answer these, not the shown Spacja and Pusty. Chat gives one name, which serves
// as both, so GetSimpleKey answers F1. GetTextEditValue covers the plain, password and number
// fields and answers text for each.
TEST_F(MenuItemLibraryTest, ValuesTheControlsHold) {
  Run("VMENU.AddCheckbox('Box', '', '', true) VMENU.AddSlider('Vol', '', '', 0, 100, false, 70) "
      "VMENU.AddSliderImage('Cross', '', '', 1, 4, true, 3) "
      "VMENU.AddNumRange('Frags', 'Frags', '', 1, 50, 20) VMENU.AddImageButtonEx('Opt', '', '', 2) "
      "VMENU.AddTextEdit('Name', '', '', 0, 'Player') VMENU.AddPassword('Pass', '', '', 0, 'pw') "
      "VMENU.AddNumEdit('Port', '', '', 0, '3455') "
      "VMENU.AddKeyControl('Jump', 'Jump', '', '', 'Spacja', 'Pusty', 'Space', 'None') "
      "VMENU.AddSimpleKeyConf('Chat', 'F1')");
  struct Case {
    const char* call;
    const char* answer;
  };
  const Case cases[] = {
      {"IsItemChecked('Box')", "true"},
      {"IsSliderFloat('Vol')", "false"},
      {"IsSliderFloat('Cross')", "true"},
      {"GetSliderValue('Vol')", "70"},
      {"GetSliderValue('Cross')", "3"},
      {"GetNumRangeValue('Frags')", "20"},
      {"GetImageButtonExValue('Opt')", "2"},
      {"GetTextEditValue('Name')", "Player"},
      {"GetTextEditValue('Pass')", "pw"},
      {"GetTextEditValue('Port')", "3455"},
      {"GetPrimaryKey('Jump')", "Space"},
      {"GetAlternateKey('Jump')", "None"},
      {"GetSimpleKey('Chat')", "F1"},
  };
  for (const Case& c : cases) EXPECT_EQ(Answer(std::string("VMENU.") + c.call), c.answer) << c.call;
  // The box is changed on the C++ side, so the entry must read the item at the call and not repeat
  // what the script last set.
  Find<MenuItemCheckbox>("Box")->SetChecked(false);
  EXPECT_EQ(Answer("VMENU.IsItemChecked('Box')"), "false");
}

// An entry named for an item of another kind does what it does for a
// missing item: nothing changes, getters answer nothing (or their neutral
// value), and no item is treated as another kind.
TEST_F(MenuItemLibraryTest, WrongKindsAndMissingNamesGiveTheNeutralAnswers) {
  Run("VMENU.AddTextButton('Button', 'Button', '') VMENU.AddSlider('Vol', 'Vol', '', 0, 9, false, 4) "
      "VMENU.AddCheckbox('Box', 'Box', '') VMENU.AddBorder('Panel') VMENU.AddList('Maps') "
      "VMENU.AddScroller('Scroll', '', '', 0, 10) VMENU.AddTextButtonEx('Opt', 'Opt', '', 'a')");
  struct Case {
    const char* call;
    const char* answer;
  };
  // Each getter on a wrong kind and on a missing name.
  const Case getters[] = {
      {"IsItemChecked('Vol')", ""},          {"IsItemChecked('nobody')", ""},
      {"IsSliderFloat('Box')", ""},          {"GetSliderValue('Box')", ""},
      {"GetSliderValue('nobody')", ""},      {"GetNumRangeValue('Opt')", ""},
      {"GetImageButtonExValue('Vol')", ""},  {"GetTextEditValue('Button')", ""},
      {"GetTextEditValue('nobody')", ""},    {"GetPrimaryKey('Maps')", ""},
      {"GetAlternateKey('Button')", ""},     {"GetSimpleKey('Button')", ""},
      {"GetListSeparatorPos('Maps')", ""},   {"GetListItems('Panel')", ""},
      {"GetListItems('nobody')", ""},        {"GetSelectedSGSlot('Maps')", "nil"},
      {"SetBorderScroller('Box', 'Vol')", "Box"},
  };
  // Answer cannot tell no result from one empty string, so the counts below do: IsItemChecked
  // gives none, GetTextEditValue gives one. SetBorderScroller stands in this table for its answer:
  // neither Box nor Vol fits, and the first name still comes back.
  for (const Case& c : getters)
    EXPECT_EQ(Answer(std::string("VMENU.") + c.call), c.answer) << c.call;
  EXPECT_EQ(Count("VMENU.IsItemChecked('Vol')"), "0");
  EXPECT_EQ(Answer("VMENU.GetTextEditValue('Button')"), "") << "the empty string";
  EXPECT_EQ(Count("VMENU.GetTextEditValue('Button')"), "1");

  // Setters on wrong kinds leave every item as it was.
  Run("VMENU.SetCheckboxValue('Vol', true) VMENU.SetSliderFullWidth('Box', true) "
      "VMENU.SetBorderSize('Maps', 5, 5) VMENU.SetBorderColCount('Vol', 4) "
      "VMENU.SetScrollerHeight('Panel', 77) VMENU.SetButtonGlowAnim('Vol', 'x') "
      "VMENU.SetStaticTextRect('Button', 1, 2, 3, 4) VMENU.AddImageToSlider('Vol', 'x') "
      "VMENU.AddImageToButtonEx('Box', 'x') VMENU.ChangeTextButtonExValue('Button', 'z') "
      "VMENU.SetKeyItemIndex('Vol', 3) VMENU.AddItemToList('Panel', 'row') "
      "VMENU.AddSaveGameToList('Maps', 'row', 'a', 'b', 'c', 'd') VMENU.ClearList('Vol') "
      "VMENU.SetListSeparatorPos('Maps', 3) VMENU.SetListMaxHeight('Scroll', 9) "
      "VMENU.SetBorderScroller('Panel', 'Maps') VMENU.SetBorderScroller('Scroll', 'Scroll') "
      "VMENU.MoveListItemUp('Box') VMENU.SetItemText('nobody', 'x')");
  // Apart from the last, the setters above name an item that exists but is of a kind they do not
  // serve. An entry that cast without checking the kind would write into a foreign object, and the
  // damage could show elsewhere, so the values of several items are read back.
  EXPECT_EQ(Find<MenuItemSlider>("Vol")->GetValue(), 4);
  EXPECT_FALSE(Find<MenuItemSlider>("Vol")->GetFullWidth());
  EXPECT_FALSE(Find<MenuItemCheckbox>("Box")->IsChecked());
  EXPECT_EQ(Find<MenuItemBorder>("Panel")->GetPanelWidth(), 0);
  // In SetBorderScroller('Panel', 'Maps') the border is right and the second name is a list, so
  // nothing may be attached.
  EXPECT_EQ(Find<MenuItemBorder>("Panel")->GetScroller(), nullptr);
  EXPECT_EQ(Find<MenuItemScroller>("Scroll")->GetScrollerHeight(), 0);
  EXPECT_EQ(menu->FindItem("Button")->GetText(), String("Button"));
  EXPECT_EQ(Find<MenuItemList>("Maps")->GetNumItems(), 0);
  EXPECT_EQ(Find<MenuItemList>("Maps")->GetMaxHeight(), 0);
  EXPECT_EQ(menu->ItemCount(), 7);
}

// With no main menu installed, an entry must give its neutral answer before it uses the pointer:
// no result, nil or 0 in the three getters here. The menu object itself lives on, so its empty
// page at the end shows that nothing reached it.
TEST_F(MenuItemLibraryTest, WithoutAMainMenuTheItemEntriesDoNothing) {
  SetMainMenu(nullptr);
  Run("VMENU.AddTextButton('a', 'A', '') VMENU.AddScroller('s', '', '') VMENU.SetItemText('a', 'x') "
      "VMENU.ActivateLoadingScreen() VMENU.SetLoadingScreenOverall(10) VMENU.LoadingProgress() "
      "VMENU.SetProgressIcon(1, 2, 3, 'x') VMENU.SetAllowSave(false)");
  EXPECT_EQ(Count("VMENU.IsItemChecked('a')"), "0");
  EXPECT_EQ(Answer("VMENU.GetSelectedSGSlot()"), "nil");
  EXPECT_EQ(Answer("VMENU.GetLoadingScreenOverall()"), "0");
  SetMainMenu(menu.get());
  EXPECT_EQ(menu->ItemCount(), 0);
}

TEST_F(MenuItemLibraryTest, TheLoadingScreenThroughLua) {
  WriteTexture("HUD/loading/loading", 8, 8);
  WriteTexture("icon", 8, 8);
  LoadingScreen& screen = menu->GetLoadingScreen();
  Run("VMENU.ActivateLoadingScreen()");
  EXPECT_TRUE(screen.Active()) << "on by default";
  // 50 percent over 200 objects is a step of 0.25, so loading all 200 brings the bar to 50. The
  // next total adds 100 objects and, with no share given, 100 percent, a step of 1;
  // LoadingProgress without an argument counts one object, hence 51.
  Run("VMENU.SetLoadingScreenOverall(200, 50) VMENU.LoadingProgress(200)");
  EXPECT_FLOAT_EQ(screen.GetBar(), 50.0f);
  Run("VMENU.SetLoadingScreenOverall(300) VMENU.LoadingProgress()");
  EXPECT_EQ(Answer("VMENU.GetLoadingScreenOverall()"), "300");
  EXPECT_FLOAT_EQ(screen.GetBar(), 51.0f) << "100 % more over 100 more objects, one loaded";
  // Slot 99 lies past the icon table, whose last slot is 29, and must be ignored, as an unchecked
  // index would write outside it.
  Run("VMENU.SetProgressIcon(3, 10, 20, 'icon') VMENU.SetProgressIcon(99, 0, 0, 'icon')");
  EXPECT_NE(screen.IconTexture(3), nullptr);
  Run("VMENU.ActivateLoadingScreen(false)");
  EXPECT_FALSE(screen.Active());
  Run("VMENU.ActivateLoadingScreen(true, 0, 'pic', 'DM_Arena')");
  EXPECT_EQ(screen.GetPictureName(), String("pic"));
  EXPECT_EQ(screen.GetLevelName(), String("DM_Arena"));
  EXPECT_EQ(screen.GetOverall(), 0) << "activation resets the counts";
}

}  // namespace
