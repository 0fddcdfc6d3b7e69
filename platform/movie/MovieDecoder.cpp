/*
 * Decodes a movie held in memory through FFmpeg, giving pictures by frame index and sound as
 * 16-bit samples. Open reads the whole file once, noting the time and key flag of each video
 * packet and decoding the sound track on the way, then goes back and decodes the first picture as
 * a check. DecodeFrame later reads on or seeks until the wanted picture is out and scales it into
 * the caller's buffer, while SoundOfFrames just points into the samples already decoded. All state
 * sits in the Clip, including the decoder's position, so asking for a picture changes it. The
 * file's bytes are borrowed and must stay until Close.
 */
#include "platform/movie/MovieDecoder.h"
#include "platform/movie/MovieDecoderModule.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/imgutils.h>
#include <libswresample/swresample.h>
#include <libswscale/swscale.h>
}

namespace moviedecode {

// The file's bytes with a read position, the FFmpeg objects over them and the index that Open
// builds. A frame's number is its place in times, which is display order and not the order of
// packets in the file. Pointers start null so that Close can take down a clip that was only partly
// opened.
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
  // Set once the decoder has been told that no more packets come; it then only gives the pictures
  // it still holds. SeekTo clears it along with the decoder's buffers.
  bool drained = false;
  ClipInfo info;

  // The sound track while Open decodes it (freed once it is done), and the
  // samples it gave.
  int soundStream = -1;
  AVCodecContext* sound = nullptr;
  AVFrame* soundFrame = nullptr;
  SwrContext* resample = nullptr;
  int64_t soundStart = AV_NOPTS_VALUE;  // time of the first decoded samples, in us
  std::vector<int16_t> pcm;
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

// FFmpeg's read callback. It may return fewer bytes than wanted, but the end has to be
// AVERROR_EOF, as a plain 0 is not an end to FFmpeg. position never exceeds size, so the
// subtraction cannot wrap.
int ReadBytes(void* opaque, uint8_t* out, int wanted) {
  Clip* clip = static_cast<Clip*>(opaque);
  const size_t left = clip->size - clip->position;
  const size_t n = std::min(left, size_t(std::max(wanted, 0)));
  if (n == 0) return AVERROR_EOF;
  std::memcpy(out, clip->bytes + clip->position, n);
  clip->position += n;
  return int(n);
}

// FFmpeg's seek callback. AVSEEK_SIZE is a question, answered without moving, and AVSEEK_FORCE is
// only a hint, masked off before the switch. With 1000 bytes, SEEK_END and -200 lead to position
// 800.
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
  // Bounding the offset by the size first keeps the sum below from overflowing. A target equal to
  // the size is allowed; the next read then reports the end.
  if (offset > int64_t(clip->size) || offset < -int64_t(clip->size)) return -1;
  const int64_t target = base + offset;
  if (target < 0 || target > int64_t(clip->size)) return -1;
  clip->position = size_t(target);
  return target;
}

// Falls back to the decoding time; the result can still be AV_NOPTS_VALUE, which the caller has to
// handle.
int64_t TimeOf(const AVPacket& packet) {
  return packet.pts != AV_NOPTS_VALUE ? packet.pts : packet.dts;
}

// The free functions accept null and reset the pointers, so this may run repeatedly on one clip:
// after a break, after indexing and in Close. A null clip.sound afterwards is what stops
// IndexFrames from decoding more sound.
void EndSound(Clip& clip) {
  swr_free(&clip.resample);
  av_frame_free(&clip.soundFrame);
  avcodec_free_context(&clip.sound);
}

// Stops decoding the sound: the clip keeps what it had (nothing when
// `keep` is false) and says why.
void BreakSound(Clip& clip, const std::string& why, bool keep) {
  // The first reason is kept, since a later one would only be a consequence.
  if (clip.info.soundError.empty()) clip.info.soundError = why;
  EndSound(clip);
  clip.soundStream = -1;
  if (!keep) {
    clip.pcm.clear();
    clip.pcm.shrink_to_fit();
    // Zero channels is how SoundOfFrames knows the clip is silent.
    clip.info.soundRate = clip.info.soundChannels = 0;
  }
}

// Opens the best sound stream's decoder and the converter to 16-bit
// samples; a track that cannot be played leaves the clip silent.
void OpenSound(Clip& clip) {
  const AVCodec* decoder = nullptr;
  // Passing the video stream asks FFmpeg to prefer sound that belongs to the same program.
  const int stream =
      av_find_best_stream(clip.format, AVMEDIA_TYPE_AUDIO, -1, clip.stream, &decoder, 0);
  if (stream < 0) {
    // A file with no sound at all is no error; only a track that exists but finds no decoder gets
    // a reason.
    if (clip.info.hasAudio) clip.info.soundError = "the sound stream has no decoder";
    return;
  }
  const AVCodecParameters* par = clip.format->streams[stream]->codecpar;
  const int channels = par->ch_layout.nb_channels;
  if (channels < 1 || channels > 64 || par->sample_rate < 1 || par->sample_rate > 768000) {
    clip.info.soundError = "the sound's channels or rate are out of range";
    return;
  }
  clip.sound = avcodec_alloc_context3(decoder);
  clip.soundFrame = av_frame_alloc();
  if (!clip.sound || !clip.soundFrame) return BreakSound(clip, "out of memory", false);
  int code = avcodec_parameters_to_context(clip.sound, par);
  if (code >= 0) {
    clip.sound->thread_count = 1;
    code = avcodec_open2(clip.sound, decoder, nullptr);
  }
  if (code < 0) return BreakSound(clip, "the sound's decoder does not start: " + Why(code), false);
  const int rate = clip.sound->sample_rate;
  const int outChannels = std::min(channels, 2);
  // A rate within the limits is kept and any other is resampled to the highest one allowed. Mono
  // stays mono, and more than two channels are mixed down to stereo.
  const int outRate = rate >= kLeastSoundRate && rate <= kMostSoundRate ? rate : kMostSoundRate;
  AVChannelLayout in{}, out{};
  // A layout that is invalid or does not say which speaker each channel feeds is replaced by the
  // usual one for that number of channels, because the converter mixes by speaker position.
  if (av_channel_layout_check(&clip.sound->ch_layout) &&
      clip.sound->ch_layout.order != AV_CHANNEL_ORDER_UNSPEC)
    code = av_channel_layout_copy(&in, &clip.sound->ch_layout);
  else
    av_channel_layout_default(&in, channels);
  av_channel_layout_default(&out, outChannels);
  if (code >= 0)
    code = swr_alloc_set_opts2(&clip.resample, &out, AV_SAMPLE_FMT_S16, outRate, &in,
                               clip.sound->sample_fmt, rate, 0, nullptr);
  if (code >= 0) code = swr_init(clip.resample);
  av_channel_layout_uninit(&in);
  av_channel_layout_uninit(&out);
  if (code < 0)
    return BreakSound(clip, "the sound's samples cannot be converted: " + Why(code), false);
  // Set last, so that packets reach the sound decoder only when both it and the converter have
  // started.
  clip.soundStream = stream;
  clip.info.soundRate = outRate;
  clip.info.soundChannels = outChannels;
}

// Converts the decoded samples in clip.soundFrame (null: what the
// converter still holds) onto the end of the track.
bool ConvertSound(Clip& clip, const AVFrame* frame) {
  const int channels = clip.info.soundChannels;
  const int inSamples = frame ? frame->nb_samples : 0;
  // An upper bound that includes samples the converter kept from earlier calls. The track grows by
  // that much and is trimmed to what was really made: with 2000 values, room for 600 and 512 made
  // in stereo, it goes to 3200 and back to 3024.
  const int room = swr_get_out_samples(clip.resample, inSamples);
  if (room < 0) return false;
  if (room == 0) return true;
  const size_t have = clip.pcm.size();
  // Checked before growing, so a very long track is dropped whole without ever taking more than
  // the limit.
  if ((have + size_t(room) * size_t(channels)) * sizeof(int16_t) > kMaxSoundBytes) {
    BreakSound(clip, "the sound track is too long", false);
    return false;
  }
  clip.pcm.resize(have + size_t(room) * size_t(channels));
  // Taken after the resize, which may move the samples. The output format is interleaved, so one
  // plane holds all channels.
  uint8_t* outPlanes[1] = {reinterpret_cast<uint8_t*>(clip.pcm.data() + have)};
  const int made = swr_convert(clip.resample, outPlanes, room,
                               frame ? const_cast<const uint8_t**>(frame->extended_data) : nullptr,
                               inSamples);
  if (made < 0) {
    // Takes the unused room off again, or its zeros would count as sound; what was converted
    // earlier is kept.
    clip.pcm.resize(have);
    BreakSound(clip, "the sound's samples cannot be converted: " + Why(made), true);
    return false;
  }
  clip.pcm.resize(have + size_t(made) * size_t(channels));
  return true;
}

// Sends a packet of the sound stream (null: the end) and converts every
// block of samples that comes out.
void DecodeSound(Clip& clip, const AVPacket* packet) {
  int code = avcodec_send_packet(clip.sound, packet);
  if (code < 0 && code != AVERROR(EAGAIN) && code != AVERROR_EOF) {
    return BreakSound(clip, "the sound track is damaged (" + Why(code) + "); the rest is silent",
                      true);
  }
  for (;;) {
    code = avcodec_receive_frame(clip.sound, clip.soundFrame);
    if (code == AVERROR(EAGAIN) || code == AVERROR_EOF) break;
    if (code < 0)
      return BreakSound(clip, "the sound track is damaged (" + Why(code) + "); the rest is silent",
                        true);
    const AVFrame& frame = *clip.soundFrame;
    // The converter was set up for a single rate, format and channel count, and would misread the
    // planes of a block that differs.
    if (frame.sample_rate != clip.sound->sample_rate || frame.format != clip.sound->sample_fmt ||
        frame.ch_layout.nb_channels != clip.sound->ch_layout.nb_channels) {
      av_frame_unref(clip.soundFrame);
      return BreakSound(clip, "the sound's format changes; the rest is silent", true);
    }
    // Only the first block sets the start, turned from the stream's time base into microseconds so
    // that PlaceSound can compare it with the video's. Without a usable time it counts as 0.
    if (clip.soundStart == AV_NOPTS_VALUE) {
      const int64_t time = frame.best_effort_timestamp != AV_NOPTS_VALUE
                               ? frame.best_effort_timestamp
                               : frame.pts;
      const AVRational base = clip.format->streams[clip.soundStream]->time_base;
      clip.soundStart = time == AV_NOPTS_VALUE || base.num <= 0 || base.den <= 0
                            ? 0
                            : av_rescale_q(time, base, AVRational{1, 1000000});
    }
    const bool ok = ConvertSound(clip, &frame);
    // A break on the way freed the frame with the decoder.
    if (!ok) return;
    av_frame_unref(clip.soundFrame);
  }
  // After the last packet the converter can still hold samples held back for the change of rate; a
  // null frame brings them out.
  if (!packet && clip.resample) ConvertSound(clip, nullptr);
}

// Lines the decoded track up with the first video frame: silence before
// sound that starts later, samples cut from sound that starts earlier.
void PlaceSound(Clip& clip) {
  // Needs clip.times filled, as times[0] is the video's start. An empty track gets a reason only
  // if no earlier failure left one, and its rate and channels go to zero to mark silence.
  if (clip.pcm.empty()) {
    if (clip.info.soundRate > 0 && clip.info.soundError.empty())
      clip.info.soundError = "the sound stream holds no samples";
    clip.info.soundRate = clip.info.soundChannels = 0;
    return;
  }
  const AVRational base = clip.format->streams[clip.stream]->time_base;
  const int64_t videoStart = base.num > 0 && base.den > 0
                                 ? av_rescale_q(clip.times[0], base, AVRational{1, 1000000})
                                 : 0;
  const int64_t leadUs =
      clip.soundStart == AV_NOPTS_VALUE ? 0 : clip.soundStart - videoStart;
  // A lead beyond a minute is a damaged time, not a real pause.
  if (leadUs > 60 * 1000000LL || leadUs < -60 * 1000000LL) return;
  const int channels = clip.info.soundChannels;
  // The lead in sample frames, one value per channel each: sound starting half a second late at
  // 48,000 Hz gives 24,000 frames, which is 48,000 zero values in stereo.
  const int64_t lead = av_rescale(leadUs, clip.info.soundRate, 1000000);
  if (lead > 0) {
    if ((clip.pcm.size() + size_t(lead) * size_t(channels)) * sizeof(int16_t) > kMaxSoundBytes)
      return;
    clip.pcm.insert(clip.pcm.begin(), size_t(lead) * size_t(channels), int16_t(0));
  } else if (lead < 0) {
    // Cutting whole sample frames keeps the channels in step, and the cap covers a track that ends
    // before the video starts.
    const size_t cut = std::min(clip.pcm.size(), size_t(-lead) * size_t(channels));
    clip.pcm.erase(clip.pcm.begin(), clip.pcm.begin() + std::ptrdiff_t(cut));
  }
}

// The power of two (as FFmpeg's lowres, 0 to 3) the frames of a video of
// that size are decoded smaller by to hold at most kMaxFramePixels each;
// -1 when the decoder cannot make them that small.
int ShrinkFor(int width, int height, const AVCodec& decoder) {
  // Tries full size first, then halves, quarters and eighths as far as the decoder supports them.
  // Sides are rounded up, so 1001 becomes 501 at shift 1, and the product is taken in 64 bits.
  for (int shift = 0; shift <= 3 && shift <= decoder.max_lowres; ++shift) {
    const int64_t w = (int64_t(width) + (1 << shift) - 1) >> shift;
    const int64_t h = (int64_t(height) + (1 << shift) - 1) >> shift;
    if (w * h <= kMaxFramePixels) return shift;
  }
  return -1;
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
    } else if (clip.packet->stream_index == clip.soundStream && clip.sound) {
      // Sound is decoded during the same pass, so the file need not be read a second time for it.
      DecodeSound(clip, clip.packet);
    }
    av_packet_unref(clip.packet);
    // Keeps frame numbers, and sums such as clip.next + 30 in Reach, within an int.
    if (frames.size() > size_t(INT32_MAX / 2)) {
      Say(error, "more frames than a movie may have");
      return false;
    }
  }
  // av_read_frame returns a negative code both at the end and on failure; only the end makes the
  // index complete.
  if (code != AVERROR_EOF) {
    Say(error, "the file cannot be read to its end: " + Why(code));
    return false;
  }
  // The null packet must come before EndSound, or samples still inside the decoder and converter
  // would be lost.
  if (clip.sound) DecodeSound(clip, nullptr);
  EndSound(clip);
  if (frames.empty()) {
    Say(error, "the video has no frames");
    return false;
  }
  // Zero when the container declares no count, and then nothing is compared. With 250 declared,
  // 240 packets are refused, while more than declared is accepted.
  const int64_t declared = clip.format->streams[clip.stream]->nb_frames;
  if (declared > 0 && int64_t(frames.size()) < declared) {
    Say(error, "the file ends early: " + std::to_string(frames.size()) + " of " +
                   std::to_string(declared) + " frames");
    return false;
  }
  // Packets come in decoding order, which differs from display order when frames refer to later
  // ones: times 0, 3, 1, 2 become 0, 1, 2, 3. FrameAt's binary search depends on this order.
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
  PlaceSound(clip);
  return true;
}

// The index of the frame shown at that time (the last one at or before it).
int FrameAt(const Clip& clip, int64_t time) {
  // With times 0, 40 and 80, time 79 finds 80 as the first later entry and answers 1. A time
  // before the first frame answers 0.
  auto it = std::upper_bound(clip.times.begin(), clip.times.end(), time);
  if (it == clip.times.begin()) return 0;
  return int(it - clip.times.begin()) - 1;
}

bool SeekTo(Clip& clip, int target, std::string* error) {
  // Decoding can only start at a key frame, so the search walks back from the target. It ends at 0
  // at the latest, which IndexFrames marks as a key.
  int key = target;
  while (key > 0 && !clip.keys[size_t(key)]) --key;
  // Drops pictures from the old position and lets a decoder that was already drained take packets
  // again.
  avcodec_flush_buffers(clip.codec);
  clip.drained = false;
  // The backward flag lands at or before the key frame's time. Landing earlier only means more
  // pictures for Reach to decode and pass over.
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
  // Where the reader landed is unknown until DecodeNext sees a picture's time, so both numbers are
  // forgotten.
  clip.next = -1;
  clip.shown = -1;
  return true;
}

// The next decoded picture into clip.frame, with its frame index; false at
// the stream's end or on an error.
bool DecodeNext(Clip& clip, int& index, std::string* error) {
  for (;;) {
    // Pictures are asked for before packets are fed, because one packet may give no picture yet
    // and the decoder may hold several. EAGAIN is its request for more input.
    int code = avcodec_receive_frame(clip.codec, clip.frame);
    if (code == 0) {
      int64_t time = clip.frame->best_effort_timestamp;
      if (time == AV_NOPTS_VALUE) time = clip.frame->pts;
      // The picture's time gives its index, which also holds after a seek that landed early. A
      // picture without a time is taken as the one after the last.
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
      // The null packet makes the decoder release the pictures it holds back for reordering, so
      // the loop goes on instead of ending here.
      clip.drained = true;
      avcodec_send_packet(clip.codec, nullptr);
      continue;
    }
    if (clip.packet->stream_index == clip.stream) {
      code = avcodec_send_packet(clip.codec, clip.packet);
      // A damaged packet is skipped and decoding continues with the next one; other errors end the
      // call.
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
  // The picture is still in clip.frame, so asking for the same frame again, at another size for
  // instance, decodes nothing.
  if (target == clip.shown) return true;
  // Reading on is cheaper than a seek for a frame a little ahead.
  if (clip.next < 0 || target < clip.next || target > clip.next + 30) {
    if (!SeekTo(clip, target, error)) return false;
  }
  int index = -1;
  // Pictures before the target have to be decoded even though they are dropped, as later ones
  // build on them. With next at 10, target 40 is reached this way, while 41 or 9 seeks first. The
  // loop ends on the first picture at or past the target.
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
  // This setting holds for the whole process, not just for this clip.
  av_log_set_level(AV_LOG_QUIET);
  Clip* clip = new Clip;
  clip->bytes = bytes;
  clip->size = size;
  // Close copes with whatever has been built so far, so each later step can fail through here.
  auto fail = [&](const std::string& why) {
    Say(error, why);
    Close(clip);
    return nullptr;
  };
  // FFmpeg may free or replace this buffer, so it must come from av_malloc. It belongs to the I/O
  // context once that exists; until then it is freed here.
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
  // Tells FFmpeg that the I/O context is ours, so closing the format leaves it for Close to free.
  clip->format->flags |= AVFMT_FLAG_CUSTOM_IO;
  int code = avformat_open_input(&clip->format, nullptr, nullptr, nullptr);
  if (code < 0) {
    clip->format = nullptr;  // freed by the failed open
    return fail("not a video file FFmpeg reads: " + Why(code));
  }
  // The container's header may already give the video's size: streams
  // whose frames are too large are probed (one frame decoded) as small as
  // their decoders make them.
  std::vector<AVDictionary*> probing(clip->format->nb_streams, nullptr);
  for (unsigned i = 0; i < clip->format->nb_streams; ++i) {
    const AVCodecParameters* par = clip->format->streams[i]->codecpar;
    const AVCodec* probe = par->codec_type == AVMEDIA_TYPE_VIDEO
                               ? avcodec_find_decoder(par->codec_id)
                               : nullptr;
    const int shift = probe ? ShrinkFor(par->width, par->height, *probe) : 0;
    // A stream that cannot be made small enough (-1) gets no option here; if it is the chosen one,
    // it is refused further down.
    if (shift > 0) av_dict_set_int(&probing[i], "lowres", shift, 0);
  }
  code = avformat_find_stream_info(clip->format, probing.empty() ? nullptr : probing.data());
  // Freed before the result is looked at, so the failure path does not leak them.
  for (AVDictionary*& options : probing) av_dict_free(&options);
  if (code < 0) return fail("the video's streams cannot be read: " + Why(code));
  const AVCodec* decoder = nullptr;
  clip->stream = av_find_best_stream(clip->format, AVMEDIA_TYPE_VIDEO, -1, -1, &decoder, 0);
  if (clip->stream < 0 || !decoder) return fail("the file has no video stream FFmpeg decodes");
  // Counts sound streams even without a decoder, which lets OpenSound tell an unplayable track
  // from a file without sound.
  for (unsigned i = 0; i < clip->format->nb_streams; ++i)
    if (clip->format->streams[i]->codecpar->codec_type == AVMEDIA_TYPE_AUDIO)
      clip->info.hasAudio = true;
  AVStream* stream = clip->format->streams[clip->stream];
  const int width = stream->codecpar->width, height = stream->codecpar->height;
  if (width < 1 || height < 1 || width > kMaxSide || height > kMaxSide)
    return fail("the video's size " + std::to_string(width) + " x " + std::to_string(height) +
                " is out of range");
  const int shift = ShrinkFor(width, height, *decoder);
  if (shift < 0)
    return fail("the video's frames of " + std::to_string(width) + " x " + std::to_string(height) +
                " are larger than a movie may decode (" + std::to_string(kMaxFramePixels) +
                " pixels) and its decoder cannot make them smaller");
  clip->info.width = width;
  clip->info.height = height;
  // Rounded up just as in ShrinkFor, since decoded pictures are compared with these sizes: 1921
  // wide at shift 1 is 961.
  clip->info.decodedWidth = (width + (1 << shift) - 1) >> shift;
  clip->info.decodedHeight = (height + (1 << shift) - 1) >> shift;
  // The average rate is preferred, then FFmpeg's estimate of the base rate, then 25 when neither
  // is usable or the result is not between 0 and 1000.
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
    // The decoder reads this when it opens, so it has to be set before avcodec_open2.
    clip->codec->lowres = shift;
    code = avcodec_open2(clip->codec, decoder, nullptr);
  }
  if (code < 0) return fail("the video's decoder does not start: " + Why(code));
  // Must precede IndexFrames, whose single pass feeds the sound decoder. A failure here only makes
  // the clip silent; Open goes on.
  OpenSound(*clip);
  // IndexFrames has already written its reason, so the clip is closed without going through fail.
  if (!IndexFrames(*clip, error)) {
    Close(clip);
    return nullptr;
  }
  std::string why;
  // Indexing left the reader at the end of the file, so it has to go back before a picture can be
  // decoded.
  if (!SeekTo(*clip, 0, &why)) return fail(why);
  int index = -1;
  if (!DecodeNext(*clip, index, &why)) return fail("the first frame: " + why);
  if (clip->frame->width != clip->info.decodedWidth ||
      clip->frame->height != clip->info.decodedHeight)
    return fail("the frames' size differs from the video's");
  return clip;
}

void Close(Clip* clip) {
  if (!clip) return;
  EndSound(*clip);
  sws_freeContext(clip->scale);
  av_frame_free(&clip->frame);
  av_packet_free(&clip->packet);
  avcodec_free_context(&clip->codec);
  avformat_close_input(&clip->format);
  if (clip->io) {
    // The buffer is freed through the context because FFmpeg may have replaced the one Open
    // allocated, and avio_context_free does not free it. The format goes first, as it still points
    // to this context.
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
  // A pixel takes four bytes, so a width of 640 needs a pitch of at least 2560. Dividing the pitch
  // avoids an overflow of width * 4 and turns away negative pitches too.
  if (width < 1 || height < 1 || width > kMaxSide || height > kMaxSide || pitch / 4 < width) {
    Say(error, "the picture's size is out of range");
    return false;
  }
  if (!Reach(*clip, frame, error)) return false;
  const AVFrame* picture = clip->frame;
  // Open checked only the first picture; a stream can change its size later on.
  if (picture->width != clip->info.decodedWidth || picture->height != clip->info.decodedHeight) {
    Say(error, "a frame's size differs from the video's");
    return false;
  }
  // Reuses the converter while sizes and format stay the same and otherwise frees it and makes
  // another, so the returned pointer must replace the old one.
  clip->scale = sws_getCachedContext(clip->scale, picture->width, picture->height,
                                     AVPixelFormat(picture->format), width, height,
                                     AV_PIX_FMT_BGRA, SWS_BILINEAR, nullptr, nullptr, nullptr);
  if (!clip->scale) {
    Say(error, "the frame's pixels cannot be converted");
    return false;
  }
  uint8_t* planes[4] = {out, nullptr, nullptr, nullptr};
  const int pitches[4] = {pitch, 0, 0, 0};
  // Returns the number of rows written; anything but the full height is a failure.
  if (sws_scale(clip->scale, picture->data, picture->linesize, 0, picture->height, planes,
                pitches) != height) {
    Say(error, "the frame's pixels cannot be converted");
    return false;
  }
  return true;
}

SoundSpan SoundOfFrames(const Clip* clip, int first, int count) {
  SoundSpan span;
  if (!clip || clip->info.soundChannels <= 0 || first < 0 || count <= 0 ||
      first >= clip->info.frameCount)
    return span;
  // The sum is taken in 64 bits and cut at the frame count, so a large count simply means up to
  // the end.
  const int last = int(std::min<int64_t>(int64_t(first) + count, clip->info.frameCount));
  const int64_t total = int64_t(clip->pcm.size()) / clip->info.soundChannels;
  // Both ends come from the same function of a frame number, so a span that starts at last begins
  // where this one stops, with no gap or overlap. Ends past the track are pulled back to it, which
  // gives an empty span once the sound is over.
  const int64_t from = std::min(SoundFrameAt(clip->info, first), total);
  const int64_t to = std::min(SoundFrameAt(clip->info, last), total);
  if (to <= from) return span;
  // Points into the clip's own samples, which do not change after Open and go away with Close.
  span.samples = clip->pcm.data() + from * clip->info.soundChannels;
  span.frames = int(to - from);
  return span;
}

}  // namespace moviedecode

// The module's one export (the module is built with hidden visibility).
extern "C" __attribute__((visibility("default"))) const moviedecode::ModuleFunctions*
VexMovieDecoder() {
  // Static, so the returned pointer stays valid while the module is loaded. The entries must
  // follow the member order of ModuleFunctions.
  static const moviedecode::ModuleFunctions functions = {
      moviedecode::kModuleVersion, &moviedecode::Open,        &moviedecode::Close,
      &moviedecode::Info,          &moviedecode::DecodeFrame, &moviedecode::SoundOfFrames};
  return &functions;
}
