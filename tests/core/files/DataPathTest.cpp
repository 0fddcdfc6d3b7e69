/*
 * Checks the two path guards: one for full paths against the current data folder, one for names
 * relative to some folder. Both work through tables that include null and empty input, which are
 * refused.
 */
#include <gtest/gtest.h>

#include "core/files/DataPath.h"

namespace {

// Case and the kind of slash make no difference, but the folder's name must end where the path
// part ends, so "../datax" is outside although it starts alike.
TEST(DataPath, OnlyPathsInsideTheDataFolderPass) {
  const struct {
    const char* path;
    bool inside;
  } cases[] = {
      {"../data/x.txt", true},
      {"../Data/Maps/E1.mpk", true},
      {"..\\DATA\\saves\\a.sav", true},
      {"../data//x", true},
      {"../data", true},
      {"../data/", true},
      {"../data/a..b/c", true},
      {"../data/../bin/x", false},
      {"../data/a/../../x", false},
      {"../data/a\\..\\..\\x", false},
      {"../data/..", false},
      {"../datax/y", false},
      {"../data2/y", false},
      {"/etc/passwd", false},
      {"data/x", false},
      {"./../data/x", false},
      {"", false},
      {nullptr, false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(IsInDataFolder(c.path), c.inside) << (c.path ? c.path : "(null)");
}

// The folder is a process-wide setting stored with a closing slash; null restores the default,
// which the table test above relies on.
TEST(DataPath, TheDataFolderCanBeMovedAndRestored) {
  SetDataFolder("/tmp/game/data");
  EXPECT_STREQ(GetDataFolder(), "/tmp/game/data/");
  EXPECT_TRUE(IsInDataFolder("/tmp/game/data/x"));
  EXPECT_FALSE(IsInDataFolder("../data/x"));
  SetDataFolder(nullptr);
  EXPECT_STREQ(GetDataFolder(), "../data/");
}

// A part that is exactly ".." is refused even where the result would stay inside, as in "a/../b";
// dots within a longer name, as in "a..b" or "...", are plain characters.
TEST(DataPath, RelativeNamesStayInsideTheirFolder) {
  const struct {
    const char* name;
    bool inside;
  } cases[] = {
      {"a/b.txt", true}, {"a..b", true},   {"...", true},   {"a/", true},
      {"", false},       {"/a", false},    {"\\a", false},  {"..", false},
      {"a/../b", false}, {"..\\a", false}, {"a/..", false}, {nullptr, false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(PathStaysInside(c.name), c.inside) << (c.name ? c.name : "(null)");
}

}  // namespace
