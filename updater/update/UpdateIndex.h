#pragma once
// The update index, "index.idx": plain text, one value a line (a line ends
// at a line feed; a carriage return just before it is dropped).
//
//   line 1            "RIVERLARK_HEADER", exactly (case and blanks count)
//   per record        the file's address on the server (http or https)
//                     the local path, relative to the updater's folder
//                     the file's size in bytes, decimal text
//   end               the first empty address line, or the end of the text
//
// A record is current when its size line equals, as text, the local file's
// size written in decimal (no leading zeros, no blanks): "01234" never
// matches a file of 1234 bytes. The parser only splits records; paths are
// checked by GameTree and addresses by the transfer.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace updater {

inline constexpr const char* kIndexHeader = "RIVERLARK_HEADER";
inline constexpr const char* kIndexFile = "index.idx";
inline constexpr const char* kIndexServerPath = "/zj/index.idx";
// An index larger than this is not a list of files.
inline constexpr uint64_t kIndexSizeLimit = 64ull << 20;

struct IndexRecord {
  std::string address;
  std::string path;
  std::string sizeText;
};

// False when the first line is not the header; records otherwise (possibly
// none).
bool ParseIndex(std::string_view text, std::vector<IndexRecord>& records);

// The size line as a number: decimal digits only (leading zeros allowed),
// at most 2^63 - 1.
bool ParseSize(std::string_view text, uint64_t& size);

// The local file's size as decimal text; empty when it cannot be opened.
std::string LocalSizeText(const std::string& path);

// path + "." + sizeText + ".bak": "a.pak.1234.bak"; "a.pak..bak" for a
// missing file.
std::string BackupName(const std::string& path, const std::string& sizeText);

// Records whose path contains ".zip" anywhere are archives to unpack.
bool IsArchivePath(std::string_view path);

}  // namespace updater
