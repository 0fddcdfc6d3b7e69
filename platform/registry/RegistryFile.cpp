#include "platform/registry/RegistryFile.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>

#include "platform/files/DiskFiles.h"

namespace registry {
namespace {

constexpr size_t kMaxFileSize = 16u << 20;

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

LineView Classify(std::string_view line) {
  LineView view;
  const std::string_view text = Trim(line);
  if (text.empty() || text[0] == ';' || text[0] == '#') return view;
  if (text.front() == '[') {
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
        if (i + 2 >= data.size()) return false;
        const int high = HexDigit(data[i + 1]), low = HexDigit(data[i + 2]);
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

std::string Quote(const std::string& text) {
  static const char kHex[] = "0123456789abcdef";
  std::string out = "\"";
  for (const char c : text) {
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

}  // namespace

void RegistryFile::Parse(std::string_view bytes) {
  lines_.clear();
  replaceable_ = true;
  size_t start = 0;
  while (start < bytes.size()) {
    size_t end = bytes.find('\n', start);
    if (end == std::string_view::npos) end = bytes.size();
    lines_.emplace_back(bytes.substr(start, end - start));
    start = end + 1;
  }
}

std::string RegistryFile::Serialize() const {
  std::string out;
  for (const std::string& line : lines_) {
    out += line;
    out += '\n';
  }
  return out;
}

bool RegistryFile::Load(const std::string& path) {
  lines_.clear();
  replaceable_ = true;
  // Not blocking: a pipe or a device in the file's place would otherwise
  // hold the open until something writes to it. Reads of a regular file
  // never block anyway, and anything else is refused below.
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) {
    replaceable_ = errno == ENOENT || errno == ENOTDIR;
    return replaceable_;
  }
  std::string bytes;
  struct stat st;
  bool ok = fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && size_t(st.st_size) <= kMaxFileSize;
  char block[16384];
  while (ok) {
    const ssize_t n = read(fd, block, sizeof block);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 || bytes.size() + size_t(n) > kMaxFileSize) ok = false;
    if (n <= 0) break;
    bytes.append(block, size_t(n));
  }
  close(fd);
  if (!ok) {
    replaceable_ = false;
    return false;
  }
  Parse(bytes);
  return true;
}

bool RegistryFile::Save(const std::string& path) const {
  if (!replaceable_ || path.empty()) return false;
  // A link is followed, so the file it names is replaced, not the link.
  std::string target = path;
  struct stat st;
  if (lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) {
    char resolved[PATH_MAX];
    if (realpath(path.c_str(), resolved)) target = resolved;
  }
  const size_t slash = target.rfind('/');
  if (slash != std::string::npos && slash > 0 &&
      !disk::MakeDirectories(target.substr(0, slash).c_str()))
    return false;

  mode_t mode = S_IRUSR | S_IWUSR;
  if (stat(target.c_str(), &st) == 0) {
    if (!S_ISREG(st.st_mode)) return false;
    mode = st.st_mode & 07777;
  }
  std::string temporary = target + ".XXXXXX";
  const int fd = mkstemp(temporary.data());
  if (fd < 0) return false;
  const std::string bytes = Serialize();
  const bool written =
      fchmod(fd, mode) == 0 && disk::WriteAll(fd, bytes.data(), bytes.size()) && fsync(fd) == 0;
  const bool closed = close(fd) == 0;
  if (!written || !closed || rename(temporary.c_str(), target.c_str()) != 0) {
    unlink(temporary.c_str());
    return false;
  }
  return true;
}

Value RegistryFile::Query(std::string_view key, std::string_view name) const {
  std::string data;
  return QueryText(key, name, data) ? ParseData(data) : Value{};
}

bool RegistryFile::QueryText(std::string_view key, std::string_view name,
                             std::string& data) const {
  bool inKey = false;
  for (const std::string& line : lines_) {
    const LineView view = Classify(line);
    if (view.kind == LineView::kHeader) {
      inKey = EqualNoCase(view.name, key);
    } else if (inKey && view.kind == LineView::kValue && EqualNoCase(view.name, name)) {
      data = std::string(view.data);
      return true;
    }
  }
  return false;
}

bool RegistryFile::Set(std::string_view key, std::string_view name, const Value& value) {
  if (value.type == ValueType::kNone || key.empty() || name.empty() || HasLineEnd(key) ||
      HasLineEnd(name) || key.find(']') != std::string_view::npos ||
      name.find('=') != std::string_view::npos || Trim(key) != key || Trim(name) != name ||
      name[0] == '[' || name[0] == ';' || name[0] == '#')
    return false;
  const std::string line = FormatLine(name, value);
  bool inKey = false;
  size_t insertAt = std::string::npos;  // after the key's last value
  for (size_t i = 0; i < lines_.size(); ++i) {
    const LineView view = Classify(lines_[i]);
    if (view.kind == LineView::kHeader) {
      inKey = EqualNoCase(view.name, key);
      if (inKey && insertAt == std::string::npos) insertAt = i + 1;
    } else if (inKey && view.kind == LineView::kValue) {
      if (EqualNoCase(view.name, name)) {
        lines_[i] = line;
        return true;
      }
      if (insertAt != std::string::npos && i + 1 > insertAt) insertAt = i + 1;
    }
  }
  if (insertAt == std::string::npos) {
    if (!lines_.empty() && !Trim(lines_.back()).empty()) lines_.emplace_back();
    lines_.push_back("[" + std::string(key) + "]");
    insertAt = lines_.size();
  }
  lines_.insert(lines_.begin() + std::ptrdiff_t(insertAt), line);
  return true;
}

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
