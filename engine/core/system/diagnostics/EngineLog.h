#pragma once
// EngineLog: the engine's own log (global GEngineLog), the one place where
// the engine and its host say what they chose and what went wrong: the
// start-up report (version, data folder, configuration, settings file,
// renderer, sound output, state), settings that could not be used, files
// refused.
//
// A line goes to the terminal (stderr, so the scripts' print output on
// stdout stays clean) and, once the host has opened one, to the log file,
// which is written from the start at every run. Each Print is one message;
// a line end is added when the text has none. Lines are written as they
// come (no buffering that a crash could lose). Any thread may print. The
// scripts' print goes to stdout and, beside the terminal, to the log file,
// so the file keeps the run's whole story in order.
//
// What is written is safe to read on a terminal and in an editor whatever
// the text holds (a name read from a file, a script's error): the message's
// own line breaks stay (the engine's multi-line messages, a traceback), the
// lines after the first indented by two spaces, so that a line at the
// margin always starts a message and nothing a message carries passes for
// a message of its own; well-formed UTF-8 stays (a player's name in another
// language); control characters but the tab, UTF-8's C1 controls and bytes
// of no well-formed UTF-8 sequence are written as \xHH. The capture and the
// listener hear the message so written. A name from a file that sits inside
// a line still goes through PrintableText, so that it stays on its line.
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

// Text from outside (a settings file, a path, a name read from a file) made
// safe to print inside a line, as the log writes it: bytes below 0x20 and
// 0x7f, UTF-8's C1 controls and every byte of no well-formed UTF-8 sequence
// become \xHH (well-formed UTF-8 stays), so nothing read can steer the
// terminal or break the line, also where it is printed outside the log.
std::string PrintableText(const std::string& text);

