/*
 * Stays attached to the engine as its call sink and lets the playing flag decide what is kept.
 * Calls arriving through RecordCall gather in the writer until UpdateRecording takes them as a
 * block; UpdatePlaying goes the other way and decodes a block into calls on a sink.
 */
#include "audio/recorder/AudioRecorder.h"

#include "audio/engine/MilesEngine.h"
#include "audio/recorder/AudioCallPlayer.h"

AudioRecorder::AudioRecorder(MilesEngine* target, AudioCallSink* replay)
    : engine(target), replayTarget(replay) {
  if (engine) engine->SetAudioRecorder(this);
}

AudioRecorder::~AudioRecorder() {
  if (engine) engine->SetAudioRecorder(nullptr);
  engine = nullptr;
}

void AudioRecorder::EngineClosing() { engine = nullptr; }

bool AudioRecorder::StartRecording(GFile* file) {
  if (!engine) return false;
  // The start's own pause and resume are not calls of the game: played
  // back after the state they would pause and resume everything once more.
  playing = true;
  engine->SaveGame_PauseSounds();
  const bool saved = engine->SaveAudio(file);
  engine->SaveGame_ResumeSounds();
  playing = false;
  return saved;
}

bool AudioRecorder::StartPlaying(GFile* file, bool reset) {
  // Set ahead of the engine test, so calls stay unrecorded even when this returns false.
  playing = true;
  if (!engine) return false;
  const bool loaded = engine->LoadAudio(file);
  // The state was saved while paused, so a successful load needs the resume; a reset discards the
  // state whether or not it loaded.
  if (reset)
    engine->LoadReset();
  else if (loaded)
    engine->SaveGame_ResumeSounds();
  return loaded;
}

void AudioRecorder::RecordCall(uint8_t opcode, const AudioCallArg* args, int count) {
  if (playing) return;
  writer.RecordCall(opcode, args, count);
}

void AudioRecorder::UpdateRecording(DynamicArray<uint8_t>& out) { writer.TakeBlock(out); }

AudioBlockResult AudioRecorder::UpdatePlaying(std::span<const uint8_t> bytes, bool skip,
                                              size_t& consumed) {
  // With a null sink the block is still read, so consumed tells where the next one starts.
  if (skip || (!engine && !replayTarget)) return ReadAudioBlock(bytes, nullptr, consumed);
  if (replayTarget) return ReadAudioBlock(bytes, replayTarget, consumed);
  AudioCallPlayer player(*engine);
  return ReadAudioBlock(bytes, &player, consumed);
}
