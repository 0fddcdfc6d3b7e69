#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>
#include <utility>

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

// Copy-assigned, a String holds the other's text in exactly its size, over
// a text of the same length (whose buffer it keeps), a shorter, a longer
// and none.
TEST(StringValue, CopyAssignedHoldsTheTextExactly) {
  for (const char* before : {"monster_07", "m", "a much longer name than that", ""}) {
    for (const String& other : {String("monster_12"), String(""), String()}) {
      SCOPED_TRACE(std::string(before) + " <- " + (other.AsChar() ? other.AsChar() : "(none)"));
      String s(before);
      s = other;
      EXPECT_EQ(s, other);
      EXPECT_EQ(s.Size(), other.Size());
      EXPECT_EQ(s.Capacity(), other.Size());
      EXPECT_EQ(s.AsChar() == nullptr, other.AsChar() == nullptr);
    }
  }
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

// A String keeping its text in room another object owns: every operation
// that copies, moves or grows it leaves the room as it was (a heap block of
// its own takes the text), and the room is never freed.
TEST(StringRoom, CopiesMovesAndChangesLeaveTheRoomAlone) {
  struct Case {
    const char* what;
    void (*operation)(String& inRoom, String& other);
    const char* inRoomAfter;  // null: not checked (moved from)
    const char* otherAfter;
  };
  const Case cases[] = {
      {"copied", [](String& r, String& o) { o = String(r); }, "thing_12", "thing_12"},
      {"copy-assigned", [](String& r, String& o) { o = r; }, "thing_12", "thing_12"},
      {"moved", [](String& r, String& o) { o = String(std::move(r)); }, nullptr, "thing_12"},
      {"move-assigned", [](String& r, String& o) { o = std::move(r); }, nullptr, "thing_12"},
      {"assigned to", [](String& r, String& o) { r = o; }, "other", "other"},
      {"move-assigned to", [](String& r, String& o) { r = std::move(o); }, "other", nullptr},
      {"appended to", [](String& r, String&) { r += "_tail"; }, "thing_12_tail", "other"},
      {"appended to itself", [](String& r, String&) { r += r.AsChar() + 6; }, "thing_1212",
       "other"},
      {"lowered", [](String& r, String&) { r.ToLower(); }, "thing_12", "other"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    char room[32];
    std::memset(room, '#', sizeof(room));
    String inRoom("on the heap first"), other("other");
    inRoom.AssignInRoom("thing_12", 8, room);
    ASSERT_TRUE(inRoom.InRoom());
    ASSERT_EQ(inRoom.AsChar(), room);
    EXPECT_EQ(inRoom, String("thing_12"));
    EXPECT_EQ(inRoom.Size(), 9);
    c.operation(inRoom, other);
    if (c.inRoomAfter) {
      EXPECT_EQ(inRoom, String(c.inRoomAfter));
    }
    if (c.otherAfter) {
      EXPECT_EQ(other, String(c.otherAfter));
    }
    EXPECT_FALSE(other.InRoom()) << "a String made from one in room holds its own copy";
    if (!inRoom.InRoom()) {
      // Left for a heap block: the room keeps the text it had.
      EXPECT_STREQ(room, "thing_12");
    }
    EXPECT_EQ(room[9], '#') << "nothing is written past the text";
  }
  // A String in room placed again (its own text, a shorter one) and then
  // destroyed: nothing is freed that the heap did not give.
  char room[16];
  String placed;
  placed.AssignInRoom("abcdef", 6, room);
  placed.AssignInRoom(placed.AsChar() + 2, 4, room);
  EXPECT_EQ(placed, String("cdef"));
  placed.AssignInRoom("", 0, room);
  EXPECT_EQ(placed, String(""));
  EXPECT_FALSE(placed == String());
  DynamicArray<String> list;
  for (int i = 0; i < 40; ++i) list.Add(placed);
  EXPECT_FALSE(list[0].InRoom());
  EXPECT_EQ(list[39], String(""));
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
