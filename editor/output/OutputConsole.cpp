/*
 * Buffers appended text under a lock and moves it into a text control without disturbing the
 * reader. An append posts one notice, whose handler tries a gentle flush; if the reader is busy
 * elsewhere, a timer is started that forces the text in. Flush copies the buffer, inserts with the
 * lock released, and then removes what it inserted.
 */
#include "editor/output/OutputConsole.h"

COutputConsole::COutputConsole(ConsoleView* view, unsigned flushIntervalMs)
    : flushInterval_(flushIntervalMs) {
  if (view) Attach(view);
}

COutputConsole::~COutputConsole() { Detach(); }

bool COutputConsole::Attach(ConsoleView* view) {
  if (!view || view == view_) return false;
  Detach();
  view_ = view;
  view_->RemoveTextLimit();
  return true;
}

void COutputConsole::Detach() {
  if (!view_) return;
  if (timerRunning_) view_->StopTimer();
  timerRunning_ = false;
  view_ = nullptr;
}

void COutputConsole::AppendText(const char* text, bool convertNewlines) {
  if (!text) return;
  std::lock_guard<std::mutex> hold(lock_);
  for (const char* p = text; *p; ++p) {
    if (convertNewlines && *p == '\n') pending_ += '\r';
    pending_ += *p;
  }
  // The flag allows one outstanding notice, however many appends come before the next Flush clears
  // it.
  if (!pendingPosted_ && view_) {
    pendingPosted_ = true;
    view_->PostNotice();
  }
}

std::string COutputConsole::Pending() {
  std::lock_guard<std::mutex> hold(lock_);
  return pending_;
}

void COutputConsole::OnNotice() {
  if (!view_) return;
  if (!Flush(false) && !timerRunning_) {
    timerRunning_ = true;
    view_->StartTimer(flushInterval_);
  }
}

void COutputConsole::OnTimer() {
  if (!view_ || !timerRunning_) return;
  if (Flush(true)) {
    view_->StopTimer();
    timerRunning_ = false;
  }
}

bool COutputConsole::Flush(bool force) {
  if (!view_) return false;
  std::string text;
  {
    std::lock_guard<std::mutex> hold(lock_);
    text = pending_;
    // Cleared together with the copy, so text appended during the insertion posts a notice of its
    // own.
    pendingPosted_ = false;
  }
  long start = 0, end = 0;
  view_->GetSelection(start, end);
  const long length = view_->GetLength();
  if (start == end && end == length) {
    long maximum = 0, page = 0, position = 0;
    view_->GetScroll(maximum, page, position);
    // The largest position that still shows the last line: a maximum of 99 with a page of 20 gives
    // 80.
    if (position >= maximum - page + 1) {
      view_->SetSelection(length, length);
      view_->InsertAtCaret(text);
    } else if (!force) {
      return false;
    } else {
      updating_ = true;
      view_->SetRedraw(false);
      const long firstLine = view_->GetFirstVisibleLine();
      view_->SetSelection(length, length);
      view_->InsertAtCaret(text);
      view_->SetSelection(start, end);
      view_->ScrollLines(firstLine - view_->GetFirstVisibleLine());
      view_->SetRedraw(true);
      updating_ = false;
    }
  } else {
    if (!force) return false;
    updating_ = true;
    view_->SetRedraw(false);
    const long firstLine = view_->GetFirstVisibleLine();
    if (start != end) {
      // Restoring the selection puts the caret at its second end: keep it
      // at the end where the reader had it.
      const long caret = view_->GetCaret();
      if (caret - start < end - caret) std::swap(start, end);
    }
    view_->SetSelection(length, length);
    view_->InsertAtCaret(text);
    view_->SetSelection(start, end);
    view_->ScrollLines(firstLine - view_->GetFirstVisibleLine());
    view_->SetRedraw(true);
    updating_ = false;
  }
  std::lock_guard<std::mutex> hold(lock_);
  // Removes only the part copied above, since other threads may have appended more behind it
  // meanwhile.
  pending_.erase(0, text.size());
  return true;
}
