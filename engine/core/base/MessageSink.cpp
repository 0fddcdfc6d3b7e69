#include "core/base/MessageSink.h"

#include "core/system/diagnostics/EngineLog.h"

namespace {

class LogSink : public MessageSink {
 public:
  int Show(const char* text, const char* caption, unsigned flags) override {
    GEngineLog.Write("[" + std::string(caption ? caption : "") + "] " + (text ? text : ""));
    if ((flags & 0xF) == kMsgAbortRetryIgnore) return kAnswerIgnore;
    if (flags & kMsgYesNo) return kAnswerYes;
    return kAnswerOk;
  }
};

LogSink gLogSink;
MessageSink* gSink = &gLogSink;

}  // namespace

int ShowMessageBox(const char* text, const char* caption, unsigned flags) {
  return gSink->Show(text, caption, flags);
}

MessageSink* SetMessageSink(MessageSink* sink) {
  MessageSink* previous = gSink;
  gSink = sink ? sink : &gLogSink;
  return previous;
}
