#pragma once
// The host's command line.
//
// The host's options are whole arguments, matched exactly (case-sensitive);
// an argument that only contains an option's name (`+name my-scripter`,
// `+map dm-dedicated`) is no option:
//
//   -dedicated       dedicated-server mode (no single-instance check)
//   -start           in dedicated mode, start the server at once
//   -editor          the level editor: the engine runs windowed and draws
//                    into the main frame's active child view, whose clicks
//                    pick waypoints while waypoint editing is on
//   -script <lua>    run the rest of the line (the arguments after it,
//                    joined by single blanks) as Lua and end
//   -cfg <x.ini>     configuration file: the rest of the line up to and
//                    including its first ".ini", blanks trimmed; ignored
//                    without ".ini"
//   -lscripts <x.pak> script pack: the rest of the line up to and including
//                    its first ".pak", blanks trimmed; ignored without ".pak"
//   --help, -h       print the usage (HostUsage) and end
//   --version        print the versions (HostVersion) and end
//
// The first argument that is an option counts. An option that is the last
// argument reads nothing: its text is empty (-script) or it is ignored
// (-cfg, -lscripts). A -cfg or -lscripts without its ending reads nothing
// either: the words after it up to the next option (an argument starting
// with '-' or '+') are kept in `cfgIgnored` or `scriptPackIgnored`, so the
// start-up can say so; the options after them are read as usual. "--help"
// and "--version" after "-script" are part of its text.
//
// A -cfg or -lscripts after the first one is not read: it and the words
// after it up to the next option are kept in `cfgRepeated` or
// `scriptPackRepeated`, for the start-up to name.
//
// What neither the host nor the engine reads is kept in `notUnderstood`,
// for the start-up to name (the game starts without it): a word that is no
// option (with the words after it up to the next option), an engine option
// the engine has not (ORVSystem::OptionArguments: "+mapp x") or whose value
// it does not take (ORVSystem::OptionValueRefused: "+maxfps abc"), an
// option that takes a value at the end of the line, and -cfg or -lscripts
// with nothing after them.
//
// The engine reads the same arguments again for its "+" options, from one
// line (ORVSystem::Initialize): tokens split at blanks, a double quote
// opening or closing a run in which blanks do not split, the quotes kept in
// the token. EngineCommandLine writes the arguments in that form, so each
// argument comes back as one token; an argument with a blank comes back in
// double quotes (which "+name" takes off). A double quote inside an argument
// cannot be written in that form at all: such a line is refused.

#include <vector>

#include "core/base/String.h"

struct HostOptions {
  bool dedicated = false;
  bool start = false;
  bool editor = false;
  bool script = false;
  String scriptText;
  bool help = false;
  bool version = false;
  String cfgFile;     // empty when the line names none
  String scriptPack;  // empty when the line names none
  // What follows "-cfg" or "-lscripts" when it holds no ".ini" or ".pak"
  // (and so names nothing); empty otherwise.
  String cfgIgnored;
  String scriptPackIgnored;
  // "-cfg <words>" of each -cfg after the first; the same of -lscripts.
  std::vector<String> cfgRepeated;
  std::vector<String> scriptPackRepeated;
  struct NotUnderstood {
    String words;  // the arguments as given, joined by blanks
    String why;    // what the option takes; empty for a word that is none
  };
  std::vector<NotUnderstood> notUnderstood;
};

// The editor program's own version (its main frame's title, "VexEditor
// 1.6.0"); the engine's is kEngineVersion (core/base/Version.h).
inline constexpr const char kEditorVersion[] = "1.6.0";

// "VexEditor --help": the host's options and the engine's "+" options.
const char* HostUsage();
// "VexEditor --version": the program's and the engine's versions, which
// differ, each said to be what it is.
String HostVersion();

// argv as main receives it: argv[0] is the program and is not read.
HostOptions ParseHostArguments(int argc, const char* const* argv);

// The engine's line of the arguments after the program's name, each
// written as the engine's reader takes it back (above). False, with the
// first argument that cannot be written in `refused`, when one holds a
// double quote.
bool EngineCommandLine(int argc, const char* const* argv, String& line, String& refused);
