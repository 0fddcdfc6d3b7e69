#include "platform/sound/SoundStreamFeed.h"

#include <algorithm>
#include <climits>

bool SoundStreamFeed::Open(const SoundFileCallbacks& callbacks, const char* name,
                           std::string& error) {
  Close();
  loops_ = 1;
  passFrames_ = 0;
  next_ = Piece();
  atEnd_ = broken_ = false;
  passEmpty_ = passFromStart_ = true;
  if (!reader_.Open(callbacks, name, error)) return false;
  if (Channels() > 2) {
    error = "more than two channels";
    Close();
    return false;
  }
  // A header alone (or one that promises data the file does not hold) is
  // refused here rather than becoming a stream that never sounds.
  int16_t probe[2];
  if (reader_.Read(probe, 1) != 1 || !reader_.Seek(0)) {
    error = "no sound data";
    Close();
    return false;
  }
  return true;
}

bool SoundStreamFeed::Finished() const {
  return broken_ || !reader_.IsOpen() || (atEnd_ && loops_ != 0 && next_.pass + 1 >= loops_);
}

void SoundStreamFeed::Rewind(Piece at) {
  atEnd_ = broken_ = false;
  passEmpty_ = true;
  int64_t frame = std::max<int64_t>(0, at.frame);
  const int64_t length = PassFrames();
  if (length > 0 && frame >= length) frame = length - 1;
  if (frame != 0 && !reader_.Seek(frame)) frame = 0;
  if (frame == 0 && !reader_.Seek(0)) broken_ = true;
  next_ = {std::max<int64_t>(0, at.pass), frame};
  passFromStart_ = frame == 0;
}

int64_t SoundStreamFeed::Fill(int16_t* out, int64_t frames, Piece& start) {
  start = next_;
  const int channels = Channels();
  int64_t n = 0;
  while (n < frames && !broken_ && reader_.IsOpen()) {
    if (atEnd_) {
      if (loops_ != 0 && next_.pass + 1 >= loops_) break;
      if (!reader_.Seek(0)) {
        broken_ = true;
        break;
      }
      next_ = {next_.pass + 1, 0};
      atEnd_ = false;
      passEmpty_ = passFromStart_ = true;
      if (n == 0) start = next_;
      continue;
    }
    const int64_t got = reader_.Read(out + n * channels, frames - n);
    if (got > 0) {
      n += got;
      next_.frame += got;
      passEmpty_ = false;
      continue;
    }
    // The end of the file. A whole pass that gave nothing would loop on
    // nothing for ever.
    if (passEmpty_ && passFromStart_) {
      broken_ = true;
      break;
    }
    // A pass ending before the length an earlier pass had: the file was cut
    // under the stream, which would otherwise loop over what is left.
    if (passFrames_ != 0 && next_.frame < passFrames_) {
      broken_ = true;
      break;
    }
    if (!passEmpty_) passFrames_ = next_.frame;
    atEnd_ = true;
  }
  return n;
}

SoundStreamFeed::Piece SoundStreamFeed::Advance(Piece start, int64_t offset, int64_t passFrames) {
  Piece at{start.pass, start.frame + std::max<int64_t>(0, offset)};
  if (passFrames > 0 && at.frame >= passFrames) {
    at.pass += at.frame / passFrames;
    at.frame %= passFrames;
  }
  return at;
}

int32_t SoundStreamFeed::Ms(int64_t frames, int rate) {
  if (frames <= 0 || rate <= 0) return 0;
  const int64_t seconds = frames / rate;
  if (seconds >= INT32_MAX / 1000) return INT32_MAX;
  return int32_t(seconds * 1000 + frames % rate * 1000 / rate);
}
