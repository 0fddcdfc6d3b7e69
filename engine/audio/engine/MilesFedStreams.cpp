// MilesEngine's fed streams: sound its owner decodes and hands in (a
// movie's track), kept in numbered slots as the streams are. Every
// operation on an index that names no slot in use does nothing.
#include <cmath>

#include "audio/engine/MilesEngine.h"
#include "audio/engine/SoundMath.h"

// Carries sound decoded elsewhere from opening a stream, through queueing, volume and pause, to
// closing it. Create hands out a slot index, and the calls that take one go through UsedFeed,
// which turns it into a pointer or null. That pointer leads into the feeds array, so it must not
// be kept across a Create, which may add to the array. The owner's pause and the holds of pause
// levels are kept apart and reach the stream as one state.
FedSound* MilesEngine::UsedFeed(int index) {
  if (index < 0 || index >= feeds.Size() || !feeds[index].used) return nullptr;
  return &feeds[index];
}

const FedSound* MilesEngine::UsedFeed(int index) const {
  if (index < 0 || index >= feeds.Size() || !feeds[index].used) return nullptr;
  return &feeds[index];
}

void MilesEngine::ApplyFeedVolume(const FedSound& slot) {
  ail->SetFedStreamVolume(slot.stream, slot.volume * streamingVolume);
}

void MilesEngine::ApplyFeedPause(const FedSound& slot) {
  ail->PauseFedStream(slot.stream, slot.ownerPaused || slot.levelHolds > 0 ? 1 : 0);
}

int MilesEngine::FedStream_Create(int rate, int channels) {
  if (!digitalDriver) return -1;
  // Opened before a slot is sought, so a failed open leaves the slots as they were.
  const SoundHandle stream = ail->OpenFedStream(digitalDriver, rate, channels);
  if (!stream) return -1;
  int index = 0;
  while (index < feeds.Size() && feeds[index].used) ++index;
  if (index == feeds.Size()) feeds.Add(FedSound());
  FedSound& slot = feeds[index];
  slot = FedSound();
  slot.used = 1;
  slot.stream = stream;
  ApplyFeedVolume(slot);
  return index;
}

// Clears the slot in place and leaves the array its size, so other indexes stay valid and Create
// can hand this one out again.
void MilesEngine::FedStream_Delete(int index) {
  FedSound* slot = UsedFeed(index);
  if (!slot) return;
  ail->CloseFedStream(slot->stream);
  *slot = FedSound();
}

bool MilesEngine::FedStream_Queue(int index, const int16_t* samples, int frames) {
  FedSound* slot = UsedFeed(index);
  return slot && ail->QueueFedSamples(slot->stream, samples, frames);
}

void MilesEngine::FedStream_Pause(int index, bool pause) {
  FedSound* slot = UsedFeed(index);
  if (!slot) return;
  slot->ownerPaused = pause ? 1 : 0;
  ApplyFeedPause(*slot);
}

bool MilesEngine::FedStream_IsPaused(int index) {
  const FedSound* slot = UsedFeed(index);
  return !slot || slot->ownerPaused || slot->levelHolds > 0;
}

void MilesEngine::FedStream_Flush(int index) {
  if (FedSound* slot = UsedFeed(index)) ail->FlushFedStream(slot->stream);
}

int64_t MilesEngine::FedStream_Queued(int index) {
  FedSound* slot = UsedFeed(index);
  return slot ? ail->FedFramesQueued(slot->stream) : 0;
}

void MilesEngine::FedStream_SetVolume(int index, float volume) {
  FedSound* slot = UsedFeed(index);
  if (!slot || std::isnan(volume)) return;
  slot->volume = SoundClamp01(volume);
  ApplyFeedVolume(*slot);
}

void MilesEngine::CloseAllFeeds() {
  for (int i = 0; i < feeds.Size(); ++i)
    if (feeds[i].used) ail->CloseFedStream(feeds[i].stream);
  feeds.Clear();
}

void MilesEngine::ReleaseFeeds(const PauseLevel& level) {
  for (int i = 0; i < level.feeds.Size(); ++i) {
    for (int j = 0; j < feeds.Size(); ++j) {
      FedSound& slot = feeds[j];
      // Matched by stream and not by slot index, since the slot may have passed to another stream
      // while the level was held.
      if (!slot.used || slot.stream != level.feeds[i] || slot.levelHolds <= 0) continue;
      --slot.levelHolds;
      // The owner's pause outlasts the release: with ownerPaused 1 and levelHolds going from 1 to
      // 0, the stream is still sent 1.
      ApplyFeedPause(slot);
    }
  }
}
