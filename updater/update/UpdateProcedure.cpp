#include "updater/update/UpdateProcedure.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstring>
#include <fstream>
#include <vector>

#include "core/system/diagnostics/EngineLog.h"
#include "updater/update/GamePaths.h"
#include "updater/update/TemporaryLedger.h"
#include "updater/update/UpdateIndex.h"
#include "updater/zip/ArchiveUnpacker.h"

namespace updater {
namespace {

bool Exists(const std::string& path) {
  struct stat st;
  return lstat(path.c_str(), &st) == 0;
}

bool ReadIndexFile(const std::string& path, std::string& text) {
  std::ifstream file(path, std::ios::binary);
  if (!file) return false;
  file.seekg(0, std::ios::end);
  const std::streamoff size = file.tellg();
  if (size < 0 || uint64_t(size) > kIndexSizeLimit) return false;
  file.seekg(0);
  text.resize(size_t(size));
  return bool(file.read(text.data(), size));
}

// "<word padded to 10><path><detail>"; the path, from the index, made safe
// on a terminal.
std::string FileLine(const char* word, const std::string& path, const std::string& detail = "") {
  std::string line = word;
  line.resize(10, ' ');
  return line + PrintableText(path) + detail;
}

// While one lives, a signal that ends the program (SIGINT, SIGTERM, SIGHUP)
// removes the index first; the program then ends as the signal says. A
// signal the program ignores stays ignored. The download in progress is
// left to the next start (TemporaryLedger).
class IndexRemovedOnSignal {
 public:
  explicit IndexRemovedOnSignal(const std::string& index) {
    if (index.size() >= sizeof path_) return;
    std::memcpy(path_, index.c_str(), index.size() + 1);
    armed_.store(true);
    for (size_t i = 0; i < kSignals.size(); ++i) {
      struct sigaction action = {};
      action.sa_handler = OnSignal;
      action.sa_flags = SA_RESETHAND;
      sigemptyset(&action.sa_mask);
      installed_[i] = sigaction(kSignals[i], nullptr, &previous_[i]) == 0 &&
                      previous_[i].sa_handler != SIG_IGN &&
                      sigaction(kSignals[i], &action, nullptr) == 0;
    }
  }
  ~IndexRemovedOnSignal() {
    armed_.store(false);
    for (size_t i = 0; i < kSignals.size(); ++i)
      if (installed_[i]) sigaction(kSignals[i], &previous_[i], nullptr);
  }
  IndexRemovedOnSignal(const IndexRemovedOnSignal&) = delete;
  IndexRemovedOnSignal& operator=(const IndexRemovedOnSignal&) = delete;

 private:
  static void OnSignal(int signal) {
    if (armed_.load()) unlink(path_);
    // The default action is back (SA_RESETHAND): it ends the program once
    // this handler returns.
    raise(signal);
  }

  static constexpr std::array<int, 3> kSignals = {SIGINT, SIGTERM, SIGHUP};
  static inline char path_[PATH_MAX];
  static inline std::atomic<bool> armed_{false};
  std::array<struct sigaction, 3> previous_{};
  std::array<bool, 3> installed_{};
};

}  // namespace

int UpdateReport::ExitCode() const {
  if (stop != kCompleted) return 1;
  return failed + refused > 0 ? 2 : 0;
}

bool SwapIn(const std::string& path, const std::string& download, const std::string& sizeText,
            TemporaryLedger* ledger) {
  // The new file takes the old one's permissions, so an updated program
  // still runs; set-id bits are not given to bytes from the server.
  struct stat old;
  if (stat(path.c_str(), &old) == 0 && S_ISREG(old.st_mode)) {
    const int fd = open(download.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    const bool moded = fd >= 0 && fchmod(fd, old.st_mode & 0777) == 0;
    const int error = errno;
    if (fd >= 0) close(fd);
    if (!moded) {
      errno = error;
      return false;
    }
  }
  // The first free backup name among four; the old file is linked there so
  // it is never without a name while the new one takes its place.
  std::string backup;
  if (Exists(path)) {
    std::string candidate = BackupName(path, sizeText);
    for (int i = 0; i < 4; ++i, candidate += ".bak") {
      if (!Exists(candidate)) {
        if (ledger) ledger->Note(TemporaryLedger::kFile, candidate);
        if (link(path.c_str(), candidate.c_str()) == 0) backup = candidate;
        break;
      }
    }
  }
  const bool renamed = rename(download.c_str(), path.c_str()) == 0;
  const int error = errno;
  if (!backup.empty()) unlink(backup.c_str());
  errno = error;
  return renamed;
}

UpdateReport RunUpdate(const UpdaterOptions& options, Downloader& downloader,
                       const UpdateLog& log) {
  UpdateReport report;
  auto say = [&](const std::string& line) {
    if (log) log(line);
  };
  GameTree tree;
  if (!tree.Open(options.folder)) {
    say("The folder " + PrintableText(options.folder) + " does not exist.");
    report.stop = UpdateReport::kNoFolder;
    return report;
  }
  if (options.server.empty()) {
    say(std::string("No update server is set: add \"server = https://...\" to ") + tree.Base() +
        "/" + kSettingsFile + " or pass --server.");
    report.stop = UpdateReport::kNoServer;
    return report;
  }

  // What a run killed on the way left behind goes before anything new is
  // made; the index goes at once when this run is stopped by a signal.
  TemporaryLedger ledger;
  ledger.Open(tree);
  const std::string indexPath = tree.Base() + "/" + kIndexFile;
  const IndexRemovedOnSignal indexGuard(indexPath);
  unlink(indexPath.c_str());
  ledger.Note(TemporaryLedger::kTemporaries, indexPath);
  if (!downloader.Download(IndexAddress(options.server), indexPath, -1, int64_t(kIndexSizeLimit))) {
    const std::string why = downloader.LastFailure();
    say("The index " + PrintableText(IndexAddress(options.server)) + " could not be downloaded" +
        (why.empty() ? std::string(".") : ": " + PrintableText(why) + "."));
    report.stop = UpdateReport::kIndexNotDownloaded;
    return report;
  }
  std::string text;
  if (!ReadIndexFile(indexPath, text)) {
    say("The index " + indexPath + " cannot be read.");
    report.stop = UpdateReport::kIndexUnreadable;
    return report;
  }
  std::vector<IndexRecord> records;
  if (!ParseIndex(text, records)) {
    say(std::string("The index does not start with ") + kIndexHeader + ".");
    report.stop = UpdateReport::kBadHeader;
    return report;
  }
  say("The index " + PrintableText(IndexAddress(options.server)) + " lists " +
      std::to_string(records.size()) + (records.size() == 1 ? " file." : " files."));
  if (records.empty()) return report;

  for (const IndexRecord& record : records) {
    std::string path, reason;
    uint64_t size = 0;
    if (!tree.Resolve(record.path, path, &reason)) {
      say(FileLine("refused", record.path, ": " + reason));
      ++report.refused;
      continue;
    }
    if (!ParseSize(record.sizeText, size)) {
      say(FileLine("refused", record.path,
                   ": the size \"" + PrintableText(record.sizeText) + "\" is not a number"));
      ++report.refused;
      continue;
    }
    const std::string localSize = LocalSizeText(path);
    if (localSize == record.sizeText) {
      say(FileLine("current", record.path));
      ++report.current;
      continue;
    }
    const bool archive = IsArchivePath(record.path);
    const std::string download = path + ".tmp";
    // An archive's size line is not its download's size; it may be as large
    // as an archive the unpacking limits could accept, and no larger.
    const int64_t expected = archive ? -1 : int64_t(size);
    const int64_t ceiling = archive ? int64_t(ArchiveDownloadLimit(options.limits)) : -1;
    ledger.Note(TemporaryLedger::kBoth, download);
    if (!tree.MakeParentFolders(path)) {
      say(FileLine("failed", record.path, ": its folder cannot be made"));
      ++report.failed;
      continue;
    }
    if (!downloader.Download(record.address, download, expected, ceiling)) {
      const std::string why = downloader.LastFailure();
      say(FileLine("failed", record.path,
                   ": " + (why.empty() ? std::string("the download failed or was cancelled")
                                       : PrintableText(why))));
      ++report.failed;
      continue;
    }
    if (archive) {
      const UnpackResult unpacked = UnpackArchive(download, tree, options.limits, &ledger);
      unlink(download.c_str());
      if (!unpacked.ok) {
        say(FileLine("failed", record.path, ": not unpacked: " + PrintableText(unpacked.error)));
        ++report.failed;
      } else {
        say(FileLine("unpacked", record.path, " (" + std::to_string(unpacked.files) + " files)"));
        ++report.unpacked;
      }
      continue;
    }
    if (!SwapIn(path, download, localSize, &ledger)) {
      say(FileLine("failed", record.path,
                   ": it cannot be replaced (" + std::string(std::strerror(errno)) +
                       "); the new file is " + PrintableText(download)));
      ++report.failed;
      continue;
    }
    say(FileLine("updated", record.path, " (" + std::to_string(size) + " bytes)"));
    ++report.updated;
  }
  unlink(indexPath.c_str());
  return report;
}

}  // namespace updater
