// The game console: editing and history as key sequences, the callbacks on
// the next tick, output and message lines, scrolling, paste.
#include <algorithm>
#include <deque>
#include <random>
#include <string>
#include <vector>

#include "tests/ui/console/ConsoleFixture.h"
#include "ui/hud/GFont.h"

namespace consoletest {
namespace {

struct EditCase {
  const char* keys;
  const char* input;
  int cursor;
};

TEST_F(ConsoleTest, EditingKeysChangeTheLineAndTheCursor) {
  const EditCase cases[] = {
      {"abc", "abc", 3},
      {"abc{Back}", "ab", 2},
      {"abc{Left}{Left}x", "axbc", 2},
      {"abc{Left}{Left}{Back}", "bc", 0},
      {"abc{Left}{Left}{Left}{Left}{Del}", "bc", 0},
      {"abc{Del}", "abc", 3},
      {"{Back}{Left}", "", 0},
      {"ab{Left}{Right}{Right}c", "abc", 3},
      {"a3b", "ab", 2},  // '#' is never typed
      {"a b", "a b", 3},
  };
  for (const EditCase& c : cases) {
    Console().Activate(true, 0);
    Type(c.keys);
    EXPECT_STREQ(Console().GetCurrentText().AsChar() ? Console().GetCurrentText().AsChar() : "",
                 c.input)
        << c.keys;
    EXPECT_EQ(Console().GetCursorPos(), c.cursor) << c.keys;
    EXPECT_EQ(Console().GetShownInput(), c.input) << c.keys;
  }
}

struct HistoryCase {
  const char* keys;
  const char* input;
  std::vector<std::string> history;
};

TEST_F(ConsoleTest, HistoryBrowsingAsKeySequences) {
  const HistoryCase cases[] = {
      {"one{Enter}two{Enter}{Up}", "two", {"one", "two", ""}},
      {"one{Enter}two{Enter}{Up}{Up}", "one", {"one", "two", ""}},
      {"one{Enter}two{Enter}{Up}{Up}{Up}", "one", {"one", "two", ""}},
      {"one{Enter}two{Enter}{Up}{Up}{Down}", "two", {"one", "two", ""}},
      // An unfinished line is kept as the newest entry and comes back.
      {"one{Enter}tw{Up}{Down}", "tw", {"one", "tw"}},
      {"one{Enter}tw{Up}{Down}{Down}", "tw", {"one", "tw"}},
      {"one{Enter}tw{Up}{Down}{Up}", "one", {"one", "tw"}},
      {"{Up}{Down}", "", {}},
  };
  for (const HistoryCase& c : cases) {
    // A console of its own for each case.
    GameConsole fresh(&hud);
    fresh.Init();
    typing = &fresh;
    Console().Activate(true, 0);
    Type(c.keys);
    EXPECT_STREQ(Console().GetCurrentText().AsChar() ? Console().GetCurrentText().AsChar() : "",
                 c.input)
        << c.keys;
    EXPECT_EQ(Console().GetHistory(), c.history) << c.keys;
    EXPECT_EQ(Console().GetCursorPos(), int(std::string(c.input).size())) << c.keys;
    typing = nullptr;
  }
}

TEST_F(ConsoleTest, EnterEchoesAndTheNextTickHandsTheLineToTheScripts) {
  Console().Activate(true, 0);
  Type("{Enter}");
  Console().Tick();
  EXPECT_TRUE(Console().GetOutput().empty()) << "an empty line echoes nothing";
  EXPECT_TRUE(Console().GetHistory().empty());
  EXPECT_EQ(Calls(), "");

  Type("print 1{Enter}");
  ASSERT_EQ(Console().GetOutput().size(), 1u);
  EXPECT_EQ(Console().GetOutput()[0], "print 1");
  EXPECT_EQ(Console().GetOutputColours()[0], 0xFFFFBA7Au);
  EXPECT_EQ(Calls(), "") << "not before the tick";
  Type("x{Enter}");
  Console().Tick();
  EXPECT_EQ(Calls(), "command:print 1|command:x") << "both lines, in order";
  Console().Tick();
  EXPECT_EQ(Calls(), "command:print 1|command:x");

  Console().Activate(true, 1);
  Type("hi{Enter}");
  Console().Activate(true, 2);
  Type("team{Enter}");
  Console().Tick();
  EXPECT_EQ(Calls(), "command:print 1|command:x|team:hi:-16711936|team:team:-16711936")
      << "the mode at the tick decides";
  Type("ab{Tab}");
  EXPECT_EQ(Calls().substr(Calls().rfind('|') + 1), "tab:ab");
}

TEST_F(ConsoleTest, KeysReachTheConsoleOnlyWhileItIsOpenAndOnlyPressesAndRepeats) {
  EXPECT_FALSE(Console().SendEvent(1, 'A', nullptr)) << "closed";
  Console().Activate(true, 0);
  EXPECT_FALSE(Console().SendEvent(3, 'A', nullptr)) << "a release";
  EXPECT_TRUE(Console().SendEvent(2, 'A', nullptr));
  EXPECT_TRUE(Console().SendEvent(1, 200, nullptr)) << "unprintable keys are taken too";
  EXPECT_EQ(Console().GetCurrentText(), String("a"));
  EXPECT_EQ(GetInputReceiver(kReceiverConsole), &Console());
  Type("{Close}");
  EXPECT_FALSE(Console().IsActive());
}

TEST_F(ConsoleTest, SayLinesStopGrowingAtThePanelWidthAndConsoleLinesScroll) {
  Console().Activate(true, 1);
  const int limit = Console().TextLimit();
  for (int i = 0; i < 400; ++i) Type("w");
  const std::string said = Console().GetCurrentText().AsChar();
  EXPECT_LT(hud.GetTextWidth(said.c_str()), limit);
  EXPECT_GE(hud.GetTextWidth((said + "w").c_str()) + 10, limit);

  Console().Activate(true, 0);
  for (int i = 0; i < 400; ++i) Type("w");
  EXPECT_EQ(Console().GetCurrentText().Len(), 400);
  EXPECT_GT(Console().GetFirstShown(), 0);
  EXPECT_LE(hud.GetTextWidth(Console().GetShownInput().c_str()), limit);
}

TEST_F(ConsoleTest, OutputAndHistoryKeepTheirLimits) {
  for (int i = 0; i < 101; ++i) Console().AddLine(String(std::to_string(i).c_str()), 0xFF000000u + i);
  ASSERT_EQ(Console().GetOutput().size(), 100u);
  EXPECT_EQ(Console().GetOutput().front(), "1");
  EXPECT_EQ(Console().GetOutputColours().front(), 0xFF000001u);
  for (int i = 0; i < 201; ++i) Console().AddToHistory(std::to_string(i));
  ASSERT_EQ(Console().GetHistory().size(), 200u);
  EXPECT_EQ(Console().GetHistory().front(), "1");
  Console().AddLine(String("two\nlines"), 0xFFFFFFFFu);
  EXPECT_EQ(Console().GetOutput().back(), "lines");
  // Wider than the panel: wrapped by characters.
  const std::string wide(500, 'm');
  Console().AddLine(String(wide.c_str()), 0xFFFFFFFFu);
  size_t total = 0;
  for (size_t i = Console().GetOutput().size() - 1; Console().GetOutput()[i] != "lines"; --i) {
    EXPECT_LT(hud.GetTextWidth(Console().GetOutput()[i].c_str()), Console().TextLimit());
    total += Console().GetOutput()[i].size();
  }
  EXPECT_EQ(total, wide.size());
}

// How the console wraps printed text, written the plain way: a stack of
// pieces, each piece kept whole when the HUD measures it within the limit
// (then cut at its first line break), else cut where its width first
// reaches the limit (never inside a '#' pair, at least one byte).
std::vector<std::string> PlainWrap(const HUD& hud, const std::string& text, int limit) {
  const GFont* font = hud.GetCurrentFont();
  auto fittingPrefix = [&](const std::string& piece) {
    int widest = 0, line = 0;
    for (size_t i = 0; i < piece.size(); ++i) {
      const auto c = uint8_t(piece[i]);
      if (c == '\n') {
        widest = std::max(widest, line);
        line = 0;
      } else if (c == '#' && i + 1 < piece.size()) {
        ++i;
        continue;
      } else if (c >= 32 && font) {
        line += font->Advance(c);
      }
      if (std::max(widest, line) >= limit) return i > 0 ? i : size_t(1);
    }
    return piece.size();
  };
  std::vector<std::string> lines;
  std::vector<std::string> pieces{text};  // the next piece last
  while (!pieces.empty()) {
    const std::string piece = pieces.back();
    pieces.pop_back();
    if (piece.empty()) continue;
    const size_t cut =
        hud.GetTextWidth(piece.c_str()) <= limit ? piece.size() : fittingPrefix(piece);
    const size_t at = cut < piece.size() ? cut : piece.find('\n');
    if (at == std::string::npos) {
      lines.push_back(piece);
      continue;
    }
    pieces.push_back(piece.substr(cut < piece.size() ? at : at + 1));
    pieces.push_back(piece.substr(0, at));
  }
  return lines;
}

// Texts of every shape: a long line, many short ones, '#' pairs (also
// against a line break), empty lines, control characters, lines about as
// wide as the limit, and random mixtures of them (from the seed).
std::vector<std::string> TextsOfEveryShape(unsigned seed) {
  std::mt19937 random(seed);
  const char alphabet[] = "aaaWWi  ##\n\n\t.";
  std::vector<std::string> texts = {std::string(20000, 'm'), "#\nx", "ab#", "\n\n\n", "#"};
  std::string shortLines;
  for (int i = 0; i < 3000; ++i) shortLines += "line " + std::to_string(i) + "\n";
  texts.push_back(shortLines);
  for (int n = 1; n < 120; ++n) texts.push_back(std::string(size_t(n), 'i') + "\nW");
  for (int i = 0; i < 300; ++i) {
    std::string text(size_t(random() % 600), ' ');
    for (char& c : text) c = alphabet[random() % (sizeof(alphabet) - 1)];
    texts.push_back(text);
  }
  return texts;
}

// The kept output is the last 100 lines of that wrapping, in order, for
// texts of every shape.
TEST_F(ConsoleTest, PrintedTextKeepsTheLastLinesOfItsWrappingInOrder) {
  const int limit = Console().TextLimit();
  for (const std::string& text : TextsOfEveryShape(85)) {
    Console().AddLine(String(text.c_str()), 0xFF000000u);
    const std::vector<std::string> expected = PlainWrap(hud, text, limit);
    const std::deque<std::string>& output = Console().GetOutput();
    const size_t kept = std::min(expected.size(), output.size());
    ASSERT_EQ(std::vector<std::string>(output.end() - std::ptrdiff_t(kept), output.end()),
              std::vector<std::string>(expected.end() - std::ptrdiff_t(kept), expected.end()))
        << text.substr(0, 200);
  }
}

// How message lines are wrapped, written the plain way: a text is first cut
// at its line breaks; a line the HUD measures within the limit is one
// message (an empty one too), a wider one is cut where its width first
// reaches the limit (never inside a '#' pair, one byte at least) and the
// rest is a line again.
std::vector<std::string> PlainMessageLines(const HUD& hud, const std::string& text, int limit) {
  const GFont* font = hud.GetCurrentFont();
  std::vector<std::string> lines;
  std::vector<std::string> pieces{text};  // the next piece last
  while (!pieces.empty()) {
    const std::string piece = pieces.back();
    pieces.pop_back();
    const size_t lineBreak = piece.find('\n');
    if (lineBreak != std::string::npos) {
      pieces.push_back(piece.substr(lineBreak + 1));
      pieces.push_back(piece.substr(0, lineBreak));
      continue;
    }
    if (hud.GetTextWidth(piece.c_str()) <= limit) {
      lines.push_back(piece);
      continue;
    }
    size_t cut = piece.size();
    int width = 0;
    for (size_t i = 0; i < piece.size(); ++i) {
      const auto c = uint8_t(piece[i]);
      if (c == '#' && i + 1 < piece.size()) {
        ++i;
        continue;
      }
      if (c >= 32 && font) width += font->Advance(c);
      if (width >= limit) {
        cut = i > 0 ? i : 1;
        break;
      }
    }
    pieces.push_back(piece.substr(cut));
    pieces.push_back(piece.substr(0, cut));
  }
  return lines;
}

// The four kept message lines are the last four of that wrapping, in
// order, for texts of every shape.
TEST_F(ConsoleTest, MessageLinesAreTheLastOfTheirWrappingInOrder) {
  const int limit = Console().TextLimit();
  std::vector<std::string> texts = TextsOfEveryShape(104);
  texts.insert(texts.end(), {"", "a\n", "\nb"});
  for (const std::string& text : texts) {
    Console().Clear();
    Console().AddMPMessage(String(text.c_str()), 0xFFFFFFFFu);
    const std::vector<std::string> expected = PlainMessageLines(hud, text, limit);
    std::vector<std::string> kept;
    for (const GameConsole::Message& message : Console().GetMessages())
      kept.push_back(message.text);
    const size_t n = std::min<size_t>(expected.size(), 4);
    ASSERT_EQ(kept, std::vector<std::string>(expected.end() - std::ptrdiff_t(n), expected.end()))
        << text.substr(0, 200);
  }
}

TEST_F(ConsoleTest, MessageLinesKeepFourAndExpireAfterFifteenSeconds) {
  for (int i = 0; i < 5; ++i) Console().AddMPMessage(String(std::to_string(i).c_str()), 0xFFFFFFFFu);
  ASSERT_EQ(Console().GetMessages().size(), 4u);
  EXPECT_EQ(Console().GetMessages().front().text, "1");
  gNow += 15.0;
  Console().Render();
  EXPECT_EQ(Console().GetMessages().size(), 3u) << "one per render";
  // Drawn with a shadow first, in the message colour for white entries.
  Console().SetMPMsgColor(0xFF112233u);
  null.record->ClearLog();
  Console().Render();
  ASSERT_GE(Draws().size(), 4u);
  EXPECT_EQ(Draws()[0].state.states.color, 0xFF000000u);
  EXPECT_EQ(Draws()[1].state.states.color, 0xFF112233u);
}

TEST_F(ConsoleTest, PagingStaysWithinTheOutput) {
  Console().Activate(true, 0);
  Type("{PgDn}");
  EXPECT_EQ(Console().GetScroll(), 1);
  Type("{PgUp}");
  EXPECT_EQ(Console().GetScroll(), 1) << "no output: nothing to scroll";
  for (int i = 0; i < 100; ++i) Console().AddLine(String("line"), 0xFFFFFFFFu);
  for (int i = 0; i < 20; ++i) Type("{PgUp}");
  const int oldest = Console().GetScroll();
  EXPECT_GT(oldest, 1);
  EXPECT_LT(oldest, 100);
  Type("{PgUp}");
  EXPECT_EQ(Console().GetScroll(), oldest);
  for (int i = 0; i < 20; ++i) Type("{PgDn}");
  EXPECT_EQ(Console().GetScroll(), 1);
}

TEST_F(ConsoleTest, PasteTakesTheFirstLineWithoutControlCharactersAndCapped) {
  Console().Activate(true, 0);
  device.Press(FakeInputDevice::kLeftControl);
  input->Tick();
  gClipboard = "say\t hi\x01#3\r\nsecond line";
  Type("x{Left}");
  EXPECT_TRUE(Console().SendEvent(1, 'V', nullptr));
  EXPECT_EQ(Console().GetCurrentText(), String("xsay hi#3")) << "appended at the end";
  EXPECT_EQ(Console().GetCursorPos(), 9);
  gClipboard = std::string(5000, 'p');
  EXPECT_TRUE(Console().SendEvent(1, 'V', nullptr));
  EXPECT_EQ(Console().GetCurrentText().Len(), GameConsole::kMaxInput);
  EXPECT_LE(hud.GetTextWidth(Console().GetShownInput().c_str()), Console().TextLimit());
}

}  // namespace
}  // namespace consoletest
