#pragma once
// The kit's reports: the errors, warnings and notes the kit (and code that
// builds kit objects, such as the physics-scene reader) gives about what it
// was asked to do, each with the source position that gave it.
//
// All reports go to one replaceable handler. The default handler writes one
// line to stderr. The engine installs its own handler at start-up; whatever
// a handler answers, the kit takes no further action on a report (a refused
// operation has already failed by its own return value).

#include "platform/physics/KitObject.h"

enum class KitReportKind { Error, Warning, Report };

class KitReportHandler : public KitObject {
 public:
  // Each answers true when the report is one the handler expected (and
  // silenced).
  virtual bool OnError(const char* title, const char* message, const char* file, int line) = 0;
  virtual bool OnWarning(const char* title, const char* message, const char* file, int line) = 0;
  virtual bool OnReport(const char* title, const char* message, const char* file, int line) = 0;
};

// Takes a reference on handler and drops the one on the handler it replaces;
// null brings the default handler back.
void KitSetReportHandler(KitReportHandler* handler);
// The handler now in place (never null).
KitReportHandler& KitGetReportHandler();
// The handler installed by KitSetReportHandler, or null for the default.
KitReportHandler* KitGetInstalledReportHandler();
// The default handler (one line on stderr a report), installed or not.
KitReportHandler& KitDefaultReportHandler();

// Hands one report to the handler and returns its answer.
bool KitReport(KitReportKind kind, const char* title, const char* message, const char* file,
               int line);

#define KIT_REPORT_ERROR(title, message) \
  KitReport(KitReportKind::Error, title, message, __FILE__, __LINE__)
#define KIT_REPORT_WARNING(title, message) \
  KitReport(KitReportKind::Warning, title, message, __FILE__, __LINE__)
