#include "editor/host/HostCommandLine.h"

#include <cstring>

namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// The arguments from `first` on, joined by single blanks.
String RestOfLine(int first, int argc, const char* const* argv) {
  String rest("");
  for (int i = first; i < argc; ++i) {
    if (i > first) rest += ' ';
    rest += argv[i] ? argv[i] : "";
  }
  return rest;
}

// The first argument that is the option, 0 when none is.
int FindOption(int argc, const char* const* argv, const char* option) {
  for (int i = 1; i < argc; ++i)
    if (argv[i] && std::strcmp(argv[i], option) == 0) return i;
  return 0;
}

// The rest of the line after the option, up to and including its first
// `ending`, blanks trimmed. False when the option is missing or no
// `ending` follows it.
bool OptionValue(int argc, const char* const* argv, const char* option, const char* ending,
                 String& value) {
  const int at = FindOption(argc, argv, option);
  if (!at) return false;
  const String rest = RestOfLine(at + 1, argc, argv);
  const char* begin = rest.AsChar() ? rest.AsChar() : "";
  const char* end = std::strstr(begin, ending);
  if (!end) return false;
  end += std::strlen(ending);
  while (begin < end && IsBlank(*begin)) ++begin;
  while (end > begin && IsBlank(end[-1])) --end;
  value = String(begin, int(end - begin));
  return true;
}

}  // namespace

HostOptions ParseHostArguments(int argc, const char* const* argv) {
  HostOptions options;
  if (!argv) return options;
  options.dedicated = FindOption(argc, argv, "-dedicated") != 0;
  options.start = FindOption(argc, argv, "-start") != 0;
  options.editor = !options.dedicated && FindOption(argc, argv, "-editor") != 0;
  if (const int at = FindOption(argc, argv, "-script")) {
    options.script = true;
    options.scriptText = RestOfLine(at + 1, argc, argv);
  }
  OptionValue(argc, argv, "-cfg", ".ini", options.cfgFile);
  OptionValue(argc, argv, "-lscripts", ".pak", options.scriptPack);
  return options;
}

bool EngineCommandLine(int argc, const char* const* argv, String& line, String& refused) {
  line = String("");
  for (int i = 1; i < argc; ++i) {
    const char* argument = argv[i] ? argv[i] : "";
    if (std::strchr(argument, '"')) {
      refused = String(argument);
      return false;
    }
    if (i > 1) line += ' ';
    // The reader splits at blanks only; an empty argument written as ""
    // stays a token of its own as well.
    const bool quote = !*argument || std::strchr(argument, ' ');
    if (quote) line += '"';
    line += argument;
    if (quote) line += '"';
  }
  return true;
}
