/*
 * Splits the index text into records and supplies the size and name rules used to compare them
 * with local files. ParseIndex draws lines through NextLine, which moves a shared position
 * forward, and copies them into the records, so the text may go afterwards.
 */
#include "updater/update/UpdateIndex.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace updater {
namespace {

// Reads one line from text at pos; an exhausted text reads as "".
std::string_view NextLine(std::string_view text, size_t& pos) {
  if (pos >= text.size()) return {};
  size_t end = text.find('\n', pos);
  const bool lineFeed = end != std::string_view::npos;
  if (!lineFeed) end = text.size();
  std::string_view line = text.substr(pos, end - pos);
  pos = lineFeed ? end + 1 : text.size();
  // A last line without a line feed keeps its carriage return.
  if (lineFeed && !line.empty() && line.back() == '\r') line.remove_suffix(1);
  return line;
}

}  // namespace

bool ParseIndex(std::string_view text, std::vector<IndexRecord>& records) {
  records.clear();
  size_t pos = 0;
  if (NextLine(text, pos) != kIndexHeader) return false;
  for (;;) {
    const std::string_view address = NextLine(text, pos);
    if (address.empty()) break;
    IndexRecord record;
    record.address = address;
    // A text cut off inside a record yields empty strings here, and the record is still added for
    // the caller to judge.
    record.path = NextLine(text, pos);
    record.sizeText = NextLine(text, pos);
    records.push_back(std::move(record));
  }
  return true;
}

bool ParseSize(std::string_view text, uint64_t& size) {
  if (text.empty()) return false;
  uint64_t value = 0;
  for (const char c : text) {
    if (c < '0' || c > '9') return false;
    // Tests before multiplying, so value cannot overflow: after 922337203685477580 a 7 is accepted
    // and an 8 is refused.
    if (value > (uint64_t(INT64_MAX) - uint64_t(c - '0')) / 10) return false;
    value = value * 10 + uint64_t(c - '0');
  }
  size = value;
  return true;
}

std::string LocalSizeText(const std::string& path) {
  // O_NONBLOCK keeps the open from waiting on a named pipe, which S_ISREG then rejects.
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return "";
  struct stat st;
  const bool ok = fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
  close(fd);
  return ok ? std::to_string(uint64_t(st.st_size)) : "";
}

std::string BackupName(const std::string& path, const std::string& sizeText) {
  return path + "." + sizeText + ".bak";
}

bool IsArchivePath(std::string_view path) { return path.find(".zip") != std::string_view::npos; }

}  // namespace updater
