#pragma once
// The downloader of a run without windows (--no-window): each download runs
// through the same controller as the dialog. It prints nothing for a quick
// file (the update's own line says how each file ended); a file that takes
// longer than a second gets a progress line at most once a second:
//
//   index.idx from updates.example.org: 2 min 5 sec (1.50 MB of 3.20 MB copied), 1.50 KB/Sec
//
// A failure's reason, in plain words, is kept for LastFailure.

#include <cstdint>
#include <cstdio>
#include <functional>

#include "updater/update/UpdateProcedure.h"

namespace updater {

class ConsoleDownloader : public Downloader {
 public:
  // out: where progress goes (null: nowhere). clock: milliseconds, for
  // tests; the steady clock by default.
  explicit ConsoleDownloader(FILE* out = stdout, std::function<uint64_t()> clock = {});
  bool Download(const std::string& address, const std::string& target,
                int64_t expectedSize, int64_t maxSize) override;
  std::string LastFailure() const override { return lastFailure_; }

 private:
  FILE* out_;
  std::function<uint64_t()> clock_;
  std::string lastFailure_;
};

}  // namespace updater
