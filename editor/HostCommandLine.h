#pragma once
// The host's command line, read as the game has always read it: by plain,
// case-sensitive substring search anywhere in the line (the arguments joined
// by single blanks, without the program's own path).
//
//   -dedicated       dedicated-server mode (no single-instance check)
//   -start           in dedicated mode, start the server at once
//   -script <lua>    run the rest of the line, from 8 characters after the
//                    start of "-script", as Lua and end
//   -cfg <x.ini>     configuration file: from 5 characters after the start of
//                    "-cfg" up to and including the first ".ini" after that,
//                    blanks trimmed; ignored without ".ini"
//   -lscripts <x.pak> script pack: from 10 characters after the start of
//                    "-lscripts" up to and including the first ".pak",
//                    blanks trimmed; ignored without ".pak"
//
// An option at the very end of the line reads nothing past the end: its text
// is empty (-script) or it is ignored (-cfg, -lscripts).

#include "core/base/String.h"

struct HostOptions {
  bool dedicated = false;
  bool start = false;
  bool script = false;
  String scriptText;
  String cfgFile;     // empty when the line names none
  String scriptPack;  // empty when the line names none
};

// The line the options are read from: the arguments after the program's name.
String JoinCommandLine(int argc, const char* const* argv);
HostOptions ParseHostCommandLine(const char* line);
