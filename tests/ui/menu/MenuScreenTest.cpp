// The menu screen: the hit test, the drawing passes, event delivery, the
// wait time, Escape and the back button, and pages cleared by the Lua their
// own items run.
#include <vector>

#include "tests/ui/menu/MenuFixture.h"

namespace {

using menutest::MenuTest;

// Drawing and event calls are noted here, while the Lua note() calls come back through Calls(), so
// order is comparable only within one of the two lists. It is a global because the items have no
// link to the fixture; SetUp empties it for each test.
std::vector<std::string> gLog;

// An item of any kind that notes what it is asked to do.
class KindItem : public MenuItem {
 public:
  // The kind goes straight into the base's type field, so one class can stand in for a checkbox, a
  // border or a slider wherever the screen decides by type.
  KindItem(MenuItemType kind, bool takes) : consumes(takes) { type = kind; }
  void Render() override { gLog.push_back("draw " + std::string(GetName().AsChar())); }
  bool SendEvent(MenuEvent kind, int code, void* data) override {
    gLog.push_back("event " + std::string(GetName().AsChar()));
    MenuItem::SendEvent(kind, code, data);
    // The action is only handed to the menu here, as Lua text such as note('action of b'); the
    // item does not run it itself.
    if (consumes) GetMainMenu()->SetItemAction(String("note('action of ") + GetName() + "')");
    // Lua runs after the item returned: note the return in the same list.
    if (consumes) GScript.DoString("note('%s returned')", GetName().AsChar());
    return consumes;
  }
  bool consumes;
};

class MenuScreenTest : public MenuTest {
 public:
  void SetUp() override {
    MenuTest::SetUp();
    gLog.clear();
  }
  // The name serves as text too and is what the log shows. The menu is given the raw pointer and
  // the tests never delete it; the returned pointer is good only while the item stays on the page.
  KindItem* Add(const char* name, MenuItemType kind, bool consumes = false) {
    auto* item = new KindItem(kind, consumes);
    item->SetName(name);
    item->SetText(name);
    menu->AddItem(item);
    return item;
  }
};

// The items are added in a mixed order, so the expected list can't come from insertion order
// alone: the tab group is added sixth and drawn first, the checkbox is added first and drawn last.
// Among the ordinary borders the order of adding holds, which puts "plain border" before "settings
// border".
TEST_F(MenuScreenTest, ItemsAreDrawnInPassesByKind) {
  Add("check", kItemCheckbox);
  Add("plain border", kItemBorder);
  Add("button", kItemTextButton);
  Add("saves", kItemLoadSave);
  Add("VideoSettings border", kItemBorder);
  Add("tabs", kItemTabGroup);
  Add("settings border", kItemBorder);  // lower case: not a settings border
  Add("slider", kItemSlider);
  menu->Render();
  const std::vector<std::string> expected = {
      "draw tabs",         "draw VideoSettings border", "draw plain border",
      "draw settings border", "draw saves",             "draw button",
      "draw slider",       "draw check"};
  EXPECT_EQ(gLog, expected);
  EXPECT_EQ(Calls(), "version") << "the scripts print the version last";
}

TEST_F(MenuScreenTest, OnlyTheEarliestItemUnderTheMouseIsHighlightedAndClicked) {
  MenuItem* first = menu->AddTextButton("first", "Overlap", "");
  MenuItem* second = menu->AddTextButton("second", "Overlap", "");
  first->SetAction("note('first')");
  second->SetAction("note('second')");
  first->SetPosition(100, 100);
  second->SetPosition(100, 100);
  menu->Render();
  // Both buttons sit at the same position, so a point two pixels inside the first is over the
  // second as well. The highlight is checked after another Render with the mouse in place.
  MoveMouse(first->GetPixelX() + 2, first->GetPixelY() + 2);
  menu->Render();
  EXPECT_TRUE(first->UnderMouse());
  EXPECT_FALSE(second->UnderMouse());
  // Calls() hands over the notes so far and empties them; without this the notes left by the two
  // Render calls would end up in the comparison below.
  Calls();
  // The qualified name calls MenuScreen's own version and passes by an override in the menu's
  // class. The press is not reported as taken; the release is, and by then the first button's
  // action has run.
  EXPECT_FALSE(menu->MenuScreen::SendEvent(kMenuPress, 1, nullptr));
  EXPECT_TRUE(menu->MenuScreen::SendEvent(kMenuRelease, 1, nullptr));
  EXPECT_EQ(Calls(), "first");
}

// "keys" is added third but hears the event first. Then the others follow in order of adding: "a"
// declines, "b" takes it, and "c" would also take it but is not asked.
TEST_F(MenuScreenTest, SingleKeyItemsHearEveryEventFirstAndTheActionRunsAfterTheItemReturns) {
  Add("a", kItemTextButton);
  Add("b", kItemTextButton, true);
  Add("keys", kItemSimpleKeyConf);
  Add("c", kItemTextButton, true);
  EXPECT_TRUE(menu->MenuScreen::SendEvent(kMenuPress, 65, nullptr));
  const std::vector<std::string> expected = {"event keys", "event a", "event b"};
  EXPECT_EQ(gLog, expected) << "delivery stops at the first taker";
  // The item sets its action before it notes its return, yet the return is listed first. That
  // shows the action waits until SendEvent of the item is over, and the check below shows that
  // nothing stays pending afterwards.
  EXPECT_EQ(Calls(), "b returned|action of b");
  EXPECT_EQ(menu->GetPendingAction(), String(""));
}

TEST_F(MenuScreenTest, APendingActionFromElsewhereRunsWithTheNextTakenEvent) {
  Add("a", kItemTextButton);
  menu->SetItemAction("note('queued')");
  // "a" gets the event and declines it, so the pending action is left alone and no note appears.
  EXPECT_FALSE(menu->MenuScreen::SendEvent(kMenuPress, 1, nullptr));
  EXPECT_EQ(Calls(), "") << "nothing took the event";
  Add("taker", kItemTextButton, true);
  menu->SetItemAction("note('queued')");
  auto* taker = static_cast<KindItem*>(menu->FindItem("taker"));
  taker->consumes = true;
  // The taker sets an action of its own during the event, after 'queued' was set. The expected
  // notes hold the taker's action alone: the later action takes the place of the earlier one.
  EXPECT_TRUE(menu->MenuScreen::SendEvent(kMenuPress, 1, nullptr));
  EXPECT_EQ(Calls(), "taker returned|action of taker");
}

TEST_F(MenuScreenTest, TheWaitTimeSwallowsEventsWithoutDeliveringThem) {
  Add("a", kItemTextButton);
  menu->SetWaitTime(0.5f);
  Advance(0.1);
  EXPECT_TRUE(menu->MenuScreen::SendEvent(kMenuPress, 1, nullptr));
  EXPECT_TRUE(gLog.empty());
  Advance(0.5);
  EXPECT_FALSE(menu->MenuScreen::SendEvent(kMenuPress, 1, nullptr));
  EXPECT_EQ(gLog.size(), 1u);
  menu->SetWaitTime(0.0f);
  Advance(0.001);
  EXPECT_FALSE(menu->MenuScreen::SendEvent(kMenuPress, 1, nullptr)) << "no wait at all";
}

// The rows change one condition at a time from the first: the kind of event, the key code, then
// the presence of the button. Only the release of code 27 with a BackButton on the page runs the
// action.
TEST_F(MenuScreenTest, EscapeReleasedRunsTheBackButtonWhateverItsState) {
  struct Case {
    MenuEvent kind;
    int code;
    bool withBack;
    bool taken;
    const char* ran;
  };
  const Case cases[] = {
      {kMenuRelease, 27, true, true, "back"},
      {kMenuPress, 27, true, false, ""},
      {kMenuHeld, 27, true, false, ""},
      {kMenuRelease, 13, true, false, ""},
      {kMenuRelease, 27, false, false, ""},
  };
  StartSound({"accept"});
  for (const Case& c : cases) {
    menu->Clear();
    if (c.withBack) {
      MenuItem* back = menu->AddTextButton("BackButton", "Back", "");
      back->SetAction("note('back')");
      back->SetAcceptSound("accept");
      // Disabled, hidden and with an exit movie and an accept sound set, the button has everything
      // that could hold back or decorate a normal click; Escape must run the bare action all the
      // same.
      back->Disable();
      back->SetVisibility(false);
      back->PlayExitMovie(1, 2);
    }
    // The count is taken after the button is set up, so that only a sound started by the event
    // itself would change it.
    const int sounds = Sounds2D();
    menu->ShowMouse(true);
    EXPECT_EQ(menu->MenuScreen::SendEvent(c.kind, c.code, nullptr), c.taken) << c.kind << c.code;
    EXPECT_EQ(Calls(), c.ran);
    EXPECT_EQ(Sounds2D(), sounds) << "no sound";
    EXPECT_TRUE(menu->MouseShown()) << "no exit movie";
  }
}

// Clear draws a line between two groups: width, top position and wait time survive, while the
// items, the show-items frame (7 becomes 0), the movie loop and the scroll position start afresh.
// A new setting has to be put in one group or the other.
TEST_F(MenuScreenTest, ClearKeepsTheScreenSettings) {
  menu->SetMenuWidth(500);
  menu->SetTopPos(220);
  menu->SetWaitTime(2.0f);
  menu->SetShowItemsFrame(7);
  menu->SetMovieLoop(1, 5);
  menu->AddTextButton("a", "A", "");
  menu->MenuScreen::Clear();
  EXPECT_EQ(menu->ItemCount(), 0);
  EXPECT_EQ(menu->FindItem("a"), nullptr);
  EXPECT_EQ(menu->GetMenuWidth(), 500);
  EXPECT_EQ(menu->GetTopPos(), 220);
  EXPECT_FLOAT_EQ(menu->GetWaitTime(), 2.0f);
  EXPECT_EQ(menu->GetShowItemsFrame(), 0);
  EXPECT_FALSE(menu->MovieLoopSet());
  EXPECT_EQ(menu->GetFirstShown(), 0);
}

// The Lua an item runs while it is on the stack may empty the page: the
// item lives until the screen's call returns (ASan sees any use after).
TEST_F(MenuScreenTest, LuaThatClearsThePageFromInsideAnItemFreesNothingInUse) {
  struct Case {
    const char* name;
    const char* setup;
  };
  const Case cases[] = {
      {"the apply chunk", "function VexMenu:EnableApplyButton() VMENU.Clear() end"},
      {"the exit movie's action", ""},
      {"a light-on sound that cannot be made",
       "function Game:Print(text) VMENU.ClearScreen() end"},
  };
  StartSound({});
  for (const Case& c : cases) {
    // The text is passed through "%s" so that a percent sign in it would not be read as a format.
    // The Lua state is shared by the loop, so a function defined for one case is still there in
    // the following ones.
    GScript.DoString("%s", c.setup);
    MenuItem* item = menu->AddTextButton("b", "Button", "");
    item->SetAction("VMENU.ClearScreen()");
    item->ApplyRequired(true);
    if (std::string(c.name) == "the exit movie's action") item->PlayExitMovie(1, 2);
    if (std::string(c.name) == "a light-on sound that cannot be made")
      item->SetLightOnSound("missing");
    item->SetPosition(100, 100);
    menu->Render();
    MoveMouse(item->GetPixelX() + 1, item->GetPixelY() + 1);
    menu->Render();
    // The page may already have been emptied while the highlight was drawn, in which case the item
    // pointer is dead. From here on the test goes by the item count and no longer touches the
    // item.
    if (menu->ItemCount() > 0) {
      menu->MenuScreen::SendEvent(kMenuPress, 1, nullptr);
      menu->MenuScreen::SendEvent(kMenuRelease, 1, nullptr);
    }
    EXPECT_EQ(menu->ItemCount(), 0) << c.name;
    // The next case puts its button in the same place; moving the mouse away keeps its first
    // Render from finding the mouse already over it.
    MoveMouse(0, 0);
  }
}

TEST_F(MenuScreenTest, StaticTextIsNeverHighlightedAndPrintsInItsRectangle) {
  MenuItem* text = menu->AddStaticText("t", "Some words to wrap in a narrow box");
  EXPECT_EQ(text->GetType(), kItemStaticText);
  text->SetPosition(100, 100);
  menu->Render();
  MoveMouse(text->GetPixelX() + 1, text->GetPixelY() + 1);
  menu->Render();
  EXPECT_FALSE(text->UnderMouse());
  // The draw log is emptied before each of the two renders, so each count covers the text alone.
  // The box is 80 wide, too narrow for the sentence on one line, and wrapping shows as more draws
  // than before.
  null.record->ClearLog();
  text->Render();
  const size_t plain = Draws().size();
  RECT box;
  box.left = 100;
  box.top = 100;
  box.right = 180;
  box.bottom = 400;
  static_cast<MenuItemStaticText*>(text)->SetRect(&box);
  null.record->ClearLog();
  text->Render();
  EXPECT_GT(Draws().size(), plain) << "wrapped over several lines";
}

TEST_F(MenuScreenTest, TheBackgroundCoversTheViewAndAMissingOneIsNone) {
  WriteTexture("HUD/menu_back", 8, 8);
  menu->SetBackground("HUD/menu_back", kMenuBGTexture);
  ASSERT_NE(menu->GetBackground(), nullptr);
  menu->SetBackground("HUD/other", MenuBGType(2));
  EXPECT_NE(menu->GetBackground(), nullptr) << "other types change nothing";
  null.record->ClearLog();
  menu->Render();
  // The page has no items, so the single draw is the background's.
  ASSERT_EQ(Draws().size(), 1u);
  menu->SetBackground("HUD/missing", kMenuBGTexture);
  EXPECT_EQ(menu->GetBackground(), nullptr);
}

}  // namespace
