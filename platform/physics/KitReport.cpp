/*
 * Routes each report to one process-wide handler: the installed one, or a stderr printer while
 * none is installed. KitReport looks the handler up on every call, so a replacement takes effect
 * from the next report.
 */
#include "platform/physics/KitReport.h"

#include <cstdio>

namespace {

class StderrReportHandler final : public KitReportHandler {
 public:
  bool OnError(const char* title, const char* message, const char* file, int line) override {
    return Print("error", title, message, file, line);
  }
  bool OnWarning(const char* title, const char* message, const char* file, int line) override {
    return Print("warning", title, message, file, line);
  }
  bool OnReport(const char* title, const char* message, const char* file, int line) override {
    return Print("report", title, message, file, line);
  }

 private:
  static bool Print(const char* kind, const char* title, const char* message, const char* file,
                    int line) {
    // Null strings are replaced first, since passing null for %s is undefined.
    std::fprintf(stderr, "physics kit %s: %s: %s (%s:%d)\n", kind, title ? title : "",
                 message ? message : "", file ? file : "?", line);
    return false;
  }
};

// Owns one reference on the handler it points to; null selects the default.
KitReportHandler* installed = nullptr;

}  // namespace

// The default handler is never counted: it lives as long as the process.
KitReportHandler& KitDefaultReportHandler() {
  static StderrReportHandler handler;
  return handler;
}

KitReportHandler* KitGetInstalledReportHandler() { return installed; }

void KitSetReportHandler(KitReportHandler* handler) {
  // Referencing before releasing lets the installed handler be set again: its count goes 1, 2, 1
  // and never reaches zero.
  if (handler) handler->AddReference();
  KitReportHandler* old = installed;
  installed = handler;
  // Dropped last, so a report made from the old handler's destructor already reaches the new one.
  if (old) old->RemoveReference();
}

KitReportHandler& KitGetReportHandler() {
  return installed ? *installed : KitDefaultReportHandler();
}

bool KitReport(KitReportKind kind, const char* title, const char* message, const char* file,
               int line) {
  KitReportHandler& handler = KitGetReportHandler();
  switch (kind) {
    case KitReportKind::Error:
      return handler.OnError(title, message, file, line);
    case KitReportKind::Warning:
      return handler.OnWarning(title, message, file, line);
    case KitReportKind::Report:
      // Leaves the switch for the shared OnReport call, which also takes any value outside the
      // enumerators.
      break;
  }
  return handler.OnReport(title, message, file, line);
}
