#pragma once
// SoundStreamControl: what a stream does when it is started, paused,
// resumed, moved and given a loop count (SoundLibrary.h states it), written
// once for both sound libraries. Each library's stream derives from it and
// supplies how its sound moves: OpenAL's a source over a refilled queue
// (OpenALStream), the in-memory library's a clock (FakeSoundLibrary).
//
// Passes are counted from the last start; a loop count set while playing is
// turned into passes in all from there. Not thread-safe: the library locks.

#include <cstdint>

#include "platform/sound/SoundStreamFeed.h"

class SoundStreamControl {
 public:
  using Piece = SoundStreamFeed::Piece;

  virtual ~SoundStreamControl() = default;

  void Start();
  void Pause(bool on);
  int Status();
  int32_t PositionMs();
  void SetPositionMs(int32_t ms);
  int LoopCount();
  void SetLoopCount(int loops);

 protected:
  enum class State { kOpened, kPlaying, kPaused, kDone };

  // Brings a playing stream up to date; ends it (Finish) once it has played
  // every pass.
  virtual void Refresh() = 0;
  // The pass and frame playing now (or next, when not playing).
  virtual Piece Now() = 0;
  // The sound goes on from at; what plays stays stopped until Go.
  virtual void MoveTo(Piece at) = 0;
  virtual void Go() = 0;
  virtual void Halt() = 0;
  // Passes in all from pass 0 (0: endless). True when what is already made
  // ready to play reaches past them, so the stream must move to Now() again.
  virtual bool SetPasses(int64_t total) = 0;
  virtual int64_t Passes() const = 0;
  // The file's own rate, for positions in ms.
  virtual int FileRate() const = 0;

  void Finish() { state_ = State::kDone; }
  bool Running() const { return state_ == State::kPlaying || state_ == State::kPaused; }

  State state_ = State::kOpened;
  // What would play next begins where a start should play from (the file's
  // start after opening, or a position set while not playing).
  bool fresh_ = true;
  int loops_ = 1;  // as last set: a start plays this many passes

 private:
  void Play();
};
