// The output stream buffer, the console control's flush decisions over a
// model of a text control, and the profiler window's bars.
#include <gtest/gtest.h>

#include <algorithm>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "editor/output/OutputConsole.h"
#include "editor/output/OutputStreamBuf.h"
#include "editor/output/ProfilerText.h"

namespace {

// Follows text from a std::ostream through COutputStreamBuf to a sink, and from COutputConsole
// into a text control, then checks the profiler's bars. The console tests play the message loop by
// hand: AppendText queues text and asks for a notice, OnNotice either inserts it or starts the
// timer, and OnTimer inserts what was held back. The models record what reaches them, so nothing
// is shown until a test makes the next call.
struct RecordingSink : TextSink {
  void AppendText(const char* text, bool convert) override {
    appends.push_back(text);
    converted.push_back(convert);
  }
  std::vector<std::string> appends;
  std::vector<bool> converted;
};

TEST(OutputStreamBuf, TextReachesTheConsoleAtALineFeed) {
  RecordingSink sink;
  COutputStreamBuf buffer(sink);
  std::ostream out(&buffer);
  out << "abc";
  out.flush();  // an explicit flush hands it over
  ASSERT_EQ(sink.appends.size(), 1u);
  EXPECT_EQ(sink.appends[0], "abc");
  sink.appends.clear();
  buffer.sputn("abc", 3);
  EXPECT_TRUE(sink.appends.empty());  // no line feed yet
  // The line feed sends everything buffered, including the "de" after it; the text is not cut at
  // the line end.
  buffer.sputn("\nde", 3);
  ASSERT_EQ(sink.appends.size(), 1u);
  EXPECT_EQ(sink.appends[0], "abc\nde");
  EXPECT_TRUE(sink.converted[0]);
}

TEST(OutputStreamBuf, AFullBlockGoesOutWithTheOverflowCharacter) {
  RecordingSink sink;
  COutputStreamBuf buffer(sink);
  const std::string bytes(600, 'x');
  // 510 buffered characters and the one that overflows make 511. The other 600 - 511 = 89 stay in
  // the buffer until the sync.
  EXPECT_EQ(buffer.sputn(bytes.data(), 600), 600);
  ASSERT_EQ(sink.appends.size(), 1u);
  EXPECT_EQ(sink.appends[0].size(), 511u);  // 510 buffered and the overflow character
  buffer.pubsync();
  ASSERT_EQ(sink.appends.size(), 2u);
  EXPECT_EQ(sink.appends[1].size(), 89u);
}

// A text control: lines of text, a selection with its caret, the first
// visible line and a page of `page` lines; the scroll bar's range is the
// line count less one.
class TextModel : public ConsoleView {
 public:
  // The bounds come back in ascending order, which hides the direction of the selection; only
  // GetCaret tells at which end the caret is.
  void GetSelection(long& start, long& end) override {
    start = std::min(anchor, caret);
    end = std::max(anchor, caret);
  }
  long GetCaret() override { return caret; }
  long GetLength() override { return long(text.size()); }
  void GetScroll(long& maximum, long& pageLines, long& position) override {
    maximum = Lines() - 1;
    pageLines = page;
    position = first;
  }
  long GetFirstVisibleLine() override { return first; }
  void SetSelection(long start, long end) override {
    anchor = start;
    caret = end;
    // Selecting scrolls the caret's line into view.
    const long line = LineOf(caret);
    if (line < first) first = line;
    if (line >= first + page) first = line - page + 1;
  }
  // Replaces whatever is selected, so text is added without loss only if the selection is first
  // collapsed at the insertion point.
  void InsertAtCaret(const std::string& inserted) override {
    long start, end;
    GetSelection(start, end);
    text.replace(size_t(start), size_t(end - start), inserted);
    anchor = caret = start + long(inserted.size());
    ++inserts;
  }
  void ScrollLines(long lines) override { first = std::max(0L, first + lines); }
  // Stays set once redrawing has been switched off, so a test can still see it after the flush has
  // switched it on again.
  void SetRedraw(bool on) override { redrawOffSeen |= !on; }
  void RemoveTextLimit() override { limitRemoved = true; }
  void PostNotice() override { ++notices; }
  void StartTimer(unsigned ms) override { timer = ms; }
  void StopTimer() override { timer = 0; }

  long Lines() const { return long(std::count(text.begin(), text.end(), '\n')) + 1; }
  long LineOf(long position) const {
    return long(std::count(text.begin(), text.begin() + position, '\n'));
  }

  std::string text;
  long anchor = 0, caret = 0, first = 0, page = 3;
  int notices = 0, inserts = 0;
  unsigned timer = 0;
  bool redrawOffSeen = false, limitRemoved = false;
};

TEST(OutputConsole, AtTheBottomTextShowsAtTheNextNoticeWithoutATimer) {
  TextModel view;
  COutputConsole console(nullptr, 500);
  EXPECT_TRUE(console.Attach(&view));
  // A second Attach is refused while a view is attached.
  EXPECT_FALSE(console.Attach(&view));
  EXPECT_TRUE(view.limitRemoved);
  console.AppendText("a\nb", true);
  console.AppendText("c", true);
  EXPECT_EQ(view.notices, 1);  // one notice for the burst
  console.OnNotice();
  EXPECT_EQ(view.text, "a\r\nbc");
  EXPECT_EQ(view.timer, 0u);
  EXPECT_EQ(console.Pending(), "");
  console.AppendText("\nd", false);
  console.OnNotice();
  EXPECT_EQ(view.text, "a\r\nbc\nd");  // without the flag the line feed stays alone
}

TEST(OutputConsole, ScrolledUpTheTextWaitsForTheTimerAndTheViewStays) {
  TextModel view;
  view.text = "1\n2\n3\n4\n5\n6";
  // The caret is at the end with nothing selected, so the scroll position alone makes the text
  // wait.
  view.anchor = view.caret = long(view.text.size());
  view.first = 0;  // the reader scrolled to the top
  COutputConsole console(&view, 500);
  console.AppendText("\n7", false);
  console.OnNotice();
  EXPECT_EQ(view.text, "1\n2\n3\n4\n5\n6");
  EXPECT_EQ(view.timer, 500u);
  console.OnTimer();
  EXPECT_EQ(view.text, "1\n2\n3\n4\n5\n6\n7");
  // Selecting the end of the six lines would move the first visible line to 3, so it is still 0
  // only if the flush leaves the view where the reader had it.
  EXPECT_EQ(view.first, 0);
  EXPECT_EQ(view.timer, 0u);
  EXPECT_TRUE(view.redrawOffSeen);
  EXPECT_FALSE(console.Updating());
}

TEST(OutputConsole, ASelectionMadeRightToLeftKeepsItsCaretAtTheLeft) {
  TextModel view;
  view.text = "hello world";
  view.anchor = 8;
  view.caret = 2;  // dragged from 8 back to 2
  COutputConsole console(&view, 500);
  console.AppendText("!", false);
  console.OnNotice();
  EXPECT_EQ(view.text, "hello world");  // a selection holds the text back
  console.OnTimer();
  EXPECT_EQ(view.text, "hello world!");
  // The text goes in at position 11, behind the selection, so offsets 2 and 8 stay valid.
  // Restoring them in ascending order would move the caret to 8.
  EXPECT_EQ(view.caret, 2);
  EXPECT_EQ(view.anchor, 8);
}

// Text appended while a flush inserts stays for the next flush.
class AppendingModel : public TextModel {
 public:
  void InsertAtCaret(const std::string& inserted) override {
    TextModel::InsertAtCaret(inserted);
    // The base call has already counted this insert, so only the first one appends; otherwise
    // every flush would produce more text.
    if (console && inserts == 1) console->AppendText("late", false);
  }
  COutputConsole* console = nullptr;
};

TEST(OutputConsole, TextAppendedDuringAFlushIsShownByTheNext) {
  AppendingModel view;
  COutputConsole console(&view, 500);
  view.console = &console;
  console.AppendText("first ", false);
  console.OnNotice();
  EXPECT_EQ(view.text, "first ");
  EXPECT_EQ(console.Pending(), "late");
  // The late text needs a notice of its own, or it would stay pending until something else was
  // appended.
  EXPECT_EQ(view.notices, 2);
  console.OnNotice();
  EXPECT_EQ(view.text, "first late");
}

TEST(OutputConsole, DetachedTextWaitsForALaterAttachAndAppend) {
  COutputConsole console;
  console.AppendText("early ", false);
  // A null text is ignored and leaves the pending "early " as it is.
  console.AppendText(nullptr, false);
  TextModel view;
  console.Attach(&view);
  // Attaching posts no notice even with text pending; the next append does, and both pieces then
  // go in together in order.
  EXPECT_EQ(view.notices, 0);
  console.AppendText("late", false);
  console.OnNotice();
  EXPECT_EQ(view.text, "early late");
}

TEST(OutputConsole, WritersOnOtherThreadsLoseNothing) {
  TextModel view;
  COutputConsole console(&view, 500);
  std::vector<std::thread> writers;
  for (int t = 0; t < 4; ++t)
    writers.emplace_back([&console] {
      for (int i = 0; i < 500; ++i) console.AppendText("x", false);
    });
  // All writers are joined before the flush, so the 4 * 500 = 2000 characters must be pending by
  // then.
  for (std::thread& writer : writers) writer.join();
  console.OnNotice();
  EXPECT_EQ(view.text.size(), 2000u);
}

TEST(ProfilerText, BarsOfWholeThousands) {
  // The division drops the remainder: 2999 gives two letters and 999 gives none. Very large counts
  // stop at kMaxBarLetters.
  EXPECT_EQ(ByteBar(2999), "OO");
  EXPECT_EQ(ByteBar(999), "");
  EXPECT_EQ(ByteBar(uint64_t(1) << 40).size(), kMaxBarLetters);
  // The blank after the number stays even when the bar is empty.
  EXPECT_EQ(NetworkByteLines(2999, 999), "Bytes sent: 2999 OO\nBytes received: 999 \n");
}

}  // namespace
