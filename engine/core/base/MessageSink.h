#pragma once
// Message boxes.
//
// Every box the engine or its host shows goes through the current
// MessageSink. The default sink writes the box to the engine's log (the
// terminal's stderr and the log file): "[<caption>] <text>", a text of
// several lines as several lines, without a note for the box alone; it
// answers Ignore, Yes or OK. The host
// installs a sink that shows a real box when a display exists (and logs
// it as well). A dedicated server keeps the default: it never blocks on a
// box.
// Tests install a RecordingMessageSink, which never blocks and keeps what
// was shown.

#include <string>
#include <vector>

// Flags and answers keep the values the game's scripts and dialogs know.
enum MessageBoxFlags : unsigned {
  kMsgOk = 0x0,
  kMsgOkCancel = 0x1,
  kMsgAbortRetryIgnore = 0x2,
  kMsgYesNo = 0x4,
  kMsgIconError = 0x10,
  kMsgIconQuestion = 0x20,
  kMsgIconWarning = 0x30,
  kMsgIconInfo = 0x40,
  kMsgSetForeground = 0x10000,
  kMsgTopMost = 0x40000,
};

enum MessageBoxAnswer : int {
  kAnswerOk = 1,
  kAnswerCancel = 2,
  kAnswerAbort = 3,
  kAnswerRetry = 4,
  kAnswerIgnore = 5,
  kAnswerYes = 6,
  kAnswerNo = 7,
};

class MessageSink {
 public:
  virtual ~MessageSink() = default;
  virtual int Show(const char* text, const char* caption, unsigned flags) = 0;
  // A box whose text ends in a note for the box alone (what its buttons
  // do), which a line in the log leaves out: a terminal has no buttons. A
  // sink that shows no line shows the two as one text.
  virtual int ShowWithBoxNote(const char* text, const char* boxNote, const char* caption,
                              unsigned flags) {
    return Show((std::string(text ? text : "") + (boxNote ? boxNote : "")).c_str(), caption,
                flags);
  }
};

// Shows a box through the current sink and returns its answer.
int ShowMessageBox(const char* text, const char* caption, unsigned flags = kMsgOk);
// The same with a note for the box alone (MessageSink::ShowWithBoxNote).
int ShowMessageBoxWithNote(const char* text, const char* boxNote, const char* caption,
                           unsigned flags);

// Installs a sink (not owned) and returns the previous one; null restores
// the default sink, the log's.
MessageSink* SetMessageSink(MessageSink* sink);

class RecordingMessageSink : public MessageSink {
 public:
  struct Entry {
    std::string text;
    std::string caption;
    unsigned flags;
  };
  std::vector<Entry> shown;
  int answer = kAnswerOk;

  int Show(const char* text, const char* caption, unsigned flags) override {
    shown.push_back({text ? text : "", caption ? caption : "", flags});
    return answer;
  }
};
