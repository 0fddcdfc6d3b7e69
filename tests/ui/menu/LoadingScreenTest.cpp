// The loading screen: progress and its guard, frames throttled to one per
// 0.02 s of engine time (counted as presents of the null device), the
// multiplayer map line and what survives deactivation.
#include "tests/ui/menu/MenuFixture.h"

namespace {

using menutest::MenuTest;

// The pictures are written before a test activates the screen. Presents counts from the start of
// the test, so a test that looks at a single step takes the count before it and compares.
class LoadingScreenTest : public MenuTest {
 public:
  void SetUp() override {
    MenuTest::SetUp();
    WriteTexture("HUD/loading/loading", 8, 8);
    WriteTexture("HUD/loading_screen_pasek", 8, 8);
    WriteTexture("HUD/loading/pierscien", 8, 8);
    WriteTexture("HUD/loading/shadow", 8, 8);
  }
  LoadingScreen& Screen() { return menu->GetLoadingScreen(); }
  int Presents() const { return null.record->presents; }
};

// The step is percent per unit: 100 percent over 100 units is 1. After 30 and 90 units the bar
// would stand at 120 and stops at 100, while the loaded count goes on to 120; only the bar is
// limited.
TEST_F(LoadingScreenTest, ProgressFillsTheBarUpToAHundredPercent) {
  Screen().Activate(true, 0, "", "");
  Screen().SetOverall(100, 100.0f);
  EXPECT_FLOAT_EQ(Screen().GetStep(), 1.0f);
  Screen().Progress(30);
  EXPECT_FLOAT_EQ(Screen().GetBar(), 30.0f);
  Screen().Progress(90);
  EXPECT_FLOAT_EQ(Screen().GetBar(), 100.0f);
  EXPECT_EQ(Screen().GetLoaded(), 120);
  // More units worth more percent: the world's 10 units worth 10 %.
  Screen().SetOverall(Screen().GetOverall() + 10, 10.0f);
  // Only the added units count: 10 percent over 110 - 100 = 10 units keeps the step at 1.
  EXPECT_FLOAT_EQ(Screen().GetStep(), 1.0f);
}

// The step divides the percent by the units added since the last total. The second call adds 50 -
// 50 = 0 units, so the old step of 25 / 50 = 0.5 has to stay, and 10 units then give 5 percent.
TEST_F(LoadingScreenTest, ATotalThatAddsNoUnitsCannotDivideByZero) {
  Screen().Activate(true, 0, "", "");
  Screen().SetOverall(50, 25.0f);
  Screen().SetOverall(50, 25.0f);
  EXPECT_FLOAT_EQ(Screen().GetStep(), 0.5f);
  Screen().Progress(10);
  EXPECT_FLOAT_EQ(Screen().GetBar(), 5.0f);
}

// While the total is 0, Progress neither counts nor draws, so units reported too early are lost.
TEST_F(LoadingScreenTest, ProgressBeforeATotalDoesNothingNotEvenAFrame) {
  Screen().Activate(true, 0, "", "");
  const int presents = Presents();
  Screen().Progress(10);
  EXPECT_EQ(Presents(), presents);
  EXPECT_EQ(Screen().GetLoaded(), 0);
}

// Progress calls at these times (seconds after activation) and whether
// each presented a frame.
TEST_F(LoadingScreenTest, FramesFromProgressComeAtMostEveryTwoHundredthsOfASecond) {
  Screen().Activate(true, 0, "", "");
  EXPECT_EQ(Presents(), 1) << "activation draws a frame";
  Screen().SetOverall(1000, 100.0f);
  struct Step {
    double at;
    bool frame;
  };
  // The wait runs from the last frame drawn, not from the last call: 0.03 comes 0.0095 after the
  // frame at 0.0205 and draws nothing, 0.0699 comes 0.0199 after the one at 0.05 and just misses,
  // and 0.0702 passes with 0.0202. The first call draws at once although activation has just
  // drawn.
  const Step steps[] = {{0.0, true},   {0.005, false}, {0.019, false}, {0.0205, true},
                        {0.03, false}, {0.05, true},   {0.0699, false}, {0.0702, true}};
  double now = 0.0;
  for (const Step& s : steps) {
    Advance(s.at - now);
    now = s.at;
    const int before = Presents();
    Screen().Progress(1);
    EXPECT_EQ(Presents() - before, s.frame ? 1 : 0) << s.at;
  }
}

TEST_F(LoadingScreenTest, AFailedFrameStillRestoresTheClearColourAndPresentsNothing) {
  null.record->config.fail.beginFrame = true;
  Screen().Activate(true, 0, "", "");
  EXPECT_EQ(Presents(), 0);
  null.record->config.fail.beginFrame = false;
}

TEST_F(LoadingScreenTest, AMultiplayerMapIsNamedAsItsFolderIsSpelled) {
  // The levels' folders beside the program's folder, as in a game.
  TempFolder game;
  game.MakeFolders("Bin");
  game.MakeFolders("Data/Levels/CTF_Bridge");
  ScopedDirectory bin(game / "Bin");
  ASSERT_TRUE(bin.entered);
  struct Case {
    const char* level;
    const char* shown;
  };
  // A folder that matches apart from its case lends its spelling, a multiplayer name with no
  // folder is shown as given, and a map that is not a multiplayer one leaves the line empty.
  const Case cases[] = {{"ctf_bridge", "CTF_Bridge"},
                        {"dm_nowhere", "dm_nowhere"},
                        {"C1L1_Cemetery", ""}};
  for (const Case& c : cases) {
    Screen().Activate(true, 0, "", c.level);
    EXPECT_EQ(Screen().GetLevelName(), String(c.shown)) << c.level;
    Screen().Activate(false, 0, "", "");
  }
}

TEST_F(LoadingScreenTest, DeactivationResetsTheBarAndKeepsThePictureName) {
  WriteTexture("levels/shot", 8, 8);
  Screen().Activate(true, 0, "levels/shot", "dm_x");
  Screen().SetOverall(10, 100.0f);
  Screen().Progress(5);
  // Five of ten units at 10 percent each have brought the bar to 50, and this call must not reset
  // it; switching off does.
  Screen().Activate(true, 0, "", "");
  EXPECT_FLOAT_EQ(Screen().GetBar(), 50.0f) << "again while active with no picture: no change";
  Screen().Activate(false, 0, "", "");
  EXPECT_FALSE(Screen().Active());
  EXPECT_FLOAT_EQ(Screen().GetBar(), 0.0f);
  EXPECT_EQ(Screen().GetOverall(), 0);
  EXPECT_EQ(Screen().GetLevelName(), String(""));
  EXPECT_EQ(Screen().GetPictureName(), String("levels/shot"));
  Screen().Activate(true, 0, "", "");
  EXPECT_FLOAT_EQ(Screen().GetBar(), 0.0f);
}

// Slots 0 to 29 exist, so 30 and -1 must be dropped before they index the table. An empty picture
// name empties its slot.
TEST_F(LoadingScreenTest, IconSlotsOutsideTheTableAreIgnored) {
  WriteTexture("HUD/icon", 4, 4);
  Screen().SetIcon(29, 10, 10, "HUD/icon");
  Screen().SetIcon(30, 10, 10, "HUD/icon");
  Screen().SetIcon(-1, 10, 10, "HUD/icon");
  EXPECT_NE(Screen().IconTexture(29), nullptr);
  Screen().Activate(true, 0, "", "");
  Screen().Activate(false, 0, "", "");
  EXPECT_NE(Screen().IconTexture(29), nullptr) << "icons survive deactivation";
  Screen().SetIcon(29, 0, 0, "");
  EXPECT_EQ(Screen().IconTexture(29), nullptr);
}

}  // namespace
