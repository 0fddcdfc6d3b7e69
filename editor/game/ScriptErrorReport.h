#pragma once
// The script error box's pieces that need no window: the record appended to
// "script_error.log", the file and line a Lua error message names, and the
// outside text editor's command for them.
//
// A record is the engine's time text, ":\n", the message as Lua gave it and
// "\n\n". The log is appended with plain writes of known length (the
// message is never a format): a record is cut to kMaxRecordBytes
// (CutRecordText), and no record is added once the file holds
// kMaxLogBytes, so a script failing every frame cannot fill the disk; the
// next run sets a full log aside (SetAsideFullLog) and begins a new one.

#include <cstddef>
#include <string>
#include <vector>

constexpr size_t kMaxRecordBytes = 64 * 1024;
constexpr size_t kMaxLogBytes = 16 * 1024 * 1024;

enum class LogAppend { kWritten, kFull, kFailed };

// A record's message cut to `room` bytes: whole lines (up to the last line
// end that fits; within its one line, whole characters) and a last line
// "...(<n> bytes left out)", so the record still ends as a whole one does
// and the next begins on a line of its own. A message that fits is whole.
std::string CutRecordText(const std::string& text, size_t room);

// Appends one record to the file (made when missing).
LogAppend AppendScriptErrorRecord(const char* path, const char* time, const char* message);

// At the start of a run: a log that holds kMaxLogBytes or more is moved to
// "<path>.old" (replacing the one there), so each run logs its errors
// (a full log took no record in any later run) and the two files together
// stay bounded. True when it was moved.
bool SetAsideFullLog(const char* path);

// Where an error message points. `file` as the message names it (a chunk
// loaded from text keeps the chunk name's opening quote), `line` the digits
// after it (empty when there are none).
struct ScriptLocation {
  std::string file;
  std::string line;
};

// A message of a chunk loaded from text begins with 8 characters before
// the chunk name's opening quote and names it up to "\"]:"; any other
// message names its file up to the first ':'. The line runs from after the
// separator to the next ':'. Both are empty when no separator is found.
ScriptLocation FindScriptLocation(const char* message);

// The file on disk the engine read for a script's name (the scripts name
// "../Data/LScripts/Main/Cfg.lua"; the file layer finds
// "../Data/lscripts/main/cfg.lua"): the name as given when no disk file
// answers it (a script read from a pack).
std::string ScriptFileRead(const std::string& name);

// The outside text editor's arguments for a location: the program's words
// (the configured command split at blanks), "+<line>" when the line is a
// number, and the file with a chunk name's quote taken off, as the file
// on disk the engine read (ScriptFileRead). Empty when nothing is
// configured or there is no file.
std::vector<std::string> ScriptEditorCommand(const char* configured,
                                             const ScriptLocation& location);
// The configured editor: VEX_SCRIPT_EDITOR, else VISUAL, else EDITOR; null
// when none is set.
const char* ConfiguredScriptEditor();

// Starts the program with the arguments as given (argv[0] found through
// PATH), never through a shell, then waits 300 ms as the box did for the
// editor to come up. False when it cannot be started. Programs started
// earlier that have ended are reaped.
bool StartProgram(const std::vector<std::string>& argv);
