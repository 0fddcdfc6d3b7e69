/*
 * Turns the bytes of a subtitle file into timed texts and prints those due at a given moment. Load
 * reads the whole file and hands it to Parse, which cuts it into lines for TakeLine. TakeLine
 * leaves the latest timing in start and end, so a text line takes its times from the timing line
 * before it. Draw walks the stored items from the remembered index, which Clear puts back to 0.
 */
#include "ui/movie/Subtitles.h"

#include <cstring>
#include <string>
#include <string_view>

#include "core/files/GFile.h"
#include "core/files/GFileManager.h"
#include "ui/hud/HUD.h"

namespace {

// One "h:m:s,ms" time from the text at p (advanced past it): up to four
// numbers of digits, each cut at nine digits (so no field overflows), read
// until a character that does not continue the time. A missing number is 0.
double ReadTime(std::string_view& text) {
  long long fields[4] = {0, 0, 0, 0};
  size_t at = 0;
  while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
  for (int field = 0; field < 4; ++field) {
    int digits = 0;
    while (at < text.size() && text[at] >= '0' && text[at] <= '9') {
      // Digits past the ninth are stepped over but not added, so the reading position still
      // reaches the separator.
      if (digits < 9) fields[field] = fields[field] * 10 + (text[at] - '0');
      ++digits;
      ++at;
    }
    const char separator = field < 2 ? ':' : ',';
    if (field == 3 || at >= text.size()) break;
    if (text[at] != separator && !(field == 2 && text[at] == '.')) break;
    ++at;
  }
  text.remove_prefix(at);
  // Fields count from the left: "00:01:02,500" gives 62.5, while "1:2" is one hour and two
  // minutes, 3720. The last field is a plain count of milliseconds, so ",5" adds 0.005.
  return double(fields[0]) * 3600.0 + double(fields[1]) * 60.0 + double(fields[2]) +
         double(fields[3]) * 0.001;
}

bool DigitsOnly(const String& line) {
  const char* p = line.AsChar();
  if (!p || !*p) return false;
  for (; *p; ++p)
    if (*p < '0' || *p > '9') return false;
  return true;
}

}  // namespace

bool SubtitleList::ParseTiming(const char* line, float& from, float& to) {
  const char* arrow = line ? std::strstr(line, "-->") : nullptr;
  // Both outputs stay untouched without an arrow; TakeLine relies on this to keep the last timing
  // over several text lines.
  if (!arrow) return false;
  std::string_view before(line, size_t(arrow - line));
  std::string_view after(arrow + 3);
  from = float(ReadTime(before));
  to = float(ReadTime(after));
  return true;
}

void SubtitleList::TakeLine(std::string& text) {
  for (char& c : text)
    if (c == '#') c = ' ';
  const String line(text.c_str());
  if (ParseTiming(line.AsChar(), start, end)) return;
  if (line.Len() <= 1 || DigitsOnly(line)) return;
  if (items.size() >= kMaxSubtitles) return;
  items.push_back(Subtitle{start, end, line});
}

void SubtitleList::Parse(const char* text, size_t size) {
  Clear();
  start = end = 0.0f;
  if (!text) return;
  size_t at = 0;
  while (at < size && items.size() < kMaxSubtitles) {
    // A line as a reader of kLineLength + 1 bytes takes it: up to and with
    // its '\n', or kLineLength characters.
    size_t length = 0;
    while (at + length < size && length < size_t(kLineLength)) {
      if (text[at + length++] == '\n') break;
    }
    std::string piece(text + at, length);
    at += length;
    if (!piece.empty() && piece.back() == '\n') piece.pop_back();
    if (!piece.empty() && piece.back() == '\r') piece.pop_back();
    // A zero byte ends the line's text, as it would a C string.
    piece.resize(std::strlen(piece.c_str()));
    TakeLine(piece);
  }
}

bool SubtitleList::Load(const char* fileName) {
  Clear();
  GFile* file = fileName ? GFileMan.CreateFileReader(fileName, "rb") : nullptr;
  if (!file) return false;
  const int32_t size = file->GetSize();
  std::string bytes;
  // The size is checked before the buffer grows, so an oversized file costs no memory.
  bool read = size > 0 && size <= kMaxFileBytes;
  if (read) {
    bytes.resize(size_t(size));
    read = file->Read(bytes.data(), size) == size;
  }
  GFileMan.Close(file);
  if (!read) return false;
  Parse(bytes.data(), bytes.size());
  return true;
}

int SubtitleList::Draw(HUD& hud, float t, int width, int height) {
  const int lineHeight = hud.GetTextHeight();
  int shown = 0;
  for (size_t i = remembered; i < items.size(); ++i) {
    const Subtitle& subtitle = items[i];
    // Items need not be in time order: one that is not due is passed over and the walk goes on.
    if (!(subtitle.start <= t && t <= subtitle.end)) continue;
    // Items before this index are not looked at again until Clear.
    if (shown == 0) remembered = i;
    const char* text = subtitle.text.AsChar() ? subtitle.text.AsChar() : "";
    const int x = (width - hud.GetTextWidth(text)) / 2;
    // With a height of 600 and a text height of 20, the rows start at 540, 560, 580 and 600.
    const int y = height - (3 - shown) * lineHeight;
    hud.Print(x, y, text, 0xFFFFFFFF, false, 1.0f, 800, 600);
    if (++shown == 4) break;
  }
  return shown;
}

String SubtitleList::FileNameFor(const String& movie) {
  const std::string name = movie.AsChar() ? movie.AsChar() : "";
  const size_t slash = name.find_last_of("/\\");
  const size_t dot = name.find_last_of('.');
  // A dot inside a folder name is no extension: "a.b/intro" becomes "a.b/intro.srt", and
  // "movies/intro.avi" becomes "movies/intro.srt".
  const bool hasExtension = dot != std::string::npos && (slash == std::string::npos || dot > slash);
  const std::string stem = hasExtension ? name.substr(0, dot) : name;
  return String((stem + ".srt").c_str());
}
