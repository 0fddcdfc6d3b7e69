#pragma once
// The settings store that stands in for the Windows registry: one INI file,
// "registry.ini" in $XDG_CONFIG_HOME/vexador/ (else ~/.config/vexador/), or
// the file named by VEX_REGISTRY_INI.
//
// File layout (text, lines end "\n"; a "\r" before it is ignored):
//
//   [Software\Sepulvane\Vexador]          a key: its path is the section name
//   PlayerName=expand_sz:"DefaultPlayer"  a value: name=type:data
//   LastPort=dword:00000d7f
//   ; text                                comment (as is every line not
//                                         understood; all are kept)
//
//   type       data
//   sz         "text"    a plain string (Windows' REG_SZ)
//   expand_sz  "text"    the string type the engine writes (REG_EXPAND_SZ)
//   dword      1 to 8 hex digits, a 32-bit unsigned number (REG_DWORD)
//
//   Inside quotes: \\ \" \n \r \t and \xHH (two hex digits, not 00) stand for
//   their bytes; other bytes below 0x20 and 0x7f are written as \xHH, bytes
//   from 0x80 as they are; a zero byte is never part of a text. Key paths
//   and value names compare without regard to case. A value whose data does not read back as its
//   type counts as missing; when a name appears twice in a key the first one counts.
//
// What the reader trusts: nothing. Any bytes parse; lines it does not
// understand survive a rewrite unchanged, and so do keys and values the
// engine never asks about. A file that exists but cannot be read (or is
// larger than 16 MiB) is never replaced, and no file larger than 16 MiB is
// written: it could not be read back.
//
// In memory: the text as read, once, and an index made in the same pass,
// eight bytes for each value line below a key and twelve for each key
// header (blank lines, comments and other lines cost nothing beyond their
// bytes). A lookup compares hashes of the names before the names. Saving writes a temporary file beside the target and renames it
// over the target, so a crash leaves the old file or the new one, never half
// of one. A new file is readable by its owner only (it can hold the last
// server password); an existing file keeps its permissions.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace registry {

enum class ValueType { kNone, kString, kExpandString, kDword };

// RegistryFile::Error after a save refused because the file would be larger
// than the 16 MiB a load accepts.
inline constexpr const char kTooLargeToSave[] = "it would be larger than 16 MiB";

struct Value {
  ValueType type = ValueType::kNone;
  std::string text;     // kString, kExpandString
  uint32_t number = 0;  // kDword
};

class RegistryFile {
 public:
  // Replaces the contents with the parsed bytes. Never fails.
  void Parse(std::string_view bytes);
  std::string Serialize() const;

  // A missing file loads as empty. False (and the contents empty) when the
  // file exists but cannot be read, is not a regular file or is larger than
  // 16 MiB; Save then refuses to replace it. Error says why.
  bool Load(const std::string& path);
  // Writes the contents to path (making its folders). False on any failure,
  // and for contents larger than 16 MiB, with the old file left in place;
  // Error says why.
  bool Save(const std::string& path) const;
  // Why the last Load or Save failed.
  const std::string& Error() const { return error_; }

  // The value, or type kNone when missing or malformed.
  Value Query(std::string_view key, std::string_view name) const;
  // The value's data as written (the text after '=', blanks trimmed), for
  // reports of a value that does not read as its type; false when the key
  // has no value of that name.
  bool QueryText(std::string_view key, std::string_view name, std::string& data) const;
  // Replaces the value's line, or adds one to the key (made when missing).
  // False for a value of type kNone and for names and key paths the format
  // cannot hold (empty, or with a line end, a '=' in a name, a ']' in a
  // key path), and when the text would pass 4 GiB.
  bool Set(std::string_view key, std::string_view name, const Value& value);

 private:
  struct Section {  // a key header
    uint32_t header;      // offset of its line
    uint32_t hash;        // of its key path
    uint32_t firstValue;  // its values: values_[firstValue, the next one's)
  };
  struct ValueLine {
    uint32_t offset;  // of its line
    uint32_t hash;    // of its name
  };

  void Index();
  std::string_view LineAt(uint32_t offset) const;  // without its line end
  std::string_view LastLine() const;
  const ValueLine* Find(std::string_view key, std::string_view name) const;
  // Moves the index entries past from (or at it, when inclusive) by bytes.
  void Shift(uint32_t from, int64_t bytes, bool inclusive);

  std::string text_;  // every line ends "\n"
  std::vector<Section> sections_;
  std::vector<ValueLine> values_;
  bool replaceable_ = true;
  mutable std::string error_;
};

// The file the engine uses, as described above; empty when neither the
// variables nor the user's home folder give one.
std::string DefaultPath();

}  // namespace registry
