#pragma once
// StackTracer: the names of the operations in progress, for the crash
// report. Code pushes a name as it enters an operation; when a fatal error
// is caught, ErrorMessageBox writes the names, newest first, to "crash.log"
// in the working directory and shows them in a message box.
//
// crash.log, written as text (replacing an old one):
//   "SHIT HIT THE FAN\n\n"
//   the report: every name followed by ": ", the newest first
//   "\n"
// The box shows the report under the caption "SHIT HIT THE FAN".
//
// The names are not copied: a pushed name must stay valid while it is on the
// stack (string literals, in practice). Nothing takes a name off. At most
// 128 names are kept; later pushes are ignored. The report is built in a
// fixed buffer of 4096 characters, so a crash caused by exhausted memory can
// still be reported; names that would not fit are left out.
//
// Static only; main thread.

#include <cstdint>

class StackTracer {
 public:
  static constexpr int kMaxNames = 128;
  static constexpr int kReportSize = 4096;

  static const char* NameStack[kMaxNames];
  static int32_t Count;

  static void Push(const char* name);
  static void ErrorMessageBox();
  // The report text as ErrorMessageBox builds it, into a buffer of
  // kReportSize characters (terminated).
  static void BuildReport(char* report);

  StackTracer& operator=(const StackTracer&) { return *this; }
};
