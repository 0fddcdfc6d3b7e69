#include "core/base/MessageSink.h"

#include <cstdio>

namespace {

class StderrSink : public MessageSink {
 public:
  int Show(const char* text, const char* caption, unsigned flags) override {
    std::fprintf(stderr, "[%s] %s\n", caption ? caption : "", text ? text : "");
    std::fflush(stderr);
    if ((flags & 0xF) == kMsgAbortRetryIgnore) return kAnswerIgnore;
    if (flags & kMsgYesNo) return kAnswerYes;
    return kAnswerOk;
  }
};

StderrSink gStderrSink;
MessageSink* gSink = &gStderrSink;

}  // namespace

int ShowMessageBox(const char* text, const char* caption, unsigned flags) {
  return gSink->Show(text, caption, flags);
}

MessageSink* SetMessageSink(MessageSink* sink) {
  MessageSink* previous = gSink;
  gSink = sink ? sink : &gStderrSink;
  return previous;
}
