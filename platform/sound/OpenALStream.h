#pragma once
// OpenALStream: one stream of OpenALSoundLibrary (SoundLibrary.h says what
// a stream does, SoundStreamControl does it): an OpenAL source playing a
// queue of kBuffers buffers of a quarter second each, refilled from a
// SoundStreamFeed as they are played.
//
// Each queued buffer remembers where its frames start in the file (pass and
// frame), so a position is the playing buffer's start plus OpenAL's offset
// into it, and a stream can be rebuilt from any point: a position set, a
// loop count cut below what is already queued, a restart.
//
// Not thread-safe: OpenALSoundLibrary calls every member under its stream
// lock, from the main thread and from its feeder thread (Service). The
// OpenAL context must be current; the destructor frees the OpenAL objects.

#include <cstdint>
#include <string>
#include <vector>

#include "platform/sound/SoundLibrary.h"
#include "platform/sound/SoundStreamControl.h"
#include "platform/sound/SoundStreamFeed.h"

class OpenALStream : public SoundStreamControl {
 public:
  static constexpr int kBuffers = 4;

  OpenALStream() = default;
  OpenALStream(const OpenALStream&) = delete;
  OpenALStream& operator=(const OpenALStream&) = delete;
  ~OpenALStream() override;

  // Opens the file, makes the source (with a low-pass filter when efx) and
  // queues the first second. False with error set when any of it fails.
  bool Open(const SoundFileCallbacks& callbacks, const char* name, bool efx, std::string& error);

  // The refill: buffers played are taken off and filled again; a source
  // that ran dry is restarted, one with nothing left to play is done.
  void Service();

  int Rate() const { return rate_; }
  // Times the source ran dry while data was still to come (the feeder came
  // late): each is a gap in the music.
  int64_t Underruns() const { return underruns_; }
  bool Failed() const { return feed_.Broken(); }
  void SetRate(int rate);
  void SetVolume(float left, float right);
  void Volume(float& left, float& right) const;
  float LowPass() const { return lowPass_; }
  void SetLowPass(float cutOff);
  void Info(SoundStreamInfo& info) const;

  int32_t userData[kStreamUserDataSlots] = {};

 private:
  struct Queued {
    unsigned buffer = 0;
    SoundStreamFeed::Piece start;
    int64_t frames = 0;
  };

  void Refresh() override { Service(); }
  Piece Now() override;
  void MoveTo(Piece at) override;
  void Go() override;
  void Halt() override;
  bool SetPasses(int64_t total) override;
  int64_t Passes() const override { return feed_.Loops(); }
  int FileRate() const override { return feed_.Rate(); }

  void Unqueue();
  void Queue();
  Queued& At(int i) { return queue_[(head_ + i) % kBuffers]; }

  SoundStreamFeed feed_;
  unsigned source_ = 0;
  unsigned filter_ = 0;
  unsigned buffers_[kBuffers] = {};
  bool haveBuffers_ = false;
  Queued queue_[kBuffers];
  int head_ = 0, count_ = 0;
  unsigned free_[kBuffers] = {};
  int freeCount_ = 0;
  std::vector<int16_t> scratch_;
  int64_t bufferFrames_ = 0;
  int rate_ = 0;
  int64_t underruns_ = 0;
  float left_ = 1, right_ = 1;
  float lowPass_ = 1;
};
