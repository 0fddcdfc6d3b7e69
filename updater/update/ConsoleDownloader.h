#pragma once
// The downloader of a run without windows (--no-window): each download runs
// through the same controller as the dialog, with its states, rate and time
// left written as lines to a stream (none when quiet).

#include <cstdio>

#include "updater/update/UpdateProcedure.h"

namespace updater {

class ConsoleDownloader : public Downloader {
 public:
  explicit ConsoleDownloader(FILE* out = stdout) : out_(out) {}
  bool Download(const std::string& address, const std::string& target,
                int64_t expectedSize, int64_t maxSize) override;

 private:
  FILE* out_;
};

}  // namespace updater
