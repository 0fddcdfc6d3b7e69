#pragma once
// How the updater is told what to do: its settings file and its command
// line. There is no built-in update server: the address comes from the
// settings file "updater.ini" beside the program (or in --folder), or from
// --server, which wins.
//
// updater.ini ("key = value" lines; "#" and ";" start comments; a section
// line such as "[updater]" is allowed and ignored):
//   server = https://updates.example.org     the update server; the index is
//                                            <server>/zj/index.idx
//   max_archive_entries = 65536              caps on what one archive may
//   max_archive_bytes = 17179869184          unpack to

#include <string>

#include "updater/zip/ArchiveUnpacker.h"

namespace updater {

inline constexpr const char* kSettingsFile = "updater.ini";

struct UpdaterOptions {
  std::string server;
  std::string folder;  // the folder index paths are relative to (Bin/)
  bool window = true;
  bool downloadDialog = false;
  bool help = false;
  UnpackLimits limits;
};

// Reads the command line (argv[0] is the program). --folder defaults to the
// program's own folder. False with a message for an unknown option or a
// missing value.
bool ParseCommandLine(int argc, const char* const* argv, UpdaterOptions& options,
                      std::string& error);

// Reads <options.folder>/updater.ini, when it exists, under what the command
// line set: a server given with --server is kept. False with a message for
// a malformed value.
bool LoadSettings(UpdaterOptions& options, std::string& error);

// The index's address on a server: "<server>/zj/index.idx".
std::string IndexAddress(const std::string& server);

const char* UsageText();

}  // namespace updater
