// MilesEngine's streams: long sounds (music, ambience) that the library
// decodes from their files while they play, kept in numbered slots whose
// index is the stream's handle. Every operation on an index that names no
// slot in use does nothing (getters answer their default).
#include <cmath>

#include "audio/engine/MilesEngine.h"
#include "audio/engine/SoundMath.h"
#include "core/system/diagnostics/EngineLog.h"

StreamingSound* MilesEngine::UsedStream(int index) {
  if (index < 0 || index >= streams.Size() || !streams[index].used) return nullptr;
  return &streams[index];
}

void MilesEngine::ApplyStreamVolume(const StreamingSound& slot) {
  const float level = slot.volume * streamingVolume;
  ail->SetStreamVolumeLevels(slot.stream, level, level);
}

void MilesEngine::ApplyStreamRate(const StreamingSound& slot) {
  ail->SetStreamPlaybackRate(slot.stream,
                             int(SoundTruncate(double(slot.baseRate) * currentSpeed, INT32_MAX)));
}

// What every stream takes when it is opened or reopened: its user data, its
// rate at the world's speed and the world's low pass.
void MilesEngine::SetUpStream(int index) {
  StreamingSound& slot = streams[index];
  ApplyStreamVolume(slot);
  ail->SetStreamUserData(slot.stream, 0, index);
  if (currentSpeed != 1.0f) ApplyStreamRate(slot);
  ail->SetStreamLowPass(slot.stream, std::min(globalLowPass, defaultLowPass));
}

int MilesEngine::StreamingSound_Create(const char* name) {
  if (!digitalDriver || !name) return -1;
  const SoundHandle stream = ail->OpenStream(digitalDriver, name);
  if (!stream) {
    ail->LastError();
    return -1;
  }
  int index;
  if (freeStreamSlots.Size()) {
    index = freeStreamSlots[freeStreamSlots.Size() - 1];
    freeStreamSlots.Remove(freeStreamSlots.Size() - 1);
  } else {
    StreamingSound fresh;
    fresh.lowPass = defaultLowPass;
    index = streams.Add(fresh);
  }
  // A slot keeps the volume it was left with: 0 in a slot never used, 1.0
  // in one emptied before.
  StreamingSound& slot = streams[index];
  slot.used = 1;
  slot.stream = stream;
  slot.name = String(name);
  slot.lowPass = defaultLowPass;
  slot.loopCount = 1;
  slot.failureReported = 0;
  slot.baseRate = ail->StreamPlaybackRate(stream);
  SetUpStream(index);
  return index;
}

void MilesEngine::EmptyStreamSlot(StreamingSound& slot) {
  ail->CloseStream(slot.stream);
  slot.used = 0;
  slot.stream = 0;
  slot.name = String();
  slot.lowPass = 1.0f;
  slot.baseRate = 0;
  slot.volume = 1.0f;
  slot.loopCount = 1;
  slot.failureReported = 0;
}

void MilesEngine::StreamingSound_Delete(int index) {
  StreamingSound* slot = UsedStream(index);
  if (!slot) return;
  EmptyStreamSlot(*slot);
  freeStreamSlots.Add(index);
}

void MilesEngine::StreamingSound_Play(int index) {
  if (StreamingSound* slot = UsedStream(index)) ail->StartStream(slot->stream);
}

void MilesEngine::StreamingSound_Stop(int index) {
  if (StreamingSound* slot = UsedStream(index)) ail->PauseStream(slot->stream, 1);
}

void MilesEngine::StreamingSound_Resume(int index) {
  if (StreamingSound* slot = UsedStream(index)) ail->PauseStream(slot->stream, 0);
}

bool MilesEngine::StreamingSound_IsPlaying(int index) {
  StreamingSound* slot = UsedStream(index);
  if (!slot) return false;
  const int status = ail->StreamStatus(slot->stream);
  return status == kSoundPlaying || status == kSoundPlayingReleased;
}

void MilesEngine::StreamingSound_SetVolume(int index, float volume) {
  StreamingSound* slot = UsedStream(index);
  // The saved state keeps the volume and refuses one that is not finite.
  if (!slot || !std::isfinite(volume)) return;
  slot->volume = volume < 0 ? 0 : volume;
  ApplyStreamVolume(*slot);
}

void MilesEngine::StreamingSound_GetVolume(int index, float& out) {
  if (StreamingSound* slot = UsedStream(index)) out = slot->volume;
}

void MilesEngine::StreamingSound_SetLowPass(int index, float value) {
  StreamingSound* slot = UsedStream(index);
  if (!slot || !std::isfinite(value)) return;
  slot->lowPass = value;
  ail->SetStreamLowPass(slot->stream, value);
}

float MilesEngine::StreamingSound_GetLowPass(int index) {
  StreamingSound* slot = UsedStream(index);
  return slot ? slot->lowPass : 1.0f;
}

void MilesEngine::StreamingSound_SetLoopCount(int index, int loops) {
  StreamingSound* slot = UsedStream(index);
  if (!slot) return;
  slot->loopCount = loops;
  ail->SetStreamLoopCount(slot->stream, loops);
}

int MilesEngine::StreamingSound_GetLoopCount(int index) {
  StreamingSound* slot = UsedStream(index);
  if (!slot) return 0;
  slot->loopCount = ail->StreamLoopCount(slot->stream);
  return slot->loopCount;
}

void MilesEngine::ReportFailedStreams() {
  for (int i = 0; i < streams.Size(); ++i) {
    StreamingSound& slot = streams[i];
    if (!slot.used || slot.failureReported || !ail->StreamFailed(slot.stream)) continue;
    slot.failureReported = 1;
    GEngineLog.Print("sound: stream %s ended early: its file vanished or is damaged",
                     PrintableText(slot.name.AsChar() ? slot.name.AsChar() : "").c_str());
  }
}

void MilesEngine::CloseAllStreams() {
  for (int i = 0; i < streams.Size(); ++i)
    if (streams[i].used) ail->CloseStream(streams[i].stream);
  streams.Clear();
  freeStreamSlots.Clear();
}

int32_t* MilesEngine::ScriptStreamSlots() {
  static int32_t slots[kScriptStreamSlots] = {-1, -1, -1, -1};
  return slots;
}
