#include "core/system/diagnostics/StackTracer.h"

#include <cstdio>
#include <cstring>

#include "core/base/MessageSink.h"

const char* StackTracer::NameStack[StackTracer::kMaxNames] = {};
int32_t StackTracer::Count = 0;

namespace {
const char kCaption[] = "SHIT HIT THE FAN";
}

void StackTracer::Push(const char* name) {
  if (Count < kMaxNames) NameStack[Count++] = name;
}

void StackTracer::BuildReport(char* report) {
  size_t length = 0;
  report[0] = '\0';
  for (int i = Count - 1; i >= 0; --i) {
    const char* name = NameStack[i] ? NameStack[i] : "";
    const size_t size = std::strlen(name);
    if (length + size + 2 >= size_t(kReportSize)) break;
    std::memcpy(report + length, name, size);
    std::memcpy(report + length + size, ": ", 3);
    length += size + 2;
  }
}

void StackTracer::ErrorMessageBox() {
  // Static, not on the stack: the stack may be what overflowed.
  static char report[kReportSize];
  BuildReport(report);
  if (std::FILE* log = std::fopen("crash.log", "w")) {
    std::fputs(kCaption, log);
    std::fputs("\n\n", log);
    std::fputs(report, log);
    std::fputs("\n", log);
    std::fclose(log);
  }
  ShowMessageBox(report, kCaption, kMsgOk);
}
