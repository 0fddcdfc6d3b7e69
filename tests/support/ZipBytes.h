#pragma once
// Zip archives for tests, written with minizip's zip writer so that every
// field can be chosen: raw names (backslashes, "..", absolute), external
// attributes (a symbolic link's mode), the host that made them.

#include <minizip/zip.h>

#include <cstdint>
#include <string>
#include <vector>

struct ZipEntrySpec {
  std::string name;
  std::string data;
  uint32_t externalAttributes = 0;
  uint16_t versionMadeBy = 0x0314;  // Unix, 2.0
};

inline bool WriteZipFile(const std::string& path, const std::vector<ZipEntrySpec>& entries) {
  zipFile zip = zipOpen64(path.c_str(), APPEND_STATUS_CREATE);
  if (!zip) return false;
  bool ok = true;
  for (const ZipEntrySpec& entry : entries) {
    zip_fileinfo info{};
    info.tmz_date = {0, 0, 12, 15, 5, 2020};  // 15 June 2020, 12:00
    info.external_fa = entry.externalAttributes;
    ok = ok &&
         zipOpenNewFileInZip4(zip, entry.name.c_str(), &info, nullptr, 0, nullptr, 0, nullptr,
                              Z_DEFLATED, 6, 0, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY, nullptr, 0,
                              entry.versionMadeBy, 0) == ZIP_OK &&
         zipWriteInFileInZip(zip, entry.data.data(), unsigned(entry.data.size())) == ZIP_OK &&
         zipCloseFileInZip(zip) == ZIP_OK;
  }
  return zipClose(zip, nullptr) == ZIP_OK && ok;
}
