/*
 * Keeps an OpenAL source supplied with decoded sound by circulating its buffers between a stack of
 * free ones (free_) and a ring of queued ones (queue_). Open fills the ring for the first time;
 * Service then moves played buffers to the stack and refills them, while MoveTo empties the ring
 * and fills it from another point. The ring must mirror the source's own queue entry for entry,
 * because Now walks it to turn OpenAL's offset into a file position.
 */
#include "platform/sound/OpenALStream.h"

#define AL_ALEXT_PROTOTYPES
#include <AL/al.h>
#include <AL/alext.h>
#include <AL/efx.h>

#include <algorithm>
#include <climits>

namespace {

float ClampUnit(float value) {
  // NaN fails this test too and becomes 0; tested as value <= 0 it would come out as 1.
  if (!(value > 0)) return 0;
  return value < 1 ? value : 1;
}

}  // namespace

OpenALStream::~OpenALStream() {
  // The source goes first: OpenAL refuses to delete a buffer that is still attached to one. The
  // checks let a half-finished Open be cleaned up.
  if (source_) {
    alSourceStop(source_);
    alSourcei(source_, AL_BUFFER, 0);
    alDeleteSources(1, &source_);
  }
  if (haveBuffers_) alDeleteBuffers(kBuffers, buffers_);
  if (filter_) alDeleteFilters(1, &filter_);
}

bool OpenALStream::Open(const SoundFileCallbacks& callbacks, const char* name, bool efx,
                        std::string& error) {
  if (!feed_.Open(callbacks, name, error)) return false;
  // Clears any older error, so the next check speaks for alGenSources alone.
  alGetError();
  alGenSources(1, &source_);
  if (alGetError() != AL_NO_ERROR) {
    source_ = 0;
    error = "no OpenAL source left for a stream";
    return false;
  }
  alGenBuffers(kBuffers, buffers_);
  if (alGetError() != AL_NO_ERROR) {
    error = "no OpenAL buffers left for a stream";
    return false;
  }
  haveBuffers_ = true;
  std::copy_n(buffers_, kBuffers, free_);
  freeCount_ = kBuffers;
  // Music plays as recorded: relative to the listener, no distance, no room.
  alSourcei(source_, AL_SOURCE_RELATIVE, AL_TRUE);
  alSource3f(source_, AL_POSITION, 0, 0, 0);
  alSourcef(source_, AL_ROLLOFF_FACTOR, 0);
  alSourcei(source_, AL_DIRECT_CHANNELS_SOFT, AL_TRUE);
  if (efx) {
    alGenFilters(1, &filter_);
    if (alGetError() != AL_NO_ERROR) {
      // Not fatal: with filter_ 0 the stream plays unfiltered and SetLowPass just stores its
      // value.
      filter_ = 0;
    } else {
      alFilteri(filter_, AL_FILTER_TYPE, AL_FILTER_LOWPASS);
      SetLowPass(1);
    }
  }
  rate_ = feed_.Rate();
  // At 44100 Hz this is 11025 frames; at 2000 Hz the floor gives 1024 instead of 500.
  bufferFrames_ = std::max(1024, rate_ / 4);
  scratch_.resize(size_t(bufferFrames_ * feed_.Channels()));
  Queue();
  if (count_ == 0) {
    error = "no sound data";
    return false;
  }
  return true;
}

// ---------------------------------------------------------------- the queue

void OpenALStream::Unqueue() {
  ALint processed = 0;
  alGetSourcei(source_, AL_BUFFERS_PROCESSED, &processed);
  for (; processed > 0 && count_ > 0; --processed) {
    ALuint id = 0;
    alSourceUnqueueBuffers(source_, 1, &id);
    free_[freeCount_++] = At(0).buffer;
    head_ = (head_ + 1) % kBuffers;
    --count_;
  }
}

void OpenALStream::Queue() {
  const ALenum format = feed_.Channels() == 2 ? AL_FORMAT_STEREO16 : AL_FORMAT_MONO16;
  while (freeCount_ > 0 && !feed_.Finished()) {
    SoundStreamFeed::Piece start;
    const int64_t frames = feed_.Fill(scratch_.data(), bufferFrames_, start);
    // Leaves before a buffer is taken from free_, so none is lost.
    if (frames <= 0) break;
    const ALuint id = free_[--freeCount_];
    alBufferData(id, format, scratch_.data(), ALsizei(frames * feed_.Channels() * 2), feed_.Rate());
    alSourceQueueBuffers(source_, 1, &id);
    // The slot after the newest entry: with head_ 3 and count_ 2 it is (3 + 2) % 4 = 1.
    Queued& entry = At(count_++);
    entry.buffer = id;
    entry.start = start;
    entry.frames = frames;
  }
}

void OpenALStream::MoveTo(Piece at) {
  // A stopped source may have its whole queue taken off at once.
  alSourceStop(source_);
  alSourcei(source_, AL_BUFFER, 0);
  for (; count_ > 0; --count_) {
    free_[freeCount_++] = At(0).buffer;
    head_ = (head_ + 1) % kBuffers;
  }
  head_ = 0;
  feed_.Rewind(at);
  Queue();
}

// OpenAL's offset counts from the first buffer still queued, played ones
// included.
SoundStreamFeed::Piece OpenALStream::Now() {
  if (count_ == 0) return Piece();
  ALint offset = 0;
  alGetSourcei(source_, AL_SAMPLE_OFFSET, &offset);
  int64_t into = std::max<ALint>(0, offset);
  int i = 0;
  // With entries of 11025 frames, offset 12000 is frame 975 of the second. The last entry is never
  // stepped over, so i stays valid.
  for (; i < count_ - 1 && into >= At(i).frames; ++i) into -= At(i).frames;
  return feed_.Advance(At(i).start, into);
}

void OpenALStream::Service() {
  // Without this a paused source, which is not AL_PLAYING either, would be restarted below.
  if (state_ != State::kPlaying) return;
  Unqueue();
  Queue();
  ALint state = 0;
  alGetSourcei(source_, AL_SOURCE_STATE, &state);
  if (state == AL_PLAYING) return;
  // Ran dry before this refill (the feeder was late): go on with what was
  // just queued. Nothing queued: every pass has been played.
  if (count_ > 0) {
    ++underruns_;
    alSourcePlay(source_);
  } else {
    Finish();
  }
}

// ---------------------------------------------------------------- control

void OpenALStream::Go() { alSourcePlay(source_); }

void OpenALStream::Halt() { alSourcePause(source_); }

bool OpenALStream::SetPasses(int64_t total) {
  feed_.SetLoops(total);
  // The feed runs ahead of what is heard, so it may already have reached total. 0 is endless and
  // never counts as reached.
  return total != 0 && feed_.Pass() >= total;
}

// ---------------------------------------------------------------- sound

void OpenALStream::SetRate(int rate) {
  rate_ = rate;
  // A 44100 Hz file at rate 22050 gets pitch 0.5: half speed, an octave lower. Rate() still
  // returns the unclamped request.
  const float pitch = float(rate) / float(feed_.Rate());
  alSourcef(source_, AL_PITCH, std::clamp(pitch, 0.001f, 100.0f));
}

void OpenALStream::SetVolume(float left, float right) {
  left_ = ClampUnit(left);
  right_ = ClampUnit(right);
  // One gain serves both channels: left 1 and right 0 play both at 0.5.
  alSourcef(source_, AL_GAIN, (left_ + right_) / 2);
}

void OpenALStream::Volume(float& left, float& right) const {
  left = left_;
  right = right_;
}

void OpenALStream::SetLowPass(float cutOff) {
  lowPass_ = ClampUnit(cutOff);
  if (!filter_) return;
  alFilterf(filter_, AL_LOWPASS_GAIN, 1);
  alFilterf(filter_, AL_LOWPASS_GAINHF, lowPass_);
  // The source copies the filter's settings when it is attached, so every change must attach it
  // again.
  alSourcei(source_, AL_DIRECT_FILTER, ALint(filter_));
}

void OpenALStream::Info(SoundStreamInfo& out) const {
  out = SoundStreamInfo();
  out.info.format = 1;
  out.info.rate = feed_.Rate();
  out.info.bits = 16;
  out.info.channels = feed_.Channels();
  out.info.samples = feed_.PassFrames();
  out.info.blockSize = 2 * feed_.Channels();
  out.fileType = feed_.Reader().FileType();
  // Sizes beyond 32 bits are reported as INT32_MAX rather than wrapping.
  out.fileBytes = int32_t(std::min<int64_t>(feed_.Reader().FileBytes(), INT32_MAX));
  out.lengthMs = SoundStreamFeed::Ms(out.info.samples, out.info.rate);
}
