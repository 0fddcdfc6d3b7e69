/*
 * Fills one UpdaterOptions from two sources, the command line and then the settings file.
 * ParseCommandLine has to run first, because LoadSettings builds its file's path from
 * options.folder and keeps a server that is already set. Both stop at the first mistake with a
 * message in error, and whatever they stored before it stays in options. IndexAddress and
 * UsageText do not depend on that state.
 */
#include "updater/update/UpdaterOptions.h"

#include <unistd.h>

#include <climits>
#include <fstream>

#include "core/system/diagnostics/EngineLog.h"
#include "updater/update/UpdateIndex.h"

namespace updater {
namespace {

// Prefers the running binary's own path, so the result does not depend on the current directory or
// on how the program was started; argv0 serves only when the link cannot be read.
// "/opt/game/updater" gives "/opt/game", "/updater" gives "/", and a bare "updater" gives ".".
std::string ProgramFolder(const char* argv0) {
  char path[PATH_MAX];
  // readlink writes no terminating zero, so the string below is built from the returned length.
  const ssize_t length = readlink("/proc/self/exe", path, sizeof(path) - 1);
  std::string program = length > 0 ? std::string(path, size_t(length)) : (argv0 ? argv0 : "");
  const size_t slash = program.rfind('/');
  return slash == std::string::npos ? "." : program.substr(0, slash == 0 ? 1 : slash);
}

// The carriage return counts as blank, so a settings file with CRLF line ends parses the same.
// Inner blanks stay: " a b \r" has its first other character at 1 and its last at 3, which gives
// the three characters "a b".
std::string Trim(const std::string& text) {
  const size_t first = text.find_first_not_of(" \t\r\n");
  if (first == std::string::npos) return "";
  return text.substr(first, text.find_last_not_of(" \t\r\n") - first + 1);
}

}  // namespace

bool ParseCommandLine(int argc, const char* const* argv, UpdaterOptions& options,
                      std::string& error) {
  // An empty folder after the loop means none was given, so a value set by the caller beforehand
  // is dropped. The other fields keep what the caller put there unless an option changes them.
  options.folder.clear();
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    // Moves i past the value it takes, so the loop does not read that value as an option: with
    // "--folder" at 1 and its value at 2, the loop goes on at 3. When nothing follows, i and out
    // stay as they were.
    auto value = [&](std::string& out) {
      if (i + 1 >= argc) {
        error = arg + " needs a value";
        return false;
      }
      out = argv[++i];
      return true;
    };
    if (arg == "--server") {
      if (!value(options.server)) return false;
    } else if (arg == "--folder") {
      if (!value(options.folder)) return false;
    } else if (arg == "--no-window") {
      options.window = false;
    } else if (arg == "--download") {
      options.downloadDialog = true;
    } else if (arg == "--help" || arg == "-h") {
      options.help = true;
    } else {
      error = "unknown option " + arg;
      return false;
    }
  }
  // An empty value given to --folder ends up here too and gets the default.
  if (options.folder.empty()) options.folder = ProgramFolder(argc > 0 ? argv[0] : nullptr);
  return true;
}

bool LoadSettings(UpdaterOptions& options, std::string& error) {
  const std::string path = options.folder + "/" + kSettingsFile;
  std::ifstream file(path);
  // A file that cannot be opened is no error: the command line and the defaults stand.
  if (!file) return true;
  std::string line;
  for (int number = 1; std::getline(file, line); ++number) {
    line = Trim(line);
    // Comments are recognised only at the start of a line; a "#" after a value stays part of the
    // value.
    if (line.empty() || line[0] == '#' || line[0] == ';' || line[0] == '[') continue;
    // Splits at the first equals sign, so a value may contain more of them: "a = b=c" has the key
    // "a" and the value "b=c".
    const size_t equals = line.find('=');
    // The file's bytes are shown escaped, as the engine's log shows them.
    const std::string where = PrintableText(path) + ":" + std::to_string(number) + ": ";
    if (equals == std::string::npos) {
      error = where + "expected key = value";
      return false;
    }
    const std::string key = Trim(line.substr(0, equals));
    const std::string value = Trim(line.substr(equals + 1));
    uint64_t number64 = 0;
    if (key == "server") {
      // The first server wins: the one from the command line or, without it, the first such line
      // of the file. For the two limits below the last line wins.
      if (options.server.empty()) options.server = value;
    } else if (key == "max_archive_entries" || key == "max_archive_bytes") {
      // Zero is refused because a limit of no entries would make ZipReader::Open reject every
      // archive that has one.
      if (!ParseSize(value, number64) || number64 == 0) {
        error = where + key + " must be a positive number";
        return false;
      }
      (key == "max_archive_entries" ? options.limits.maxEntries : options.limits.maxTotalBytes) =
          number64;
    } else {
      // A misspelled key stops the load, so a limit the operator meant to set is not silently left
      // at its default.
      error = where + "unknown setting " + PrintableText(key);
      return false;
    }
  }
  return true;
}

// Drops all slashes at the end of the server, so the joined address does not get a doubled slash
// there. The check for an empty string keeps back() off a server made only of slashes.
std::string IndexAddress(const std::string& server) {
  std::string base = server;
  while (!base.empty() && base.back() == '/') base.pop_back();
  return base + kIndexServerPath;
}

// The two limits shown in the sample settings are the defaults in UnpackLimits (16 << 30 is
// 17179869184) and have to change together with them.
const char* UsageText() {
  return "Usage: updater [--server URL] [--folder DIR] [--no-window] [--download]\n"
         "\n"
         "Brings the game's files up to date from the update server: fetches\n"
         "<server>/zj/index.idx, downloads every listed file whose size differs\n"
         "from the local one and unpacks the listed zip archives.\n"
         "\n"
         "  --server URL   the update server (http or https), instead of the\n"
         "                 \"server\" setting in updater.ini\n"
         "  --folder DIR   the folder the index's paths are relative to (the\n"
         "                 game's Bin/); default: the updater's own folder\n"
         "  --no-window    no dialogs: one line per file (updated, current,\n"
         "                 unpacked, refused or failed, with the reason) and a\n"
         "                 progress line for files that take longer than a second\n"
         "  --download     open the manual download dialog instead of updating\n"
         "  --help         this text\n"
         "\n"
         "Settings: updater.ini in that folder, \"key = value\" lines:\n"
         "  server = https://updates.example.org\n"
         "  max_archive_entries = 65536\n"
         "  max_archive_bytes = 17179869184\n"
         "\n"
         "The index, <server>/zj/index.idx, is plain text: the line\n"
         "RIVERLARK_HEADER, then three lines per file: its address (http or\n"
         "https), its path relative to the updater's folder, and its size in\n"
         "bytes. A file whose local size is that number is current and is not\n"
         "downloaded. A path containing \".zip\" names a zip archive: it is\n"
         "unpacked, its entries' names relative to the updater's folder as the\n"
         "index's paths are, and not kept, so it is fetched at every run. For\n"
         "example:\n"
         "  RIVERLARK_HEADER\n"
         "  https://updates.example.org/files/sample.ini\n"
         "  ../Data/sample.ini\n"
         "  18\n"
         "  https://updates.example.org/files/maps.zip\n"
         "  ../Data/maps.zip\n"
         "  0\n"
         "Paths never reach outside the game folder (the parent of the updater's\n"
         "folder); a file is replaced only once all of it arrived.\n"
         "\n"
         "Exit status: 0 when everything is current, 1 when the update could not\n"
         "run (no server set, index missing or malformed), 2 when some files\n"
         "failed or were refused.\n";
}

}  // namespace updater
