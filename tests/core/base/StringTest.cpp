#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>

#include "core/base/String.h"
#include "core/files/GFileManager.h"

namespace {

TEST(StringValue, EmptyTextAndDefaultAreDifferent) {
  const String none, empty(""), other("");
  EXPECT_FALSE(empty == none);
  EXPECT_TRUE(empty == other);
  EXPECT_TRUE(none == String());
  EXPECT_EQ(none.Len(), 0);
  EXPECT_EQ(empty.Len(), 0);
  EXPECT_EQ(empty.Size(), 1);
  EXPECT_EQ(String("abc").Len(), 3);
  EXPECT_EQ(String("abc").Size(), 4);
  EXPECT_EQ(none.AsChar(), nullptr);
  EXPECT_TRUE(String(static_cast<const char*>(nullptr)) == none);
}

// A String made from a C text holds the text and its zero in a buffer of
// exactly that size, whatever the text's length.
TEST(StringValue, MadeFromATextHoldsItExactly) {
  const std::string longText(300, 'q');
  for (const char* text : {"", "a", "thing_4999", "Models/Crates/crate_large.dat", longText.c_str()}) {
    SCOPED_TRACE(text);
    const String made(text);
    const int length = int(std::strlen(text));
    ASSERT_NE(made.AsChar(), nullptr);
    EXPECT_NE(made.AsChar(), text);
    EXPECT_EQ(made.Len(), length);
    EXPECT_EQ(made.Size(), length + 1);
    EXPECT_EQ(made.Capacity(), length + 1);
    EXPECT_EQ(std::memcmp(made.AsChar(), text, size_t(length) + 1), 0);
    EXPECT_EQ(made, String(text, length));
  }
  // Assigned from a text inside itself, a String keeps the text it was given.
  String self("file.bb");
  self = self.AsChar() + 5;
  EXPECT_EQ(self, String("bb"));
  EXPECT_EQ(self.Capacity(), 3);
}

TEST(StringCompare, OrderingAndCase) {
  EXPECT_FALSE(String() > String("a"));
  EXPECT_TRUE(String("a") > String());
  EXPECT_TRUE(String("b") > String("a"));
  EXPECT_TRUE(String("\xE9") > String("z")) << "bytes compare unsigned";
  EXPECT_TRUE(String("Data/Maps/A.MPK").EqualsNoCase(String("data/maps/a.mpk")));
  EXPECT_FALSE(String("a").EqualsNoCase(String()));
  EXPECT_TRUE(String("B").GreaterNoCase(String("a")));
  EXPECT_FALSE(String().GreaterNoCase(String("a")));
}

TEST(StringAppend, SelfAndZeroAreIgnored) {
  String s("ab");
  s += s;
  EXPECT_EQ(s, String("ab"));
  s += '\0';
  EXPECT_EQ(s.Len(), 2);
  EXPECT_EQ(s + s, String("abab"));
  String grown;
  grown += "x";
  grown += 'y';
  grown += String("z");
  grown += static_cast<const char*>(nullptr);
  EXPECT_EQ(grown, String("xyz"));
  EXPECT_EQ(grown.Capacity(), grown.Size());
  String tail("hello");
  tail += tail.AsChar() + 3;  // text from inside the string itself
  EXPECT_EQ(tail, String("hellolo"));
}

// A String whose buffer is longer than its text (a path shortened in place,
// a cleared String) appends after its text, and its count follows the text.
TEST(StringAppend, AfterTheTextWhenTheBufferIsLonger) {
  String path("data//maps");
  GFileManager::NormalizeSlashes(path);
  ASSERT_EQ(path, String("data/maps"));
  path += "/a.mpk";
  EXPECT_EQ(path, String("data/maps/a.mpk"));
  EXPECT_EQ(path.Len(), 15);
  EXPECT_EQ(path.Size(), 16);

  String cleared("abcdef");
  cleared.FastClear();
  cleared += 'x';
  EXPECT_EQ(cleared, String("x"));
  EXPECT_EQ(cleared.Len(), 1);
  EXPECT_EQ(cleared.Capacity(), cleared.Size());
}

TEST(StringSubStr, ClampsToTheText) {
  const String s("abc");
  EXPECT_EQ(s.SubStr(10, 1), String("bc"));
  EXPECT_EQ(s.SubStr(10, 1).Len(), 2);
  EXPECT_EQ(s.SubStr(2, 5), String(""));
  EXPECT_EQ(s.SubStr(0, 0), String(""));
  EXPECT_EQ(s.SubStr(2, -4), String(""));
}

struct PathCase {
  const char* path;
  const char* base;
  const char* folder;
  const char* stripped;
  const char* extension;
};

TEST(StringPaths, TableOfPaths) {
  const PathCase cases[] = {
      {"file.txt", "file.txt", "file.txt", "file", "txt"},
      {"data/maps/level.mpk", "level.mpk", "data/maps", "data/maps/level", "mpk"},
      {"a\\b/c.d", "b/c.d", "a", "a\\b/c", "d"},
      {"dir.v2/readme", "readme", "dir.v2", "dir.v2/readme", "v2/readme"},
      {"archive.tar.gz", "archive.tar.gz", "archive.tar.gz", "archive.tar", "gz"},
      {"name.", "name.", "name.", "name", ""},
      {"", "", "", "", ""},
  };
  for (const PathCase& c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_STREQ(String::BaseName(c.path).AsChar(), c.base);
    EXPECT_STREQ(String::GetPath(c.path).AsChar(), c.folder);
    EXPECT_STREQ(String::StripExtension(c.path).AsChar(), c.stripped);
    EXPECT_STREQ(String::GetExtension(c.path).AsChar(), c.extension);
  }
  EXPECT_STREQ(String::StripExtension(String()).AsChar(), "");
}

TEST(StringPaths, LongPathsHaveNoLimit) {
  const String folder('d', 5000);
  const String path = folder + "/" + "file.bin";
  EXPECT_EQ(String::GetPath(path), folder);
  EXPECT_EQ(String::BaseName(path), String("file.bin"));
}

TEST(StringFormat, GrowsPastAnyFixedBuffer) {
  EXPECT_EQ(String::Sprintf("%d-%s", 42, "x"), String("42-x"));
  const std::string huge(100000, 'q');
  const String formatted = String::Sprintf("[%s]", huge.c_str());
  EXPECT_EQ(formatted.Len(), 100002);
  EXPECT_EQ(formatted.AsChar()[100001], ']');
  EXPECT_EQ(String::Sprintf("%s", ""), String(""));
}

TEST(StringTokens, PlainAndQuoted) {
  DynamicArray<String> out;
  String::Tokenize("one,,two,", ",", out);
  ASSERT_EQ(out.Size(), 2);
  EXPECT_EQ(out[0], String("one"));
  EXPECT_EQ(out[1], String("two"));
  String::Tokenize(nullptr, ",", out);
  EXPECT_EQ(out.Size(), 2) << "out is appended to, never emptied";

  DynamicArray<String> quoted;
  String::TokenizeWithLiteral("map \"my level\" last", " ", quoted, '"');
  ASSERT_EQ(quoted.Size(), 3);
  EXPECT_EQ(quoted[1], String("\"my level\""));
  EXPECT_EQ(quoted[2], String("last"));
  String::TokenizeWithLiteral("", " ", quoted, '"');
  EXPECT_EQ(quoted.Size(), 3);
}

TEST(StringQueries, PrefixFindPrintable) {
  EXPECT_TRUE(String("abc").IsPrefix(String("")));
  EXPECT_TRUE(String("abc").IsPrefix(String()));
  EXPECT_TRUE(String("abc").IsPrefix(String("ab")));
  EXPECT_FALSE(String("").IsPrefix(String("a")));
  EXPECT_FALSE(String("ab").IsPrefix(String("abc")));
  EXPECT_EQ(String().Find("a"), nullptr);
  const String s("hello world");
  EXPECT_EQ(s.Find("world"), s.AsChar() + 6);
  EXPECT_TRUE(String("").TestPrintable());
  EXPECT_FALSE(String("tab\there").TestPrintable());
  EXPECT_EQ(String("MiXeD 1").LowerCase(), String("mixed 1"));
}

TEST(StringRandom, TenCharactersFromTheAlphabetAndUnpredictable) {
  std::set<std::string> seen;
  for (int i = 0; i < 50; ++i) {
    const String r = String::GenerateRandom();
    ASSERT_EQ(r.Len(), 10);
    for (int k = 0; k < 10; ++k) EXPECT_TRUE(std::isalnum(static_cast<unsigned char>(r[k])));
    seen.insert(r.AsChar());
  }
  EXPECT_EQ(seen.size(), 50u);
}

}  // namespace
