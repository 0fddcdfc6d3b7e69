// OpenALSoundLibrary's stream calls and the thread that feeds the streams.
#include <chrono>

#include "platform/sound/OpenALSoundLibrary.h"
#include "platform/sound/OpenALFedStream.h"
#include "platform/sound/OpenALStream.h"

namespace {

// Both open calls below accept only this driver value. Stream handles come from nextHandle_, which
// starts at 100 and counts up, so they stay clear of it.
constexpr SoundHandle kDriverHandle = 1;
// A stream's queue holds about a second; a pass every 20 ms keeps it full
// even for streams sped up many times.
constexpr auto kFeederPeriod = std::chrono::milliseconds(20);

using Lock = std::lock_guard<std::mutex>;

}  // namespace

// The pointer stays good only while streamLock_ is held, because CloseStream destroys the object
// under that lock. An unknown handle gives null, which the callers turn into a no-op or a default
// value.
OpenALStream* OpenALSoundLibrary::FindStream(SoundHandle stream) {
  auto it = streams_.find(stream);
  return it == streams_.end() ? nullptr : it->second.get();
}

// The feeder runs this with streamLock_ held for the whole pass, so a slow Service call holds up
// the stream calls made on the main thread.
void OpenALSoundLibrary::FeedStreams() {
  for (auto& [handle, stream] : streams_) stream->Service();
}

void OpenALSoundLibrary::StartFeeder() {
  // CloseStreams leaves the flag true; without this reset a feeder started after it would exit
  // before its first pass. No feeder is running here, as OpenStream calls this only when feeder_
  // is not joinable.
  stopFeeder_ = false;
  try {
    feeder_ = std::thread([this] {
      std::unique_lock<std::mutex> lock(streamLock_);
      while (!stopFeeder_) {
        FeedStreams();
        // The wait gives up the lock while it sleeps, which is when the other stream calls get in,
        // and takes it again before returning. An early or spurious wake-up costs one extra pass,
        // since the loop tests the flag again.
        feederWake_.wait_for(lock, kFeederPeriod);
      }
    });
  } catch (const std::system_error&) {
    // No thread to be had: the streams play what they queued and stop.
    lastError_ = "no thread for the stream feeder";
  }
}

void OpenALSoundLibrary::CloseStreams() {
  {
    // The lock covers only the flag and must be released before the join: the feeder needs it to
    // return from its wait, so joining while holding it would deadlock.
    Lock lock(streamLock_);
    stopFeeder_ = true;
  }
  feederWake_.notify_all();
  if (feeder_.joinable()) feeder_.join();
  // With the feeder joined, nothing else walks the map, so it is emptied without the lock. The
  // join also leaves feeder_ not joinable, which lets a later OpenStream start a new one.
  streams_.clear();
  fedStreams_.clear();
}

SoundHandle OpenALSoundLibrary::OpenStream(SoundHandle driver, const char* name) {
  if (driver != kDriverHandle || !device_) {
    lastError_ = "no such driver";
    return 0;
  }
  auto stream = std::make_unique<OpenALStream>();
  // Opening reads the start of the file: outside the lock, so the streams
  // playing go on being fed meanwhile.
  if (!stream->Open(callbacks_, name, DeviceHasEfx(), lastError_)) return 0;
  // Fed streams draw on the same counter, so the two kinds never share a number. A failed open
  // uses none up: if 100 is next, it is still next after the failure.
  const SoundHandle handle = nextHandle_++;
  {
    Lock lock(streamLock_);
    streams_[handle] = std::move(stream);
  }
  // Started after the insert, so the first pass already serves the new stream. If the thread could
  // not be created, the handle is still returned and the next OpenStream tries again.
  if (!DeviceIsLoopback() && !feeder_.joinable()) StartFeeder();
  return handle;
}

void OpenALSoundLibrary::CloseStream(SoundHandle stream) {
  // Waits for a feeder pass in progress, so a stream is never destroyed while it is being
  // serviced.
  Lock lock(streamLock_);
  streams_.erase(stream);
}

void OpenALSoundLibrary::StartStream(SoundHandle stream) {
  Lock lock(streamLock_);
  if (OpenALStream* s = FindStream(stream)) s->Start();
}

void OpenALSoundLibrary::PauseStream(SoundHandle stream, int onOff) {
  Lock lock(streamLock_);
  if (OpenALStream* s = FindStream(stream)) s->Pause(onOff != 0);
}

int OpenALSoundLibrary::StreamStatus(SoundHandle stream) {
  Lock lock(streamLock_);
  OpenALStream* s = FindStream(stream);
  // A closed or unknown handle reads as done, so a caller polling for the end of a stream does not
  // wait forever.
  return s ? s->Status() : kSoundDone;
}

int64_t OpenALSoundLibrary::StreamUnderruns(SoundHandle stream) {
  Lock lock(streamLock_);
  OpenALStream* s = FindStream(stream);
  return s ? s->Underruns() : 0;
}

bool OpenALSoundLibrary::StreamFailed(SoundHandle stream) {
  Lock lock(streamLock_);
  OpenALStream* s = FindStream(stream);
  return s && s->Failed();
}

int32_t OpenALSoundLibrary::StreamPosition(SoundHandle stream) {
  Lock lock(streamLock_);
  OpenALStream* s = FindStream(stream);
  return s ? s->PositionMs() : 0;
}

void OpenALSoundLibrary::SetStreamPosition(SoundHandle stream, int32_t ms) {
  Lock lock(streamLock_);
  if (OpenALStream* s = FindStream(stream)) s->SetPositionMs(ms);
}

int OpenALSoundLibrary::StreamLoopCount(SoundHandle stream) {
  Lock lock(streamLock_);
  OpenALStream* s = FindStream(stream);
  return s ? s->LoopCount() : 0;
}

void OpenALSoundLibrary::SetStreamLoopCount(SoundHandle stream, int loops) {
  Lock lock(streamLock_);
  if (OpenALStream* s = FindStream(stream)) s->SetLoopCount(loops);
}

int OpenALSoundLibrary::StreamPlaybackRate(SoundHandle stream) {
  Lock lock(streamLock_);
  OpenALStream* s = FindStream(stream);
  return s ? s->Rate() : 0;
}

void OpenALSoundLibrary::SetStreamPlaybackRate(SoundHandle stream, int rate) {
  Lock lock(streamLock_);
  if (OpenALStream* s = FindStream(stream)) s->SetRate(rate);
}

void OpenALSoundLibrary::SetStreamVolumeLevels(SoundHandle stream, float left, float right) {
  Lock lock(streamLock_);
  if (OpenALStream* s = FindStream(stream)) s->SetVolume(left, right);
}

void OpenALSoundLibrary::StreamVolumeLevels(SoundHandle stream, float& left, float& right) {
  Lock lock(streamLock_);
  // Cleared first so that an unknown handle yields 0 and 0 instead of leaving the caller's
  // variables as they were.
  left = right = 0;
  if (OpenALStream* s = FindStream(stream)) s->Volume(left, right);
}

float OpenALSoundLibrary::StreamLowPass(SoundHandle stream) {
  Lock lock(streamLock_);
  OpenALStream* s = FindStream(stream);
  return s ? s->LowPass() : 0;
}

void OpenALSoundLibrary::SetStreamLowPass(SoundHandle stream, float cutOff) {
  Lock lock(streamLock_);
  if (OpenALStream* s = FindStream(stream)) s->SetLowPass(cutOff);
}

void OpenALSoundLibrary::SetStreamUserData(SoundHandle stream, int index, int32_t value) {
  Lock lock(streamLock_);
  OpenALStream* s = FindStream(stream);
  // Valid slots run from 0 to kStreamUserDataSlots - 1; a write outside them is dropped silently,
  // and a read outside them gives 0.
  if (s && index >= 0 && index < kStreamUserDataSlots) s->userData[index] = value;
}

int32_t OpenALSoundLibrary::StreamUserData(SoundHandle stream, int index) {
  Lock lock(streamLock_);
  OpenALStream* s = FindStream(stream);
  return s && index >= 0 && index < kStreamUserDataSlots ? s->userData[index] : 0;
}

bool OpenALSoundLibrary::StreamInfo(SoundHandle stream, SoundStreamInfo& info) {
  Lock lock(streamLock_);
  // Reset before the lookup, so on a false return the caller holds default values, not those of an
  // earlier query.
  info = SoundStreamInfo();
  OpenALStream* s = FindStream(stream);
  if (s) s->Info(info);
  return s != nullptr;
}

// ------------------------------------------------------------- fed streams

OpenALFedStream* OpenALSoundLibrary::FindFedStream(SoundHandle stream) {
  auto it = fedStreams_.find(stream);
  return it == fedStreams_.end() ? nullptr : it->second.get();
}

SoundHandle OpenALSoundLibrary::OpenFedStream(SoundHandle driver, int rate, int channels) {
  if (driver != kDriverHandle || !device_) {
    lastError_ = "no such driver";
    return 0;
  }
  if (!FedFormatOk(rate, channels)) {
    lastError_ = "a fed stream's rate or channels are out of range";
    return 0;
  }
  auto stream = std::make_unique<OpenALFedStream>();
  if (!stream->Open(rate, channels, lastError_)) return 0;
  const SoundHandle handle = nextHandle_++;
  fedStreams_[handle] = std::move(stream);
  return handle;
}

void OpenALSoundLibrary::CloseFedStream(SoundHandle stream) { fedStreams_.erase(stream); }

bool OpenALSoundLibrary::QueueFedSamples(SoundHandle stream, const int16_t* samples, int frames) {
  OpenALFedStream* s = FindFedStream(stream);
  // The order matters: the samples and count are checked before Queue sees them. False may mean an
  // unknown handle, refused arguments or a refusal by Queue, and lastError_ is not set here to
  // tell them apart.
  return s && FedQueueOk(samples, frames) && s->Queue(samples, frames);
}

void OpenALSoundLibrary::PauseFedStream(SoundHandle stream, int onOff) {
  if (OpenALFedStream* s = FindFedStream(stream)) s->Pause(onOff != 0);
}

void OpenALSoundLibrary::FlushFedStream(SoundHandle stream) {
  if (OpenALFedStream* s = FindFedStream(stream)) s->Flush();
}

int64_t OpenALSoundLibrary::FedFramesQueued(SoundHandle stream) {
  OpenALFedStream* s = FindFedStream(stream);
  // An unknown handle also gives 0, so 0 alone does not show that an open stream has run empty.
  return s ? s->FramesQueued() : 0;
}

void OpenALSoundLibrary::SetFedStreamVolume(SoundHandle stream, float level) {
  if (OpenALFedStream* s = FindFedStream(stream)) s->SetVolume(level);
}
