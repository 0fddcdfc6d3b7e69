// Arbitrary bytes as a movie's subtitle file: parsed, every subtitle's
// times and text checked against the parser's bounds, and the input's
// first bytes taken as a timing line and as a movie's file name.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "ui/movie/Subtitles.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size) {
  const char* text = reinterpret_cast<const char*>(bytes);
  SubtitleList list;
  list.Parse(text, size);
  if (list.Items().size() > SubtitleList::kMaxSubtitles) std::abort();
  for (const Subtitle& subtitle : list.Items()) {
    if (subtitle.text.Len() > SubtitleList::kLineLength || subtitle.text.Len() < 2) std::abort();
    if (!(subtitle.start >= 0.0f) || !(subtitle.end >= 0.0f)) std::abort();
  }
  const std::string head(text, size < 256 ? size : 256);
  float start = 0.0f, end = 0.0f;
  SubtitleList::ParseTiming(head.c_str(), start, end);
  const String name = SubtitleList::FileNameFor(String(head.c_str()));
  if (name.Len() < 4) std::abort();
  return 0;
}
