/*
 * Builds, compares, joins and splits texts kept in a DynamicArray<char> whose count includes the
 * closing zero. A text lies either in a heap buffer the String owns or in a room lent by the
 * caller through AssignInRoom. Code that grows, moves or replaces a text must first leave the
 * room, since its memory may be neither reallocated nor freed here. Count 0 means no text at all,
 * while an empty text has count 1, and the comparisons keep the two apart.
 */
#include "core/base/String.h"

// Brings in the definitions of DynamicArray<char>'s file form, so the
// explicit instantiation below includes them.
#include "core/files/GFile.h"

#include <fcntl.h>
#include <sys/random.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstring>

template class DynamicArray<char>;

namespace {

// Only A to Z change, whatever the locale; bytes of multi-byte characters pass through untouched.
inline char LowerAscii(char c) { return (c >= 'A' && c <= 'Z') ? char(c + ('a' - 'A')) : c; }

// Index of the last separator: a backslash when there is one, else a slash.
int LastSeparator(const String& path) {
  const char* text = path.AsChar();
  if (!text) return -1;
  const char* sep = std::strrchr(text, '\\');
  if (!sep) sep = std::strrchr(text, '/');
  return sep ? int(sep - text) : -1;
}

// The buffer size of a text of length characters and its zero; a text the
// count cannot hold ends the program as memory exhaustion does.
int TextCapacity(uint64_t length) {
  if (length >= uint64_t(INT_MAX)) FatalExit(ExitOutOfMemory, "Not Enough Memory");
  return int(length) + 1;
}

bool FillSecureRandom(unsigned char* out, size_t size) {
  size_t done = 0;
  while (done < size) {
    // getrandom may deliver fewer bytes than asked for or be interrupted by a signal, so the loop
    // continues from what is already filled.
    const ssize_t got = getrandom(out + done, size - done, 0);
    if (got > 0) {
      done += size_t(got);
    } else if (got < 0 && errno != EINTR) {
      break;
    }
  }
  if (done == size) return true;
  // The fallback device fills only the part still missing after getrandom failed.
  const int fd = open("/dev/urandom", O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  while (done < size) {
    const ssize_t got = read(fd, out + done, size - done);
    if (got <= 0 && !(got < 0 && errno == EINTR)) break;
    if (got > 0) done += size_t(got);
  }
  close(fd);
  return done == size;
}

}  // namespace

int CompareNoCase(const char* a, const char* b) {
  for (;; ++a, ++b) {
    // Comparing as unsigned places bytes above 0x7F after ASCII. Since letters are lowered first,
    // '_' (0x5F) sorts before 'Z', which counts as 'z' (0x7A).
    const unsigned char ca = static_cast<unsigned char>(LowerAscii(*a));
    const unsigned char cb = static_cast<unsigned char>(LowerAscii(*b));
    if (ca != cb || ca == 0) return int(ca) - int(cb);
  }
}

String::String(const char* text) {
  // Null leaves count 0 and no buffer, whereas "" gets a one-byte buffer and count 1.
  if (!text) return;
  // Built in place with its terminator in one copy: entities take their
  // names and file names through here, thousands to a level.
  const size_t length = std::strlen(text);
  capacity = TextCapacity(length);
  ResizeBuffer();
  std::memcpy(data, text, length + 1);
  count = capacity;
}

String::String(const char* text, int length) {
  // Unlike the constructor above, a null text here gives an empty text with count 1, not a String
  // without one.
  if (!text || length < 0) length = 0;
  capacity = TextCapacity(uint64_t(length));
  ResizeBuffer();
  if (length) std::memcpy(data, text, size_t(length));
  data[length] = 0;
  count = capacity;
}

String::String(char c, int n) {
  if (n < 0) n = 0;
  capacity = TextCapacity(uint64_t(n));
  ResizeBuffer();
  std::memset(data, c, size_t(n));
  data[n] = 0;
  count = capacity;
}

void String::CopyToHeap(const char* text, int bytes) {
  // The old pointer is dropped without being freed: callers come here with no buffer yet or with a
  // room that is not theirs. Null also makes ResizeBuffer allocate instead of reallocating.
  data = nullptr;
  count = capacity = bytes;
  if (!bytes) return;
  ResizeBuffer();
  std::memcpy(data, text, size_t(bytes));
}

String::String(const String& other) : DynamicArray<char>() { CopyToHeap(other.data, other.count); }

String::String(String&& other) noexcept : DynamicArray<char>(std::move(other)) {
  // A text in the other's room stays there: this one takes a copy.
  if (InRoom()) CopyToHeap(data, count);
}

String& String::operator=(String&& other) noexcept {
  if (this == &other) return *this;
  // A text in a room cannot be taken over by pointer, so it is copied.
  if (other.InRoom()) return *this = static_cast<const String&>(other);
  // The base assignment frees data, which must not happen to a room.
  if (InRoom()) data = nullptr;
  DynamicArray<char>::operator=(std::move(other));
  return *this;
}

void String::AssignInRoom(const char* text, int length, char* room) {
  if (length < 0) length = 0;
  // The text may be the one already there.
  if (length) std::memmove(room, text, size_t(length));
  room[length] = 0;
  // The old buffer is freed only after the copy, because text may point into it.
  if (!InRoom()) m_free_a16(data);
  data = room;
  count = length + 1;
  // Capacity counts heap slots only, and a text in a room has none.
  capacity = 0;
}

String& String::operator=(const String& other) {
  if (this == &other) return *this;
  // The room is not this String's to grow.
  if (InRoom()) {
    data = nullptr;
    count = 0;
  }
  // A buffer of the exact size already is kept: texts reassigned over and
  // over (a name decoded into the same record every update) cost no
  // allocation.
  if (capacity != other.count) {
    capacity = other.count;
    ResizeBuffer();
  }
  count = other.count;
  if (count) std::memcpy(data, other.data, size_t(count));
  return *this;
}

const char* String::Find(const char* text) const {
  if (count <= 0 || !data) return nullptr;
  return std::strstr(data, text);
}

bool String::IsPrefix(const String& prefix) const {
  const int n = prefix.Len();
  // An empty prefix matches every String, even one without a buffer, and returning here keeps
  // memcmp away from null.
  if (n == 0) return true;
  if (Len() < n) return false;
  return std::memcmp(data, prefix.data, size_t(n)) == 0;
}

bool String::TestPrintable() const {
  // Accepts 0x20 to 0x7E only, so tabs and line breaks fail; an empty text passes.
  for (int i = 0; i < Len(); ++i) {
    const unsigned char c = static_cast<unsigned char>(data[i]);
    if (c < 0x20 || c > 0x7E) return false;
  }
  return true;
}

bool String::operator==(const String& other) const {
  // No text equals only no text, not "". The check also keeps null out of strcmp.
  if (count == 0 || other.count == 0) return count == 0 && other.count == 0;
  return std::strcmp(data, other.data) == 0;
}

bool String::operator>(const String& other) const {
  // A String without text sorts below every other, including the empty one.
  if (count == 0) return false;
  if (other.count == 0) return true;
  return std::strcmp(data, other.data) > 0;
}

bool String::EqualsNoCase(const String& other) const {
  if (count == 0 || other.count == 0) return count == 0 && other.count == 0;
  return CompareNoCase(data, other.data) == 0;
}

bool String::GreaterNoCase(const String& other) const {
  if (count == 0) return false;
  if (other.count == 0) return true;
  return CompareNoCase(data, other.data) > 0;
}

void String::AppendBytes(const char* text, int length) {
  if (length <= 0) return;
  // The text ends at count, not at capacity: a String shortened in place
  // keeps a longer buffer.
  const int at = count > 0 ? count - 1 : 0;
  // The text must be on the heap before ResizeBuffer, which would otherwise hand the room to
  // realloc.
  if (InRoom()) CopyToHeap(data, count);
  // Grows to the exact size: "abc" (count 4) plus two characters starts writing at 3 and ends with
  // capacity and count 6.
  capacity = TextCapacity(uint64_t(at) + uint64_t(length));
  ResizeBuffer();
  std::memcpy(data + at, text, size_t(length));
  data[at + length] = 0;
  count = capacity;
}

String& String::operator+=(const String& s) {
  if (&s == this || s.Len() == 0) return *this;
  AppendBytes(s.data, s.Len());
  return *this;
}

String& String::operator+=(char c) {
  // A zero would end the text early while count went on growing, so it is not appended.
  if (c) AppendBytes(&c, 1);
  return *this;
}

String& String::operator+=(const char* text) {
  if (text && *text) {
    // A text inside this buffer would dangle once the buffer moves, so it is copied first.
    if (Aliases(*text)) return *this += String(text);
    AppendBytes(text, TextCapacity(std::strlen(text)) - 1);
  }
  return *this;
}

String String::operator+(const String& s) const {
  String result(*this);
  if (s.Len()) result.AppendBytes(s.data, s.Len());
  return result;
}

String String::operator+(char c) const {
  String result(*this);
  result += c;
  return result;
}

String String::operator+(const char* text) const {
  String result(*this);
  result += text;
  return result;
}

String& String::ToLower() {
  for (int i = 0; i < Len(); ++i) data[i] = LowerAscii(data[i]);
  return *this;
}

String String::LowerCase() const {
  String result(*this);
  return result.ToLower();
}

String String::SubStr(int n, int start) const {
  const int len = Len();
  if (n < 1 || start < 0 || start >= len) return String("");
  // Compared by subtraction because start + n could overflow. SubStr(10, 3) of "abcde" is cut to 2
  // characters, "de".
  if (n > len - start) n = len - start;
  return String(data + start, n);
}

String String::BaseName(const String& path) {
  const int sep = LastSeparator(path);
  if (sep < 0) return path;
  return String(path.data + sep + 1);
}

String String::GetPath(const String& path) {
  const int sep = LastSeparator(path);
  // A path without a separator comes back whole. Otherwise the separator is left out: "maps/a.lua"
  // gives "maps".
  if (sep < 0) return path;
  return String(path.data, sep);
}

String String::StripExtension(const String& path) {
  if (path.count == 0) return String("");
  for (int i = path.Len() - 1; i >= 0; --i) {
    const char c = path.data[i];
    // Stopping at a separator keeps a dot in a folder name from counting: "a.b/c" is returned
    // unchanged.
    if (c == '/' || c == '\\') break;
    if (c == '.') return String(path.data, i);
  }
  return path;
}

String String::GetExtension(const String& path) {
  if (path.count == 0) return String("");
  const char* dot = std::strrchr(path.data, '.');
  return String(dot ? dot + 1 : "");
}

String String::VSprintf(const char* format, va_list args) {
  char small[256];
  va_list copy;
  // The measuring pass uses up its argument list, so it runs on a copy and args stays valid for
  // the second pass.
  va_copy(copy, args);
  const int length = std::vsnprintf(small, sizeof(small), format, copy);
  va_end(copy);
  if (length < 0) return String("");
  // Up to 255 characters fit beside the zero; from 256 on, the text is formatted again into a
  // buffer of the measured length.
  if (size_t(length) < sizeof(small)) return String(small, length);
  String result('\0', length);
  std::vsnprintf(result.data, size_t(length) + 1, format, args);
  return result;
}

String String::Sprintf(const char* format, ...) {
  va_list args;
  va_start(args, format);
  String result = VSprintf(format, args);
  va_end(args);
  return result;
}

String String::GenerateRandom() {
  static const char kAlphabet[] =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  String result('\0', 10);
  int filled = 0;
  while (filled < 10) {
    unsigned char bytes[32];
    if (!FillSecureRandom(bytes, sizeof(bytes)))
      FatalExit(ExitFailure, "No secure random source available");
    // Rejection keeps the 62 characters equally likely.
    for (unsigned char b : bytes) {
      // 248 is 4 * 62, so each character has exactly four byte values; 247 % 62 is 61, the last
      // one, '9'.
      if (b >= 248) continue;
      result.data[filled++] = kAlphabet[b % 62];
      if (filled == 10) break;
    }
  }
  return result;
}

void String::Tokenize(const char* text, const char* delimiters, DynamicArray<String>& out) {
  if (!text) return;
  // strtok_r writes zeros into the text it splits, so it works on a copy. Runs of delimiters yield
  // no empty tokens: "a,,b" gives two.
  String copy(text);
  char* state = nullptr;
  for (char* token = strtok_r(copy.data, delimiters, &state); token;
       token = strtok_r(nullptr, delimiters, &state))
    out.Add(String(token));
}

void String::TokenizeWithLiteral(const char* text, const char* delimiters,
                                 DynamicArray<String>& out, char quote) {
  if (!text) return;
  String current;
  bool quoted = false;
  for (const char* p = text; *p; ++p) {
    const char ch = *p;
    // The quote only toggles the state and is still added to the token below. Split at spaces, a
    // "b c" d gives three tokens, the middle one with its quotes.
    if (ch == quote) quoted = !quoted;
    if (!quoted && std::strchr(delimiters, ch)) {
      if (current.Len()) {
        out.Add(current);
        current = String();
      }
      continue;
    }
    current += ch;
  }
  // The last token has no delimiter after it. An unclosed quote also ends here, with the rest of
  // the text in one token.
  if (current.Len()) out.Add(current);
}
