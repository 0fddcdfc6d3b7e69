// Subtitle files: timing lines, texts, the subtitle file's name, hostile
// files, and where the lines of a moment are printed.
#include "ui/movie/Subtitles.h"

#include <gtest/gtest.h>

#include <string>

#include "tests/ui/hud/HudFixture.h"

namespace {

// AsChar may give null, and a std::string can't be built from a null pointer, so a null becomes an
// empty text here.
std::vector<std::string> Texts(const SubtitleList& list) {
  std::vector<std::string> texts;
  for (const Subtitle& s : list.Items()) texts.push_back(s.text.AsChar() ? s.text.AsChar() : "");
  return texts;
}

// ParseTiming accepts a line for its arrow alone and reads whatever numbers it can: 01:02,500
// gives 62 + 0.5 seconds, 90 in the seconds place stays 90, words count as 0, and an hours figure
// too long for an integer stops at 999999999.
TEST(SubtitlesTest, ATimingLineGivesItsTwoTimesInSeconds) {
  struct Case {
    const char* line;
    float start, end;
  } cases[] = {
      {"00:01:02,500 --> 00:01:05,250", 62.5f, 65.25f},
      {"01:00:00,000 --> 01:00:01,001", 3600.0f, 3601.001f},
      {"0:0:90,0 --> 0:2:0,0", 90.0f, 120.0f},
      {"00:00:01.500 --> 00:00:02.000", 1.5f, 2.0f},
      {"00:00:01,000-->00:00:02,000", 1.0f, 2.0f},
      {"--> 00:00:05,000", 0.0f, 5.0f},
      {"soon --> later", 0.0f, 0.0f},
      {"00:00:03 --> 00:00", 3.0f, 0.0f},
      {"99999999999999999999:0:0,0 --> 0:0:0,0", float(999999999.0 * 3600.0), 0.0f},
  };
  for (const Case& c : cases) {
    // No expected time is negative, so a time that ParseTiming left unwritten would fail the
    // comparisons below.
    float start = -1, end = -1;
    ASSERT_TRUE(SubtitleList::ParseTiming(c.line, start, end)) << c.line;
    EXPECT_FLOAT_EQ(start, c.start) << c.line;
    EXPECT_FLOAT_EQ(end, c.end) << c.line;
  }
  // Neither a leading number nor a one-dash arrow makes a timing line.
  float start = 0, end = 0;
  EXPECT_FALSE(SubtitleList::ParseTiming("12 angry men", start, end));
  EXPECT_FALSE(SubtitleList::ParseTiming("00:00:01,000 -> 00:00:02,000", start, end));
}

TEST(SubtitlesTest, TextsTakeTheLatestTimingAndIndexLinesAreSkipped) {
  const std::string file =
      "1\r\n"
      "00:00:01,000 --> 00:00:02,500\r\n"
      "Hello #1 there\r\n"
      "3 men went out\r\n"
      "\r\n"
      "x\n"
      "12\n"
      "00:00:04,000 --> 00:00:05,000\n"
      "Second\n"
      "Last line without an end";
  SubtitleList list;
  list.Parse(file.data(), file.size());
  // The '#' comes back as a space, hence the two spaces before the 1.
  EXPECT_EQ(Texts(list), (std::vector<std::string>{"Hello  1 there", "3 men went out", "Second",
                                                    "Last line without an end"}));
  ASSERT_EQ(list.Items().size(), 4u);
  EXPECT_FLOAT_EQ(list.Items()[0].start, 1.0f);
  EXPECT_FLOAT_EQ(list.Items()[1].end, 2.5f) << "a text beginning with a digit is a text";
  EXPECT_FLOAT_EQ(list.Items()[2].start, 4.0f);
  EXPECT_FLOAT_EQ(list.Items()[3].end, 5.0f);
}

TEST(SubtitlesTest, TheSubtitleFileReplacesTheMoviesExtension) {
  struct Case {
    const char* movie;
    const char* subtitles;
  } cases[] = {
      {"../Data/Movies/intro.bik", "../Data/Movies/intro.srt"},
      {"a.b", "a.srt"},
      {"ab", "ab.srt"},
      {"m.", "m.srt"},
      {"clip.mpeg", "clip.srt"},
      {"dir.x/movie", "dir.x/movie.srt"},
      {"dir.x\\movie", "dir.x\\movie.srt"},
      {".avi", ".srt"},
      {"", ".srt"},
  };
  // Only a dot after the last slash or backslash starts an extension, so "dir.x/movie" keeps its
  // folder whole and gains ".srt".
  for (const Case& c : cases)
    EXPECT_STREQ(SubtitleList::FileNameFor(c.movie).AsChar(), c.subtitles) << c.movie;
}

TEST(SubtitlesTest, HostileFilesAreReadSafelyAndBounded) {
  std::string noise(20000, '\0');
  // 131 is odd, so each run of 256 bytes holds every byte value once, zeros and line ends
  // included.
  for (size_t i = 0; i < noise.size(); ++i) noise[i] = char((i * 131 + 7) % 256);
  std::string longLine = "00:00:00,000 --> 00:00:09,000\n" + std::string(5000, 'a');
  std::string many;
  // No timing line comes before these texts, yet they are still stored, up to the limit.
  for (int i = 0; i < 70000; ++i) many += "ab\n";
  const char zeroBytes[] = "00:00:00,000 --> 00:00:01,000\nab\0cd\n\0\0\0";
  // The explicit length keeps the zeros inside the text; minus 1 drops only the literal's own
  // terminator.
  const std::string zeros(zeroBytes, sizeof zeroBytes - 1);
  const std::string arrows(3000, '>');
  for (const std::string& file : {noise, longLine, many, zeros, arrows, std::string("-->")}) {
    SubtitleList list;
    list.Parse(file.data(), file.size());
    EXPECT_LE(list.Items().size(), SubtitleList::kMaxSubtitles);
    for (const Subtitle& s : list.Items())
      EXPECT_LE(s.text.Len(), SubtitleList::kLineLength);
  }
  SubtitleList list;
  list.Parse(longLine.data(), longLine.size());
  ASSERT_EQ(list.Items().size(), 5u) << "a long line goes on as the next ones";
  EXPECT_EQ(list.Items()[0].text.Len(), SubtitleList::kLineLength);
  // The same list is parsed again on purpose: each Parse replaces the earlier items, and the null
  // data below leaves it empty.
  list.Parse(many.data(), many.size());
  EXPECT_EQ(list.Items().size(), SubtitleList::kMaxSubtitles);
  list.Parse(nullptr, 10);
  EXPECT_TRUE(list.Items().empty());
}

class SubtitleDrawTest : public hudtest::HudTest {};

TEST_F(SubtitleDrawTest, TheLinesOfAMomentStackAboveTheBottomAndAnInvertedOneNeverShows) {
  const std::string file =
      "00:00:00,000 --> 00:00:01,000\nearly\n"
      "00:00:02,000 --> 00:00:04,000\nfirst\nsecond\n"
      "00:00:03,000 --> 00:00:05,000\nthird\nfourth\nfifth\n"
      "00:00:09,000 --> 00:00:08,000\nbackwards\n";
  SubtitleList list;
  list.Parse(file.data(), file.size());
  ASSERT_EQ(list.Items().size(), 7u);
  // One list serves all the rows, so their order matters. At 3.5 five lines are current (items 1
  // to 5) but four are drawn. The remembered index is the first item shown; it moves to 3 at 4.5
  // and stays there when nothing shows, even for an earlier time.
  struct Case {
    float t;
    int shown;
    size_t remembered;
  } cases[] = {{0.5f, 1, 0}, {2.5f, 2, 1}, {3.5f, 4, 1}, {4.5f, 3, 3},
               {8.5f, 0, 3}, {6.0f, 0, 3}, {1.0f, 0, 3}};
  for (const Case& c : cases) {
    EXPECT_EQ(list.Draw(hud, c.t, 1024, 768), c.shown) << c.t;
    EXPECT_EQ(list.RememberedIndex(), c.remembered) << c.t;
  }
}

}  // namespace
