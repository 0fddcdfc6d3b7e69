#include "platform/movie/MovieDecoder.h"

#include <algorithm>
#include <cstring>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/imgutils.h>
#include <libswscale/swscale.h>
}

namespace moviedecode {

struct Clip {
  const uint8_t* bytes = nullptr;
  size_t size = 0;
  size_t position = 0;
  AVIOContext* io = nullptr;
  AVFormatContext* format = nullptr;
  AVCodecContext* codec = nullptr;
  AVPacket* packet = nullptr;
  AVFrame* frame = nullptr;
  SwsContext* scale = nullptr;
  int stream = -1;
  // Presentation time of every frame, ascending; and whether each is a key
  // frame (a seek target).
  std::vector<int64_t> times;
  std::vector<bool> keys;
  // The frame the decoder gives next when read on (-1: unknown, seek).
  int next = -1;
  // The frame held in `frame` (-1: none).
  int shown = -1;
  bool drained = false;
  ClipInfo info;
};

namespace {

constexpr int kIoBufferSize = 32 * 1024;

void Say(std::string* error, const std::string& text) {
  if (error) *error = text;
}

std::string Why(int code) {
  char text[AV_ERROR_MAX_STRING_SIZE] = {};
  av_strerror(code, text, sizeof text);
  return text;
}

int ReadBytes(void* opaque, uint8_t* out, int wanted) {
  Clip* clip = static_cast<Clip*>(opaque);
  const size_t left = clip->size - clip->position;
  const size_t n = std::min(left, size_t(std::max(wanted, 0)));
  if (n == 0) return AVERROR_EOF;
  std::memcpy(out, clip->bytes + clip->position, n);
  clip->position += n;
  return int(n);
}

int64_t SeekBytes(void* opaque, int64_t offset, int whence) {
  Clip* clip = static_cast<Clip*>(opaque);
  if (whence & AVSEEK_SIZE) return int64_t(clip->size);
  int64_t base = 0;
  switch (whence & ~AVSEEK_FORCE) {
    case SEEK_SET: base = 0; break;
    case SEEK_CUR: base = int64_t(clip->position); break;
    case SEEK_END: base = int64_t(clip->size); break;
    default: return -1;
  }
  if (offset > int64_t(clip->size) || offset < -int64_t(clip->size)) return -1;
  const int64_t target = base + offset;
  if (target < 0 || target > int64_t(clip->size)) return -1;
  clip->position = size_t(target);
  return target;
}

int64_t TimeOf(const AVPacket& packet) {
  return packet.pts != AV_NOPTS_VALUE ? packet.pts : packet.dts;
}

// Reads the whole stream once: every video packet is one frame.
bool IndexFrames(Clip& clip, std::string* error) {
  std::vector<std::pair<int64_t, bool>> frames;
  int64_t order = 0;
  int code = 0;
  while ((code = av_read_frame(clip.format, clip.packet)) >= 0) {
    if (clip.packet->stream_index == clip.stream) {
      int64_t time = TimeOf(*clip.packet);
      // A container without times: frames in their order.
      if (time == AV_NOPTS_VALUE) time = order;
      frames.emplace_back(time, (clip.packet->flags & AV_PKT_FLAG_KEY) != 0);
      ++order;
    }
    av_packet_unref(clip.packet);
    if (frames.size() > size_t(INT32_MAX / 2)) {
      Say(error, "more frames than a movie may have");
      return false;
    }
  }
  if (code != AVERROR_EOF) {
    Say(error, "the file cannot be read to its end: " + Why(code));
    return false;
  }
  if (frames.empty()) {
    Say(error, "the video has no frames");
    return false;
  }
  const int64_t declared = clip.format->streams[clip.stream]->nb_frames;
  if (declared > 0 && int64_t(frames.size()) < declared) {
    Say(error, "the file ends early: " + std::to_string(frames.size()) + " of " +
                   std::to_string(declared) + " frames");
    return false;
  }
  std::sort(frames.begin(), frames.end());
  clip.times.reserve(frames.size());
  clip.keys.reserve(frames.size());
  for (const auto& [time, key] : frames) {
    clip.times.push_back(time);
    clip.keys.push_back(key);
  }
  // The first frame is where decoding starts, whatever its flag says.
  clip.keys[0] = true;
  clip.info.frameCount = int(frames.size());
  return true;
}

// The index of the frame shown at that time (the last one at or before it).
int FrameAt(const Clip& clip, int64_t time) {
  auto it = std::upper_bound(clip.times.begin(), clip.times.end(), time);
  if (it == clip.times.begin()) return 0;
  return int(it - clip.times.begin()) - 1;
}

bool SeekTo(Clip& clip, int target, std::string* error) {
  int key = target;
  while (key > 0 && !clip.keys[size_t(key)]) --key;
  avcodec_flush_buffers(clip.codec);
  clip.drained = false;
  const int code = av_seek_frame(clip.format, clip.stream, clip.times[size_t(key)],
                                 AVSEEK_FLAG_BACKWARD);
  if (code < 0) {
    // Some containers cannot seek by time; from the start always works.
    clip.position = 0;
    if (avio_seek(clip.format->pb, 0, SEEK_SET) < 0 ||
        avformat_seek_file(clip.format, clip.stream, INT64_MIN, 0, INT64_MAX, 0) < 0) {
      Say(error, "cannot seek: " + Why(code));
      clip.next = -1;
      return false;
    }
  }
  clip.next = -1;
  clip.shown = -1;
  return true;
}

// The next decoded picture into clip.frame, with its frame index; false at
// the stream's end or on an error.
bool DecodeNext(Clip& clip, int& index, std::string* error) {
  for (;;) {
    int code = avcodec_receive_frame(clip.codec, clip.frame);
    if (code == 0) {
      int64_t time = clip.frame->best_effort_timestamp;
      if (time == AV_NOPTS_VALUE) time = clip.frame->pts;
      index = time == AV_NOPTS_VALUE ? std::max(clip.next, 0) : FrameAt(clip, time);
      clip.next = index + 1;
      clip.shown = index;
      return true;
    }
    if (code == AVERROR_EOF) {
      Say(error, "the video ends before the frame");
      return false;
    }
    if (code != AVERROR(EAGAIN)) {
      Say(error, "the video cannot be decoded: " + Why(code));
      return false;
    }
    if (clip.drained) {
      Say(error, "the video ends before the frame");
      return false;
    }
    code = av_read_frame(clip.format, clip.packet);
    if (code < 0) {
      clip.drained = true;
      avcodec_send_packet(clip.codec, nullptr);
      continue;
    }
    if (clip.packet->stream_index == clip.stream) {
      code = avcodec_send_packet(clip.codec, clip.packet);
      if (code < 0 && code != AVERROR(EAGAIN) && code != AVERROR_INVALIDDATA) {
        av_packet_unref(clip.packet);
        Say(error, "the video cannot be decoded: " + Why(code));
        return false;
      }
    }
    av_packet_unref(clip.packet);
  }
}

bool Reach(Clip& clip, int target, std::string* error) {
  if (target == clip.shown) return true;
  // Reading on is cheaper than a seek for a frame a little ahead.
  if (clip.next < 0 || target < clip.next || target > clip.next + 30) {
    if (!SeekTo(clip, target, error)) return false;
  }
  int index = -1;
  do {
    if (!DecodeNext(clip, index, error)) return false;
  } while (index < target);
  return true;
}

}  // namespace

Clip* Open(const uint8_t* bytes, size_t size, std::string* error) {
  if (!bytes || size == 0) {
    Say(error, "the file is empty");
    return nullptr;
  }
  av_log_set_level(AV_LOG_QUIET);
  Clip* clip = new Clip;
  clip->bytes = bytes;
  clip->size = size;
  auto fail = [&](const std::string& why) {
    Say(error, why);
    Close(clip);
    return nullptr;
  };
  uint8_t* buffer = static_cast<uint8_t*>(av_malloc(kIoBufferSize));
  if (!buffer) return fail("out of memory");
  clip->io = avio_alloc_context(buffer, kIoBufferSize, 0, clip, ReadBytes, nullptr, SeekBytes);
  if (!clip->io) {
    av_free(buffer);
    return fail("out of memory");
  }
  clip->format = avformat_alloc_context();
  clip->packet = av_packet_alloc();
  clip->frame = av_frame_alloc();
  if (!clip->format || !clip->packet || !clip->frame) return fail("out of memory");
  clip->format->pb = clip->io;
  clip->format->flags |= AVFMT_FLAG_CUSTOM_IO;
  int code = avformat_open_input(&clip->format, nullptr, nullptr, nullptr);
  if (code < 0) {
    clip->format = nullptr;  // freed by the failed open
    return fail("not a video file FFmpeg reads: " + Why(code));
  }
  code = avformat_find_stream_info(clip->format, nullptr);
  if (code < 0) return fail("the video's streams cannot be read: " + Why(code));
  const AVCodec* decoder = nullptr;
  clip->stream = av_find_best_stream(clip->format, AVMEDIA_TYPE_VIDEO, -1, -1, &decoder, 0);
  if (clip->stream < 0 || !decoder) return fail("the file has no video stream FFmpeg decodes");
  for (unsigned i = 0; i < clip->format->nb_streams; ++i)
    if (clip->format->streams[i]->codecpar->codec_type == AVMEDIA_TYPE_AUDIO)
      clip->info.hasAudio = true;
  AVStream* stream = clip->format->streams[clip->stream];
  const int width = stream->codecpar->width, height = stream->codecpar->height;
  if (width < 1 || height < 1 || width > kMaxSide || height > kMaxSide)
    return fail("the video's size " + std::to_string(width) + " x " + std::to_string(height) +
                " is out of range");
  clip->info.width = width;
  clip->info.height = height;
  AVRational rate = stream->avg_frame_rate;
  if (rate.num <= 0 || rate.den <= 0) rate = stream->r_frame_rate;
  clip->info.framesPerSecond = rate.num > 0 && rate.den > 0 ? av_q2d(rate) : 25.0;
  if (!(clip->info.framesPerSecond > 0.0 && clip->info.framesPerSecond < 1000.0))
    clip->info.framesPerSecond = 25.0;

  clip->codec = avcodec_alloc_context3(decoder);
  if (!clip->codec) return fail("out of memory");
  code = avcodec_parameters_to_context(clip->codec, stream->codecpar);
  if (code >= 0) {
    clip->codec->thread_count = 1;
    code = avcodec_open2(clip->codec, decoder, nullptr);
  }
  if (code < 0) return fail("the video's decoder does not start: " + Why(code));
  if (!IndexFrames(*clip, error)) {
    Close(clip);
    return nullptr;
  }
  std::string why;
  if (!SeekTo(*clip, 0, &why)) return fail(why);
  int index = -1;
  if (!DecodeNext(*clip, index, &why)) return fail("the first frame: " + why);
  if (clip->frame->width != width || clip->frame->height != height)
    return fail("the frames' size differs from the video's");
  return clip;
}

void Close(Clip* clip) {
  if (!clip) return;
  sws_freeContext(clip->scale);
  av_frame_free(&clip->frame);
  av_packet_free(&clip->packet);
  avcodec_free_context(&clip->codec);
  avformat_close_input(&clip->format);
  if (clip->io) {
    av_freep(&clip->io->buffer);
    avio_context_free(&clip->io);
  }
  delete clip;
}

const ClipInfo& Info(const Clip* clip) { return clip->info; }

bool DecodeFrame(Clip* clip, int frame, uint8_t* out, int pitch, int width, int height,
                 std::string* error) {
  if (!clip || !out || frame < 0 || frame >= clip->info.frameCount) {
    Say(error, "no such frame");
    return false;
  }
  if (width < 1 || height < 1 || width > kMaxSide || height > kMaxSide || pitch / 4 < width) {
    Say(error, "the picture's size is out of range");
    return false;
  }
  if (!Reach(*clip, frame, error)) return false;
  const AVFrame* picture = clip->frame;
  if (picture->width != clip->info.width || picture->height != clip->info.height) {
    Say(error, "a frame's size differs from the video's");
    return false;
  }
  clip->scale = sws_getCachedContext(clip->scale, picture->width, picture->height,
                                     AVPixelFormat(picture->format), width, height,
                                     AV_PIX_FMT_BGRA, SWS_BILINEAR, nullptr, nullptr, nullptr);
  if (!clip->scale) {
    Say(error, "the frame's pixels cannot be converted");
    return false;
  }
  uint8_t* planes[4] = {out, nullptr, nullptr, nullptr};
  const int pitches[4] = {pitch, 0, 0, 0};
  if (sws_scale(clip->scale, picture->data, picture->linesize, 0, picture->height, planes,
                pitches) != height) {
    Say(error, "the frame's pixels cannot be converted");
    return false;
  }
  return true;
}

}  // namespace moviedecode
