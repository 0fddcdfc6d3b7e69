#pragma once
// MilesLoadedFile: one sound file of the sound engine's file table.
//
// A record is made the first time a name is asked for and lives until the
// engine is reset or destroyed; its decoded sample data comes and goes
// (loaded by MilesEngine::PrepareSample, given back by eviction and
// LoadFilesOffMemory). The record also carries the two rules that limit how
// often the file may sound: how many voices may play it at once and how soon
// after one start the next may begin. The engine owns the record and its
// data; the data belongs to the sound library and goes back through it.

#include <cstdint>

#include "core/base/String.h"
#include "platform/sound/SoundLibrary.h"

struct MilesLoadedFile {
  MilesLoadedFile(const String& normalisedName, int32_t voiceLimit, uint32_t restartInterval,
                  uint32_t now)
      : name(normalisedName),
        lastUsedTick(now),
        restartInterval(restartInterval),
        voiceLimit(voiceLimit) {}

  bool InMemory() const { return data != nullptr; }

  SoundBlock* data = nullptr;  // decoded sample, null while not in memory
  int32_t fileSize = 0;
  SoundInfo info;
  String name;                // normalised: lower case, '/' separators
  uint32_t lastUsedTick = 0;  // eviction order
  uint32_t lastStartTick = 0;
  uint32_t restartInterval = 0;  // ms between two starts of the file
  int32_t playingVoices = 0;
  int32_t voiceLimit = 0;  // voices that may play the file at once
  int32_t users = 0;       // sounds holding the file; 0 or less: evictable
  bool failureSaid = false;  // a load that failed was logged (once a record)
};
