// Every name from outside (index records, archive entries) must stay inside
// the game tree: the parent of Bin/.
#include <gtest/gtest.h>
#include <unistd.h>

#include "tests/support/TempFolder.h"
#include "updater/update/GamePaths.h"

using namespace updater;

class GamePaths : public ::testing::Test {
 protected:
  void SetUp() override {
    game.MakeFolders("game/Bin");
    game.MakeFolders("game/Data");
    game.MakeFolders("outside");
    ASSERT_TRUE(tree.Open(game / "game/Bin"));
    root = tree.Root();
  }
  TempFolder game;
  GameTree tree;
  std::string root;
};

TEST_F(GamePaths, NamesInsideTheRootResolve) {
  const struct {
    const char* name;
    const char* resolved;
  } cases[] = {
      {"../Data/a.pak", "/Data/a.pak"}, {"index.idx", "/Bin/index.idx"},
      {"./../Data/./x", "/Data/x"},     {"../Data/new/deep/file", "/Data/new/deep/file"},
      {"sub/../../Data/a", "/Data/a"},  {"../Bin//updater.ini", "/Bin/updater.ini"},
  };
  for (const auto& c : cases) {
    std::string full, reason;
    ASSERT_TRUE(tree.Resolve(c.name, full, &reason)) << c.name << ": " << reason;
    EXPECT_EQ(full, root + c.resolved) << c.name;
  }
}

TEST_F(GamePaths, HostileNamesAreRefused) {
  for (const char* name : {"", "/etc/passwd", "../../outside/x", "../../../../../../tmp/x", "..",
                           "../", "C:/windows/x", "c:x", "..\\Data\\a.pak", "a\\b",
                           "../Data/a\npak", "../Data/\x7f", "../Data/a\tb", "../Data/folder/"}) {
    std::string full;
    EXPECT_FALSE(tree.Resolve(name, full)) << name;
  }
  std::string full;
  EXPECT_FALSE(tree.Resolve(std::string_view("../Data/a\0b", 11), full));
}

TEST_F(GamePaths, LinksThatLeadOutsideAreRefused) {
  ASSERT_EQ(symlink((game / "outside").c_str(), (game / "game/Data/out").c_str()), 0);
  ASSERT_EQ(symlink((game / "outside/file").c_str(), (game / "game/Data/file").c_str()), 0);
  ASSERT_EQ(symlink((game / "game/Data").c_str(), (game / "game/Bin/data").c_str()), 0);
  std::string full;
  EXPECT_FALSE(tree.Resolve("../Data/out/x.pak", full));
  EXPECT_FALSE(tree.Resolve("../Data/out/new/x.pak", full));
  EXPECT_FALSE(tree.Resolve("../Data/file", full));  // dangling, pointing out
  EXPECT_TRUE(tree.Resolve("data/x.pak", full));     // a link that stays inside
}

TEST_F(GamePaths, FoldersAreMadeOnlyInsideTheRoot) {
  std::string full;
  ASSERT_TRUE(tree.Resolve("../Data/a/b/c.pak", full));
  EXPECT_TRUE(tree.MakeParentFolders(full));
  EXPECT_TRUE(TempFolder::IsFolder(game / "game/Data/a/b"));

  // A link planted after the check is caught when the folders are made.
  ASSERT_TRUE(tree.Resolve("../Data/late/x/y.pak", full));
  ASSERT_EQ(symlink((game / "outside").c_str(), (game / "game/Data/late").c_str()), 0);
  EXPECT_FALSE(tree.MakeParentFolders(full));
  EXPECT_FALSE(TempFolder::Exists(game / "outside/x"));
}

// Folders are made in one walk down from the root: a deep path is made
// level by level, a link inside the tree on the way is followed, and a
// file or a link leading out in its place stops the walk.
TEST_F(GamePaths, DeepFoldersAreMadeThroughLinksThatStayInside) {
  std::string deep = "../Data/";
  for (int i = 0; i < 400; ++i) deep += "d/";
  std::string full;
  ASSERT_TRUE(tree.Resolve(deep + "x.pak", full));
  EXPECT_TRUE(tree.MakeParentFolders(full));
  EXPECT_TRUE(TempFolder::IsFolder(full.substr(0, full.rfind('/'))));
  EXPECT_FALSE(TempFolder::Exists(full));
  ASSERT_TRUE(tree.Resolve(deep + "folder/", full, nullptr, true));
  EXPECT_TRUE(tree.MakeFolder(full));
  EXPECT_TRUE(TempFolder::IsFolder(full));

  game.MakeFolders("game/Data/real");
  ASSERT_EQ(symlink((game / "game/Data/real").c_str(), (game / "game/Data/in").c_str()), 0);
  ASSERT_TRUE(tree.Resolve("../Data/in/a/b/c.pak", full));
  EXPECT_TRUE(tree.MakeParentFolders(full));
  EXPECT_TRUE(TempFolder::IsFolder(game / "game/Data/real/a/b"));

  game.Write("game/Data/plain", "a file");
  ASSERT_TRUE(tree.Resolve("../Data/plain2/x/y.pak", full));
  ASSERT_EQ(rename((game / "game/Data/plain").c_str(), (game / "game/Data/plain2").c_str()), 0);
  EXPECT_FALSE(tree.MakeParentFolders(full));

  ASSERT_TRUE(tree.Resolve("../Data/real/a/late/x/y.pak", full));
  ASSERT_EQ(symlink((game / "outside").c_str(), (game / "game/Data/real/a/late").c_str()), 0);
  EXPECT_FALSE(tree.MakeParentFolders(full));
  EXPECT_FALSE(TempFolder::Exists(game / "outside/x"));
}
