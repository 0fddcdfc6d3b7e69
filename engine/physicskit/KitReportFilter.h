#pragma once
// KitReportFilter: the engine's handler of the physics kit's reports. It
// silences the known report sites it lists and passes every other report on
// to the handler it was put in front of (the kit's default output unless
// another was installed), so the kit's refusals, Bullet's own warnings and
// the scene importer's errors still reach their reader.
//
// A site is a source file's base name (case-sensitive) and a line. The
// engine installs the filter once at start-up with the sites it expects
// (InstallKitReportFilter). Each report callback answers whether the report
// was one of the listed sites.

#include <cstdint>
#include <string>
#include <vector>

#include "platform/physics/KitReport.h"

class KitReportFilter final : public KitReportHandler {
 public:
  // next hears the reports that are not silenced; null: the kit's default
  // output.
  explicit KitReportFilter(KitReportHandler* next = nullptr);

  bool OnError(const char* title, const char* message, const char* file, int line) override;
  bool OnWarning(const char* title, const char* message, const char* file, int line) override;
  bool OnReport(const char* title, const char* message, const char* file, int line) override;

  // Adds the site (the base name of sourceFile, copied, and line).
  void Suppress(const char* sourceFile, int32_t line);
  bool IsSuppressed(const char* sourceFile, int32_t line) const;

  // The part of path after its last '/', then after the last '\' of what
  // remains; path itself when it has neither. A null path gives "".
  static const char* BaseName(const char* path);

  KitReportHandler* GetNext() const { return next_.Get(); }

 private:
  using Callback = bool (KitReportHandler::*)(const char*, const char*, const char*, int);
  // True for a silenced site; any other report goes on to the next handler.
  bool Filter(Callback callback, const char* title, const char* message, const char* file,
              int line);

  struct Entry {
    std::string name;
    int32_t line;
  };
  std::vector<Entry> entries_;
  KitRef<KitReportHandler> next_;
};

// Puts a KitReportFilter with the engine's silenced sites in front of the
// kit's report handler (the physics engine's start-up does this). Installed
// again, it takes the place of the filter installed before, in front of the
// same handler.
void InstallKitReportFilter();
