#pragma once
// CUpdaterApp: the updater's wxWidgets application. It has no main window:
// OnInit does the whole job (the update with a download dialog per file, or
// the manual download dialog) and returns false, which ends the program.
// Message boxes go through a sink that shows wxWidgets boxes.

#include <wx/app.h>

#include "updater/update/UpdaterOptions.h"

class CUpdaterApp : public wxApp {
 public:
  explicit CUpdaterApp(updater::UpdaterOptions options) : options_(std::move(options)) {}
  bool OnInit() override;
  int ExitCode() const { return exitCode_; }

 private:
  updater::UpdaterOptions options_;
  int exitCode_ = 1;
};

// Runs the program's window front end; false when no display can be opened.
bool RunWithWindows(const updater::UpdaterOptions& options, const char* programName, int& exitCode);
