#include <gtest/gtest.h>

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

// The bytes read through the callbacks of CountingCallbacks.
size_t gBytesRead = 0;

SoundFileCallbacks CountingCallbacks() {
  SoundFileCallbacks io = StdioSoundCallbacks();
  static uint32_t (*const plainRead)(void*, void*, uint32_t) = io.read;
  io.read = [](void* handle, void* buffer, uint32_t count) -> uint32_t {
    const uint32_t got = plainRead(handle, buffer, count);
    gBytesRead += got;
    return got;
  };
  return io;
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
    ToneSpec spec;
    spec.format = c.format;
    spec.channels = c.channels;
    spec.rate = 22050;
    spec.frames = 5000;
    const std::string path = folder / c.name;
    if (!WriteTone(path, spec)) {
      // libsndfile builds without an encoder for the format cannot make it.
      std::printf("skipped %s: libsndfile cannot write it here\n", c.name);
      continue;
    }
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
