/*
 * Keeps an ini-like registry as its original text plus an index of offsets, so comments, blank
 * lines and unknown lines survive edits. Load or Parse fills the text and Index records where
 * headers and value lines start; queries go through Find and decode the line they land on. Set
 * edits the text in place and then moves the recorded offsets, so text, sections and values must
 * change together. A non-empty text ends in a line feed, which the line arithmetic relies on. Save
 * writes the whole text back, but refuses after a Load that failed to read an existing file.
 */
#include "platform/registry/RegistryFile.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/files/DiskFiles.h"

namespace registry {
namespace {

// 16 * 2^20 = 16777216 bytes, the limit for both reading and writing.
constexpr size_t kMaxFileSize = 16u << 20;

// ASCII only and independent of the locale, so bytes of 0x80 and above compare exactly.
char Lower(char c) { return (c >= 'A' && c <= 'Z') ? char(c + ('a' - 'A')) : c; }

bool EqualNoCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (Lower(a[i]) != Lower(b[i])) return false;
  }
  return true;
}

bool StartsNoCase(std::string_view text, std::string_view prefix) {
  return text.size() >= prefix.size() && EqualNoCase(text.substr(0, prefix.size()), prefix);
}

// A carriage return is cut only at the end, which lets files with CR LF line ends parse like those
// with LF alone.
std::string_view Trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r'))
    s.remove_suffix(1);
  return s;
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  c = Lower(c);
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// What one line holds. A header's name or a value's name and data point into
// the line.
struct LineView {
  enum Kind { kOther, kHeader, kValue } kind = kOther;
  std::string_view name;
  std::string_view data;
};

// Anything that is neither a header nor a name=value pair stays kOther: the index skips it, but
// the text keeps it. The first equals sign splits the line, so data may hold more of them: "a =
// sz:"x=y"" gives the name a and the data sz:"x=y".
LineView Classify(std::string_view line) {
  LineView view;
  const std::string_view text = Trim(line);
  if (text.empty() || text[0] == ';' || text[0] == '#') return view;
  if (text.front() == '[') {
    // A lone "[" also ends here, since its front and back are the same character; the substr below
    // therefore has at least two characters.
    if (text.back() != ']') return view;
    view.kind = LineView::kHeader;
    view.name = Trim(text.substr(1, text.size() - 2));
    return view;
  }
  const size_t equals = text.find('=');
  if (equals == std::string_view::npos) return view;
  view.kind = LineView::kValue;
  view.name = Trim(text.substr(0, equals));
  view.data = Trim(text.substr(equals + 1));
  return view;
}

// Undoes Quote. The outer quotes are required, and a bare quote inside, an unknown escape or a
// cut-off escape fails the whole value. On failure out may hold a partial result, which ParseData
// discards.
bool ParseQuoted(std::string_view data, std::string& out) {
  if (data.size() < 2 || data.front() != '"' || data.back() != '"') return false;
  data = data.substr(1, data.size() - 2);
  out.clear();
  for (size_t i = 0; i < data.size(); ++i) {
    const char c = data[i];
    if (c == '"' || c == '\0') return false;
    if (c != '\\') {
      out += c;
      continue;
    }
    if (++i == data.size()) return false;
    switch (data[i]) {
      case '\\':
        out += '\\';
        break;
      case '"':
        out += '"';
        break;
      case 'n':
        out += '\n';
        break;
      case 'r':
        out += '\r';
        break;
      case 't':
        out += '\t';
        break;
      case 'x': {
        // i stands on the x, so both digits must lie at i + 1 and i + 2. For \x1b they give 1 * 16
        // + 11 = 27.
        if (i + 2 >= data.size()) return false;
        const int high = HexDigit(data[i + 1]), low = HexDigit(data[i + 2]);
        // HexDigit answers -1 for a bad digit; high | low is 0 only when both are 0, so an escaped
        // NUL is refused like a raw one.
        if (high < 0 || low < 0 || (high | low) == 0) return false;
        out += char(high * 16 + low);
        i += 2;
        break;
      }
      default:
        return false;
    }
  }
  return true;
}

bool ParseDword(std::string_view data, uint32_t& out) {
  // Eight hex digits fill 32 bits exactly, so the sum below cannot overflow. Fewer are accepted:
  // "1f" gives 1 * 16 + 15 = 31.
  if (data.empty() || data.size() > 8) return false;
  uint32_t value = 0;
  for (const char c : data) {
    const int digit = HexDigit(c);
    if (digit < 0) return false;
    value = value * 16 + uint32_t(digit);
  }
  out = value;
  return true;
}

// A value that does not read back as its type is returned empty, with
// nothing half-read in it.
Value ParseData(std::string_view data) {
  Value value;
  if (StartsNoCase(data, "dword:")) {
    if (ParseDword(data.substr(6), value.number)) value.type = ValueType::kDword;
  } else if (StartsNoCase(data, "expand_sz:")) {
    if (ParseQuoted(data.substr(10), value.text)) value.type = ValueType::kExpandString;
  } else if (StartsNoCase(data, "sz:")) {
    if (ParseQuoted(data.substr(3), value.text)) value.type = ValueType::kString;
  }
  if (value.type == ValueType::kNone) return Value{};
  return value;
}

// Escapes line feeds and carriage returns, so a value always stays on one line of the text. Bytes
// of 0x80 and above pass unchanged, which keeps UTF-8 readable.
std::string Quote(const std::string& text) {
  static const char kHex[] = "0123456789abcdef";
  std::string out = "\"";
  for (const char c : text) {
    // char may be signed; without the cast a byte such as 0xc3 would be negative and would pass
    // the test for control characters below.
    const unsigned char byte = static_cast<unsigned char>(c);
    switch (c) {
      case '\\':
        out += "\\\\";
        break;
      case '"':
        out += "\\\"";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\t':
        out += "\\t";
        break;
      default:
        if (byte < 0x20 || byte == 0x7f) {
          out += "\\x";
          out += kHex[byte >> 4];
          out += kHex[byte & 15];
        } else {
          out += c;
        }
    }
  }
  return out + "\"";
}

// Builds the line without its line end. The number 31 under the name a becomes a=dword:0000001f,
// which ParseData reads back.
std::string FormatLine(std::string_view name, const Value& value) {
  std::string line(name);
  switch (value.type) {
    case ValueType::kDword: {
      char digits[16];
      std::snprintf(digits, sizeof digits, "%08x", value.number);
      return line + "=dword:" + digits;
    }
    case ValueType::kString:
      return line + "=sz:" + Quote(value.text);
    case ValueType::kExpandString:
      return line + "=expand_sz:" + Quote(value.text);
    case ValueType::kNone:
      break;
  }
  return line;
}

bool HasLineEnd(std::string_view s) { return s.find_first_of("\r\n") != std::string_view::npos; }

// FNV-1a of the text without regard to case: the index compares hashes
// before it compares names.
uint32_t HashNoCase(std::string_view text) {
  uint32_t hash = 2166136261u;
  for (const char c : text) hash = (hash ^ uint8_t(Lower(c))) * 16777619u;
  return hash;
}

}  // namespace

// The line starting at offset, without its line feed. The view points into text_, so it is good
// only until the text changes.
std::string_view RegistryFile::LineAt(uint32_t offset) const {
  const size_t end = text_.find('\n', offset);
  return std::string_view(text_).substr(offset, end - offset);
}

std::string_view RegistryFile::LastLine() const {
  if (text_.empty()) return {};
  const size_t end = text_.size() - 1;  // its line end
  // When no earlier line feed exists, rfind answers npos, and npos + 1 wraps to 0, the start of
  // the text.
  const size_t start = end == 0 ? 0 : text_.rfind('\n', end - 1) + 1;
  return std::string_view(text_).substr(start, end - start);
}

// Values lie in file order in one array, and each section stores the index of its first. A
// section's values run up to the next section's firstValue, so an empty section shares that number
// with its successor.
void RegistryFile::Index() {
  sections_.clear();
  values_.clear();
  for (size_t start = 0; start < text_.size();) {
    const size_t end = text_.find('\n', start);
    const LineView view = Classify(std::string_view(text_).substr(start, end - start));
    if (view.kind == LineView::kHeader) {
      sections_.push_back({uint32_t(start), HashNoCase(view.name), uint32_t(values_.size())});
    } else if (view.kind == LineView::kValue && !sections_.empty()) {
      // A value above the first key belongs to none and is never asked for.
      values_.push_back({uint32_t(start), HashNoCase(view.name)});
    }
    start = end + 1;
  }
  sections_.shrink_to_fit();
  values_.shrink_to_fit();
}

// Replaces everything held and lifts the block on saving that a failed Load leaves.
void RegistryFile::Parse(std::string_view bytes) {
  replaceable_ = true;
  error_.clear();
  text_.clear();
  text_.reserve(bytes.size() + 1);
  text_.append(bytes);
  if (!text_.empty() && text_.back() != '\n') text_ += '\n';
  Index();
}

std::string RegistryFile::Serialize() const { return text_; }

bool RegistryFile::Load(const std::string& path) {
  text_.clear();
  text_.shrink_to_fit();
  sections_.clear();
  values_.clear();
  replaceable_ = true;
  error_.clear();
  // Not blocking: a pipe or a device in the file's place would otherwise
  // hold the open until something writes to it. Reads of a regular file
  // never block anyway, and anything else is refused below.
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) {
    // A missing file counts as an empty registry and loads successfully. Other errors mean that
    // something may be there, so replaceable_ goes false and Save will not overwrite it.
    replaceable_ = errno == ENOENT || errno == ENOTDIR;
    if (!replaceable_) error_ = std::strerror(errno);
    return replaceable_;
  }
  struct stat st;
  bool ok = fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
  if (!ok) error_ = "not a regular file";
  if (ok && size_t(st.st_size) > kMaxFileSize) {
    ok = false;
    error_ = "larger than 16 MiB";
  }
  // Read straight into the text, which is all that is kept besides the
  // index; one byte more shows a file that grew past its size meanwhile.
  if (ok) text_.resize(size_t(st.st_size) + 1);
  size_t done = 0;
  while (ok) {
    // Runs only when the file outgrew its reported size. The cap is one byte past the limit,
    // enough for the check below to notice an oversized file.
    if (done == text_.size()) text_.resize(std::min(text_.size() * 2, kMaxFileSize + 1));
    const ssize_t n = read(fd, text_.data() + done, text_.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) error_ = std::strerror(errno);
    if (n < 0 || done + size_t(n) > kMaxFileSize) {
      if (n > 0) error_ = "larger than 16 MiB";
      ok = false;
    }
    if (n <= 0) break;
    done += size_t(n);
  }
  close(fd);
  if (!ok) {
    text_.clear();
    text_.shrink_to_fit();
    replaceable_ = false;
    return false;
  }
  // Cuts off the unused tail of the buffer before the final line end is checked.
  text_.resize(done);
  if (!text_.empty() && text_.back() != '\n') text_ += '\n';
  text_.shrink_to_fit();
  Index();
  return true;
}

bool RegistryFile::Save(const std::string& path) const {
  if (!replaceable_ || path.empty()) {
    error_ = replaceable_ ? "no file named" : "the file could not be read";
    return false;
  }
  // What is written must read back: a file past the reading limit would be
  // refused at the next start and never written again.
  if (text_.size() > kMaxFileSize) {
    error_ = kTooLargeToSave;
    return false;
  }
  // A link is followed, so the file it names is replaced, not the link.
  std::string target = path;
  struct stat st;
  if (lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) {
    char resolved[PATH_MAX];
    if (realpath(path.c_str(), resolved)) target = resolved;
  }
  // Set in advance for the plain failure returns below; cleared only once the rename has
  // succeeded.
  error_ = "the file could not be written";
  const size_t slash = target.rfind('/');
  if (slash != std::string::npos && slash > 0 &&
      !disk::MakeDirectories(target.substr(0, slash).c_str()))
    return false;

  mode_t mode = S_IRUSR | S_IWUSR;
  if (stat(target.c_str(), &st) == 0) {
    if (!S_ISREG(st.st_mode)) return false;
    // An existing file keeps its permission bits; a new one is readable and writable by its owner
    // only.
    mode = st.st_mode & 07777;
  }
  // The temporary file sits in the target's own directory, because rename cannot cross file
  // systems.
  std::string temporary = target + ".XXXXXX";
  const int fd = mkstemp(temporary.data());
  if (fd < 0) return false;
  const bool written =
      fchmod(fd, mode) == 0 && disk::WriteAll(fd, text_.data(), text_.size()) && fsync(fd) == 0;
  const bool closed = close(fd) == 0;
  if (!written || !closed || rename(temporary.c_str(), target.c_str()) != 0) {
    unlink(temporary.c_str());
    return false;
  }
  error_.clear();
  return true;
}

// A key may have several sections; they are searched in file order and the first matching value
// wins. Hashes only rule lines out, and the names decide, since different names can share a hash.
// The pointer goes stale once values_ changes.
const RegistryFile::ValueLine* RegistryFile::Find(std::string_view key,
                                                  std::string_view name) const {
  const uint32_t keyHash = HashNoCase(key), nameHash = HashNoCase(name);
  for (size_t s = 0; s < sections_.size(); ++s) {
    const Section& section = sections_[s];
    if (section.hash != keyHash || !EqualNoCase(Classify(LineAt(section.header)).name, key))
      continue;
    const size_t end = s + 1 < sections_.size() ? sections_[s + 1].firstValue : values_.size();
    for (size_t v = section.firstValue; v < end; ++v) {
      if (values_[v].hash == nameHash &&
          EqualNoCase(Classify(LineAt(values_[v].offset)).name, name))
        return &values_[v];
    }
  }
  return nullptr;
}

// An empty Value can mean a missing line or data that does not parse; QueryText tells the two
// apart.
Value RegistryFile::Query(std::string_view key, std::string_view name) const {
  const ValueLine* line = Find(key, name);
  return line ? ParseData(Classify(LineAt(line->offset)).data) : Value{};
}

// Hands out the data as written, type prefix, quotes and escapes included. data is left alone when
// the value is missing.
bool RegistryFile::QueryText(std::string_view key, std::string_view name,
                             std::string& data) const {
  const ValueLine* line = Find(key, name);
  if (!line) return false;
  data = std::string(Classify(LineAt(line->offset)).data);
  return true;
}

// Moves recorded offsets after an edit at from. Replacing a line leaves its own start in place
// (inclusive false); inserting one pushes down whatever started there (inclusive true).
void RegistryFile::Shift(uint32_t from, int64_t by, bool inclusive) {
  for (Section& section : sections_)
    if (section.header > from || (inclusive && section.header == from))
      section.header = uint32_t(section.header + by);
  for (ValueLine& value : values_)
    if (value.offset > from || (inclusive && value.offset == from))
      value.offset = uint32_t(value.offset + by);
}

bool RegistryFile::Set(std::string_view key, std::string_view name, const Value& value) {
  // Refuses names that would not read back as given: a line end would split the line, an equals
  // sign would end the name early, outer blanks would be trimmed, and a leading [, ; or # would
  // turn the value into a header or comment.
  if (value.type == ValueType::kNone || key.empty() || name.empty() || HasLineEnd(key) ||
      HasLineEnd(name) || key.find(']') != std::string_view::npos ||
      name.find('=') != std::string_view::npos || Trim(key) != key || Trim(name) != name ||
      name[0] == '[' || name[0] == ';' || name[0] == '#')
    return false;
  const std::string line = FormatLine(name, value) + "\n";
  // Offsets are 32-bit: far past anything Save would write.
  if (text_.size() + line.size() + key.size() + 4 > UINT32_MAX) return false;
  if (const ValueLine* found = Find(key, name)) {
    const uint32_t at = found->offset;
    const size_t old = LineAt(at).size() + 1;
    text_.replace(at, old, line);
    // The index entry keeps its hash, since the name written can differ from the old one only in
    // case.
    Shift(at, int64_t(line.size()) - int64_t(old), false);
    return true;
  }
  // After the key's last value (in whichever of its sections that is), or
  // right below its first header when it has none.
  const uint32_t keyHash = HashNoCase(key);
  bool found = false;
  uint32_t after = 0;       // the line the new one follows
  size_t valueIndex = 0;    // where it goes among the values
  size_t owner = 0;         // the section it joins
  for (size_t s = 0; s < sections_.size(); ++s) {
    const Section& section = sections_[s];
    if (section.hash != keyHash || !EqualNoCase(Classify(LineAt(section.header)).name, key))
      continue;
    const size_t end = s + 1 < sections_.size() ? sections_[s + 1].firstValue : values_.size();
    // A later section with values overrides an earlier choice, while an empty one counts only if
    // nothing was found yet.
    if (end > section.firstValue) {
      after = values_[end - 1].offset;
      valueIndex = end;
      owner = s;
      found = true;
    } else if (!found) {
      after = section.header;
      valueIndex = end;
      owner = s;
      found = true;
    }
  }
  if (!found) {
    // Sets the new section off with a blank line unless the text is empty or already ends in one.
    if (!Trim(LastLine()).empty()) text_ += '\n';
    sections_.push_back({uint32_t(text_.size()), keyHash, uint32_t(values_.size())});
    text_ += "[" + std::string(key) + "]\n";
    values_.push_back({uint32_t(text_.size()), HashNoCase(name)});
    text_ += line;
    return true;
  }
  const uint32_t at = uint32_t(after + LineAt(after).size() + 1);
  text_.insert(at, line);
  // Must come before the new entry is added, or that entry's own offset would move too.
  Shift(at, int64_t(line.size()), true);
  values_.insert(values_.begin() + std::ptrdiff_t(valueIndex), {at, HashNoCase(name)});
  // Later sections now begin one value further on. With firstValue 0, 2, 2 and a value added to
  // the first section, it goes in at index 2 and they become 0, 3, 3.
  for (size_t s = owner + 1; s < sections_.size(); ++s) ++sections_[s].firstValue;
  return true;
}

// The first usable source wins: the override variable as given, then an absolute XDG_CONFIG_HOME,
// then .config under HOME or the home directory of the user database. With none of them the path
// is empty, and Save refuses an empty path.
std::string DefaultPath() {
  if (const char* path = std::getenv("VEX_REGISTRY_INI"); path && *path) return path;
  std::string folder;
  if (const char* config = std::getenv("XDG_CONFIG_HOME"); config && config[0] == '/') {
    folder = config;
  } else {
    std::string home;
    if (const char* env = std::getenv("HOME"); env && *env) {
      home = env;
    } else {
      struct passwd entry, *found = nullptr;
      char buffer[4096];
      if (getpwuid_r(getuid(), &entry, buffer, sizeof buffer, &found) == 0 && found &&
          found->pw_dir)
        home = found->pw_dir;
    }
    if (home.empty()) return {};
    folder = home + "/.config";
  }
  return folder + "/vexador/registry.ini";
}

}  // namespace registry
