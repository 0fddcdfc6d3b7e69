/*
 * Encodes caller-painted pictures, and a sine tone when one is asked for, into an AVI file.
 * WriteClip sets up both encoders before the header goes out, then for each frame paints, converts
 * to YUV 4:2:0, encodes and muxes the picture, followed by the sound up to that frame's end. Both
 * encoders are drained before the trailer is written. The Writer struct owns the FFmpeg objects,
 * so an early return frees them. PaintNumberedFrame and ReadFrameNumber are a matching pair: they
 * must agree on the bar count, bit order and bar positions.
 */
#include "platform/movie/MovieWriter.h"

#include <cmath>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/opt.h>
#include <libswscale/swscale.h>
}

namespace moviewrite {

namespace {

// FFmpeg fills the text with a generic message even for a code it does not know, so the return
// value needs no check.
std::string Why(int code) {
  char text[AV_ERROR_MAX_STRING_SIZE] = {};
  av_strerror(code, text, sizeof text);
  return text;
}

// Everything one write holds, freed whatever way it ends.
struct Writer {
  AVFormatContext* format = nullptr;
  AVCodecContext* codec = nullptr;
  AVFrame* frame = nullptr;
  // One packet serves both encoders, since SendTo drains an encoder completely before it returns.
  AVPacket* packet = nullptr;
  SwsContext* scale = nullptr;
  // Both stream pointers are borrowed: the streams belong to format and are freed with it.
  AVStream* stream = nullptr;
  AVCodecContext* sound = nullptr;
  AVStream* soundStream = nullptr;
  AVFrame* soundFrame = nullptr;
  // Set once avio_open has succeeded, so the destructor closes only a file that was really opened.
  bool opened = false;

  // The free calls accept null, so a half-built Writer can be destroyed. The file is closed before
  // the format context, as the context holds the pointer to it.
  ~Writer() {
    av_frame_free(&soundFrame);
    avcodec_free_context(&sound);
    sws_freeContext(scale);
    av_packet_free(&packet);
    av_frame_free(&frame);
    avcodec_free_context(&codec);
    if (format) {
      if (opened) avio_closep(&format->pb);
      avformat_free_context(format);
    }
  }

  // Sends a frame (null: the end) to an encoder and writes every packet
  // that comes out.
  int Send(AVFrame* picture) { return SendTo(codec, stream, picture); }
  // Looping until the encoder asks for more input or reports its end leaves it empty, so the next
  // send is not turned away for pending output.
  int SendTo(AVCodecContext* encoder, AVStream* to, AVFrame* input) {
    int code = avcodec_send_frame(encoder, input);
    if (code < 0) return code;
    for (;;) {
      code = avcodec_receive_packet(encoder, packet);
      if (code == AVERROR(EAGAIN) || code == AVERROR_EOF) return 0;
      if (code < 0) return code;
      // The stream's time base is read here, not remembered from the setup, because
      // avformat_write_header may replace the one that was asked for.
      av_packet_rescale_ts(packet, encoder->time_base, to->time_base);
      packet->stream_index = to->index;
      // The muxer takes over the packet's data and leaves the packet blank, ready for the next
      // receive.
      code = av_interleaved_write_frame(format, packet);
      if (code < 0) return code;
    }
  }
};

}  // namespace

bool WriteClip(const std::string& path, const ClipSpec& spec, const PaintFrame& paint,
               std::string* error) {
  auto fail = [&](const std::string& why) {
    if (error) *error = why;
    return false;
  };
  // Width and height must be even because 4:2:0 colour planes hold one sample for each 2 x 2 block
  // of pixels.
  if (spec.width < 16 || spec.height < 16 || spec.width % 2 || spec.height % 2 ||
      spec.frameCount < 1 || spec.framesPerSecond < 1 || spec.keyInterval < 1 ||
      spec.toneHertz < 0 || spec.sampleRate < 1000 || spec.sampleRate > 192000 ||
      spec.soundChannels < 1 || spec.soundChannels > 8)
    return fail("the clip's sizes are out of range");
  // This setting is process-wide and stays in force after the clip is written.
  av_log_set_level(AV_LOG_QUIET);
  Writer w;
  // The container is named outright, so the path's extension has no say in it.
  int code = avformat_alloc_output_context2(&w.format, nullptr, "avi", path.c_str());
  if (code < 0 || !w.format) return fail("no AVI muxer: " + Why(code));
  const AVCodec* encoder = avcodec_find_encoder(AV_CODEC_ID_MPEG4);
  if (!encoder) return fail("no MPEG-4 encoder");
  w.stream = avformat_new_stream(w.format, nullptr);
  w.codec = avcodec_alloc_context3(encoder);
  w.frame = av_frame_alloc();
  w.packet = av_packet_alloc();
  if (!w.stream || !w.codec || !w.frame || !w.packet) return fail("out of memory");
  w.codec->width = spec.width;
  w.codec->height = spec.height;
  w.codec->pix_fmt = AV_PIX_FMT_YUV420P;
  // One tick is one frame, which lets the frame number itself serve as the presentation time
  // below.
  w.codec->time_base = AVRational{1, spec.framesPerSecond};
  w.codec->framerate = AVRational{spec.framesPerSecond, 1};
  w.codec->gop_size = spec.keyInterval;
  w.codec->max_b_frames = 0;
  w.codec->thread_count = 1;
  // A fixed fine quantiser: sharp bars, and the same bytes on every run.
  w.codec->flags |= AV_CODEC_FLAG_QSCALE | AV_CODEC_FLAG_BITEXACT;
  // The quality is given in lambda units, so this is quantiser 3.
  w.codec->global_quality = FF_QP2LAMBDA * 3;
  // Some containers want the codec headers once in the file header; the encoder must know that
  // before it is opened.
  if (w.format->oformat->flags & AVFMT_GLOBALHEADER)
    w.codec->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
  code = avcodec_open2(w.codec, encoder, nullptr);
  if (code < 0) return fail("the encoder does not start: " + Why(code));
  // Copied after the open, since opening the encoder may fill in parameters such as its extra
  // data.
  code = avcodec_parameters_from_context(w.stream->codecpar, w.codec);
  if (code < 0) return fail(Why(code));
  w.stream->time_base = w.codec->time_base;
  // For a silent clip w.sound stays null, and the later sound steps test that pointer.
  if (spec.toneHertz > 0) {
    const AVCodec* pcm = avcodec_find_encoder(AV_CODEC_ID_PCM_S16LE);
    if (!pcm) return fail("no PCM encoder");
    w.soundStream = avformat_new_stream(w.format, nullptr);
    w.sound = avcodec_alloc_context3(pcm);
    w.soundFrame = av_frame_alloc();
    if (!w.soundStream || !w.sound || !w.soundFrame) return fail("out of memory");
    w.sound->sample_fmt = AV_SAMPLE_FMT_S16;
    w.sound->sample_rate = spec.sampleRate;
    av_channel_layout_default(&w.sound->ch_layout, spec.soundChannels);
    w.sound->time_base = AVRational{1, spec.sampleRate};
    code = avcodec_open2(w.sound, pcm, nullptr);
    if (code < 0) return fail("the sound encoder does not start: " + Why(code));
    code = avcodec_parameters_from_context(w.soundStream->codecpar, w.sound);
    if (code < 0) return fail(Why(code));
    w.soundStream->time_base = w.sound->time_base;
  }
  w.format->flags |= AVFMT_FLAG_BITEXACT;
  code = avio_open(&w.format->pb, path.c_str(), AVIO_FLAG_WRITE);
  if (code < 0) return fail("cannot write " + path + ": " + Why(code));
  w.opened = true;
  // Both streams have to exist by now: the header describes them, and packets may follow only
  // after it.
  code = avformat_write_header(w.format, nullptr);
  if (code < 0) return fail("cannot write the header: " + Why(code));

  w.frame->format = w.codec->pix_fmt;
  w.frame->width = spec.width;
  w.frame->height = spec.height;
  code = av_frame_get_buffer(w.frame, 0);
  if (code < 0) return fail(Why(code));
  w.scale = sws_getContext(spec.width, spec.height, AV_PIX_FMT_BGRA, spec.width, spec.height,
                           AV_PIX_FMT_YUV420P, SWS_BILINEAR, nullptr, nullptr, nullptr);
  if (!w.scale) return fail("no pixel converter");
  std::vector<uint8_t> pixels(size_t(spec.width) * size_t(spec.height) * 4);
  // The tone up to the end of frame n, in blocks of a frame's samples.
  int64_t toneWritten = 0;
  auto writeTone = [&](int n) -> int {
    if (!w.sound) return 0;
    // The end is computed from the frame number, not by adding up block lengths, so rounding never
    // builds up. At 22050 Hz and 24 frames a second the first three ends are 919, 1838 and 2756,
    // giving blocks of 919, 919 and 918 samples.
    const int64_t end = av_rescale(int64_t(n) + 1, spec.sampleRate, spec.framesPerSecond);
    const int count = int(end - toneWritten);
    if (count <= 0) return 0;
    // Dropping the old buffer also resets the frame's fields, hence they are set again for each
    // block, whose length can differ.
    av_frame_unref(w.soundFrame);
    w.soundFrame->format = AV_SAMPLE_FMT_S16;
    w.soundFrame->sample_rate = spec.sampleRate;
    w.soundFrame->nb_samples = count;
    int result = av_channel_layout_copy(&w.soundFrame->ch_layout, &w.sound->ch_layout);
    if (result >= 0) result = av_frame_get_buffer(w.soundFrame, 0);
    if (result < 0) return result;
    int16_t* out = reinterpret_cast<int16_t*>(w.soundFrame->data[0]);
    for (int i = 0; i < count; ++i)
      for (int c = 0; c < spec.soundChannels; ++c)
        *out++ = ToneSample(spec, toneWritten + i);
    // Counted in samples, matching the sound encoder's time base of 1 / sampleRate.
    w.soundFrame->pts = toneWritten;
    toneWritten = end;
    return w.SendTo(w.sound, w.soundStream, w.soundFrame);
  };
  for (int n = 0; n < spec.frameCount; ++n) {
    // Pixels the painter leaves alone come out as zero, not as remains of the previous frame.
    std::fill(pixels.begin(), pixels.end(), 0);
    paint(n, pixels.data());
    // The encoder may still hold a reference to the last picture's buffer; this gives the frame a
    // buffer of its own before it is overwritten.
    code = av_frame_make_writable(w.frame);
    if (code < 0) return fail(Why(code));
    const uint8_t* planes[1] = {pixels.data()};
    const int pitches[1] = {spec.width * 4};
    sws_scale(w.scale, planes, pitches, 0, spec.height, w.frame->data, w.frame->linesize);
    w.frame->pts = n;
    code = w.Send(w.frame);
    if (code < 0) return fail("cannot encode frame " + std::to_string(n) + ": " + Why(code));
    // Sending the sound right behind its picture keeps the two streams close in time, so the muxer
    // has little to queue while interleaving.
    code = writeTone(n);
    if (code < 0) return fail("cannot encode the sound: " + Why(code));
  }
  // A null frame marks the end and brings out the packets the encoder still holds.
  code = w.Send(nullptr);
  if (code < 0) return fail("cannot finish the video: " + Why(code));
  if (w.sound) {
    code = w.SendTo(w.sound, w.soundStream, nullptr);
    if (code < 0) return fail("cannot finish the sound: " + Why(code));
  }
  code = av_write_trailer(w.format);
  if (code < 0) return fail("cannot finish the file: " + Why(code));
  return true;
}

// The phase comes from the absolute sample number, so blocks join without a jump. With 1000 Hz at
// a rate of 8000, sample 2 is a quarter period in and gives kToneLevel.
int16_t ToneSample(const ClipSpec& spec, int64_t n) {
  const double t = double(n) / double(spec.sampleRate);
  return int16_t(std::lround(kToneLevel * std::sin(6.283185307179586 * spec.toneHertz * t)));
}

void PaintNumberedFrame(int frame, int width, int height, uint8_t* pixels) {
  const int bars = 8;
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      uint8_t* p = pixels + (size_t(y) * size_t(width) + size_t(x)) * 4;
      if (y < height / 2) {
        // Only the low 8 bits are shown, so frame 256 looks like frame 0. At width 320 a bar is 40
        // pixels wide: x = 200 lies in bar 5, which shows bit 2, white for frame 5.
        const int bit = 7 - x * bars / width;
        const uint8_t v = (frame >> bit) & 1 ? 255 : 0;
        p[0] = p[1] = p[2] = v;
      } else {
        // A hue turning with the frame, lighter towards the bottom.
        const double angle = frame * 0.2 + x * 6.2831853 / width;
        // Runs from 0.5 at the middle row to just under 1 at the bottom, so the channels below
        // stay within 0 to 254.
        const double light = 0.5 + 0.5 * double(y - height / 2) / double(height / 2);
        p[0] = uint8_t(127.0 * light * (1.0 + std::sin(angle)));
        p[1] = uint8_t(127.0 * light * (1.0 + std::sin(angle + 2.0943951)));
        p[2] = uint8_t(127.0 * light * (1.0 + std::sin(angle + 4.1887902)));
      }
      p[3] = 255;
    }
  }
}

int ReadFrameNumber(const uint8_t* pixels, int width, int height, int pitch) {
  const int bars = 8;
  int number = 0;
  for (int bar = 0; bar < bars; ++bar) {
    // The centre of the bar, farthest from blurred edges: bar 5 at width 320 is read at x = 220,
    // inside its 200 to 239. The row at height / 4 is likewise the middle of the top half.
    const int x = (2 * bar + 1) * width / (2 * bars);
    const uint8_t* p = pixels + size_t(height / 4) * size_t(pitch) + size_t(x) * 4;
    const int level = (p[0] + p[1] + p[2]) / 3;
    // A mean of 65 to 191 is neither black nor white, and one such bar rejects the whole number.
    if (level > 64 && level < 192) return -1;
    number = number * 2 + (level >= 192 ? 1 : 0);
  }
  return number;
}

}  // namespace moviewrite
