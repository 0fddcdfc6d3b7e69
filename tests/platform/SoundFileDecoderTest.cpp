#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstring>

#include "platform/sound/SoundFileDecoder.h"
#include "tests/support/StdioSoundCallbacks.h"
#include "tests/support/TempFolder.h"
#include "tests/support/ToneFiles.h"

namespace {

// What libsndfile itself reads from the file, as 16-bit samples.
std::vector<int16_t> Direct(const std::string& path, SF_INFO& info) {
  info = {};
  SNDFILE* file = sf_open(path.c_str(), SFM_READ, &info);
  std::vector<int16_t> samples(size_t(info.frames * info.channels));
  sf_command(file, SFC_SET_CLIPPING, nullptr, SF_TRUE);
  samples.resize(size_t(sf_readf_short(file, samples.data(), info.frames) * info.channels));
  sf_close(file);
  return samples;
}

// The bytes read through the callbacks of CountingCallbacks, and the
// smallest count one read asked for.
size_t gBytesRead = 0;
uint32_t gSmallestAsk = UINT32_MAX;

SoundFileCallbacks CountingCallbacks() {
  SoundFileCallbacks io = StdioSoundCallbacks();
  static uint32_t (*const plainRead)(void*, void*, uint32_t) = io.read;
  io.read = [](void* handle, void* buffer, uint32_t count) -> uint32_t {
    const uint32_t got = plainRead(handle, buffer, count);
    gBytesRead += got;
    gSmallestAsk = std::min(gSmallestAsk, count);
    return got;
  };
  return io;
}

// A 22.05 kHz tone of frames in format at path; false, said, where this
// libsndfile has no encoder for the format.
bool WriteFormatTone(const std::string& path, const char* name, int format, int channels,
                     int64_t frames) {
  ToneSpec spec;
  spec.format = format;
  spec.channels = channels;
  spec.rate = 22050;
  spec.frames = frames;
  if (WriteTone(path, spec)) return true;
  std::printf("skipped %s: libsndfile cannot write it here\n", name);
  return false;
}

}  // namespace

TEST(SoundFileDecoder, DecodesEveryFormatTo16BitAndTellsItsType) {
  TempFolder folder;
  struct Case {
    const char* name;
    int format;
    int channels;
    int type;
  };
  const Case cases[] = {
      {"pcm16.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 1, kSoundFilePCM},
      {"pcm8.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_U8, 2, kSoundFilePCM},
      {"float.wav", SF_FORMAT_WAV | SF_FORMAT_FLOAT, 1, kSoundFilePCM},
      {"ima.wav", SF_FORMAT_WAV | SF_FORMAT_IMA_ADPCM, 1, kSoundFileADPCM},
      {"ms.wav", SF_FORMAT_WAV | SF_FORMAT_MS_ADPCM, 2, kSoundFileADPCM},
      {"tone.flac", SF_FORMAT_FLAC | SF_FORMAT_PCM_16, 2, kSoundFileCodec},
      {"tone.ogg", SF_FORMAT_OGG | SF_FORMAT_VORBIS, 1, kSoundFileCodec},
      {"tone.mp3", SF_FORMAT_MPEG | SF_FORMAT_MPEG_LAYER_III, 1, kSoundFileCodec},
  };
  const SoundFileCallbacks io = CountingCallbacks();
  for (const Case& c : cases) {
    const std::string path = folder / c.name;
    if (!WriteFormatTone(path, c.name, c.format, c.channels, 5000)) continue;
    SoundBlock block;
    std::string error;
    gBytesRead = 0;
    ASSERT_TRUE(DecodeSoundFile(io, path.c_str(), block, error)) << c.name << ": " << error;
    // A small file is read once, however the decoder seeks over it.
    EXPECT_EQ(gBytesRead, TempFolder::Read(path).size()) << c.name;
    SF_INFO info;
    const std::vector<int16_t> expected = Direct(path, info);
    EXPECT_EQ(block.fileType, c.type) << c.name;
    EXPECT_EQ(block.info.rate, 22050) << c.name;
    EXPECT_EQ(block.info.channels, c.channels) << c.name;
    EXPECT_EQ(block.info.bits, 16) << c.name;
    EXPECT_EQ(block.info.blockSize, 2 * c.channels) << c.name;
    ASSERT_EQ(size_t(block.Frames() * c.channels), expected.size()) << c.name;
    EXPECT_TRUE(std::equal(expected.begin(), expected.end(), block.Samples())) << c.name;
    EXPECT_EQ(SoundFileSize(io, path.c_str()), int32_t(TempFolder::Read(path).size()));
  }
}

TEST(SoundFileDecoder, RefusesWhatItCannotPlay) {
  TempFolder folder;
  const SoundFileCallbacks io = StdioSoundCallbacks();
  ToneSpec empty;
  empty.frames = 0;
  ToneSpec quad;
  quad.channels = 4;
  quad.frames = 100;
  ASSERT_TRUE(WriteTone(folder / "empty.wav", empty));
  ASSERT_TRUE(WriteTone(folder / "quad.wav", quad));
  folder.Write("text.wav", "this is not a sound file at all, just some words");
  folder.Write("zero.wav", "");
  for (const char* name : {"empty.wav", "text.wav", "zero.wav", "missing.wav"}) {
    SoundBlock block;
    std::string error;
    EXPECT_FALSE(DecodeSoundFile(io, (folder / name).c_str(), block, error)) << name;
    EXPECT_FALSE(error.empty()) << name;
    EXPECT_EQ(block.Samples(), nullptr) << name;
  }
  // Readable, but more channels than a voice plays: an empty block the
  // engine refuses by its type.
  SoundBlock block;
  std::string error;
  EXPECT_TRUE(DecodeSoundFile(io, (folder / "quad.wav").c_str(), block, error));
  EXPECT_EQ(block.fileType, kSoundFileUnknown);
  EXPECT_EQ(block.Samples(), nullptr);
}

TEST(SoundFileDecoder, ALyingFrameCountIsOnlyAHint) {
  TempFolder folder;
  ToneSpec spec;
  spec.frames = 3000;
  const std::string path = folder / "short.wav";
  ASSERT_TRUE(WriteTone(path, spec));
  std::string bytes = TempFolder::Read(path);
  // The data chunk's size says more than the file holds.
  const size_t data = bytes.find("data");
  ASSERT_NE(data, std::string::npos);
  const uint32_t claimed = 0x7FFFFF00;
  std::memcpy(&bytes[data + 4], &claimed, 4);
  folder.Write("liar.wav", bytes);
  SoundBlock block;
  std::string error;
  ASSERT_TRUE(DecodeSoundFile(StdioSoundCallbacks(), (folder / "liar.wav").c_str(), block, error))
      << error;
  EXPECT_EQ(block.Frames(), 3000);
}

// A file read whole is read from its start in a first piece, and measured
// only when it fills that piece: files ending just inside it, filling it
// exactly, just past it, and past the size decoded from memory (streamed)
// all decode as libsndfile reads them, and each one up to that size is
// read once.
TEST(SoundFileDecoder, FilesAroundTheFirstReadDecodeWhole) {
  TempFolder folder;
  ToneSpec one;
  one.frames = 1;
  ASSERT_TRUE(WriteTone(folder / "one.wav", one));
  // 16-bit mono: two bytes a frame after the header.
  const int64_t header = int64_t(TempFolder::Read(folder / "one.wav").size()) - 2;
  const int64_t kFirst = 64 << 10, kWhole = 1 << 20;
  struct Case {
    int64_t bytes;
    bool readOnce;
  };
  const Case cases[] = {{kFirst - 2, true},
                        {kFirst, true},
                        {kFirst + 2, true},
                        {kWhole, true},
                        {kWhole + 2, false},
                        {3 * kWhole, false}};
  const SoundFileCallbacks io = CountingCallbacks();
  for (const Case& c : cases) {
    ToneSpec spec;
    spec.frames = (c.bytes - header) / 2;
    const std::string path = folder / ("tone" + std::to_string(c.bytes) + ".wav");
    ASSERT_TRUE(WriteTone(path, spec));
    ASSERT_EQ(int64_t(TempFolder::Read(path).size()), c.bytes);
    SoundBlock block;
    std::string error;
    gBytesRead = 0;
    ASSERT_TRUE(DecodeSoundFile(io, path.c_str(), block, error)) << c.bytes << ": " << error;
    if (c.readOnce) {
      EXPECT_EQ(gBytesRead, size_t(c.bytes)) << c.bytes;
    }
    EXPECT_EQ(block.fileBytes, c.bytes);
    SF_INFO info;
    const std::vector<int16_t> expected = Direct(path, info);
    ASSERT_EQ(size_t(block.Frames()), expected.size()) << c.bytes;
    EXPECT_TRUE(std::equal(expected.begin(), expected.end(), block.Samples())) << c.bytes;
    EXPECT_EQ(SoundFileSize(io, path.c_str()), int32_t(c.bytes));
  }
}

// A file read as it is decoded (a stream's) gives what libsndfile gives
// reading the file itself, through runs of every size (single frames served
// from the read-ahead, runs crossing its end, runs read straight into the
// caller's memory) and seeks by frame back and forth, in every format; and
// no call into the file asks for less than half the read-ahead (32 KiB), so
// a header's fields and a codec's small pages cost no system call each.
TEST(SoundFileDecoder, AFileReadAsItDecodesGivesWhatLibsndfileReads) {
  TempFolder folder;
  const struct {
    const char* name;
    int format;
    int channels;
  } cases[] = {
      {"pcm16.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 2},
      {"pcm8.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_U8, 1},
      {"ima.wav", SF_FORMAT_WAV | SF_FORMAT_IMA_ADPCM, 1},
      {"tone.flac", SF_FORMAT_FLAC | SF_FORMAT_PCM_16, 2},
      {"tone.ogg", SF_FORMAT_OGG | SF_FORMAT_VORBIS, 1},
      {"tone.mp3", SF_FORMAT_MPEG | SF_FORMAT_MPEG_LAYER_III, 1},
  };
  const int64_t runs[] = {1, 7, 20000, 300, 11025, 2, 40000};
  const int64_t seeks[] = {12345, 0, 50000, 3, 65000};
  const SoundFileCallbacks io = CountingCallbacks();
  for (const auto& c : cases) {
    const std::string path = folder / c.name;
    if (!WriteFormatTone(path, c.name, c.format, c.channels, 3 * 22050)) continue;
    SF_INFO info = {};
    SNDFILE* direct = sf_open(path.c_str(), SFM_READ, &info);
    ASSERT_NE(direct, nullptr) << c.name;
    sf_command(direct, SFC_SET_CLIPPING, nullptr, SF_TRUE);
    gSmallestAsk = UINT32_MAX;
    SoundFileReader reader;
    std::string error;
    ASSERT_TRUE(reader.Open(io, path.c_str(), error)) << c.name << ": " << error;
    std::vector<int16_t> ours, theirs;
    // Both read the same run; false once both are at the end.
    auto same = [&](int64_t frames, const char* where) {
      ours.assign(size_t(frames * c.channels), 0);
      theirs.assign(size_t(frames * c.channels), 0);
      const int64_t got = reader.Read(ours.data(), frames);
      const int64_t want = sf_readf_short(direct, theirs.data(), frames);
      EXPECT_EQ(got, want) << c.name << " " << where << " " << frames;
      EXPECT_EQ(ours, theirs) << c.name << " " << where << " " << frames;
      return got > 0 && got == want;
    };
    for (size_t i = 0; same(runs[i % std::size(runs)], "through"); ++i) {
    }
    for (const int64_t frame : seeks) {
      ASSERT_EQ(reader.Seek(frame), sf_seek(direct, frame, SEEK_SET) == frame) << c.name << frame;
      for (const int64_t frames : {int64_t(5), int64_t(20000), int64_t(1)})
        same(frames, "after a seek");
    }
    sf_close(direct);
    EXPECT_GE(gSmallestAsk, 32u << 10) << c.name;
  }
}
