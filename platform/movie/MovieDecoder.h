#pragma once
// The engine's video decoder over FFmpeg (libavformat, libavcodec,
// libswscale, libswresample), in words of our own: no FFmpeg type crosses
// this header.
//
// A Clip is one video read from a block of bytes that the caller keeps
// alive and unchanged until Close (the engine reads movies through its
// file manager, so packs and folders serve them alike). Any container and
// codec FFmpeg opens will do; the best video stream and the best sound
// stream are decoded, the others (subtitles, more tracks) are skipped.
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
// The sound track is decoded whole while Open indexes the frames, into
// interleaved 16-bit samples, mono or stereo (more channels are mixed down
// to two), at its own rate when that lies in kLeastSoundRate ..
// kMostSoundRate and else resampled to kMostSoundRate. Its samples are
// placed by their times against the video's first frame, so SoundOfFrames
// hands out the sound of any range of frames in step with the pictures (a
// seek or a loop asks for the sound from its frame on). A track that cannot
// be decoded (no decoder, damaged or cut data, a format that changes half
// way, more than kMaxSoundBytes of samples) leaves the clip silent, the
// picture playing as before, with why in ClipInfo::soundError; what a cut
// track held before the break is kept.
//
// What a clip holds is bounded by its decoded frames' size: a video whose
// frames are larger than kMaxFramePixels is decoded at a half, a quarter
// or an eighth of its size as its decoder can (FFmpeg's "lowres", which
// MPEG-4, MPEG-1/2 and JPEG decoders have), the first of those that fits,
// and ClipInfo's decodedWidth and decodedHeight say so; one whose decoder
// cannot shrink it that far is refused. (An 8,000 x 8,000 clip held
// hundreds of megabytes of full-size pictures in its decoder.)
//
// DecodeFrame writes frame n as 32-bit pixels (blue, green, red, alpha 255)
// scaled to the size asked for. The next frame after the one decoded last
// is the cheap case; any other frame seeks to the key frame before it and
// decodes forward. Main thread only (a clip is used by one caller).
//
// The decoder is a module of its own, moviedecoder.so beside the engine
// (platform/movie/MovieDecoderModule.h): FFmpeg and the hundred-odd
// libraries it brings are loaded the first time a clip is opened, not by
// every program that links the engine (a game that plays no movie, the
// dedicated server, the tools). Open says so when the module cannot be
// loaded, as it says why any clip cannot be opened.

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string>

namespace moviedecode {

// The largest width or height a clip may have.
constexpr int kMaxSide = 16384;
// The most pixels a decoded frame may have (4096 x 2304: a 4K frame fits).
constexpr int64_t kMaxFramePixels = int64_t(4096) * 2304;

struct Clip;

struct ClipInfo {
  int width = 0;
  int height = 0;
  // The size the frames are decoded at: the video's own, or a half, a
  // quarter or an eighth of it for frames past kMaxFramePixels.
  int decodedWidth = 0;
  int decodedHeight = 0;
  int frameCount = 0;
  double framesPerSecond = 0.0;  // from the stream; 25 when it gives none
  bool hasAudio = false;         // the container holds a sound stream
  // The decoded sound: samples a second and channels (1 or 2); 0 and 0 for
  // a silent clip.
  int soundRate = 0;
  int soundChannels = 0;
  // Why a sound stream the container holds plays silent or cut short.
  std::string soundError;
};

constexpr int kLeastSoundRate = 8000;
constexpr int kMostSoundRate = 48000;
// The most decoded sound a clip keeps (about 23 minutes of 48 kHz stereo).
constexpr size_t kMaxSoundBytes = size_t(256) << 20;

// Interleaved samples (soundChannels values a sample frame) and how many
// sample frames.
struct SoundSpan {
  const int16_t* samples = nullptr;
  int frames = 0;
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

// The sound that plays while frames first .. first + count - 1 show: from
// the first one's time to the end of the last one's (sample positions
// rounded from frame times, so consecutive ranges meet without gap or
// overlap). Empty for a silent clip, a range outside the video, and where
// the track has ended; a range running past the track's end is cut there.
// The samples stay valid until Close.
SoundSpan SoundOfFrames(const Clip* clip, int first, int count);

// The sample frame at which video frame `frame` begins.
inline int64_t SoundFrameAt(const ClipInfo& info, int frame) {
  if (info.soundRate <= 0 || !(info.framesPerSecond > 0.0)) return 0;
  return int64_t(std::llround(double(frame) * double(info.soundRate) / info.framesPerSecond));
}

}  // namespace moviedecode
