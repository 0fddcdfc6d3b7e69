#pragma once
// A host with a window of its own for the engine's log (the level editor's
// output pane) hears every line GEngineLog writes, beside the terminal and
// the log file. Other EngineLog objects (tests' own) are not heard.

#include <string>

// Hears each line (without its line end) on the thread that printed it,
// while the log holds its lock: it must not print to the log itself, and a
// window hands the line on to its own thread.
class LogListener {
 public:
  virtual ~LogListener() = default;
  virtual void LogLine(const std::string& line) = 0;
};

// One listener (null: none); the previous one comes back. Once this
// returns, the listener replaced is no longer called.
LogListener* SetLogListener(LogListener* listener);
