/*
 * Plays samples handed in piece by piece through one OpenAL source. Open must succeed first. Queue
 * fills a buffer and hangs it on the source, and Unqueue moves played buffers from queued_ to
 * spare_, oldest first, so queued_ follows the source's own order and the destructor frees both
 * lists. The stream begins paused: samples can be queued ahead, and the source starts at
 * Pause(false).
 */
#include "platform/sound/OpenALFedStream.h"

#define AL_ALEXT_PROTOTYPES
#include <AL/al.h>
#include <AL/alext.h>

OpenALFedStream::~OpenALFedStream() {
  if (source_) {
    alSourceStop(source_);
    // OpenAL refuses to delete a buffer that a source still holds, so the queue is taken off
    // first.
    alSourcei(source_, AL_BUFFER, 0);
    alDeleteSources(1, &source_);
  }
  for (const Queued& q : queued_) alDeleteBuffers(1, &q.buffer);
  if (!spare_.empty()) alDeleteBuffers(ALsizei(spare_.size()), spare_.data());
}

bool OpenALFedStream::Open(int rate, int channels, std::string& error) {
  alGetError();
  alGenSources(1, &source_);
  if (alGetError() != AL_NO_ERROR) {
    source_ = 0;
    error = "no OpenAL source left for a fed stream";
    return false;
  }
  rate_ = rate;
  channels_ = channels;
  // Played as recorded, as the file streams are: no distance, no room.
  alSourcei(source_, AL_SOURCE_RELATIVE, AL_TRUE);
  alSource3f(source_, AL_POSITION, 0, 0, 0);
  alSourcef(source_, AL_ROLLOFF_FACTOR, 0);
  alSourcei(source_, AL_DIRECT_CHANNELS_SOFT, AL_TRUE);
  return true;
}

void OpenALFedStream::Unqueue() {
  ALint processed = 0;
  alGetSourcei(source_, AL_BUFFERS_PROCESSED, &processed);
  for (; processed > 0 && !queued_.empty(); --processed) {
    ALuint id = 0;
    alSourceUnqueueBuffers(source_, 1, &id);
    queued_.pop_front();
    spare_.push_back(id);
  }
}

bool OpenALFedStream::Queue(const int16_t* samples, int frames) {
  Unqueue();
  alGetError();
  ALuint id = 0;
  if (!spare_.empty()) {
    id = spare_.back();
    spare_.pop_back();
  } else {
    alGenBuffers(1, &id);
    if (alGetError() != AL_NO_ERROR) return false;
  }
  alBufferData(id, channels_ == 2 ? AL_FORMAT_STEREO16 : AL_FORMAT_MONO16, samples,
               ALsizei(frames) * channels_ * ALsizei(sizeof(int16_t)), rate_);
  if (alGetError() == AL_NO_ERROR) alSourceQueueBuffers(source_, 1, &id);
  if (alGetError() != AL_NO_ERROR) {
    spare_.push_back(id);
    return false;
  }
  queued_.push_back({id, frames});
  // A source that ran dry stopped: it goes on with what came.
  ALint state = 0;
  alGetSourcei(source_, AL_SOURCE_STATE, &state);
  if (!paused_ && state != AL_PLAYING) alSourcePlay(source_);
  return true;
}

void OpenALFedStream::Pause(bool pause) {
  paused_ = pause;
  if (pause) {
    alSourcePause(source_);
    return;
  }
  Unqueue();
  // With nothing queued the source stays idle, and the next Queue starts it.
  if (!queued_.empty()) alSourcePlay(source_);
}

void OpenALFedStream::Flush() {
  // A stopped source counts every buffer as played.
  alSourceStop(source_);
  Unqueue();
  alSourceRewind(source_);
}

int64_t OpenALFedStream::FramesQueued() {
  Unqueue();
  int64_t frames = 0;
  for (const Queued& q : queued_) frames += q.frames;
  ALint offset = 0;
  alGetSourcei(source_, AL_SAMPLE_OFFSET, &offset);
  // The offset counts from the head of the queue, after Unqueue has shortened it: two buffers of
  // 1000 frames at offset 300 leave 1700.
  return frames > offset ? frames - offset : 0;
}

void OpenALFedStream::SetVolume(float level) {
  alSourcef(source_, AL_GAIN, level > 0 ? (level < 1 ? level : 1) : 0);
}
