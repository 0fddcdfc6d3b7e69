#include "platform/sound/SoundFileDecoder.h"

#include <sndfile.h>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstring>
#include <memory>

namespace {

// One open file seen through the callbacks. The position is kept here, so
// libsndfile's frequent tell calls cost nothing and never reach the file.
// A small file decoded at once is read whole first (memory holds its bytes):
// libsndfile reads a header by seeking to its end and back and over its
// first block again, which through the callbacks' buffered reads fetched
// half the file twice.
//
// A file read as it is decoded is read as the decoder asks: a large read
// (PCM data, a quarter second at a time) goes straight from the file into
// the decoder's memory in one call, and small ones (header fields, a codec's
// pages of a few KiB) are served from a read-ahead of kAheadBytes, so every
// call into the file moves at least half that much. The read-ahead is
// dropped on every seek by frame (SoundFileReader::Seek): a stream that
// starts a pass again reads the file again, and sees it changed under it.
struct CallbackFile {
  const SoundFileCallbacks* callbacks = nullptr;
  void* handle = nullptr;
  sf_count_t position = 0;
  sf_count_t length = 0;
  const uint8_t* memory = nullptr;
  // Where the file itself stands: the end of the read-ahead while it holds
  // bytes, else position (or, after a dropped read-ahead, somewhere else).
  sf_count_t filePosition = 0;
  std::unique_ptr<uint8_t[]> ahead;  // kAheadBytes, made at the first small read
  sf_count_t aheadStart = 0;         // the file offset of ahead[0]
  sf_count_t aheadSize = 0;          // the bytes of ahead read (0: none held)
};

// Files up to this size are decoded from memory.
constexpr sf_count_t kWholeFileBytes = sf_count_t(1) << 20;
// A file read whole is first read this far from its start without being
// measured: one that ends within it (most effects) needs no seek to its end
// and back, which through a buffered stream reads its last block as well.
constexpr size_t kFirstRead = size_t(64) << 10;
// The read-ahead of a file read as it is decoded; its fills end on a
// multiple of kAheadAlign in the file.
constexpr sf_count_t kAheadBytes = sf_count_t(64) << 10;
constexpr sf_count_t kAheadAlign = 4096;

sf_count_t VioLength(void* user) { return static_cast<CallbackFile*>(user)->length; }

// Moves the file itself to target (a 32-bit offset); false when it would
// not go there, the file then where the seek left it.
bool SeekFile(CallbackFile& file, sf_count_t target) {
  file.aheadSize = 0;
  if (target < 0 || target > INT32_MAX) return false;
  const int32_t at = file.callbacks->seek(file.handle, int32_t(target), 0);
  file.filePosition = at;
  return at == target;
}

sf_count_t VioSeek(sf_count_t offset, int whence, void* user) {
  auto* file = static_cast<CallbackFile*>(user);
  sf_count_t target = offset;
  if (whence == SEEK_CUR) target = file->position + offset;
  if (whence == SEEK_END) target = file->length + offset;
  // The callbacks take 32-bit offsets; the decoder never needs more.
  if (target < 0 || target > INT32_MAX) return -1;
  if (file->memory) {
    if (target > file->length) return -1;
    file->position = target;
    return target;
  }
  // libsndfile often seeks to where it already is, or over a few bytes of
  // a header the read-ahead holds: neither reaches the file.
  const bool held = file->aheadSize > 0 && target >= file->aheadStart &&
                    target <= file->aheadStart + file->aheadSize;
  if (held || target == file->position) {
    file->position = target;
    return target;
  }
  if (!SeekFile(*file, target)) {
    file->position = file->filePosition;
    return -1;
  }
  file->position = target;
  return target;
}

sf_count_t VioRead(void* buffer, sf_count_t count, void* user) {
  auto* file = static_cast<CallbackFile*>(user);
  if (count <= 0) return 0;
  if (file->memory) {
    const sf_count_t got = std::min(count, file->length - file->position);
    if (got <= 0) return 0;
    std::memcpy(buffer, file->memory + file->position, size_t(got));
    file->position += got;
    return got;
  }
  auto* out = static_cast<uint8_t*>(buffer);
  sf_count_t done = 0;
  const sf_count_t aheadEnd = file->aheadStart + file->aheadSize;
  if (file->aheadSize > 0 && file->position >= file->aheadStart && file->position < aheadEnd) {
    done = std::min(count, aheadEnd - file->position);
    std::memcpy(out, file->ahead.get() + (file->position - file->aheadStart), size_t(done));
    file->position += done;
    if (done == count) return done;
  }
  if (file->filePosition != file->position && !SeekFile(*file, file->position)) return done;
  const sf_count_t rest = count - done;
  if (rest >= kAheadBytes / 2) {
    file->aheadSize = 0;
    const uint32_t want = uint32_t(std::min<sf_count_t>(rest, INT32_MAX));
    const uint32_t got = file->callbacks->read(file->handle, out + done, want);
    file->position += got;
    file->filePosition = file->position;
    return done + got;
  }
  if (!file->ahead) file->ahead.reset(new uint8_t[size_t(kAheadBytes)]);
  const uint32_t fill = uint32_t(kAheadBytes - file->position % kAheadAlign);
  const uint32_t filled =
      std::min(file->callbacks->read(file->handle, file->ahead.get(), fill), fill);
  file->aheadStart = file->position;
  file->aheadSize = filled;
  file->filePosition = file->position + filled;
  const sf_count_t got = std::min<sf_count_t>(rest, filled);
  std::memcpy(out + done, file->ahead.get(), size_t(got));
  file->position += got;
  return done + got;
}

sf_count_t VioWrite(const void*, sf_count_t, void*) { return 0; }

sf_count_t VioTell(void* user) { return static_cast<CallbackFile*>(user)->position; }

bool OpenThrough(const SoundFileCallbacks& callbacks, const char* name, CallbackFile& file) {
  if (!callbacks.open || !callbacks.close || !callbacks.seek || !callbacks.read || !name)
    return false;
  file.callbacks = &callbacks;
  return callbacks.open(name, &file.handle) && file.handle;
}

// The length of an open file (a seek to its end), the file left at its start.
void Measure(CallbackFile& file) {
  file.length = file.callbacks->seek(file.handle, 0, 2);
  file.callbacks->seek(file.handle, 0, 0);
  file.position = file.filePosition = 0;
  file.aheadSize = 0;
}

// Reads up to size bytes into bytes; fewer where the file ends or a read
// breaks off.
size_t ReadUpTo(CallbackFile& file, uint8_t* bytes, size_t size) {
  size_t got = 0;
  while (got < size) {
    const uint32_t n = file.callbacks->read(file.handle, bytes + got, uint32_t(size - got));
    if (n == 0 || n > size - got) break;
    got += n;
  }
  return got;
}

// Reads an open small file whole into bytes and points file at them; a
// read that breaks off early leaves the file as long as what was read. A
// larger file is measured and left at its start, to be read as decoded.
void ReadWhole(CallbackFile& file, std::unique_ptr<uint8_t[]>& bytes) {
  bytes.reset(new uint8_t[kFirstRead]);
  size_t got = ReadUpTo(file, bytes.get(), kFirstRead);
  if (got == kFirstRead) {
    Measure(file);
    if (file.length < sf_count_t(got) || file.length > kWholeFileBytes ||
        file.callbacks->seek(file.handle, int32_t(got), 0) != int32_t(got)) {
      bytes.reset();
      file.callbacks->seek(file.handle, 0, 0);
      file.filePosition = 0;
      return;
    }
    std::unique_ptr<uint8_t[]> grown(new uint8_t[size_t(file.length)]);
    std::memcpy(grown.get(), bytes.get(), got);
    bytes = std::move(grown);
    got += ReadUpTo(file, bytes.get() + got, size_t(file.length) - got);
  }
  file.memory = bytes.get();
  file.length = sf_count_t(got);
  file.position = 0;
}

int FileTypeOf(int format) {
  const int container = format & SF_FORMAT_TYPEMASK;
  const int codec = format & SF_FORMAT_SUBMASK;
  const bool wave =
      container == SF_FORMAT_WAV || container == SF_FORMAT_WAVEX || container == SF_FORMAT_RF64;
  if (wave) {
    switch (codec) {
      case SF_FORMAT_PCM_U8:
      case SF_FORMAT_PCM_16:
      case SF_FORMAT_PCM_24:
      case SF_FORMAT_PCM_32:
      case SF_FORMAT_FLOAT:
      case SF_FORMAT_DOUBLE:
        return kSoundFilePCM;
      case SF_FORMAT_IMA_ADPCM:
      case SF_FORMAT_MS_ADPCM:
        return kSoundFileADPCM;
      default:
        break;
    }
  }
  return kSoundFileCodec;
}

bool Fail(SoundBlock& block, std::string& error, const char* text) {
  block.pcm.reset();
  block.info = SoundInfo();
  block.fileType = kSoundFileUnknown;
  error = text;
  return false;
}

// Interleaved samples that grow without zero-filling what is read over.
class SampleBuffer {
 public:
  explicit SampleBuffer(int channels) : channels_(channels) {}
  int16_t* Reserve(int64_t frames) {
    if (frames > capacity_) {
      std::unique_ptr<int16_t[]> grown(new int16_t[size_t(frames * channels_)]);
      if (frames_) std::copy_n(data_.get(), frames_ * channels_, grown.get());
      data_ = std::move(grown);
      capacity_ = frames;
    }
    return data_.get() + frames_ * channels_;
  }
  void Commit(int64_t frames) { frames_ += frames; }
  int64_t Frames() const { return frames_; }
  std::unique_ptr<int16_t[]> Take() { return std::move(data_); }

 private:
  int channels_;
  int64_t frames_ = 0;
  int64_t capacity_ = 0;
  std::unique_ptr<int16_t[]> data_;
};

// Reads every frame. The header's frame count is only a hint: after it the
// decoder is asked once more, and a longer stream goes on in growing chunks.
// False when the stream passes maxFrames.
bool ReadAll(SoundFileReader& sound, int channels, int64_t hint, int64_t maxFrames,
             SampleBuffer& out) {
  // A header may announce anything: reserve at most a million frames ahead.
  int64_t want = hint > 0 ? std::min({hint, maxFrames, int64_t(1) << 20}) : 4096;
  for (;;) {
    int16_t* at = out.Reserve(out.Frames() + want);
    const sf_count_t got = sound.Read(at, want);
    if (got <= 0) return true;
    out.Commit(got);
    if (out.Frames() >= maxFrames) {
      int16_t probe[2];
      return sound.Read(probe, 1) <= 0;
    }
    if (got == want && out.Frames() == hint) {
      // The common case: exactly the announced length. One probe frame
      // tells whether anything follows, without growing the buffer.
      int16_t probe[2];
      if (sound.Read(probe, 1) <= 0) return true;
      int16_t* next = out.Reserve(out.Frames() + 4096);
      std::copy_n(probe, channels, next);
      out.Commit(1);
    }
    want = std::min<int64_t>(std::max<int64_t>(out.Frames(), 4096), maxFrames - out.Frames());
  }
}

}  // namespace

struct SoundFileReader::State {
  SoundFileCallbacks callbacks;  // a copy: the file's own for its whole life
  CallbackFile file;
  std::unique_ptr<uint8_t[]> bytes;  // a small file's contents (CallbackFile::memory)
  SNDFILE* sound = nullptr;
  SF_INFO format = {};
};

SoundFileReader::SoundFileReader() = default;

SoundFileReader::~SoundFileReader() { Close(); }

bool SoundFileReader::Open(const SoundFileCallbacks& callbacks, const char* name,
                           std::string& error, bool whole) {
  Close();
  auto state = std::make_unique<State>();
  state->callbacks = callbacks;
  if (!OpenThrough(state->callbacks, name, state->file)) {
    error = "file not found";
    return false;
  }
  if (whole)
    ReadWhole(state->file, state->bytes);
  else
    Measure(state->file);
  SF_VIRTUAL_IO io = {VioLength, VioSeek, VioRead, VioWrite, VioTell};
  state->sound = sf_open_virtual(&io, SFM_READ, &state->format, &state->file);
  const SF_INFO& format = state->format;
  if (!state->sound) {
    error = "not a sound file the decoder reads";
  } else if (format.samplerate < 1 || format.samplerate > 384000) {
    error = "sample rate out of range";
  } else if (format.channels < 1) {
    error = "no channels";
  } else {
    // Float samples (float files, and codecs that decode to float such as
    // MP3) beyond full scale are clipped rather than wrapped.
    sf_command(state->sound, SFC_SET_CLIPPING, nullptr, SF_TRUE);
    state_ = std::move(state);
    return true;
  }
  if (state->sound) sf_close(state->sound);
  callbacks.close(state->file.handle);
  return false;
}

void SoundFileReader::Close() {
  if (!state_) return;
  sf_close(state_->sound);
  state_->file.callbacks->close(state_->file.handle);
  state_.reset();
}

bool SoundFileReader::IsOpen() const { return state_ != nullptr; }
int SoundFileReader::Rate() const { return state_ ? state_->format.samplerate : 0; }
int SoundFileReader::Channels() const { return state_ ? state_->format.channels : 0; }

int64_t SoundFileReader::HeaderFrames() const {
  return state_ && state_->format.frames > 0 ? state_->format.frames : 0;
}

int SoundFileReader::FileType() const {
  return state_ ? FileTypeOf(state_->format.format) : kSoundFileUnknown;
}

int64_t SoundFileReader::FileBytes() const { return state_ ? state_->file.length : 0; }

int64_t SoundFileReader::Read(int16_t* out, int64_t frames) {
  if (!state_ || !out || frames <= 0) return 0;
  const sf_count_t got = sf_readf_short(state_->sound, out, frames);
  return got > 0 ? got : 0;
}

bool SoundFileReader::Seek(int64_t frame) {
  if (!state_ || frame < 0) return false;
  state_->file.aheadSize = 0;
  return sf_seek(state_->sound, frame, SEEK_SET) == frame;
}

bool DecodeSoundFile(const SoundFileCallbacks& callbacks, const char* name, SoundBlock& block,
                     std::string& error) {
  SoundFileReader sound;
  std::string why;
  if (!sound.Open(callbacks, name, why, true)) return Fail(block, error, why.c_str());
  const int channels = sound.Channels();
  if (channels > 2) {
    // Readable but not playable: the caller sees the type and refuses it.
    Fail(block, error, "more than two channels");
    return true;
  }
  SampleBuffer samples(channels);
  if (!ReadAll(sound, channels, sound.HeaderFrames(), kMaxDecodedBytes / (2 * channels), samples))
    return Fail(block, error, "sound too long");
  if (samples.Frames() == 0) return Fail(block, error, "no sound data");
  block.info.format = 1;
  block.info.rate = sound.Rate();
  block.info.bits = 16;
  block.info.channels = channels;
  block.info.samples = samples.Frames();
  block.info.blockSize = 2 * channels;
  block.pcm = samples.Take();
  block.fileType = sound.FileType();
  block.fileBytes = sound.FileBytes();
  error.clear();
  return true;
}

int32_t SoundFileSize(const SoundFileCallbacks& callbacks, const char* name) {
  CallbackFile file;
  if (!OpenThrough(callbacks, name, file)) return 0;
  Measure(file);
  callbacks.close(file.handle);
  return int32_t(file.length);
}
