/*
 * Joins the program's arguments into one line and picks the host's options out of it by substring
 * search. Each option is looked for separately from the start of the line, so finding one does not
 * depend on another. OptionValue cuts out the two file names.
 */
#include "editor/HostCommandLine.h"

#include <cstring>

namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// The text from `skip` characters after the start of `option` up to and
// including the first `ending` after that point, blanks trimmed.
bool OptionValue(const char* line, const char* option, size_t skip, const char* ending,
                 String& value) {
  const char* at = std::strstr(line, option);
  // Keeps the skip from passing the terminator. In "-cfg a.ini" the 5 characters cover "-cfg" and
  // one blank, which leaves "a.ini".
  if (!at || std::strlen(at) < skip) return false;
  const char* begin = at + skip;
  const char* end = std::strstr(begin, ending);
  if (!end) return false;
  end += std::strlen(ending);
  while (begin < end && IsBlank(*begin)) ++begin;
  while (end > begin && IsBlank(end[-1])) --end;
  value = String(begin, int(end - begin));
  return true;
}

}  // namespace

String JoinCommandLine(int argc, const char* const* argv) {
  String line("");
  for (int i = 1; i < argc; ++i) {
    if (i > 1) line += ' ';
    line += argv[i];
  }
  return line;
}

HostOptions ParseHostCommandLine(const char* line) {
  HostOptions options;
  if (!line) line = "";
  options.dedicated = std::strstr(line, "-dedicated") != nullptr;
  options.start = std::strstr(line, "-start") != nullptr;
  // "-lscripts" does not match here, as an "l" follows its hyphen.
  if (const char* at = std::strstr(line, "-script")) {
    options.script = true;
    options.scriptText = std::strlen(at) >= 8 ? String(at + 8) : String("");
  }
  OptionValue(line, "-cfg", 5, ".ini", options.cfgFile);
  OptionValue(line, "-lscripts", 10, ".pak", options.scriptPack);
  return options;
}
