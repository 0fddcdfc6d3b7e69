// FakeSoundLibrary's streams: real files, time from the test's clock.
#include <algorithm>
#include <cstdio>

#include "platform/sound/FakeSoundLibrary.h"

namespace {

// The %g form drops trailing zeros, so 1.0 is logged as "1" and 0.25 as "0.25".
std::string Level(float value) {
  char text[32];
  std::snprintf(text, sizeof(text), "%g", value);
  return text;
}

}  // namespace

// ---------------------------------------------------------------- the stream

void FakeSoundLibrary::Stream::Refresh() {
  // Outside kPlaying neither the position nor lastTick_ moves; Go is what stamps lastTick_ afresh.
  if (state_ != State::kPlaying) return;
  const uint32_t now = library_->clock ? library_->clock() : lastTick_;
  // The difference is cut to 32 bits before it is widened, so a clock that wraps still counts
  // forwards: from 0xFFFFFFF0 to 0x10 gives 32.
  const int64_t elapsed = uint32_t(now - lastTick_);
  lastTick_ = now;
  // Milliseconds times frames per second gives thousandths of a frame, and the remainder waits in
  // carry_. At 22050, 10 ms gives 220500: 220 frames and 500 carried; the next 10 ms gives 221
  // frames. A negative rate counts as zero.
  const int64_t units = elapsed * std::max(rate, 0) + carry_;
  at_.frame += units / 1000;
  carry_ = units % 1000;
  // The frame may now lie beyond the end of the pass. Advance gets the pass length and nothing to
  // add, and the test below reads the pass it returns.
  at_ = SoundStreamFeed::Advance(at_, 0, info.info.samples);
  // Zero passes means no end. With passes_ at 2, passes 0 and 1 play and reaching pass 2 finishes
  // the stream, back at its first frame.
  if (passes_ != 0 && at_.pass >= passes_) {
    at_ = Piece();
    Finish();
  }
}

void FakeSoundLibrary::Stream::MoveTo(Piece at) {
  const int64_t frames = info.info.samples;
  at_ = {std::max<int64_t>(at.pass, 0), std::clamp<int64_t>(at.frame, 0, frames - 1)};
  // The carried fraction belonged to the old position.
  carry_ = 0;
}

// Time before this call must not be played. Without a clock Refresh takes lastTick_ as the
// present, so the stream stands still.
void FakeSoundLibrary::Stream::Go() { lastTick_ = library_->clock ? library_->clock() : 0; }

// Only stores the total; Refresh compares it with the pass it has reached, so a new total counts
// from the next Refresh.
bool FakeSoundLibrary::Stream::SetPasses(int64_t total) {
  passes_ = total;
  return false;
}

// ---------------------------------------------------------------- the calls

FakeSoundLibrary::Stream* FakeSoundLibrary::FindStream(SoundHandle stream) {
  // The map owns the stream, so the pointer holds only until CloseStream erases the entry.
  auto it = streams_.find(stream);
  return it == streams_.end() ? nullptr : it->second.get();
}

SoundHandle FakeSoundLibrary::OpenStream(SoundHandle driver, const char* name) {
  // Zero is refused on its own, since it would otherwise match a driver_ that is zero too.
  if (!driver || driver != driver_) {
    lastError_ = "no such driver";
    return 0;
  }
  if (streamOpenFails) {
    lastError_ = "stream refused (scripted)";
    return 0;
  }
  // The feed lives only for this call: it proves the file opens and supplies the format and length
  // that the stream keeps.
  SoundStreamFeed feed;
  if (!feed.Open(callbacks_, name, lastError_)) return 0;
  auto stream = std::make_unique<Stream>();
  stream->library_ = this;
  stream->name = name;
  SoundInfo& info = stream->info.info;
  info.format = 1;
  info.rate = feed.Rate();
  info.bits = 16;
  info.channels = feed.Channels();
  // Bytes in one frame: 2 for mono, 4 for stereo.
  info.blockSize = 2 * info.channels;
  info.samples = feed.PassFrames();
  if (info.samples == 0) {
    // The header does not say: count what the decoder gives.
    std::vector<int16_t> scratch(size_t(4096 * info.channels));
    SoundStreamFeed::Piece start;
    // Adds up the frames got until a call gives none or fails; the samples themselves are thrown
    // away.
    for (int64_t got; (got = feed.Fill(scratch.data(), 4096, start)) > 0;) info.samples += got;
  }
  stream->info.fileType = feed.Reader().FileType();
  // A file of 3 GB is reported as INT32_MAX instead of wrapping to a negative size.
  stream->info.fileBytes = int32_t(std::min<int64_t>(feed.Reader().FileBytes(), INT32_MAX));
  stream->info.lengthMs = SoundStreamFeed::Ms(info.samples, info.rate);
  stream->rate = info.rate;
  // Fed streams draw from the same counter, so a handle never names one of each kind.
  const SoundHandle handle = nextHandle_++;
  streams_[handle] = std::move(stream);
  Log("OpenStream", handle, [&] { return std::string(name); });
  return handle;
}

void FakeSoundLibrary::CloseStream(SoundHandle stream) {
  // erase returns how many entries went, so closing an unknown or already closed handle logs
  // nothing.
  if (streams_.erase(stream)) Log("CloseStream", stream);
}

void FakeSoundLibrary::StartStream(SoundHandle stream) {
  if (Stream* s = FindStream(stream)) {
    s->Start();
    Log("StartStream", stream);
  }
}

void FakeSoundLibrary::PauseStream(SoundHandle stream, int onOff) {
  if (Stream* s = FindStream(stream)) {
    s->Pause(onOff != 0);
    Log("PauseStream", stream, [&] { return std::to_string(onOff); });
  }
}

int FakeSoundLibrary::StreamStatus(SoundHandle stream) {
  Stream* s = FindStream(stream);
  if (!s) return kSoundDone;
  // Status is called even when a scripted value replaces its answer, so whatever it updates is
  // updated either way. A scripted value of zero means no override.
  const int status = s->Status();
  return s->scriptedStatus ? s->scriptedStatus : status;
}

int32_t FakeSoundLibrary::StreamPosition(SoundHandle stream) {
  Stream* s = FindStream(stream);
  return s ? s->PositionMs() : 0;
}

void FakeSoundLibrary::SetStreamPosition(SoundHandle stream, int32_t ms) {
  if (Stream* s = FindStream(stream)) {
    s->SetPositionMs(ms);
    Log("SetStreamPosition", stream, [&] { return std::to_string(ms); });
  }
}

int FakeSoundLibrary::StreamLoopCount(SoundHandle stream) {
  Stream* s = FindStream(stream);
  return s ? s->LoopCount() : 0;
}

void FakeSoundLibrary::SetStreamLoopCount(SoundHandle stream, int loops) {
  if (Stream* s = FindStream(stream)) {
    s->SetLoopCount(loops);
    Log("SetStreamLoopCount", stream, [&] { return std::to_string(loops); });
  }
}

int FakeSoundLibrary::StreamPlaybackRate(SoundHandle stream) {
  Stream* s = FindStream(stream);
  return s ? s->rate : 0;
}

void FakeSoundLibrary::SetStreamPlaybackRate(SoundHandle stream, int rate) {
  if (Stream* s = FindStream(stream)) {
    // Time played so far counts at the old rate.
    s->Status();
    // A rate of zero or less is kept as given, and Refresh then holds the position.
    s->rate = rate;
    Log("SetStreamPlaybackRate", stream, [&] { return std::to_string(rate); });
  }
}

void FakeSoundLibrary::SetStreamVolumeLevels(SoundHandle stream, float left, float right) {
  if (Stream* s = FindStream(stream)) {
    s->left = left;
    s->right = right;
    Log("SetStreamVolumeLevels", stream, [&] { return Level(left) + " " + Level(right); });
  }
}

void FakeSoundLibrary::StreamVolumeLevels(SoundHandle stream, float& left, float& right) {
  Stream* s = FindStream(stream);
  left = s ? s->left : 0;
  right = s ? s->right : 0;
}

float FakeSoundLibrary::StreamLowPass(SoundHandle stream) {
  Stream* s = FindStream(stream);
  return s ? s->lowPass : 0;
}

void FakeSoundLibrary::SetStreamLowPass(SoundHandle stream, float cutOff) {
  if (Stream* s = FindStream(stream)) {
    s->lowPass = cutOff;
    Log("SetStreamLowPass", stream, [&] { return Level(cutOff); });
  }
}

void FakeSoundLibrary::SetStreamUserData(SoundHandle stream, int index, int32_t value) {
  Stream* s = FindStream(stream);
  // An index out of range changes nothing and logs nothing.
  if (!s || index < 0 || index >= kStreamUserDataSlots) return;
  s->userData[index] = value;
  Log("SetStreamUserData", stream,
      [&] { return std::to_string(index) + " " + std::to_string(value); });
}

int32_t FakeSoundLibrary::StreamUserData(SoundHandle stream, int index) {
  Stream* s = FindStream(stream);
  return s && index >= 0 && index < kStreamUserDataSlots ? s->userData[index] : 0;
}

bool FakeSoundLibrary::StreamInfo(SoundHandle stream, SoundStreamInfo& info) {
  Stream* s = FindStream(stream);
  // An unknown handle clears info, so the caller never reads old values from it.
  info = s ? s->info : SoundStreamInfo();
  return s != nullptr;
}

// ------------------------------------------------------------- fed streams

FakeSoundLibrary::FedStream* FakeSoundLibrary::FindFedStream(SoundHandle stream) {
  auto it = fedStreams_.find(stream);
  return it == fedStreams_.end() ? nullptr : &it->second;
}

// Brings the queue up to the present by taking off the frames the clock says have played. Callers
// run it before they change the queue or the pause state.
void FakeSoundLibrary::PlayFed(FedStream& fed) {
  const uint32_t now = clock ? clock() : 0;
  const uint32_t elapsed = now - fed.lastTick;
  fed.lastTick = now;
  // lastTick has already moved on, so idle time is never charged to samples queued later.
  if (fed.paused || fed.waiting == 0) {
    fed.carry = 0;
    return;
  }
  const int64_t scaled = int64_t(elapsed) * fed.rate + fed.carry;
  fed.carry = scaled % 1000;
  // When time outruns the queue it is just empty; the shortfall is not owed by later samples.
  fed.waiting = std::max<int64_t>(fed.waiting - scaled / 1000, 0);
}

SoundHandle FakeSoundLibrary::OpenFedStream(SoundHandle driver, int rate, int channels) {
  if (!driver || driver != driver_) {
    lastError_ = "no such driver";
    return 0;
  }
  if (!FedFormatOk(rate, channels)) {
    lastError_ = "a fed stream's rate or channels are out of range";
    return 0;
  }
  const SoundHandle handle = nextHandle_++;
  FedStream& fed = fedStreams_[handle];
  fed.rate = rate;
  fed.channels = channels;
  fed.lastTick = clock ? clock() : 0;
  Log("OpenFedStream", handle, [&] { return std::to_string(rate) + " " + std::to_string(channels); });
  return handle;
}

void FakeSoundLibrary::CloseFedStream(SoundHandle stream) {
  if (fedStreams_.erase(stream)) Log("CloseFedStream", stream);
}

bool FakeSoundLibrary::QueueFedSamples(SoundHandle stream, const int16_t* samples, int frames) {
  FedStream* fed = FindFedStream(stream);
  if (!fed || !FedQueueOk(samples, frames)) return false;
  // Past time is settled first; otherwise the new frames would be used up by time from before they
  // arrived.
  PlayFed(*fed);
  fed->received.insert(fed->received.end(), samples, samples + size_t(frames) * size_t(fed->channels));
  fed->calls.push_back(frames);
  fed->waiting += frames;
  return true;
}

void FakeSoundLibrary::PauseFedStream(SoundHandle stream, int onOff) {
  FedStream* fed = FindFedStream(stream);
  if (!fed) return;
  // The time up to now must be counted under the old pause state.
  PlayFed(*fed);
  fed->paused = onOff != 0;
  Log("PauseFedStream", stream, [&] { return std::to_string(onOff); });
}

void FakeSoundLibrary::FlushFedStream(SoundHandle stream) {
  FedStream* fed = FindFedStream(stream);
  if (!fed) return;
  // What was received and the sizes of the calls are kept; only the unplayed part goes.
  fed->waiting = 0;
  fed->carry = 0;
  ++fed->flushes;
  Log("FlushFedStream", stream);
}

int64_t FakeSoundLibrary::FedFramesQueued(SoundHandle stream) {
  FedStream* fed = FindFedStream(stream);
  if (!fed) return 0;
  PlayFed(*fed);
  return fed->waiting;
}

void FakeSoundLibrary::SetFedStreamVolume(SoundHandle stream, float level) {
  // A NaN level fails the first comparison and becomes 0.
  if (FedStream* fed = FindFedStream(stream)) fed->volume = level > 0 ? (level < 1 ? level : 1) : 0;
}
