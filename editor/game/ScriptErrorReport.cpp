/*
 * Turns a Lua error message into a record in a size-capped log and into a command for an outside
 * text editor. FindScriptLocation takes file and line from the message, ScriptEditorCommand builds
 * the arguments from them, and StartProgram runs those without waiting for the program to end. An
 * empty argument list tells StartProgram there is nothing to open. The only state kept between
 * calls is the list of started processes.
 */
#include "editor/game/ScriptErrorReport.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "platform/files/DiskFiles.h"

extern char** environ;

std::string CutRecordText(const std::string& text, size_t room) {
  if (text.size() <= room) return text;
  const auto note = [&](size_t keep) {
    return "\n...(" + std::to_string(text.size() - keep) + " bytes left out)";
  };
  // The most that fits beside its note.
  size_t keep = room;
  // The note's length depends on the digits of its own count, so keep is worked out twice and the
  // loop below trims what is still over. With 105 bytes and room 100, the first pass gives 78 (a
  // 22-byte note), the second 77 (23 bytes), which fits exactly.
  for (int i = 0; i < 2; ++i) keep = room > note(keep).size() ? room - note(keep).size() : 0;
  while (keep > 0 && keep + note(keep).size() > room) --keep;
  if (keep == 0) return std::string();
  // The note brings its own line end, so the one found here goes with the tail; one at index 0
  // would leave no text and does not count.
  const size_t lineEnd = text.rfind('\n', keep - 1);
  if (lineEnd != std::string::npos && lineEnd > 0) {
    // Whole lines: the cut never leaves half a line of a trace.
    keep = lineEnd;
  } else {
    // One long line: cut where a character begins, never inside one.
    while (keep > 0 && (static_cast<unsigned char>(text[keep]) & 0xC0) == 0x80) --keep;
  }
  return text.substr(0, keep) + note(keep);
}

LogAppend AppendScriptErrorRecord(const char* path, const char* time, const char* message) {
  // O_NONBLOCK keeps a FIFO at this path from hanging the open; the fstat check then turns away
  // whatever is not a regular file.
  const int fd = open(path, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NONBLOCK, 0644);
  if (fd < 0) return LogAppend::kFailed;
  struct stat info;
  if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    close(fd);
    return LogAppend::kFailed;
  }
  // Tested before the write, so the file may pass the limit by its last record.
  if (size_t(info.st_size) >= kMaxLogBytes) {
    close(fd);
    return LogAppend::kFull;
  }
  std::string record = time ? time : "";
  record += ":\n";
  record += CutRecordText(message ? message : "",
                          kMaxRecordBytes > record.size() + 2 ? kMaxRecordBytes - record.size() - 2
                                                              : 0);
  record += "\n\n";
  const bool ok = disk::WriteAll(fd, record.data(), record.size());
  close(fd);
  return ok ? LogAppend::kWritten : LogAppend::kFailed;
}

bool SetAsideFullLog(const char* path) {
  struct stat info;
  if (stat(path, &info) != 0 || !S_ISREG(info.st_mode) || size_t(info.st_size) < kMaxLogBytes)
    return false;
  return std::rename(path, (std::string(path) + ".old").c_str()) == 0;
}

ScriptLocation FindScriptLocation(const char* message) {
  ScriptLocation where;
  const std::string text = message ? message : "";
  size_t separator = text.find("\"]:");
  size_t after;
  // In [string "abc"]:12: the separator is at 12, the file becomes "abc and the line is read from
  // 15. The test against 8 keeps the length from wrapping.
  if (separator != std::string::npos && separator >= 8) {
    where.file = text.substr(8, separator - 8);
    after = separator + 3;
  } else {
    separator = text.find(':');
    if (separator == std::string::npos) return where;
    where.file = text.substr(0, separator);
    after = separator + 1;
  }
  const size_t end = text.find(':', after);
  if (end != std::string::npos) where.line = text.substr(after, end - after);
  return where;
}

const char* ConfiguredScriptEditor() {
  for (const char* name : {"VEX_SCRIPT_EDITOR", "VISUAL", "EDITOR"}) {
    const char* value = std::getenv(name);
    if (value && *value) return value;
  }
  return nullptr;
}

std::string ScriptFileRead(const std::string& name) {
  // The file layer's own look-up: slashes for backslashes, lower case, then
  // each component matched case-insensitively on disk.
  std::string lookup;
  for (size_t i = 0; i < name.size(); ++i) {
    const char c = name[i] == '\\' ? '/' : name[i];
    lookup += (c >= 'A' && c <= 'Z') ? char(c + ('a' - 'A')) : c;
  }
  std::string found;
  if (!lookup.empty() && disk::Resolve(lookup, found) && disk::IsRegularFile(found.c_str()))
    return found;
  return name;
}

std::vector<std::string> ScriptEditorCommand(const char* configured,
                                             const ScriptLocation& location) {
  std::vector<std::string> argv;
  std::string file = location.file;
  if (!file.empty() && file.front() == '"') file.erase(0, 1);
  if (!configured || file.empty()) return argv;
  file = ScriptFileRead(file);
  const std::string words = configured;
  for (size_t at = 0; at < words.size();) {
    const size_t blank = words.find(' ', at);
    const size_t end = blank == std::string::npos ? words.size() : blank;
    if (end > at) argv.push_back(words.substr(at, end - at));
    at = end + 1;
  }
  // A setting of blanks only gives no words; without this return the file would become the program
  // to run.
  if (argv.empty()) return argv;
  const std::string& line = location.line;
  if (!line.empty() && line.size() <= 9 &&
      line.find_first_not_of("0123456789") == std::string::npos)
    argv.push_back("+" + line);
  argv.push_back(file);
  return argv;
}

namespace {
std::vector<pid_t> gStarted;

void ReapEnded() {
  for (size_t i = 0; i < gStarted.size();) {
    // 0 means the child still runs; an ended child or an error drops the entry. The last entry
    // moves into the gap, so i stays to test it.
    if (waitpid(gStarted[i], nullptr, WNOHANG) != 0) {
      gStarted[i] = gStarted.back();
      gStarted.pop_back();
    } else {
      ++i;
    }
  }
}
}  // namespace

bool StartProgram(const std::vector<std::string>& argv) {
  ReapEnded();
  if (argv.empty()) return false;
  std::vector<char*> pointers;
  for (const std::string& word : argv) pointers.push_back(const_cast<char*>(word.c_str()));
  pointers.push_back(nullptr);
  pid_t pid = 0;
  if (posix_spawnp(&pid, pointers[0], nullptr, nullptr, pointers.data(), environ) != 0)
    return false;
  gStarted.push_back(pid);
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  // Collects a program that ended during the pause; the result is still true, since it tells only
  // that the start worked.
  ReapEnded();
  return true;
}
