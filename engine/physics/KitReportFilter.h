#pragma once
// KitReportFilter: the engine's handler of the physics kit's reports. It
// writes nothing anywhere; for each report it only answers whether the
// report's source position is one of the known, silenced report sites.
//
// A site is a source file's base name (case-sensitive) and a line. The
// engine installs the filter once at start-up with the sites it expects
// (InstallKitReportFilter); every report is silent whatever the answer.

#include <cstdint>
#include <string>
#include <vector>

#include "platform/physics/KitReport.h"

class KitReportFilter final : public KitReportHandler {
 public:
  bool OnError(const char*, const char*, const char* file, int line) override {
    return IsSuppressed(file, line);
  }
  bool OnWarning(const char*, const char*, const char* file, int line) override {
    return IsSuppressed(file, line);
  }
  bool OnReport(const char*, const char*, const char* file, int line) override {
    return IsSuppressed(file, line);
  }

  // Adds the site (the base name of sourceFile, copied, and line).
  void Suppress(const char* sourceFile, int32_t line);
  bool IsSuppressed(const char* sourceFile, int32_t line) const;

  // The part of path after its last '/', then after the last '\' of what
  // remains; path itself when it has neither. A null path gives "".
  static const char* BaseName(const char* path);

 private:
  struct Entry {
    std::string name;
    int32_t line;
  };
  std::vector<Entry> entries_;
};

// Puts a KitReportFilter with the engine's silenced sites in place of the
// kit's report handler (the physics engine's start-up does this once).
void InstallKitReportFilter();
