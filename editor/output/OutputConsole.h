#pragma once
// COutputConsole: turns a multi-line text control into a log that any
// thread may append to, cheaply and without flicker.
//
// AppendText only adds the text to a locked buffer (`pending`) and, once per
// burst, posts a notice to the control's thread. There the notice flushes
// the text into the control at once when the reader is at the end of the
// text (caret at the end, nothing selected, the last line in view); while
// the reader has scrolled up or selected something the text waits for the
// flush timer (`flushInterval`), which inserts it at the end while the
// reader's first visible line and selection stay as they were, then stops.
//
// The control is seen through ConsoleView (the wx text control in
// editor/ui; a plain model in the tests): every call on it, and the notice
// and timer handlers, run on the control's thread. Text is UTF-8;
// positions count characters.

#include <cstddef>
#include <mutex>
#include <string>

class ConsoleView {
 public:
  virtual ~ConsoleView() = default;
  // Selection as anchor-free positions (start <= end) and the caret.
  virtual void GetSelection(long& start, long& end) = 0;
  virtual long GetCaret() = 0;
  virtual long GetLength() = 0;
  // The vertical scroll bar: its largest position, the page in lines and
  // the position (the first visible line).
  virtual void GetScroll(long& maximum, long& page, long& position) = 0;
  virtual long GetFirstVisibleLine() = 0;
  // Selects start to end with the caret at `end` (start may be the larger).
  virtual void SetSelection(long start, long end) = 0;
  // Replaces the selection with the text (at the caret when none).
  virtual void InsertAtCaret(const std::string& text) = 0;
  virtual void ScrollLines(long lines) = 0;
  virtual void SetRedraw(bool on) = 0;
  virtual void RemoveTextLimit() = 0;
  // Asks the control's thread to call OnNotice (from any thread).
  virtual void PostNotice() = 0;
  virtual void StartTimer(unsigned milliseconds) = 0;
  virtual void StopTimer() = 0;
};

// What an output stream appends to.
class TextSink {
 public:
  virtual ~TextSink() = default;
  virtual void AppendText(const char* text, bool convertNewlines) = 0;
};

class COutputConsole : public TextSink {
 public:
  explicit COutputConsole(ConsoleView* view = nullptr, unsigned flushIntervalMs = 500);
  ~COutputConsole() override;
  COutputConsole(const COutputConsole&) = delete;
  COutputConsole& operator=(const COutputConsole&) = delete;

  // Attaches to a view (leaving the one it was attached to) and lifts the
  // control's text limit. False for no view or the view it has already.
  bool Attach(ConsoleView* view);
  void Detach();
  bool Attached() const { return view_ != nullptr; }

  // Any thread. Null does nothing; with convertNewlines a carriage return
  // goes before every line feed. Detached, the text waits without a notice
  // until a later attach and append.
  void AppendText(const char* text, bool convertNewlines) override;

  // The control's thread: the notice and the timer.
  void OnNotice();
  void OnTimer();
  // True while text is inserted out of the reader's view (drawing is off).
  bool Updating() const { return updating_; }
  bool TimerRunning() const { return timerRunning_; }
  std::string Pending();

  // One flush; true when the text went in (forced: wherever the reader is).
  bool Flush(bool force);

 private:
  ConsoleView* view_ = nullptr;
  const unsigned flushInterval_;
  bool updating_ = false;
  bool timerRunning_ = false;
  std::mutex lock_;
  bool pendingPosted_ = false;
  std::string pending_;
};
