#include "editor/host/HostCommandLine.h"

#include <cstring>
#include <string>

#include "core/base/Version.h"
#include "system/ORVSystem.h"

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

bool StartsAnOption(const char* argument) {
  return argument && (argument[0] == '-' || argument[0] == '+');
}

// The option at `at` reads the rest of the line up to and including its
// first `ending`, blanks trimmed, into `value`. `last` is the last argument
// that text reaches into. Without an `ending` nothing is read: `value` is
// empty and `ignored` holds the words after the option up to the next one
// that starts an option ('-' or '+'), which `last` then is the last of
// (the option itself when there are none).
void ReadOptionValue(int at, int argc, const char* const* argv, const char* ending, String& value,
                     String& ignored, int& last) {
  const String rest = RestOfLine(at + 1, argc, argv);
  const char* begin = rest.AsChar() ? rest.AsChar() : "";
  const char* end = std::strstr(begin, ending);
  last = at;
  if (!end) {
    ignored = String("");
    while (last + 1 < argc && !StartsAnOption(argv[last + 1])) {
      if (last > at) ignored += ' ';
      ignored += argv[++last] ? argv[last] : "";
    }
    return;
  }
  end += std::strlen(ending);
  // The arguments whose text starts before the value's end.
  for (int i = at + 1, offset = 0; i < argc && offset < int(end - begin); ++i) {
    last = i;
    offset += int(std::strlen(argv[i] ? argv[i] : "")) + 1;
  }
  while (begin < end && IsBlank(*begin)) ++begin;
  while (end > begin && IsBlank(end[-1])) --end;
  value = String(begin, int(end - begin));
}

bool IsHostFlag(const char* argument) {
  for (const char* flag : {"-dedicated", "-start", "-editor", "--help", "-h", "--version"})
    if (std::strcmp(argument, flag) == 0) return true;
  return false;
}

// Walks the line as the host and the engine read it, keeping what neither
// reads: a word that is no option of either (with the words after it up
// to the next option), a "+" option without its value or with one it does
// not take, a "-cfg" or "-lscripts" with nothing after it.
void FindNotUnderstood(int argc, const char* const* argv, HostOptions& options) {
  const auto keep = [&](int first, int last, const char* why) {
    options.notUnderstood.push_back({RestOfLine(first, last + 1, argv), String(why ? why : "")});
  };
  bool cfgSeen = false, scriptPackSeen = false;
  for (int i = 1; i < argc; ++i) {
    const char* argument = argv[i] ? argv[i] : "";
    if (IsHostFlag(argument)) continue;
    if (std::strcmp(argument, "-script") == 0) return;  // the rest is Lua
    const bool cfg = std::strcmp(argument, "-cfg") == 0;
    if (cfg || std::strcmp(argument, "-lscripts") == 0) {
      String value, ignored;
      int last = i;
      ReadOptionValue(i, argc, argv, cfg ? ".ini" : ".pak", value, ignored, last);
      bool& seen = cfg ? cfgSeen : scriptPackSeen;
      if (seen) {
        // Only the first one is read, whatever this one holds.
        if (last == i)
          while (last + 1 < argc && !StartsAnOption(argv[last + 1])) ++last;
        (cfg ? options.cfgRepeated : options.scriptPackRepeated)
            .push_back(RestOfLine(i, last + 1, argv));
        i = last;
        continue;
      }
      seen = true;
      // A value that is not read is said by the start-up (cfgIgnored,
      // scriptPackIgnored); an option with none at all, here.
      if (last == i)
        keep(i, i,
             cfg ? "it takes a file name ending in .ini" : "it takes a pack name ending in .pak");
      i = last;
      continue;
    }
    if (argument[0] == '+') {
      const int arguments = ORVSystem::OptionArguments(argument);
      if (arguments == 0) continue;
      if (arguments == 1 && i + 1 < argc) {
        if (const char* takes = ORVSystem::OptionValueRefused(argument, argv[i + 1])) {
          const std::string why = std::string(argument) + " takes " + takes;
          keep(i, i + 1, why.c_str());
        }
        ++i;
        continue;
      }
      if (arguments == 1) {
        keep(i, i, "it takes a value");
        continue;
      }
    }
    // No option of the host's or the engine's: it and the words after it.
    int last = i;
    while (last + 1 < argc && !StartsAnOption(argv[last + 1])) ++last;
    keep(i, last, nullptr);
    i = last;
  }
}

}  // namespace

HostOptions ParseHostArguments(int argc, const char* const* argv) {
  HostOptions options;
  if (!argv) return options;
  // Before "-script" only: after it they are Lua text.
  const int script = FindOption(argc, argv, "-script");
  const auto before = [&](const char* option) {
    const int at = FindOption(argc, argv, option);
    return at != 0 && (script == 0 || at < script);
  };
  options.help = before("--help") || before("-h");
  options.version = before("--version");
  options.dedicated = FindOption(argc, argv, "-dedicated") != 0;
  options.start = FindOption(argc, argv, "-start") != 0;
  options.editor = !options.dedicated && FindOption(argc, argv, "-editor") != 0;
  if (script) {
    options.script = true;
    options.scriptText = RestOfLine(script + 1, argc, argv);
  }
  int last = 0;
  if (const int at = FindOption(argc, argv, "-cfg"))
    ReadOptionValue(at, argc, argv, ".ini", options.cfgFile, options.cfgIgnored, last);
  if (const int at = FindOption(argc, argv, "-lscripts"))
    ReadOptionValue(at, argc, argv, ".pak", options.scriptPack, options.scriptPackIgnored, last);
  FindNotUnderstood(argc, argv, options);
  return options;
}

const char* HostUsage() {
  return R"(Usage: VexEditor [options] [+option value ...]

Starts the game (from the program's folder, Bin/: every path below is
relative to it), the level editor or the dedicated server.

The host's options (whole arguments, case-sensitive):
  -cfg <file.ini>      the game's configuration file (config.ini without
                       it); the rest of the line up to its first ".ini";
                       a name without ".ini" is ignored (the log says so)
  -lscripts <file.pak> a pack of scripts in Data/ read over Data/LScripts/
                       (lscripts.pak without it); ignored without ".pak"
  -script <lua>        run the rest of the line as Lua and end, before the
                       engine starts (no world, device or sound)
  -editor              the level editor: the engine draws into the editor's
                       frame (needs a display)
  -dedicated           the dedicated-server launcher (no single-instance
                       lock); with -start its Start is pressed at once
  -start               with -dedicated: start the server on the stored
                       settings (-cfg names them)
  --help, -h           print this and end
  --version            print the versions and end
An argument neither the host nor the engine reads is named in the log
("the host did not understand ...") and the game starts without it.

The engine's options (each takes the next argument, except the flags):
  +map <map>           single player: start on this map pack, a path from
                       Bin/ (../Data/maps/<name>.mpk); a server: its first level
  +dedicatedserver     run as a dedicated server (flag)
  +port <n>            the server's game port (3455)
  +interface <address> the address a server listens on (all addresses)
  +private             a local server, not announced (flag)
  +password <text>     the server's password, or the one to join with
  +connect <host[:port]> join a server
  +name <text>         the player's name
  +speed <0-3>         the connection speed preset
  +maxfps <n>          at most n frames a second (a headless run without it
                       ticks as fast as it can)
  +playrecording <file> play a demo recording
  +hwclass <class>     the hardware class the renderer reports (tnl ... nv40)
  +spectatorsource, +spectatorrelay <host:port>, +spectatorregistry
  <host[:port]>, +spectatorplay <file>, +spectatorsecret <s>,
  +spectatorsourcesecret <s>, +spectatorport <n>, +spectatordelay <ms>,
  +spectatorbuffer <ms>, +spectatorrate <n>, +spectatorrecord <file>,
  +spectatorpublic     spectator sources, relays and feeds

One editor, game or +dedicatedserver runs per game folder: a second is
refused ("Already running!", the lock file Bin/ORVVexEditor.lock); only the
launcher, -dedicated, takes no lock. A server and a client on one machine
run from two Bin/ folders beside the same Data/ (docs/running.md):
  VexEditor +dedicatedserver +map ../Data/maps/tworooms.mpk +port 3455
  ../client/Bin/VexEditor +connect 127.0.0.1:3455

Environment: VEX_RENDER_MODULE=<file>.so (the renderer module in Bin/),
VEX_LOG_FILE=<file> (the log, Bin/vexador.log by default), VEX_REGISTRY_INI,
VEX_RANDOM_SEED, VEX_SCRIPT_MEMORY_MB, VEX_SCRIPT_EDITOR.
)";
}

String HostVersion() {
  return String::Sprintf(
      "VexEditor %s (the editor and host program, as its main frame's title says)\n"
      "Vexador engine %s (GetEngineVersionString, GetVexadorVersionString and the "
      "start-up report's first line)\n",
      kEditorVersion, kEngineVersion);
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
