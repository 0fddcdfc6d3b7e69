#include "core/system/diagnostics/StackTracer.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstring>

#include "core/base/MessageSink.h"
#include "platform/files/DiskFiles.h"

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
  // Plain system calls, not stdio: nothing taken from the heap, which may be
  // what failed. Not blocking: a pipe in the file's place must not hold the
  // report until something reads it.
  const int log = open("crash.log", O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NONBLOCK, 0666);
  if (log >= 0) {
    disk::WriteAll(log, kCaption, sizeof kCaption - 1);
    disk::WriteAll(log, "\n\n", 2);
    disk::WriteAll(log, report, std::strlen(report));
    disk::WriteAll(log, "\n", 1);
    close(log);
  }
  ShowMessageBox(report, kCaption, kMsgOk);
}
