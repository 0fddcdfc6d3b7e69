#pragma once
// Subtitles: the timed lines a modal movie shows (SubRip-style text files),
// parsed from untrusted bytes.
//
// The file is read as lines of at most 1023 characters (a longer line goes
// on as the next one). From every line the line end ("\n", "\r\n") goes and
// every '#' becomes a blank (the HUD would read '#' as a colour code). Then:
//   - a line holding "-->" is a timing line: "h:m:s,ms --> h:m:s,ms", the
//     two times as seconds from the start of playback (a number that is
//     missing or not a number counts as 0; a field may run over its usual
//     range, so "0:0:90,0" is 90 s; ',' or '.' before the milliseconds);
//   - a line of digits alone is a subtitle's index and is skipped;
//   - any other line longer than one character is a text shown over the
//     latest timing (0 to 0 before the first).
// A subtitle whose end precedes its start is never shown. At most
// kMaxSubtitles are kept; the rest of a larger file is ignored.
//
// Drawing (Draw): from a remembered index (0 at first), every subtitle with
// start <= t <= end is printed centred in the HUD's current font, the first
// three text heights above the view's bottom, then two, one and none (the
// fourth ends the walk); the first shown becomes the remembered index.

#include <cstddef>
#include <string>
#include <vector>

#include "core/base/String.h"

class HUD;

struct Subtitle {
  float start = 0.0f;
  float end = 0.0f;
  String text;
};

class SubtitleList {
 public:
  static constexpr size_t kMaxSubtitles = 65536;
  static constexpr int kLineLength = 1023;
  // Larger files are not read.
  static constexpr int kMaxFileBytes = 4 << 20;

  // Replaces the list with the subtitles of the text.
  void Parse(const char* text, size_t size);
  // Reads the file through the engine's file manager; false (and an empty
  // list) when it is missing, unreadable or too large.
  bool Load(const char* fileName);
  void Clear() {
    items.clear();
    remembered = 0;
  }

  const std::vector<Subtitle>& Items() const { return items; }
  size_t RememberedIndex() const { return remembered; }

  // Prints the subtitles of time t (seconds) on a view of width x height
  // pixels; returns how many it printed.
  int Draw(HUD& hud, float t, int width, int height);

  // The subtitle file of a movie: its name with the extension (the part
  // from the last '.' after the last '/') replaced by ".srt", or ".srt"
  // added when it has none.
  static String FileNameFor(const String& movie);
  // A timing line's two times; false when the line holds no "-->".
  static bool ParseTiming(const char* line, float& start, float& end);

 private:
  void TakeLine(std::string& text);

  std::vector<Subtitle> items;
  size_t remembered = 0;
  float start = 0.0f;
  float end = 0.0f;
};
