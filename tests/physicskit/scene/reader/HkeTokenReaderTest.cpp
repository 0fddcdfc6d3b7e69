#include <gtest/gtest.h>
#include <locale.h>

#include <clocale>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "physicskit/scene/reader/HkeKeywords.h"
#include "physicskit/scene/reader/HkeTokenReader.h"
#include "tests/physicskit/scene/SceneTestSupport.h"
#include "tests/support/ShellCommand.h"
#include "tests/support/TempFolder.h"

namespace {

TEST(HkeHashTest, AbcHashesTo26499AndKeywordsAreDistinct) {
  EXPECT_EQ(HkeHash("abc"), 26499u);
  // Bytes above 0x7F count as negative.
  EXPECT_EQ(HkeHash("\x80"), 0x0FFFFF70u);
  std::set<uint32_t> hashes;
  for (const HkeKeyword& keyword : hke::kAllKeywords) {
    EXPECT_LT(keyword.hash, 1u << 28) << keyword.text;
    EXPECT_TRUE(hashes.insert(keyword.hash).second) << keyword.text << " shares its hash";
  }
}

// A text stream: 'A' and the given bytes.
struct Text {
  explicit Text(std::string body) : bytes("A" + std::move(body)), reader(Bytes(bytes)) {}
  std::string Token() {
    HkeToken token;
    reader.ReadToken(token);
    return token.text;
  }
  int32_t Int() {
    int32_t v = 0;
    reader.ReadInt(v);
    return v;
  }
  float Float() {
    float v = 0;
    reader.ReadFloat(v);
    return v;
  }
  bool Bool() {
    bool v = true;
    reader.ReadBool(v);
    return v;
  }
  std::string Name() {
    char buffer[kHkeNameSize];
    reader.ReadString(buffer);
    return buffer;
  }
  std::string bytes;
  HkeTokenReader reader;
};

TEST(HkeTokenReaderTest, TextWordsFollowTheLexicalRules) {
  struct Case {
    const char* what;
    std::string body;
    std::vector<std::string> words;
  };
  const std::vector<Case> cases = {
      {"whitespace of every kind", " \t\r\nBEGIN_WORLD\n\tEND_WORLD", {"BEGIN_WORLD", "END_WORLD"}},
      {"a CR ending a word takes the next byte along", "abc\rXdef", {"abc", "def"}},
      {"a CR inside whitespace is only whitespace", "abc \rXdef", {"abc", "Xdef"}},
      {"a NUL ends a word", std::string("abc\0def", 7), {"abc", "def"}},
      {"the end of the stream reads as empty", "abc", {"abc", "", ""}},
      {"a keyword word keeps byte 0x80",
       "left\x80"
       "arm",
       {"left\x80"
        "arm"}},
  };
  for (const Case& c : cases) {
    Text t(c.body);
    for (const std::string& word : c.words) EXPECT_EQ(t.Token(), word) << c.what;
  }
}

TEST(HkeTokenReaderTest, LongWordsAreSplitAfter511BytesAndKeptTo99) {
  Text t(std::string(600, 'a') + " next");
  HkeToken token;
  t.reader.ReadToken(token);
  EXPECT_EQ(token.text, std::string(99, 'a'));
  EXPECT_EQ(token.hash, HkeHash(std::string(99, 'a')));
  EXPECT_EQ(t.Token(), std::string(89, 'a'));
  EXPECT_EQ(t.Token(), "next");
}

TEST(HkeTokenReaderTest, NamesTurnByte0x80IntoSpaceAndStayBounded) {
  Text t(
      "left\x80"
      "arm " +
      std::string(300, 'n'));
  EXPECT_EQ(t.Name(), "left arm");
  EXPECT_EQ(t.Name(), std::string(99, 'n'));

  // Binary names run to their NUL; 199 bytes are kept.
  const std::string binary = "B" + std::string(250, 'x') + '\0' + "arm" + '\0';
  HkeTokenReader reader(Bytes(binary));
  char buffer[kHkeNameSize];
  reader.ReadString(buffer);
  EXPECT_EQ(std::string(buffer), std::string(199, 'x'));
  reader.ReadString(buffer);
  EXPECT_EQ(std::string(buffer), "arm");
}

TEST(HkeTokenReaderTest, TextIntegersReadAsAtoiWithMinusOneForNothing) {
  struct Case {
    std::string body;
    std::vector<int32_t> values;
  };
  const std::vector<Case> cases = {
      {"12 -7 +5", {12, -7, 5}},
      {"abc 4", {-1, -1, -1, 4}},  // each read consumes the one byte that starts no number
      {"", {-1}},
      {"12x34", {12, 34}},  // the byte after a number is consumed
      {"1-2 -", {1, 0}},
      {"12\r\n5 12\rX5", {12, 5, 12, 5}},
      {"99999999999 -99999999999", {INT32_MAX, INT32_MIN}},
      {std::string(2000, '7') + " 3", {INT32_MAX, 3}},
  };
  for (const Case& c : cases) {
    Text t(c.body);
    for (int32_t v : c.values) EXPECT_EQ(t.Int(), v) << c.body.substr(0, 40);
  }
}

TEST(HkeTokenReaderTest, TextFloatsReadAsAtofInTheCLocale) {
  struct Case {
    std::string body;
    std::vector<float> values;
  };
  const float inf = INFINITY;
  const std::vector<Case> cases = {
      {"1.5 -2.5e3 3.25E+1 .5 -.25", {1.5f, -2500, 32.5f, 0.5f, -0.25f}},
      {"abc", {0.0f}},
      {"", {-1.0f}},
      {"1,5 7", {1.0f, 7}},  // ',' belongs to the number's text but ends its value
      {"+-1 +2 5. 1e", {0.0f, 2, 5, 1}},
      {"1e40 -1e40 1e-50", {inf, -inf, 0.0f}},
      {"0.1", {0.1f}},
  };
  for (const Case& c : cases) {
    Text t(c.body);
    for (float v : c.values) EXPECT_EQ(t.Float(), v) << c.body;
  }
}

// Plain decimals (the form scene files write) read exactly as atof reads
// them: at the bounds of exact integer digits and powers of ten, where a
// float taken straight from the text would differ from the double's float,
// and over random texts of every length (fixed seed).
TEST(HkeTokenReaderTest, PlainDecimalsReadAsAtofToTheLastBit) {
  std::vector<std::string> texts = {
      "-0", "0.", ".0", "007.2500", "9007199254740991", "9007199254740992", "9007199254740993",
      "900719925474099.3", "0.9007199254740993", "1.0000000000000000000001",
      "0.0000000000000000000001", "0.00000000000000000000001", "123456789012345678901234",
      // Double rounding: the double is a tie between two floats.
      "1.00000005960464477539062", "1.000000059604644775390625", "16777217",
      "0.500000029802322387695312", "3.4028235677973366e38", "340282356779733661637539395458142568448",
  };
  std::mt19937 random(1234);
  for (int i = 0; i < 20000; ++i) {
    const int length = 1 + int(random() % 20);
    std::string text = random() % 4 == 0 ? "-" : "";
    const int point = int(random() % (length + 1));
    for (int d = 0; d < length; ++d) {
      if (d == point) text += '.';
      text += char('0' + random() % 10);
    }
    texts.push_back(text);
  }
  const locale_t c = newlocale(LC_ALL_MASK, "C", locale_t(0));
  std::string body;
  for (const std::string& text : texts) body += text + ' ';
  Text t(body);
  for (const std::string& text : texts) {
    const float expected = float(strtod_l(text.c_str(), nullptr, c));
    const float read = t.Float();
    EXPECT_EQ(std::memcmp(&read, &expected, sizeof read), 0)
        << text << ": " << read << " against " << expected;
  }
  freelocale(c);
}

TEST(HkeTokenReaderTest, TextBooleansAreTrueOnlyForUpperCaseTRUE) {
  Text t("TRUE true 1 TRUEX FALSE");
  EXPECT_TRUE(t.Bool());
  for (int i = 0; i < 4; ++i) EXPECT_FALSE(t.Bool());
  EXPECT_FALSE(t.Bool());  // the end of the stream
}

// A process whose numeric locale writes "1,5" (a GUI toolkit may set one)
// reads the same scene values. The locale is compiled for the test.
TEST(HkeTokenReaderTest, FloatsIgnoreTheProcessLocale) {
  TempFolder folder;
  const std::string made = RunShell("localedef -i de_DE -f ISO-8859-1 " + folder / "de_DE");
  setenv("LOCPATH", folder.Path().c_str(), 1);
  if (!std::setlocale(LC_NUMERIC, "de_DE")) {
    unsetenv("LOCPATH");
    GTEST_SKIP() << "no locale with a decimal comma: " << made;
  }
  ASSERT_EQ(std::strtod("1.5", nullptr), 1.0);  // the C library now stops at '.'
  Text t("1.5 2,5");
  const float a = t.Float();
  const float b = t.Float();
  std::setlocale(LC_NUMERIC, "C");
  unsetenv("LOCPATH");
  EXPECT_EQ(a, 1.5f);
  EXPECT_EQ(b, 2.0f);
}

TEST(HkeTokenReaderTest, BinaryValuesAndBothKeywordForms) {
  hkewrite::Stream s(hkewrite::Encoding::kBinary);
  s.Keyword("BEGIN_WORLD").Keyword("END_WORLD", true).Int(-5).Float(2.5f).Name("a b");
  s.Raw("\t\n\r \x02").Raw(std::string(1, '\0'));
  HkeTokenReader reader(s.Span());
  EXPECT_EQ(reader.GetMode(), HkeTokenReader::kBinary);
  HkeToken token;
  reader.ReadToken(token);
  EXPECT_TRUE(token.Is(hke::BEGIN_WORLD));
  EXPECT_FALSE(token.escaped);
  EXPECT_EQ(token.GetText(), nullptr);
  reader.ReadToken(token);
  EXPECT_TRUE(token.Is(hke::END_WORLD));
  EXPECT_TRUE(token.escaped);
  int32_t i = 0;
  float f = 0;
  bool b = false;
  char name[kHkeNameSize];
  reader.ReadInt(i);
  reader.ReadFloat(f);
  reader.ReadString(name);
  EXPECT_EQ(i, -5);
  EXPECT_EQ(f, 2.5f);
  EXPECT_STREQ(name, "a b");
  reader.ReadBool(b);  // the whitespace bytes before it are skipped
  EXPECT_TRUE(b);
  reader.ReadBool(b);
  EXPECT_FALSE(b);

  // What the stream does not hold whole reads as zero.
  const std::string cut = std::string("B") + "\x01\x02";
  HkeTokenReader short_(Bytes(cut));
  short_.ReadToken(token);
  EXPECT_TRUE(token.missing);
  EXPECT_EQ(token.hash, 0u);
  EXPECT_FALSE(short_.IsGood());
}

TEST(HkeTokenReaderTest, UnknownFirstByteIsReportedAndReadAsText) {
  ReportScope printed;
  const std::string bytes = "XBEGIN_WORLD";
  HkeTokenReader reader(Bytes(bytes));
  EXPECT_EQ(reader.GetMode(), HkeTokenReader::kText);
  ASSERT_EQ(printed.reports->entries.size(), 1u);
  EXPECT_EQ(printed.reports->entries[0].message,
            "Unknown stream/file type (neither Ascii nor Bin?)");
  HkeToken token;
  reader.ReadToken(token);
  EXPECT_TRUE(token.Is(hke::BEGIN_WORLD));
}

TEST(HkeTokenReaderTest, ExpectPrintsWhatWasFoundAndReadsOn) {
  ReportScope printed;
  Text t("VERSION 1 GRAVITY 2");
  t.reader.Expect(hke::VERSION);
  EXPECT_EQ(t.Int(), 1);
  t.reader.Expect(hke::TOLERANCE);
  EXPECT_EQ(t.Int(), 2);
  ASSERT_EQ(printed.reports->entries.size(), 1u);
  EXPECT_EQ(printed.reports->entries[0].message,
            "UNEXPECTED TOKEN. Token \"TOLERANCE\" was expected, but \"GRAVITY\" was found");

  hkewrite::Stream s(hkewrite::Encoding::kBinary);
  s.Keyword("GRAVITY");
  HkeTokenReader reader(s.Span());
  reader.Expect(hke::TOLERANCE);
  EXPECT_EQ(printed.reports->entries.back().message, "UNEXPECTED TOKEN");
}

TEST(HkeTokenReaderTest, RotationsAreUnitQuaternionsOrTheIdentity) {
  struct Case {
    const char* body;
    KitQuat expected;
  };
  const float h = std::sqrt(0.5f);
  const std::vector<Case> cases = {
      {"1.5707964 0 0 1", KitQuat(0, 0, h, h)},
      {"1.5707964 0 0 10", KitQuat(0, 0, h, h)},  // the axis is normalised
      {"0.000009 0 0 1", KitQuat()},              // no angle
      {"1 0.005 0 0.005", KitQuat()},             // no axis
      {"3.1415927 0 2 0", KitQuat(0, 1, 0, 0)},
  };
  for (const Case& c : cases) {
    Text t(c.body);
    KitQuat q;
    t.reader.ReadRotation(q);
    EXPECT_NEAR(q.x, c.expected.x, 1e-6f) << c.body;
    EXPECT_NEAR(q.y, c.expected.y, 1e-6f) << c.body;
    EXPECT_NEAR(q.z, c.expected.z, 1e-6f) << c.body;
    EXPECT_NEAR(q.w, c.expected.w, 1e-6f) << c.body;
  }
}

TEST(HkeTokenReaderTest, TextRecoveryCountsTheTokensSkipped) {
  Text t("a b c d e f g h i j END_ACTION after");
  EXPECT_EQ(t.reader.SkipTo(HkeToken(hke::END_ACTION)), 10);
  EXPECT_EQ(t.Token(), "after");
  Text none("a b c");
  EXPECT_EQ(none.reader.SkipToEscaped(HkeToken(hke::END_ACTION)), -1);
  EXPECT_FALSE(none.reader.IsGood());
}

TEST(HkeTokenReaderTest, BinaryRecoveryFindsTheByteFormAnywhere) {
  // An end keyword whose hash bytes are the whitespace bytes (09 20 0D 0A):
  // every byte is read, none skipped as blank.
  HkeToken target;
  target.hash = 0x0A0D2009;
  std::string hashBytes;
  for (int i = 0; i < 4; ++i) hashBytes += char(target.hash >> (8 * i));

  hkewrite::Stream s(hkewrite::Encoding::kBinary);
  s.Raw(std::string(3, '\x05')).Raw(hashBytes).Int(77);
  HkeTokenReader reader(s.Span());
  EXPECT_EQ(reader.SkipTo(target), 3);
  int32_t after = 0;
  reader.ReadInt(after);
  EXPECT_EQ(after, 77);

  hkewrite::Stream e(hkewrite::Encoding::kBinary);
  e.Raw(std::string(6, 'z')).Raw(hashBytes).Uint32(0x12ABCDEF).Raw(hashBytes).Int(78);
  HkeTokenReader escaped(e.Span());
  EXPECT_EQ(escaped.SkipToEscaped(target), 10);  // the plain form is passed over
  escaped.ReadInt(after);
  EXPECT_EQ(after, 78);
  EXPECT_EQ(escaped.SkipToEscaped(target), -1);
}

// The byte that breaks a partial match counts with it and is not tried again
// as the first byte of the keyword: a keyword that starts on that byte is
// passed over, and the search resumes at a later one, as the exporter's own
// reader does with a damaged file.
TEST(HkeTokenReaderTest, BinaryRecoveryDoesNotRetryTheByteThatBrokeAMatch) {
  const uint32_t hash = hke::END_ACTION.hash;
  std::string hashBytes;
  for (int i = 0; i < 4; ++i) hashBytes += char(hash >> (8 * i));
  ASSERT_NE(hashBytes[0], hashBytes[1]);
  const std::string marker = "\xEF\xCD\xAB\x12";
  const std::string seventyOne("\x47\0\0\0", 4);
  struct Case {
    const char* what;
    std::string bytes;
    bool escaped;
    int skipped;  // -1: not found
    int32_t next;
  };
  const std::vector<Case> cases = {
      // h0 then h0 h1 h2 h3: the second h0 broke the match the first began.
      {"broken on a start", hashBytes.substr(0, 1) + hashBytes, false, -1, 0},
      {"found later", hashBytes.substr(0, 1) + hashBytes + "zz" + hashBytes + seventyOne, false, 7,
       71},
      {"broken after three", hashBytes.substr(0, 3) + hashBytes + hashBytes + seventyOne, false, 7,
       71},
      {"marker broken by a marker", "\xEF" + marker + hashBytes + marker + hashBytes + seventyOne,
       true, 9, 71},
      {"escaped, whole", "zz" + marker + hashBytes + seventyOne, true, 2, 71},
  };
  for (const Case& c : cases) {
    hkewrite::Stream s(hkewrite::Encoding::kBinary);
    s.Raw(c.bytes);
    HkeTokenReader reader(s.Span());
    const HkeToken target(hke::END_ACTION, c.escaped);
    EXPECT_EQ(c.escaped ? reader.SkipToEscaped(target) : reader.SkipTo(target), c.skipped)
        << c.what;
    int32_t next = 0;
    reader.ReadInt(next);
    EXPECT_EQ(next, c.next) << c.what;
  }
}

}  // namespace
