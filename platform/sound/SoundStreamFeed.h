#pragma once
// SoundStreamFeed: the decoding side of a stream, shared by the sound
// libraries' stream implementations (and fuzzed on its own).
//
// It keeps one sound file open through the file callbacks and hands out its
// frames in runs of any length, going on from the end of the file into the
// next pass while passes remain, so a run may hold the end of one pass and
// the start of the next. Each run says where it starts (pass and frame); the
// caller keeps those starts beside what it queued and turns a play offset
// back into a pass and a frame with Advance.
//
// Passes are counted from the last Rewind; Loops() is how many are played
// in all (0: endless). The length of a pass is the header's until the
// decoder has met the end of the file once, then the true one: headers of
// damaged or compressed files are only hints.
//
// Untrusted files: a pass that yields no frame at all (a file that breaks
// off, a seek that fails) ends the feed instead of looping on nothing, as
// does a pass ending short of the length an earlier pass had (the file was
// cut while it played), and
// Open refuses a file without a first frame or with more than two channels.
// Not thread-safe: its owner locks.

#include <cstdint>
#include <string>

#include "platform/sound/SoundFileDecoder.h"

class SoundStreamFeed {
 public:
  // Where a run of frames starts.
  struct Piece {
    int64_t pass = 0;
    int64_t frame = 0;
    bool operator==(const Piece&) const = default;
  };

  // Opens name and positions it at frame 0 of pass 0 with one pass. False
  // with error set, and nothing open, when it cannot be streamed.
  bool Open(const SoundFileCallbacks& callbacks, const char* name, std::string& error);
  void Close() { reader_.Close(); }

  const SoundFileReader& Reader() const { return reader_; }
  int Channels() const { return reader_.Channels(); }
  int Rate() const { return reader_.Rate(); }

  int64_t Loops() const { return loops_; }
  // Takes effect from the next pass the decoder begins; a pass it is in is
  // read to its end.
  void SetLoops(int64_t loops) { loops_ = loops < 0 ? 0 : loops; }
  // Frames in one pass: true once the end was met, else the header's (0
  // when it does not say).
  int64_t PassFrames() const { return passFrames_ ? passFrames_ : reader_.HeaderFrames(); }
  // The pass the decoder reads (the pass of the next frame Fill hands out).
  int64_t Pass() const { return next_.pass; }
  // Nothing more to hand out until a Rewind or more loops.
  bool Finished() const;
  // The file broke off or could no longer be read (or sought): the feed
  // ended early.
  bool Broken() const { return broken_; }

  // The next Fill starts at frame (clamped into the pass) of pass. A frame
  // the decoder cannot seek to starts the pass from its beginning.
  void Rewind(Piece at);
  // Up to frames interleaved frames into out, from the position on; start
  // gets where they begin. Returns the frames written: fewer than asked only
  // when the last pass ended (or the file failed), 0 once Finished.
  int64_t Fill(int16_t* out, int64_t frames, Piece& start);
  // Where the frame offset frames after start lies.
  Piece Advance(Piece start, int64_t offset) const { return Advance(start, offset, PassFrames()); }
  // The same in passes of passFrames frames (0: one endless pass).
  static Piece Advance(Piece start, int64_t offset, int64_t passFrames);

  // frames at rate in ms, saturated to int32 (a header may announce
  // anything).
  static int32_t Ms(int64_t frames, int rate);

 private:
  SoundFileReader reader_;
  int64_t loops_ = 1;
  int64_t passFrames_ = 0;
  Piece next_;
  bool atEnd_ = false;         // the decoder met the end of the file in next_.pass
  bool passEmpty_ = true;      // no frame read since the pass (or rewind) began
  bool passFromStart_ = true;  // the pass began at frame 0
  bool broken_ = false;        // a whole pass yielded nothing, or a seek failed
};
