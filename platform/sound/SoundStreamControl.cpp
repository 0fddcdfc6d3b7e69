/*
 * Turns start, pause, seek and loop requests into changes of state_ and calls on the derived
 * stream. Refresh comes before a running state is relied on, because it is what ends a played-out
 * stream. MoveTo leaves the sound stopped, so a move made while playing is followed by Go.
 */
#include "platform/sound/SoundStreamControl.h"

#include <algorithm>
#include <climits>

#include "platform/sound/SoundLibrary.h"

void SoundStreamControl::Play() {
  state_ = State::kPlaying;
  fresh_ = false;
  Go();
}

void SoundStreamControl::Start() {
  const bool ahead = SetPasses(loops_);
  // A position set beforehand (fresh_) is kept; otherwise the sound begins again at pass 0, frame
  // 0.
  if (!fresh_ || ahead) MoveTo(fresh_ ? Now() : Piece());
  Play();
}

void SoundStreamControl::Pause(bool on) {
  if (on) {
    Refresh();
    if (state_ != State::kPlaying) return;
    Halt();
    state_ = State::kPaused;
  } else if (state_ == State::kPaused || state_ == State::kOpened) {
    Play();
  }
}

int SoundStreamControl::Status() {
  Refresh();
  switch (state_) {
    case State::kPlaying:
      return kSoundPlaying;
    case State::kDone:
      return kSoundDone;
    default:
      return kSoundStopped;
  }
}

int32_t SoundStreamControl::PositionMs() {
  Refresh();
  if (state_ == State::kDone) return 0;
  return SoundStreamFeed::Ms(Now().frame, FileRate());
}

void SoundStreamControl::SetPositionMs(int32_t ms) {
  // The first frame at or after the time: PositionMs reads whole ms down,
  // so the ms set read back the same (a saved position must not creep back
  // a little at every save and load).
  const int64_t frame = (int64_t(std::max(ms, 0)) * FileRate() + 999) / 1000;
  if (Running()) {
    Refresh();
    // Refresh may just have finished the stream; the position then belongs to the next start.
    if (Running()) {
      MoveTo({Now().pass, frame});
      if (state_ == State::kPlaying) Go();
      return;
    }
  }
  SetPasses(loops_);
  MoveTo({0, frame});
  state_ = State::kOpened;
  fresh_ = true;
}

int SoundStreamControl::LoopCount() {
  Refresh();
  if (!Running()) return loops_;
  const int64_t total = Passes();
  if (total == 0) return 0;
  return int(std::clamp<int64_t>(total - Now().pass, 1, INT_MAX));
}

void SoundStreamControl::SetLoopCount(int loops) {
  loops_ = std::max(loops, 0);
  if (Running()) {
    Refresh();
    if (Running()) {
      const Piece now = Now();
      // The total includes the passes already behind: in pass 2 with 3 loops it is 5, and
      // LoopCount gives 5 - 2 = 3.
      if (SetPasses(loops_ ? now.pass + loops_ : 0)) {
        MoveTo(now);
        if (state_ == State::kPlaying) Go();
      }
      return;
    }
  }
  if (SetPasses(loops_) && state_ == State::kOpened) MoveTo(Now());
}
