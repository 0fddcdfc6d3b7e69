/*
 * Reads zip archives through minizip. Open walks the directory once and saves each entry's
 * position; Item jumps to a saved position, and Extract calls Item to make its entry current
 * before reading the data. All of them move the one current entry of file_, so a sink must not
 * call back into the same reader. The static functions offer the same reader behind a ZipHandle.
 */
#include "updater/zip/ZipReader.h"

#include <sys/stat.h>

#include <memory>

namespace updater {

// Either sign is enough, since an archive without Unix modes marks a folder only by the slash at
// the end of its name.
bool ZipItem::IsFolder() const {
  return (!name.empty() && name.back() == '/') || (UnixMode() & S_IFMT) == S_IFDIR;
}

bool ZipItem::IsSymbolicLink() const { return (UnixMode() & S_IFMT) == S_IFLNK; }

ZipReader::~ZipReader() {
  if (file_) unzClose(file_);
}

bool ZipReader::Open(const char* path, uint64_t maxEntries) {
  // A reader holds one archive for its lifetime; only after a failed Open may it be tried again.
  if (file_) return false;
  file_ = unzOpen64(path);
  if (!file_) return false;
  int at = unzGoToFirstFile(file_);
  for (; at == UNZ_OK; at = unzGoToNextFile(file_)) {
    unz64_file_pos position;
    // Tested before the position is added: with maxEntries 2, two entries pass and a third
    // discards the archive.
    if (positions_.size() >= maxEntries || unzGetFilePos64(file_, &position) != UNZ_OK)
      return Discard();
    positions_.push_back(position);
  }
  // Anything but the directory's end is a damaged record: the archive is
  // refused rather than read short.
  return at == UNZ_END_OF_LIST_OF_FILE || Discard();
}

// Clears file_ so the destructor does not close it a second time, and returns false so Open can
// end with this call.
bool ZipReader::Discard() {
  positions_.clear();
  unzClose(file_);
  file_ = nullptr;
  return false;
}

bool ZipReader::Item(uint64_t index, ZipItem& item) {
  if (!file_ || index >= positions_.size()) return false;
  if (unzGoToFilePos64(file_, &positions_[index]) != UNZ_OK) return false;
  unz_file_info64 info;
  // Zip stores a name's length in 16 bits, so the longest name, 65535 bytes, fits with its
  // terminator.
  char name[65536];
  if (unzGetCurrentFileInfo64(file_, &info, name, sizeof(name), nullptr, 0, nullptr, 0) != UNZ_OK)
    return false;
  item.index = int64_t(index);
  // Takes the recorded length, so a name with a zero byte inside is kept whole for the checks on
  // it.
  item.name.assign(name, info.size_filename < sizeof(name) ? info.size_filename : 0);
  item.size = info.uncompressed_size;
  item.compressedSize = info.compressed_size;
  item.crc = uint32_t(info.crc);
  item.externalAttributes = uint32_t(info.external_fa);
  item.versionMadeBy = uint16_t(info.version);
  item.flags = uint16_t(info.flag);
  item.method = uint16_t(info.compression_method);
  std::tm stamp{};
  stamp.tm_sec = int(info.tmu_date.tm_sec);
  stamp.tm_min = int(info.tmu_date.tm_min);
  stamp.tm_hour = int(info.tmu_date.tm_hour);
  stamp.tm_mday = int(info.tmu_date.tm_mday);
  stamp.tm_mon = int(info.tmu_date.tm_mon);
  // minizip gives the full year, while std::tm counts from 1900: 2024 becomes 124. Both count
  // months from 0.
  stamp.tm_year = int(info.tmu_date.tm_year) - 1900;
  // Zip times are local with no mark for daylight saving, so mktime has to work it out.
  stamp.tm_isdst = -1;
  // Day 0 means the entry has no usable date; UnpackArchive sets no time for -1.
  item.modified = stamp.tm_mday > 0 ? mktime(&stamp) : -1;
  return true;
}

// The sink gets the data in blocks of up to 64 KiB before the CRC is known, so after false the
// caller must throw away what it received. An empty entry succeeds without a call to the sink.
bool ZipReader::Extract(uint64_t index, const std::function<bool(const char*, size_t)>& sink) {
  ZipItem item;
  if (!Item(index, item) || item.IsEncrypted() || (item.method != 0 && item.method != 8))
    return false;
  if (unzOpenCurrentFile(file_) != UNZ_OK) return false;
  const std::unique_ptr<char[]> block(new char[65536]);
  uint64_t total = 0;
  bool ok = true;
  for (;;) {
    const int got = unzReadCurrentFile(file_, block.get(), 65536);
    if (got == 0) break;
    if (got < 0 || !sink(block.get(), size_t(got))) {
      ok = false;
      break;
    }
    total += uint64_t(got);
  }
  // minizip checks the CRC only when every announced byte was read.
  const int closed = unzCloseCurrentFile(file_);
  // The count catches data that ends early: an entry announced as 100 bytes that yields 60 fails
  // here.
  return ok && closed == UNZ_OK && total == item.size;
}

ZipHandle* ZipReader::OpenHandle(const char* path) {
  auto reader = std::make_unique<ZipReader>();
  if (!path || !reader->Open(path)) return nullptr;
  // The handle takes over the reader only now; on the failed paths above, the unique_ptr deletes
  // it.
  return new ZipHandle{kZipReading, reader.release()};
}

uint32_t ZipReader::GetItem(ZipHandle* handle, int64_t index, ZipItem& item) {
  if (!handle) return kZipArguments;
  if (handle->kind != kZipReading) return kZipMode;
  ZipReader& reader = *static_cast<ZipReader*>(handle->object);
  // Index -1 asks for the number of entries, returned in item.index with the other fields at their
  // defaults.
  if (index == -1) {
    item = ZipItem();
    item.index = int64_t(reader.Count());
    return kZipOk;
  }
  if (index < 0 || uint64_t(index) >= reader.Count()) return kZipArguments;
  return reader.Item(uint64_t(index), item) ? kZipOk : kZipCorrupt;
}

uint32_t ZipReader::Close(ZipHandle* handle) {
  if (!handle) return kZipArguments;
  // Checked before the cast, because a writer's object must not be deleted as a ZipReader.
  if (handle->kind != kZipReading) return kZipMode;
  // The reader's destructor closes the archive. After kZipOk the handle is gone too and must not
  // be used again.
  delete static_cast<ZipReader*>(handle->object);
  delete handle;
  return kZipOk;
}

}  // namespace updater
