#include "editor/host/HostCommandLine.h"

#include <cstring>

#include "core/base/Version.h"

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
// `ending` follows it; `ignored` is then what follows the option (empty
// when nothing does).
bool OptionValue(int argc, const char* const* argv, const char* option, const char* ending,
                 String& value, String& ignored) {
  const int at = FindOption(argc, argv, option);
  if (!at) return false;
  const String rest = RestOfLine(at + 1, argc, argv);
  const char* begin = rest.AsChar() ? rest.AsChar() : "";
  const char* end = std::strstr(begin, ending);
  if (!end) {
    ignored = rest;
    return false;
  }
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
  OptionValue(argc, argv, "-cfg", ".ini", options.cfgFile, options.cfgIgnored);
  OptionValue(argc, argv, "-lscripts", ".pak", options.scriptPack, options.scriptPackIgnored);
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

The engine's options (each takes the next argument, except the flags):
  +map <map>           single player: start on this map pack
                       (../Data/maps/<name>.mpk); a server: its first level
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
