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
// engine never asks about. A file that exists but cannot be read is never
// replaced. Saving writes a temporary file beside the target and renames it
// over the target, so a crash leaves the old file or the new one, never half
// of one. A new file is readable by its owner only (it can hold the last
// server password); an existing file keeps its permissions.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace registry {

enum class ValueType { kNone, kString, kExpandString, kDword };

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
  // 16 MiB; Save then refuses to replace it.
  bool Load(const std::string& path);
  // Writes the contents to path (making its folders). False on any failure,
  // with the old file left in place.
  bool Save(const std::string& path) const;

  // The value, or type kNone when missing or malformed.
  Value Query(std::string_view key, std::string_view name) const;
  // The value's data as written (the text after '=', blanks trimmed), for
  // reports of a value that does not read as its type; false when the key
  // has no value of that name.
  bool QueryText(std::string_view key, std::string_view name, std::string& data) const;
  // Replaces the value's line, or adds one to the key (made when missing).
  // False for a value of type kNone and for names and key paths the format
  // cannot hold (empty, or with a line end, a '=' in a name, a ']' in a
  // key path).
  bool Set(std::string_view key, std::string_view name, const Value& value);

 private:
  std::vector<std::string> lines_;
  bool replaceable_ = true;
};

// The file the engine uses, as described above; empty when neither the
// variables nor the user's home folder give one.
std::string DefaultPath();

}  // namespace registry
