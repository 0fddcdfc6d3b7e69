// The video decoder's sound track: decoded whole at open into 16-bit
// samples at a rate the sound engine plays, handed out frame by frame in
// step with the pictures, and a damaged track leaving the clip silent with
// a message rather than breaking it.

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "platform/movie/MovieDecoder.h"
#include "tests/ui/movie/MovieFixture.h"

namespace movietest {
namespace {

class MovieSoundTrackTest : public MovieTest {
 public:
  struct Opened {
    moviedecode::Clip* clip = nullptr;
    std::string error;
    ~Opened() { moviedecode::Close(clip); }
  };
  static void Open(const std::string& bytes, Opened& out) {
    out.clip = moviedecode::Open(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(),
                                 &out.error);
  }

  // How closely the first channel of a span follows the tone from time t
  // on: the normalised correlation and the ratio of the amplitudes.
  static void Compare(const moviedecode::SoundSpan& span, int channels, int rate, double t,
                      double& correlation, double& amplitude) {
    double sxy = 0, sxx = 0, syy = 0;
    for (int i = 0; i < span.frames; ++i) {
      const double x = span.samples[size_t(i) * size_t(channels)];
      const double y = std::sin(2.0 * M_PI * 440.0 * (t + double(i) / rate));
      sxy += x * y;
      sxx += x * x;
      syy += y * y;
    }
    correlation = sxx > 0 && syy > 0 ? sxy / std::sqrt(sxx * syy) : 0.0;
    amplitude = std::sqrt(sxx / syy) / moviewrite::kToneLevel;
  }
};

TEST_F(MovieSoundTrackTest, TheToneComesOutAtAPlayableRateInStepWithEveryFrame) {
  struct Case {
    int rate, channels;
    int wantRate, wantChannels;
  } cases[] = {
      {22050, 1, 22050, 1},  // played as it is
      {44100, 2, 44100, 2},
      {96000, 2, 48000, 2},  // above what the engine plays: resampled
      {4000, 1, 48000, 1},   // below: resampled
      {11025, 4, 11025, 2},  // more channels: mixed down to two
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.rate) + " Hz, " + std::to_string(c.channels) + " channels");
    const std::string bytes = ReadFile(WriteToneClip("tone.avi", c.rate, c.channels));
    Opened opened;
    Open(bytes, opened);
    ASSERT_NE(opened.clip, nullptr) << opened.error;
    const moviedecode::ClipInfo& info = moviedecode::Info(opened.clip);
    EXPECT_TRUE(info.hasAudio);
    EXPECT_EQ(info.soundRate, c.wantRate);
    EXPECT_EQ(info.soundChannels, c.wantChannels);
    EXPECT_EQ(info.soundError, "");
    // A second of sound for a second of video, within a block of samples.
    const moviedecode::SoundSpan all = moviedecode::SoundOfFrames(opened.clip, 0, 24);
    EXPECT_NEAR(all.frames, c.wantRate, c.wantRate / 50);
    // Frame by frame the ranges meet end to end, and each holds the tone
    // as it sounds at that frame's time (a frame late or early would be a
    // third of a cycle off at 440 Hz and 24 frames a second).
    const int16_t* next = all.samples;
    for (int frame = 0; frame < 23; ++frame) {
      SCOPED_TRACE("frame " + std::to_string(frame));
      const moviedecode::SoundSpan one = moviedecode::SoundOfFrames(opened.clip, frame, 1);
      ASSERT_EQ(one.samples, next);
      EXPECT_EQ(one.samples, all.samples + moviedecode::SoundFrameAt(info, frame) *
                                               info.soundChannels);
      next += size_t(one.frames) * size_t(info.soundChannels);
      if (frame == 0) continue;  // a resampler's first samples ramp in
      double correlation = 0, amplitude = 0;
      Compare(one, info.soundChannels, info.soundRate, frame / 24.0, correlation, amplitude);
      EXPECT_GT(correlation, 0.95);
      EXPECT_NEAR(amplitude, 1.0, 0.3);
    }
  }
}

TEST_F(MovieSoundTrackTest, RangesOutsideTheVideoOrPastTheTrackGiveLessOrNothing) {
  const std::string bytes = ReadFile(WriteToneClip("tone.avi", 22050, 1));
  Opened opened;
  Open(bytes, opened);
  ASSERT_NE(opened.clip, nullptr) << opened.error;
  const moviedecode::SoundSpan all = moviedecode::SoundOfFrames(opened.clip, 0, 24);
  struct Case {
    int first, count;
    int frames;  // -1: what is left from the first frame on
  } cases[] = {{-1, 5, 0}, {24, 1, 0}, {1000000, 1, 0}, {0, 0, 0}, {3, -2, 0},
               {20, 100, -1}, {20, 0x7fffffff, -1}, {0x7ffffffe, 0x7fffffff, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.first) + " + " + std::to_string(c.count));
    const moviedecode::SoundSpan span = moviedecode::SoundOfFrames(opened.clip, c.first, c.count);
    if (c.frames < 0) {
      EXPECT_EQ(span.samples, all.samples + moviedecode::SoundFrameAt(moviedecode::Info(opened.clip), c.first));
      EXPECT_EQ(span.samples + span.frames, all.samples + all.frames);
    } else {
      EXPECT_EQ(span.frames, c.frames);
    }
  }
  EXPECT_EQ(moviedecode::SoundOfFrames(nullptr, 0, 1).frames, 0);
}

TEST_F(MovieSoundTrackTest, ASilentClipHasNoSoundAndNoComplaint) {
  const std::string path = WriteClip("silent.avi", 64, 48, 12, 24);
  const std::string bytes = ReadFile(path);
  Opened opened;
  Open(bytes, opened);
  ASSERT_NE(opened.clip, nullptr) << opened.error;
  const moviedecode::ClipInfo& info = moviedecode::Info(opened.clip);
  EXPECT_FALSE(info.hasAudio);
  EXPECT_EQ(info.soundRate, 0);
  EXPECT_EQ(info.soundChannels, 0);
  EXPECT_EQ(info.soundError, "");
  EXPECT_EQ(moviedecode::SoundOfFrames(opened.clip, 0, 12).frames, 0);
}

// The sound stream's format block in the file (the AVI's WAVEFORMATEX after
// its "auds" header), its fields changed to hostile values: the clip opens
// with its picture and either plays the sound it can or none with a
// message; it never reads outside what it decoded.
TEST_F(MovieSoundTrackTest, AHostileSoundFormatLeavesThePictureAndNeverBreaks) {
  const std::string good = ReadFile(WriteToneClip("tone.avi", 22050, 1));
  const size_t auds = good.find("auds");
  ASSERT_NE(auds, std::string::npos);
  const size_t strf = good.find("strf", auds);
  ASSERT_NE(strf, std::string::npos);
  const size_t format = strf + 8;
  struct Case {
    const char* what;
    size_t offset;
    int bytes;
    uint32_t value;
    bool mustBeSilent;
  } cases[] = {
      {"unknown codec tag", 0, 2, 0x7A7A, true},
      {"no channels", 2, 2, 0, false},
      {"65535 channels", 2, 2, 0xFFFF, false},
      {"rate 0", 4, 4, 0, false},
      {"rate 1", 4, 4, 1, false},
      {"huge rate", 4, 4, 0x7FFFFFFF, false},
      {"block align 0", 12, 2, 0, false},
      {"block align 65535", 12, 2, 0xFFFF, false},
      {"3 bits a sample", 14, 2, 3, false},
      {"64 bits a sample", 14, 2, 64, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::string bytes = good;
    std::memcpy(&bytes[format + c.offset], &c.value, size_t(c.bytes));
    Opened opened;
    Open(bytes, opened);
    if (!opened.clip) {
      EXPECT_NE(opened.error, "");
      continue;
    }
    const moviedecode::ClipInfo& info = moviedecode::Info(opened.clip);
    EXPECT_EQ(info.frameCount, 24);
    if (c.mustBeSilent) {
      EXPECT_EQ(info.soundRate, 0);
    }
    if (info.soundRate == 0) {
      EXPECT_NE(info.soundError, "");
      EXPECT_EQ(moviedecode::SoundOfFrames(opened.clip, 0, 24).frames, 0);
      continue;
    }
    EXPECT_GE(info.soundRate, moviedecode::kLeastSoundRate);
    EXPECT_LE(info.soundRate, moviedecode::kMostSoundRate);
    EXPECT_TRUE(info.soundChannels == 1 || info.soundChannels == 2);
    // Touch every sample handed out (the sanitizer watches the reads).
    int64_t sum = 0;
    for (int frame = 0; frame < 24; ++frame) {
      const moviedecode::SoundSpan span = moviedecode::SoundOfFrames(opened.clip, frame, 1);
      for (int i = 0; i < span.frames * info.soundChannels; ++i) sum += span.samples[i];
    }
    (void)sum;
  }
}

}  // namespace
}  // namespace movietest
