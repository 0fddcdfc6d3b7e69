#pragma once
// EngineLog: the engine's own log (global GEngineLog), the one place where
// the engine and its host say what they chose and what went wrong: the
// start-up report (version, data folder, configuration, settings file,
// renderer, sound output, state), settings that could not be used, files
// refused.
//
// A line goes to the terminal (stderr, so the scripts' print output on
// stdout stays clean) and, once the host has opened one, to the log file,
// which is written from the start at every run. Each Print is one line; a
// line end is added when the text has none. Lines are written as they come
// (no buffering that a crash could lose). Any thread may print. The
// scripts' print goes to stdout and, beside the terminal, to the log file,
// so the file keeps the run's whole story in order.
//
// GLog (LogBuffer.h) stays the silent interface it always was; this log is
// a separate channel of our own.
//
// Tests capture lines with SetCapture and can keep the terminal quiet with
// SetTerminal(false).

#include <cstdio>
#include <string>
#include <vector>

class EngineLog {
 public:
  void Print(const char* format, ...) __attribute__((format(printf, 2, 3)));
  void Write(const std::string& line);
  // A line the terminal has had already (the scripts' print, on stdout):
  // the log file, the capture and the listener get it, the terminal not.
  void WriteBesideTerminal(const std::string& line);

  // Opens (truncating) the log file; closes the one open before. False when
  // it cannot be created: the log then goes on to the terminal alone.
  bool OpenFile(const std::string& path);
  void CloseFile();
  // The open file's path; empty when none is open.
  std::string FilePath() const;

  // Lines to stderr (true by default).
  void SetTerminal(bool on);
  // Every line is appended to `lines` too, until SetCapture(nullptr).
  void SetCapture(std::vector<std::string>* lines);

  ~EngineLog();

 private:
  FILE* file_ = nullptr;
  std::string path_;
  void Emit(const std::string& text, bool terminal);

  bool terminal_ = true;
  std::vector<std::string>* capture_ = nullptr;
};

extern EngineLog GEngineLog;

// Text from outside (a settings file, a path) made safe to print: bytes
// below 0x20 and 0x7f become \xHH, so nothing read can steer the terminal.
std::string PrintableText(const std::string& text);

// A text of several lines (a box's text, a script error with its trace)
// written as one log line per line of the text, the first after `prefix`;
// empty lines stay (as empty log lines), a line end at the very end adds
// none. Beside the terminal (WriteBesideTerminal) when `terminal` is false.
void WriteLogLines(EngineLog& log, const std::string& prefix, const std::string& text,
                   bool terminal = true);
