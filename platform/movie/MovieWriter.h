#pragma once
// Writes short video clips through FFmpeg (libavformat, libavcodec,
// libswscale): the build-time movie tool's sample clips and the tests' known
// clips. Not part of the engine, which only reads movies
// (platform/movie/MovieDecoder.h).
//
// A clip is frameCount frames of width x height at framesPerSecond, MPEG-4
// Part 2 video (key frames every keyInterval frames, no B-frames) in an AVI
// file; silent, or with a sine tone of toneHertz (16-bit PCM at sampleRate,
// the same tone on each of soundChannels channels, amplitude kToneLevel,
// phase 0 at the first frame) lasting as long as the video. The caller paints each frame as 32-bit pixels (blue,
// green, red, alpha), rows width * 4 bytes apart. Failures are values: false
// with FFmpeg's reason in error.

#include <cstdint>
#include <functional>
#include <string>

namespace moviewrite {

struct ClipSpec {
  int width = 320;
  int height = 240;
  int frameCount = 48;
  int framesPerSecond = 24;
  int keyInterval = 12;
  int toneHertz = 0;  // 0: no sound stream
  int sampleRate = 22050;
  int soundChannels = 1;
};

constexpr int kToneLevel = 8000;

// The tone's sample at sample frame n.
int16_t ToneSample(const ClipSpec& spec, int64_t n);

using PaintFrame = std::function<void(int frame, uint8_t* pixels)>;

bool WriteClip(const std::string& path, const ClipSpec& spec, const PaintFrame& paint,
               std::string* error = nullptr);

// The frame number as a row of 8 bars of black or white (bit 7 first) over
// the picture's top half, a lossy codec's blur well below the bars' width,
// and a hue that turns with the frame below; ReadFrameNumber reads the
// number back from decoded pixels (rows pitch bytes apart), -1 when a bar
// is neither dark nor light.
void PaintNumberedFrame(int frame, int width, int height, uint8_t* pixels);
int ReadFrameNumber(const uint8_t* pixels, int width, int height, int pitch);

}  // namespace moviewrite
