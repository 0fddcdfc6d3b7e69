#pragma once
// The movie decoder module's entry: moviedecoder.so, built beside the
// engine from MovieDecoder.cpp, exports one C function that gives the
// decoder's functions; the engine's side (MovieDecoderLoader.cpp) opens the
// module the first time a clip is opened and calls through that table.
// Only the entry is exported: the module's own names stay its own.

#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/movie/MovieDecoder.h"

namespace moviedecode {

inline constexpr char kModuleFile[] = "moviedecoder.so";
inline constexpr char kModuleEntry[] = "VexMovieDecoder";
// Raised whenever the table below changes: a module left from another
// build is refused rather than called with the wrong layout.
inline constexpr int kModuleVersion = 1;

struct ModuleFunctions {
  int version;
  Clip* (*open)(const uint8_t* bytes, size_t size, std::string* error);
  void (*close)(Clip* clip);
  const ClipInfo& (*info)(const Clip* clip);
  bool (*decodeFrame)(Clip* clip, int frame, uint8_t* out, int pitch, int width, int height,
                      std::string* error);
  SoundSpan (*soundOfFrames)(const Clip* clip, int first, int count);
};

using ModuleEntry = const ModuleFunctions* (*)();

}  // namespace moviedecode
