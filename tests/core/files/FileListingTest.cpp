/*
 * Checks what the file manager lists when a folder on disk and one or more packs cover the same
 * path. Find drives FindFiles with a flag mask, while other tests step a search by hand through
 * FF_Open, FF_Next and FF_Close. Maps builds the common scene afresh for a test, so a test may add
 * files or packs without touching its neighbours. The answers are bare names without their folder.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "core/files/GFileManager.h"
#include "core/files/GPack.h"
#include "tests/support/PakBytes.h"
#include "tests/support/TempFolder.h"

namespace {

// The mask picks what is listed: 2 gives files, 4 gives folders, 6 gives both and 0 gives nothing.
// Names come back in the order FindFiles added them.
std::vector<std::string> Find(GFileManager& manager, const std::string& pattern,
                              unsigned long flags) {
  DynamicArray<String> found;
  manager.FindFiles(pattern.c_str(), found, flags);
  std::vector<std::string> names;
  for (int i = 0; i < found.Size(); ++i) names.push_back(found[i].AsChar());
  return names;
}

// Sorts by byte value, so upper case comes first: "Shared.MPK" goes before "disk1.mpk". Expected
// lists must be written in that order.
std::vector<std::string> Sorted(std::vector<std::string> names) {
  std::sort(names.begin(), names.end());
  return names;
}

// A maps folder on disk with a pack mounted over it.
struct Maps {
  // Declared first and so destroyed last: the manager goes before the folder its pack lies in.
  TempFolder dir;
  GFileManager manager;
  std::string folder;

  Maps() {
    dir.Write("data/maps/disk1.mpk", "d");
    // Differs from the pack's "shared.mpk" in case alone, so the merge has to compare names
    // without case to see one file.
    dir.Write("data/maps/Shared.MPK", "disk copy");
    dir.Write("data/maps/notes.txt", "n");
    dir.MakeFolders("data/maps/DiskLevel");
    const std::string pak =
        dir.Write("data/maps.pak", PakBytes(false, {{"pack1.mpk", "p"},
                                                    {"shared.mpk", "pack copy"},
                                                    {"packlevel/", ""},
                                                    {"packlevel/inner.mpk", "i"},
                                                    {"readme.txt", "r"}}));
    folder = dir / "data/maps/";
    // gtest's fatal ASSERT macros cannot be used in a constructor, so a failed mount is recorded
    // and the test body still runs.
    EXPECT_NE(manager.RegisterPack(new GPack, pak.c_str(), folder.c_str(), false), nullptr);
  }
};

TEST(Listing, DiskAndPackMergeWithEveryPathOnce) {
  Maps m;
  // Four names match, two on disk and two in the pack, but the shared one is listed once, in the
  // disk's spelling. "packlevel/inner.mpk" stays out because it lies a folder deeper.
  EXPECT_EQ(Sorted(Find(m.manager, m.folder + "*.mpk", 2)),
            (std::vector<std::string>{"Shared.MPK", "disk1.mpk", "pack1.mpk"}));
}

TEST(Listing, FoldersComeFromDiskAndPackWithoutTheirSlash) {
  Maps m;
  EXPECT_EQ(Sorted(Find(m.manager, m.folder + "*", 4)),
            (std::vector<std::string>{"DiskLevel", "packlevel"}));
  EXPECT_EQ(Sorted(Find(m.manager, m.folder + "*", 6)),
            (std::vector<std::string>{"DiskLevel", "Shared.MPK", "disk1.mpk", "notes.txt",
                                      "pack1.mpk", "packlevel", "readme.txt"}));
  EXPECT_TRUE(Find(m.manager, m.folder + "*", 0).empty());
}

TEST(Listing, APatternOnlyPacksMatchStartsInThePackPhase) {
  Maps m;
  // Nothing on disk starts with "pack", so the handle must already stand on the first pack entry
  // when FF_Open returns. That is also why the loop reads a name before it calls FF_Next.
  const long handle = m.manager.FF_Open((m.folder + "pack*").c_str());
  ASSERT_NE(handle, -1);
  std::vector<std::string> names;
  do {
    names.push_back(m.manager.FF_GetName(handle));
    EXPECT_EQ(m.manager.FF_IsDirectory(handle), names.back() == "packlevel");
  } while (m.manager.FF_Next(handle) > 0);
  EXPECT_EQ(m.manager.FF_Next(handle), -1);
  m.manager.FF_Close(handle);
  EXPECT_EQ(names, (std::vector<std::string>{"pack1.mpk", "packlevel"}));
}

TEST(Listing, NothingMatchingGivesMinusOneAndLeavesTheListAlone) {
  Maps m;
  EXPECT_EQ(m.manager.FF_Open((m.folder + "*.zzz").c_str()), -1);
  DynamicArray<String> found;
  // An element put in beforehand shows whether FindFiles clears the list: the size stays at one
  // after a search without matches and grows to two after one with a match.
  found.Add(String("kept"));
  m.manager.FindFiles((m.folder + "*.zzz").c_str(), found, 6);
  ASSERT_EQ(found.Size(), 1);
  m.manager.FindFiles((m.folder + "disk1.*").c_str(), found, 2);
  ASSERT_EQ(found.Size(), 2) << "FindFiles appends";
  EXPECT_STREQ(found[1].AsChar(), "disk1.mpk");
}

TEST(Listing, NullHandlesAreHarmless) {
  GFileManager manager;
  EXPECT_EQ(manager.FF_Next(0), 0);
  EXPECT_EQ(manager.FF_GetName(0), nullptr);
  EXPECT_FALSE(manager.FF_IsDirectory(0));
  manager.FF_Close(0);
  manager.FF_MarkPackedFileAsFound(0, "x");
  EXPECT_EQ(manager.FF_Open(nullptr), -1);
}

TEST(Listing, SubFolderEntriesOfAPackAreListedThroughTheirFolder) {
  Maps m;
  EXPECT_EQ(Find(m.manager, m.folder + "packlevel/*.mpk", 2),
            std::vector<std::string>{"inner.mpk"});
  EXPECT_EQ(Find(m.manager, m.folder + "PackLevel\\*.MPK", 2),
            std::vector<std::string>{"inner.mpk"});
}

TEST(Listing, TwoPacksOverOneFolderListASharedNameOnce) {
  Maps m;
  const std::string second = m.dir.Write(
      "data/maps1.pak", PakBytes(true, {{"pack1.mpk", Compressed("q"), -1, -1, -1, -1, 1},
                                        {"pack2.mpk", Compressed("r"), -1, -1, -1, -1, 1}}));
  ASSERT_NE(m.manager.RegisterPack(new GPack, second.c_str(), m.folder.c_str(), false), nullptr);
  EXPECT_EQ(Sorted(Find(m.manager, m.folder + "pack*.mpk", 2)),
            (std::vector<std::string>{"pack1.mpk", "pack2.mpk"}));
}

TEST(Listing, ExtensionlessFilesMatchStarDotStarOnDisk) {
  Maps m;
  m.dir.Write("data/maps/README", "no extension");
  // On disk "*.*" takes in a name without a dot. Pack entries differ: the table in the next test
  // leaves "gamma" out for the same pattern.
  const std::vector<std::string> names = Find(m.manager, m.folder + "*.*", 2);
  EXPECT_NE(std::find(names.begin(), names.end(), "README"), names.end());
  EXPECT_NE(std::find(names.begin(), names.end(), "pack1.mpk"), names.end());
}

TEST(ListingMatch, PackPathsFollowPrefixSuffixAndMiddleRuns) {
  TempFolder dir;
  const std::string pak = dir.Write("m.pak", PakBytes(false, {{"alpha.mpk", "1"},
                                                              {"beta.mpk", "2"},
                                                              {"alpha.lua", "3"},
                                                              {"gamma", "4"},
                                                              {"a1b2.dat", "5"}}));
  GFileManager manager;
  const std::string root = dir / "m/";
  ASSERT_NE(manager.RegisterPack(new GPack, pak.c_str(), root.c_str(), false), nullptr);
  // Each list is in byte order: "a1b2.dat" precedes "alpha.lua" because '1' is below 'l'. A
  // pattern without wildcards has to equal the full name, so "gamma" matches and "gam" does not.
  struct Case {
    const char* pattern;
    std::vector<std::string> names;
  } cases[] = {
      {"*", {"a1b2.dat", "alpha.lua", "alpha.mpk", "beta.mpk", "gamma"}},
      {"*.mpk", {"alpha.mpk", "beta.mpk"}},
      {"alpha.*", {"alpha.lua", "alpha.mpk"}},
      {"?eta.mpk", {"beta.mpk"}},
      {"*mm*", {"gamma"}},
      // The whole path is matched: this one has no dot before the name.
      {"*.*", {"a1b2.dat", "alpha.lua", "alpha.mpk", "beta.mpk"}},
      // Middle runs may occur in any order.
      {"*b*a*", {"a1b2.dat", "beta.mpk"}},
      {"a?b?.dat", {"a1b2.dat"}},
      {"gamma", {"gamma"}},
      {"gam", {}},
  };
  for (const Case& c : cases)
    EXPECT_EQ(Sorted(Find(manager, root + c.pattern, 2)), c.names) << c.pattern;
}

}  // namespace
