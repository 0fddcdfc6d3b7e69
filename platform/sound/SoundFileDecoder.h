#pragma once
// SoundBlock, the sound-file reader and the decoder shared by both sound
// libraries.
//
// A SoundBlock is one decoded sound file: interleaved 16-bit PCM, its
// SoundInfo and the kind of file it came from. The libraries hand blocks to
// the engine as opaque pointers (SoundLibrary::FileRead) and take them back
// with MemFree; an implementation may derive from it to hang its own
// resources (an OpenAL buffer) on a block.
//
// DecodeSoundFile reads a file through the four file callbacks with
// libsndfile's virtual I/O, so every byte comes through the engine's file
// system and its lock. It never trusts the file: one or two channels, a
// sample rate of 1 Hz to 384 kHz, at least one frame and at most
// kMaxDecodedBytes of decoded data, else it fails with a text and leaves the
// block empty. A file with more than two channels decodes to an empty block
// of type kSoundFileUnknown (the engine refuses it).
//
// SoundFileReader is the piece both stand on: one file open through the
// callbacks, decoded to 16-bit frames as it is read, with seeks by frame.
// DecodeSoundFile reads a whole file through one; a stream keeps one open
// while it plays.

#include <cstdint>
#include <memory>
#include <string>

#include "platform/sound/SoundLibrary.h"

class SoundBlock {
 public:
  SoundBlock() = default;
  SoundBlock(const SoundBlock&) = delete;
  SoundBlock& operator=(const SoundBlock&) = delete;
  virtual ~SoundBlock() = default;

  int64_t Frames() const { return info.samples; }
  int Channels() const { return info.channels; }
  int64_t Bytes() const { return info.samples * info.blockSize; }
  const int16_t* Samples() const { return pcm.get(); }

  SoundInfo info;
  int fileType = kSoundFileUnknown;
  int64_t fileBytes = 0;           // the file's size as the callbacks saw it
  std::unique_ptr<int16_t[]> pcm;  // Frames() x Channels() samples
};

class SoundFileReader {
 public:
  SoundFileReader();
  SoundFileReader(const SoundFileReader&) = delete;
  SoundFileReader& operator=(const SoundFileReader&) = delete;
  ~SoundFileReader();

  // False with error set when the file cannot be opened, is not a sound the
  // decoder reads, or has no channel or a rate outside 1 Hz-384 kHz. Any
  // other channel count opens: the caller decides what it plays.
  // With whole, a small file is read at once and decoded from memory (for a
  // caller that reads it through; a stream keeps reading the file itself,
  // so that it sees the file change under it).
  bool Open(const SoundFileCallbacks& callbacks, const char* name, std::string& error,
            bool whole = false);
  void Close();
  bool IsOpen() const;

  int Rate() const;
  int Channels() const;
  // What the header announces: a hint, which a damaged or hostile file may
  // get wrong either way; 0 when it does not say.
  int64_t HeaderFrames() const;
  int FileType() const;
  int64_t FileBytes() const;

  // Up to frames interleaved frames into out; fewer only at the end of the
  // file (or where it breaks off); 0 there.
  int64_t Read(int16_t* out, int64_t frames);
  // The next Read starts at frame; false (and the position undefined) when
  // the decoder cannot get there.
  bool Seek(int64_t frame);

 private:
  struct State;
  std::unique_ptr<State> state_;
};

// 256 MiB: about 25 minutes of 44.1 kHz stereo. Longer sounds are music,
// which streams.
constexpr int64_t kMaxDecodedBytes = int64_t(256) << 20;

// Reads and decodes name through callbacks into block. False with error set
// when the file cannot be opened, is not a sound the decoder reads, or breaks
// the limits above.
bool DecodeSoundFile(const SoundFileCallbacks& callbacks, const char* name, SoundBlock& block,
                     std::string& error);

// The byte size of name through callbacks (open, seek to the end, close);
// 0 when it cannot be opened.
int32_t SoundFileSize(const SoundFileCallbacks& callbacks, const char* name);
