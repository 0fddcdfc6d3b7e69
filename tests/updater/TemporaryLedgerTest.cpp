// What a killed run left behind goes at the next start, and nothing else:
// only names the list notes, of our own pattern, inside the game root.
#include <gtest/gtest.h>
#include <unistd.h>

#include "tests/support/ShellCommand.h"
#include "tests/support/TempFolder.h"
#include "updater/update/TemporaryLedger.h"

using namespace updater;

TEST(TemporaryLedger, TheNextStartRemovesOnlyWhatTheListNamesInsideTheRoot) {
  TempFolder game;
  game.MakeFolders("game/Bin");
  game.MakeFolders("game/Data/folder.tmp");
  game.MakeFolders("outside");
  GameTree tree;
  ASSERT_TRUE(tree.Open(game / "game/Bin"));
  const std::string root = tree.Root();
  // Left by a killed run.
  game.Write("game/Data/a.pak.tmp", "a finished download");
  game.Write("game/Data/a.pak.tmp.updating-Ab12Cd", "a download in progress");
  game.Write("game/Data/e.pak.updating-x1Y2z3", "an entry being unpacked");
  game.Write("game/Data/b.pak.6.bak", "a backup link");
  // The player's, or not named by the list as ours.
  game.Write("game/Data/e.pak", "an entry");
  game.Write("game/Data/e.pak.backup", "a copy of the player's");
  game.Write("game/Data/e.pak.updating-x1Y2z", "five characters");
  game.Write("game/Data/e.pak.updating-x1Y2z3!", "seven");
  game.Write("game/Data/c.pak.updating-Ab12Cd", "a name the list does not give");
  game.Write("outside/x.updating-Ab12Cd", "outside the root");
  game.Write("outside/y.tmp", "outside the root");
  ASSERT_EQ(symlink((game / "outside").c_str(), (game / "game/Data/out").c_str()), 0);

  const std::string list = "B " + root + "/Data/a.pak.tmp\n" +   //
                           "T " + root + "/Data/e.pak\n" +       //
                           "F " + root + "/Data/b.pak.6.bak\n" +  //
                           "F " + root + "/Data/folder.tmp\n" +   // a folder: kept
                           "T " + game / "outside/x" + "\n" +     //
                           "F " + game / "outside/y.tmp" + "\n" + //
                           "F " + root + "/Data/out/y.tmp\n" +    // through a link out
                           "T " + root + "/Data/out/x\n" +        //
                           "X " + root + "/Data/e.pak\n" +        // unknown kinds,
                           "F relative/a.pak.tmp\n" +             // relative paths
                           "F " + root + "/Data/../Data/e.pak";   // not our name
  EXPECT_EQ(TemporaryLedger::RemoveLeftovers(list, tree), 4);
  EXPECT_EQ(ListTree(game / "game/Data"),
            ". ./c.pak.updating-Ab12Cd ./e.pak ./e.pak.backup ./e.pak.updating-x1Y2z "
            "./e.pak.updating-x1Y2z3! ./folder.tmp ./out ");
  EXPECT_EQ(ListTree(game / "outside"), ". ./x.updating-Ab12Cd ./y.tmp ");
}

// A list is held by one run at a time; the run that holds it removes it when
// it ends, and a second run meanwhile leaves it alone.
TEST(TemporaryLedger, OneRunHoldsTheListAndRemovesItAtItsEnd) {
  TempFolder game;
  game.MakeFolders("game/Bin");
  GameTree tree;
  ASSERT_TRUE(tree.Open(game / "game/Bin"));
  const std::string list = game / ("game/Bin/" + std::string(kLedgerFile));
  game.Write("game/Bin/index.idx.updating-000000", "a killed run's index");
  game.Write(std::string("game/Bin/") + kLedgerFile, "T " + tree.Base() + "/index.idx\n");
  {
    TemporaryLedger first;
    ASSERT_TRUE(first.Open(tree));
    EXPECT_FALSE(TempFolder::Exists(game / "game/Bin/index.idx.updating-000000"));
    first.Note(TemporaryLedger::kBoth, tree.Base() + "/a.tmp");
    EXPECT_EQ(TempFolder::Read(list), "B " + tree.Base() + "/a.tmp\n");
    {
      TemporaryLedger second;
      EXPECT_FALSE(second.Open(tree));
      second.Note(TemporaryLedger::kFile, tree.Base() + "/b.tmp");
    }
    EXPECT_EQ(TempFolder::Read(list), "B " + tree.Base() + "/a.tmp\n");
  }
  EXPECT_FALSE(TempFolder::Exists(list));
}
