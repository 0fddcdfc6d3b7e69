/*
 * Checks how ConfigFile turns text into sections of key and value pairs, looks them up and writes
 * them back. Most tests feed text through Parsed and read it with Lookup or GetInt; the saving and
 * loading tests go through real files in a scratch folder and compare whole files byte for byte.
 * Names and values from parsed text are folded to lower case, while AddOption stores its arguments
 * as given, and many expected results follow from that difference.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include "core/objects/ConfigFile.h"

namespace {

// Passes the length explicitly, so text holding a zero byte reaches the parser whole.
ConfigFile Parsed(const std::string& text) {
  ConfigFile config;
  config.Parse(text.data(), text.size());
  return config;
}

// Turns a null result into the text "(null)", because a std::string must not be built from a null
// pointer. A stored value spelled "(null)" would look the same as a missing one.
std::string Lookup(const ConfigFile& config, const char* section, const char* key) {
  const char* value = config.GetString(section, key);
  return value ? value : "(null)";
}

std::string ReadAll(const std::string& path) {
  std::string bytes;
  // Binary mode keeps the "\r\n" pairs as they are on disk, which the exact comparisons after Save
  // rely on.
  std::FILE* file = std::fopen(path.c_str(), "rb");
  if (!file) return "(missing)";
  char buffer[4096];
  size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, file)) > 0) bytes.append(buffer, n);
  std::fclose(file);
  return bytes;
}

// A fresh folder under the system's temporary folder, removed afterwards.
struct ConfigScratchFolder {
  std::string path;
  ConfigScratchFolder() {
    std::string pattern = ::testing::TempDir() + "configfile_XXXXXX";
    // mkdtemp overwrites the six X characters in place, so it needs the string's writable buffer.
    // If it fails, path stays empty, and the destructor then removes nothing.
    if (const char* folder = mkdtemp(pattern.data())) path = std::string(folder) + "/";
  }
  ~ConfigScratchFolder() {
    if (!path.empty()) std::filesystem::remove_all(path);
  }
};

TEST(ConfigFile, KeysBeforeAnySectionBelongToNull) {
  const ConfigFile config = Parsed("Speed = 10\r\n[Main]\r\nTexture = Textures/Wall.DDS\r\n");
  EXPECT_EQ(Lookup(config, nullptr, "speed"), "10");
  // A null section and the literal name "<null>" reach the same options; Save writes that name as
  // the section line too.
  EXPECT_EQ(Lookup(config, "<null>", "SPEED"), "10");
  EXPECT_EQ(config.GetInt(nullptr, "Speed"), 10);
  EXPECT_EQ(Lookup(config, "main", "texture"), "textures/wall.dds");
  EXPECT_EQ(Lookup(config, "MAIN", "Texture"), "textures/wall.dds");
  EXPECT_EQ(Lookup(config, "other", "texture"), "(null)");
  EXPECT_EQ(config.GetString("main", nullptr), nullptr);
}

TEST(ConfigFile, LineRules) {
  const struct {
    const char* text;
    const char* section;
    const char* key;
    const char* expected;
  } cases[] = {
      {"// a = b\n", nullptr, "a", "(null)"},                  // comment, even with "="
      {"  \t// a = b\n", nullptr, "a", "(null)"},              // comment after blanks
      {"a = b // c\n", nullptr, "a", "b // c"},                // "//" after a value stays
      {"a =\n", nullptr, "a", "(null)"},                       // no value
      {" = b\n", nullptr, "", "(null)"},                       // no key
      {"a b\n", nullptr, "a b", "(null)"},                     // no "="
      {"a = b = c\n", nullptr, "a", "b = c"},                  // further "=" kept
      {"  Key\t =  x  y \t \n", nullptr, "key", "x  y"},       // blanks trimmed
      {"a=1\r\na=2\r\n", nullptr, "a", "2"},                   // newer wins
      {"[S]\n[]\nk = v\n", "s", "k", "v"},                     // "[]" keeps the section
      {"[Main Part] trailing\nk=v\n", "main part", "k", "v"},  // rest of a section line ignored
      {"[open\nk=v\n", "open", "k", "v"},                      // unterminated name ends at the line
      {"a=1\rb=2\rc=3", nullptr, "b", "2"},                    // lone CR ends a line too
      {"a=1\rb=2\rc=3", nullptr, "c", "3"},                    // last line without a line end
      {"x=1\n\n\n   \ny=2", nullptr, "y", "2"},                // empty lines skipped
  };
  // Each row is parsed into a fresh ConfigFile, so no option carries over from one row to the
  // next.
  for (const auto& c : cases)
    EXPECT_EQ(Lookup(Parsed(c.text), c.section, c.key), c.expected) << c.text;
}

TEST(ConfigFile, LongLinesDoNotEndTheRead) {
  std::string text = "first = 1\n";
  text += "long = " + std::string(5000, 'x') + "\n";
  text += "last = 2\n";
  const ConfigFile config = Parsed(text);
  EXPECT_EQ(config.GetInt(nullptr, "first"), 1);
  // Finding the key after the 5000-character value shows that the long line was consumed whole and
  // its tail was not taken for further lines.
  EXPECT_EQ(config.GetInt(nullptr, "last"), 2);
  EXPECT_EQ(Lookup(config, nullptr, "long").size(), 5000u);
}

TEST(ConfigFile, GetIntReadsLeadingDigits) {
  const ConfigFile config =
      Parsed("a = 42abc\nb = -7\nc = abc\nd = +3\ne = 99999999999999\nf = -99999999999999\n");
  EXPECT_EQ(config.GetInt(nullptr, "a"), 42);
  EXPECT_EQ(config.GetInt(nullptr, "b"), -7);
  EXPECT_EQ(config.GetInt(nullptr, "c"), 0);
  EXPECT_EQ(config.GetInt(nullptr, "d"), 3);
  // Numbers beyond the int range stop at its ends instead of wrapping.
  EXPECT_EQ(config.GetInt(nullptr, "e"), 2147483647);
  // Written as a subtraction because 2147483648 does not fit an int, so negating that literal
  // would not give an int expression.
  EXPECT_EQ(config.GetInt(nullptr, "f"), -2147483647 - 1);
  EXPECT_EQ(config.GetInt(nullptr, "missing"), 0);
}

TEST(ConfigFile, AddOptionMatchesSectionsExactly) {
  ConfigFile config;
  // Lookups fold the names they are asked for, but AddOption does not fold what it stores.
  // "General" is therefore never matched by the folded "general", and callers have to add names in
  // lower case to find them again.
  config.AddOption("General", "Size", "3");
  EXPECT_EQ(config.GetString("general", "size"), nullptr) << "no folding when adding";
  config.AddOption("general", "size", "4");
  EXPECT_EQ(Lookup(config, "General", "size"), "4");
}

TEST(ConfigFile, SaveWritesCrLfLinesExactly) {
  const ConfigScratchFolder temp;
  const std::string& folder = temp.path;
  ASSERT_FALSE(folder.empty());
  ConfigFile config;
  config.AddOption("s", "a", "b");
  ASSERT_EQ(config.Save((folder + "one.ini").c_str()), 1);
  // A section is written as its name line, its options and one empty line, with the empty line
  // present after the last section too.
  EXPECT_EQ(ReadAll(folder + "one.ini"), "[s]\r\na = b\r\n\r\n");
}

TEST(ConfigFile, SaveKeepsDuplicatesAndOrder) {
  const ConfigScratchFolder temp;
  const std::string& folder = temp.path;
  // Both x options survive saving in their original places, although a lookup of x would give the
  // newer value, 3. Sections keep first-seen order, so b stays ahead of a.
  const ConfigFile config = Parsed("k = 1\n[b]\nx = 1\ny = 2\nx = 3\n[a]\nz = 0\n");
  ASSERT_EQ(config.Save((folder + "two.ini").c_str()), 1);
  EXPECT_EQ(ReadAll(folder + "two.ini"),
            "[<null>]\r\nk = 1\r\n\r\n[b]\r\nx = 1\r\ny = 2\r\nx = 3\r\n\r\n[a]\r\nz = 0\r\n\r\n");
}

// A section exists once it has an option: section lines alone write nothing,
// and options added to an earlier section later are saved with it.
TEST(ConfigFile, SectionsWithoutOptionsAreNotSavedAndLateOptionsJoinTheirSection) {
  const ConfigScratchFolder temp;
  // "[A]" and "[a]" fold to one section, so z joins x there although b came in between. The option
  // w, added after parsing, likewise goes to the end of the existing b section.
  ConfigFile config = Parsed("[Empty]\n[A]\nx = 1\n[Alone]\n// nothing\n[b]\ny = 2\n[a]\nz = 3\n");
  config.AddOption("b", "w", "4");
  ASSERT_EQ(config.Save((temp.path + "three.ini").c_str()), 1);
  EXPECT_EQ(ReadAll(temp.path + "three.ini"),
            "[a]\r\nx = 1\r\nz = 3\r\n\r\n[b]\r\ny = 2\r\nw = 4\r\n\r\n");
  EXPECT_EQ(Lookup(config, "empty", "x"), "(null)");
}

TEST(ConfigFile, SaveToAnUncreatableFileFails) {
  ConfigFile config;
  config.AddOption("s", "a", "b");
  EXPECT_EQ(config.Save("no/such/folder/at/all/x.ini"), 0);
}

TEST(ConfigFile, CopiesAreDeep) {
  ConfigFile original = Parsed("[s]\na = 1\n");
  ConfigFile copy(original);
  ConfigFile assigned;
  assigned = original;
  // Adds a newer value to the original after both copies were made. If a copy shared the
  // original's options, its lookup would give "2" as well.
  original.AddOption("s", "a", "2");
  EXPECT_EQ(Lookup(original, "s", "a"), "2");
  EXPECT_EQ(Lookup(copy, "s", "a"), "1");
  EXPECT_EQ(Lookup(assigned, "s", "a"), "1");
}

TEST(ConfigFile, ZeroByteEndsTheLineText) {
  // The length 17 is needed because the constructor would otherwise stop at the embedded zero
  // byte. The count covers 11 bytes up to the first line end and 6 for the second line.
  const std::string text("a = b\0junk\nc = d\n", 17);
  const ConfigFile config = Parsed(text);
  EXPECT_EQ(Lookup(config, nullptr, "a"), "b");
  // The zero byte cuts off "junk" but not the lines after it, so the parser still looks for the
  // line end beyond the zero.
  EXPECT_EQ(Lookup(config, nullptr, "c"), "d");
}

}  // namespace

namespace {

TEST(ConfigFile, LoadReadsThroughTheFileManagerAndAddsToWhatIsThere) {
  const ConfigScratchFolder temp;
  const std::string path = temp.path + "decal.ini";
  std::FILE* file = std::fopen(path.c_str(), "wb");
  ASSERT_NE(file, nullptr);
  // The run of 3000 slashes is one long comment line; the key after it must still be found.
  const std::string text = "[General]\r\nTexture = Decals/Blood.DDS\r\nSize = 12\r\n" +
                           std::string(3000, '/') + "\r\nlast = yes\r\n";
  std::fwrite(text.data(), 1, text.size(), file);
  std::fclose(file);

  ConfigFile config;
  // Added before Load and stored in lower case, so the "[General]" section in the file folds onto
  // the same section and both sets of options end up together.
  config.AddOption("general", "kept", "1");
  ASSERT_EQ(config.Load(path.c_str()), 1);
  EXPECT_EQ(Lookup(config, "general", "texture"), "decals/blood.dds");
  EXPECT_EQ(config.GetInt("General", "Size"), 12);
  EXPECT_EQ(Lookup(config, "general", "last"), "yes");
  EXPECT_EQ(Lookup(config, "general", "kept"), "1");
}

TEST(ConfigFile, LoadOfAMissingFileChangesNothing) {
  ConfigFile config;
  config.AddOption("s", "a", "b");
  EXPECT_EQ(config.Load("no/such/definition.ini"), 0);
  EXPECT_EQ(Lookup(config, "s", "a"), "b");
}

}  // namespace

namespace {

// A file of many sections: each section line is looked up once, so reading
// it grows with its length, not with its square (200,000 sections once took
// minutes). The sections keep the order they were first seen in.
TEST(ConfigFile, AFileOfManySectionsReadsWholeAndKeepsItsOrder) {
  constexpr int kSections = 200000;
  std::string text;
  for (int i = 0; i < kSections; ++i)
    text += "[S" + std::to_string(i) + "]\r\nkey = " + std::to_string(i) + "\r\n";
  // Returns to the first section after all the others, so its option has to be filed far back and
  // not at the end.
  text += "[s0]\r\nlate = yes\r\n";
  const ConfigFile config = Parsed(text);
  for (int i : {0, 1, 77777, kSections - 1})
    EXPECT_EQ(config.GetInt(("s" + std::to_string(i)).c_str(), "key"), i) << i;
  EXPECT_EQ(Lookup(config, "S0", "late"), "yes") << "a section seen again gains the option";

  const ConfigScratchFolder temp;
  ASSERT_EQ(config.Save((temp.path + "many.ini").c_str()), 1);
  const std::string saved = ReadAll(temp.path + "many.ini");
  // These 44 bytes are the whole first section, 29 bytes with its late option and empty line, and
  // the 15 bytes of s1 up to its empty line.
  EXPECT_EQ(saved.substr(0, 44), "[s0]\r\nkey = 0\r\nlate = yes\r\n\r\n[s1]\r\nkey = 1\r\n");
  // Folding case leaves lengths alone. Saving adds a two-byte empty line per section and drops the
  // second "[s0]" line of 6 bytes, so the file is 400000 - 6 bytes longer than the text.
  EXPECT_EQ(saved.size(), text.size() + 2 * kSections - std::string("[s0]\r\n").size());
}

}  // namespace
