/*
 * Sends message boxes to one current sink, which starts as the log sink. The pointer is never
 * null, because installing null puts the log sink back, so the show functions call through it
 * unchecked.
 */
#include "core/base/MessageSink.h"

#include "core/system/diagnostics/EngineLog.h"

namespace {

class LogSink : public MessageSink {
 public:
  int Show(const char* text, const char* caption, unsigned flags) override {
    GEngineLog.Write("[" + std::string(caption ? caption : "") + "] " + (text ? text : ""));
    // The low four bits are compared as a number, without the icon bits: 0x12 leaves 2 and answers
    // Ignore.
    if ((flags & 0xF) == kMsgAbortRetryIgnore) return kAnswerIgnore;
    if (flags & kMsgYesNo) return kAnswerYes;
    return kAnswerOk;
  }
  int ShowWithBoxNote(const char* text, const char*, const char* caption,
                      unsigned flags) override {
    return Show(text, caption, flags);
  }
};

LogSink gLogSink;
MessageSink* gSink = &gLogSink;

}  // namespace

int ShowMessageBox(const char* text, const char* caption, unsigned flags) {
  return gSink->Show(text, caption, flags);
}

int ShowMessageBoxWithNote(const char* text, const char* boxNote, const char* caption,
                           unsigned flags) {
  return gSink->ShowWithBoxNote(text, boxNote, caption, flags);
}

MessageSink* SetMessageSink(MessageSink* sink) {
  MessageSink* previous = gSink;
  gSink = sink ? sink : &gLogSink;
  return previous;
}
