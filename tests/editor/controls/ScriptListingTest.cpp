// The script explorer's listing against a real Lua state: the value
// formats, the "Functions" child, opening items by their path, the
// Globals page.
#include <gtest/gtest.h>

#include <string>

#include "core/script/Script.h"
#include "editor/controls/ScriptListing.h"

namespace {

class ScriptListingPages : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(script.Init());
    L = script.GetState();
    tree.AddColumn(0, "Name", kColumnAlignLeft, 150);
    tree.AddColumn(1, "Value", kColumnAlignLeft, 300);
  }
  void TearDown() override { script.Release(); }
  void Run(const char* text) { ASSERT_TRUE(script.DoBuffer(text, "=test")); }
  TreeItem Child(TreeItem parent, const std::string& name) {
    for (TreeItem item : tree.Children(parent))
      if (tree.GetCellText(item, 0) == name) return item;
    return kNoTreeItem;
  }
  Script script;
  lua_State* L = nullptr;
  TreeListTree tree;
};

TEST_F(ScriptListingPages, ValuesAreShownInTheirFormats) {
  Run("T = { n = 1.5, yes = true, no = false, s = 'say \"hi\"', [3] = 7, [-2] = 'neg',"
      "  sub = { _Class = 'CActor', _Name = 'bob' }, bare = {}, f = print, g = type,"
      "  co = coroutine.create(function() end) }"
      "T[io.stdout] = 1");
  const TreeItem top = tree.AddItem("T", "{...}", kTreeRoot);
  ExpandScriptItem(L, tree, top);
  struct Row {
    const char* name;
    const char* value;
  };
  const Row rows[] = {{"n", "1.500000"},          {"yes", "true"},   {"no", "false"},
                      {"s", "\"say \"hi\"\""},    {"3", "7.000000"}, {"-2", "\"neg\""},
                      {"sub", "{CActor-bob}"},    {"bare", "{...-...}"},
                      {"Functions", "{...}"}};
  for (const Row& row : rows) {
    const TreeItem item = Child(top, row.name);
    ASSERT_NE(item, kNoTreeItem) << row.name;
    EXPECT_EQ(tree.GetCellText(item, 1), row.value) << row.name;
  }
  EXPECT_EQ(Child(top, "co"), kNoTreeItem);  // threads are left out
  EXPECT_EQ(Child(top, "f"), kNoTreeItem);   // functions sit under "Functions"
  const TreeItem functions = Child(top, "Functions");
  ASSERT_EQ(tree.Children(functions).size(), 2u);
  EXPECT_EQ(tree.GetCellText(tree.Children(functions)[0], 0), "f");  // sorted
  EXPECT_EQ(tree.GetCellText(tree.Children(functions)[0], 1), "function");
  // A table gets one empty child so that it can be opened.
  EXPECT_EQ(tree.Children(Child(top, "sub")).size(), 1u);
  // The listed item's children are sorted by name.
  EXPECT_EQ(tree.GetCellText(tree.Children(top)[0], 0), "-2");
}

TEST_F(ScriptListingPages, OpeningAnItemFollowsItsPathFromTheGlobals) {
  Run("Lev = { rooms = { [2] = { name = 'hall' } }, count = 1 }");
  const int top = lua_gettop(L);
  const TreeItem lev = tree.AddItem("Lev", "{...}", kTreeRoot);
  ExpandScriptItem(L, tree, lev);
  const TreeItem rooms = Child(lev, "rooms");
  ASSERT_NE(rooms, kNoTreeItem);
  ExpandScriptItem(L, tree, rooms);
  const TreeItem two = Child(rooms, "2");
  ASSERT_NE(two, kNoTreeItem);
  ExpandScriptItem(L, tree, two);  // "2" is a number key
  EXPECT_EQ(tree.GetCellText(Child(two, "name"), 1), "\"hall\"");
  // Opened again, the item is listed anew (the old children go).
  ExpandScriptItem(L, tree, lev);
  EXPECT_EQ(tree.Children(lev).size(), 2u);
  // A path that no longer leads to a table lists nothing; "Functions" is
  // never listed.
  Run("Lev = 5");
  ExpandScriptItem(L, tree, lev);
  EXPECT_TRUE(tree.Children(lev).empty());
  const TreeItem functions = tree.AddItem("Functions", "{...}", kTreeRoot);
  tree.AddItem("x", "function", functions);
  ExpandScriptItem(L, tree, functions);
  EXPECT_EQ(tree.Children(functions).size(), 1u);
  EXPECT_EQ(lua_gettop(L), top);
}

TEST_F(ScriptListingPages, TheMainAndGlobalsPages) {
  FillScriptExplorerMain(tree);
  ASSERT_EQ(tree.Children(kTreeRoot).size(), 5u);
  EXPECT_EQ(tree.GetCellTextAt(2, 0), "GObjects");
  EXPECT_EQ(tree.GetCellTextAt(2, 1), "{Collection}");
  EXPECT_EQ(tree.Children(tree.GetItemAt(4)).size(), 1u);

  Run("zeta = 1; Alpha = 'a'");
  const int top = lua_gettop(L);
  ListScriptGlobals(L, tree);
  EXPECT_EQ(tree.Children(kTreeRoot).size() > 5, true);
  // The top level is sorted by name.
  for (size_t i = 1; i < tree.Children(kTreeRoot).size(); ++i)
    EXPECT_LE(CompareCellTexts(tree.GetCellTextAt(int(i - 1), 0), tree.GetCellTextAt(int(i), 0)),
              0);
  EXPECT_NE(tree.GetCellText(tree.GetItemAt(0), 0), "GObjects");
  EXPECT_EQ(lua_gettop(L), top);
}

}  // namespace
