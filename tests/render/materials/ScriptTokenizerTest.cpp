// The shader scripts' scanner and its word tables.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "render/materials/ScriptTokenizer.h"

namespace {

// Every token of a text as "word/delimiter" ("-" for none), a bare
// delimiter as "<d>".
std::vector<std::string> Tokens(const std::string& text, bool* overflowed = nullptr) {
  ScriptTokenizer tokenizer;
  // The length goes in with the pointer, so a text with a zero byte inside reaches the tokenizer
  // whole and the tokenizer itself decides where it ends.
  tokenizer.SetText(text.data(), int(text.size()));
  std::vector<std::string> out;
  // NextToken() returns false at the end of the text but also when a token is too long, so the
  // list alone cannot tell the two apart. That is why the overflow flag is read after the loop.
  while (tokenizer.NextToken()) {
    const char d = tokenizer.Delimiter();
    if (tokenizer.HasWord())
      out.push_back(std::string(tokenizer.Token()) + "/" + (d ? std::string(1, d) : "-"));
    else
      out.push_back(std::string("<") + d + ">");
  }
  if (overflowed) *overflowed = tokenizer.Overflowed();
  return out;
}

using List = std::vector<std::string>;

// A delimiter that touches the word before it is reported as that word's Delimiter() and then
// again as a token without a word. "Name{" gives "name/{" and then "<{>". A reader that has
// already acted on the word's delimiter must still consume the bare one.
TEST(ScriptTokenizer, ADelimiterAgainstAWordComesBackTwice) {
  EXPECT_EQ(Tokens("shader<NV30> Name{"),
            (List{"shader/<", "<<>", "nv30/>", "<>>", "name/{", "<{>"}));
  // A dot is no delimiter, so ".a" is a word of its own here and "0.5" below stays in one piece.
  // White space ends a word without being reported, hence "texture/-".
  EXPECT_EQ(Tokens("texop[0].a=texture\tmodulate\r\ndiffuse"),
            (List{"texop/[", "<[>", "0/]", "<]>", ".a/=", "<=>", "texture/-", "modulate/-",
                  "diffuse/-"}));
  EXPECT_EQ(
      Tokens("color = ( 1 , 0.5,0 , 1 )"),
      (List{"color/-", "<=>", "<(>", "1/-", "<,>", "0.5/,", "<,>", "0/-", "<,>", "1/-", "<)>"}));
}

TEST(ScriptTokenizer, QuotesCommentsAndTheEndOfTheText) {
  // Quoted text is one word, quote marks dropped, and runs on from a word
  // written against it; the closing quote ends the token.
  EXPECT_EQ(Tokens("map \"Walls/Big {Brick}\" x\"Y z\"w"),
            (List{"map/-", "walls/big {brick}/-", "xy z/-", "w/-"}));
  // "//" ends a pending word and skips to the end of its line.
  EXPECT_EQ(Tokens("a//b c }\nd // e {\n//\nf"), (List{"a/-", "d/-", "f/-"}));
  // Inside quotes the two slashes are plain text; the comment rule applies only outside them.
  EXPECT_EQ(Tokens("\"//not a comment\""), (List{"//not a comment/-"}));
  // Two quote marks with nothing between read as the end of the text.
  EXPECT_EQ(Tokens("a \"\" b"), (List{"a/-"}));
  EXPECT_EQ(Tokens(""), List{});
  EXPECT_EQ(Tokens(std::string("a\0b", 3)), (List{"a/-"})) << "a zero byte ends the text";
}

TEST(ScriptTokenizer, ATokenLongerThanItsBufferIsRefusedNotCut) {
  bool overflowed = true;
  // A word of exactly kMaxToken characters is still accepted. The refused ones below are two
  // characters longer.
  const std::string longest(ScriptTokenizer::kMaxToken, 'x');
  EXPECT_EQ(Tokens("a " + longest + " b", &overflowed), (List{"a/-", longest + "/-", "b/-"}));
  EXPECT_FALSE(overflowed);
  // The overlong word stops the scan: it is not returned in part, and the "b" after it is never
  // reached.
  EXPECT_EQ(Tokens("a " + longest + "yz b", &overflowed), (List{"a/-"}));
  EXPECT_TRUE(overflowed);
  EXPECT_EQ(Tokens("\"" + longest + "yz\"", &overflowed), List{});
  EXPECT_TRUE(overflowed) << "quoted text too";
}

TEST(ScriptTokenizer, UnreadGivesTheSameTokenAgain) {
  ScriptTokenizer tokenizer;
  const std::string text = "alpha{beta";
  tokenizer.SetText(text.data(), int(text.size()));
  ASSERT_TRUE(tokenizer.NextToken());
  ASSERT_TRUE(tokenizer.NextToken());
  EXPECT_FALSE(tokenizer.HasWord());
  EXPECT_EQ(tokenizer.Delimiter(), '{');
  // Unread() steps back one token, so Delimiter() answers for "alpha" again, which also carries
  // the brace it touches. The next NextToken() must return the bare brace, not "alpha" and not
  // "beta".
  tokenizer.Unread();
  EXPECT_EQ(tokenizer.Delimiter(), '{') << "the previous token's delimiter";
  ASSERT_TRUE(tokenizer.NextToken());
  EXPECT_FALSE(tokenizer.HasWord());
  EXPECT_EQ(tokenizer.Delimiter(), '{');
  ASSERT_TRUE(tokenizer.NextToken());
  EXPECT_STREQ(tokenizer.Token(), "beta");
  EXPECT_EQ(tokenizer.Line(), 1);
}

TEST(ScriptTokenizer, WordTablesMapTheirWordsAndNothingElse) {
  ScriptTokenizer tokenizer;
  // Each parse call below takes the next word of this text, so the words and the calls have to
  // stay in the same order. An unknown word such as "wrong" yields -1 and is still consumed, while
  // the lone brace is not.
  const std::string text =
      "modulate2x translucent wrong lessequal always incrsat decr ccw points "
      "previousmodulate previous_ar } blend";
  tokenizer.SetText(text.data(), int(text.size()));
  EXPECT_EQ(tokenizer.ParseBlendMode(), 11);
  EXPECT_EQ(tokenizer.ParseBlendMode(), 5);
  EXPECT_EQ(tokenizer.ParseBlendMode(), -1);
  EXPECT_EQ(tokenizer.ParseCompare(), 3);
  EXPECT_EQ(tokenizer.ParseCompare(), 7);
  EXPECT_EQ(tokenizer.ParseStencilOp(), 3);
  EXPECT_EQ(tokenizer.ParseStencilOp(), 7);
  EXPECT_EQ(tokenizer.ParseCull(), 1);
  EXPECT_EQ(tokenizer.ParseFill(), 2);
  EXPECT_EQ(tokenizer.ParseTexOp(), 15);
  EXPECT_EQ(tokenizer.ParseTexArg(), 5);
  EXPECT_EQ(tokenizer.ParseTexArg(), -1) << "a brace alone is no word";
  ASSERT_TRUE(tokenizer.NextToken());
  EXPECT_EQ(tokenizer.Delimiter(), '}') << "and is left for the next reader";
  // This call reads "blend", which is a word but not in the blend table. The next call gives the
  // same -1 because nothing is left to read.
  EXPECT_EQ(tokenizer.ParseBlendMode(), -1);
  EXPECT_EQ(tokenizer.ParseBlendMode(), -1) << "at the end of the text";

  // These lookups are static: they take the word as an argument and leave the tokenizer's position
  // alone.
  EXPECT_EQ(ScriptTokenizer::ParseTexGen("reflect"), 128);
  EXPECT_EQ(ScriptTokenizer::ParseTexGen("worldorient"), 16);
  EXPECT_EQ(ScriptTokenizer::ParseAddress("mirror"), 3);
  EXPECT_EQ(ScriptTokenizer::ParseFilter("bilinear_nomips"), 2);
  EXPECT_EQ(ScriptTokenizer::ParseFilter("trilinear"), -1);

  // Decal and trail definitions hand in one word.
  WordTokenizer word;
  word.SetWord("DestAlpha");
  EXPECT_EQ(word.ParseBlendMode(), 10);
}

TEST(ScriptTokenizer, StreamFormatWords) {
  const struct {
    const char* word;
    int code;
  } cases[] = {
      {"ntu", 0x233},   {"tu2", 0x224}, {"3c2", 0x253},       {"33ub4", 0x633},
      {"c", 0x5},       {"44", 0x44},   {"33s2n", 0x933},     {"33d3n", 0xF33},
      {"33ud3", 0xE33}, {"33zz", 0x33}, {"12345678", 0x4321}, {"121212121", 0x21212121},
      {"1x3", 0x1},     {"", 0},        {"NTU", 0},
  };
  // The first element of a word lands in the lowest four bits: "3c2" gives 3, 5 and 2, read as
  // 0x253. Parsing keeps what it has when it meets something unknown, so "1x3" is 0x1 and
  // "12345678" ends after the 4. Eight elements fill the code, and the ninth digit of "121212121"
  // is dropped. Upper case is not recognised.
  for (const auto& c : cases) EXPECT_EQ(ParseStreamFormat(c.word), c.code) << c.word;
}

}  // namespace
