#pragma once
// The engine's video decoder over FFmpeg (libavformat, libavcodec,
// libswscale), in words of our own: no FFmpeg type crosses this header.
//
// A Clip is one video read from a block of bytes that the caller keeps
// alive and unchanged until Close (the engine reads movies through its
// file manager, so packs and folders serve them alike). Any container and
// codec FFmpeg opens will do; only the best video stream is decoded, the
// others (sound, subtitles) are skipped.
//
// Open demuxes the whole clip once to index its frames (their presentation
// times and which are key frames), so the frame count is exact and a seek
// lands on the frame asked for. It refuses, with a short text saying why:
// bytes no demuxer recognises, a clip without a video stream or decoder,
// sizes outside 1 to kMaxSide, a clip without frames, and a clip that ends
// before the frame count its header declares (a truncated file); it also
// decodes the first frame, so a clip whose data the decoder refuses fails
// here rather than on the first Update.
//
// DecodeFrame writes frame n as 32-bit pixels (blue, green, red, alpha 255)
// scaled to the size asked for. The next frame after the one decoded last
// is the cheap case; any other frame seeks to the key frame before it and
// decodes forward. Main thread only (a clip is used by one caller).

#include <cstddef>
#include <cstdint>
#include <string>

namespace moviedecode {

// The largest width or height a clip may have.
constexpr int kMaxSide = 16384;

struct Clip;

struct ClipInfo {
  int width = 0;
  int height = 0;
  int frameCount = 0;
  double framesPerSecond = 0.0;  // from the stream; 25 when it gives none
  bool hasAudio = false;         // the container holds a sound stream
};

Clip* Open(const uint8_t* bytes, size_t size, std::string* error = nullptr);
void Close(Clip* clip);
const ClipInfo& Info(const Clip* clip);

// Frame 0 .. frameCount - 1 into out (height rows of width pixels, rows
// pitch bytes apart). False, with why in error, for a frame out of range,
// a size out of 1 .. kMaxSide, a pitch below width * 4 or a decoding
// failure.
bool DecodeFrame(Clip* clip, int frame, uint8_t* out, int pitch, int width, int height,
                 std::string* error = nullptr);

}  // namespace moviedecode
