/*
 * Brings the sound engine up, takes it down again, and answers its counts and room settings.
 * Start-up goes through library, file callbacks, 3D providers and output driver in that order, and
 * startedOk is set only at the end; an early return leaves an error text instead. Teardown removes
 * sounds before the files they point to, and the provider and driver before the library shuts
 * down. The room setters report to the recorder first and then ignore a value that changes
 * nothing.
 */
#include "audio/engine/MilesEngine.h"

#include <cmath>

#include "audio/engine/SoundClock.h"
#include "audio/engine/SoundMath.h"
#include "audio/files/MilesFileCallbacks.h"
#include "core/base/EngineRand.h"
#include "platform/sound/OpenALSoundLibrary.h"

EngineLink<MilesEngine> GEngineSound;

// ---------------------------------------------------------------- life

MilesEngine* MilesEngine::Create() { return Create(SystemSoundClock()); }

MilesEngine* MilesEngine::Create(SoundClock& clock) {
  auto library = std::make_unique<OpenALSoundLibrary>();
  // Taken before the pointer is moved away below; the move hands over ownership but leaves the
  // object where it is, so the reference stays valid.
  SoundLibrary& use = *library;
  return new MilesEngine(use, clock, std::move(library));
}

MilesEngine::MilesEngine(SoundLibrary& library, SoundClock& clock)
    : MilesEngine(library, clock, nullptr) {}

// Calls go through ail in either case; ownedLibrary only makes the library die with the engine,
// and stays null for one the caller owns.
MilesEngine::MilesEngine(SoundLibrary& library, SoundClock& c, std::unique_ptr<SoundLibrary> owned)
    : ail(&library), clock(&c), ownedLibrary(std::move(owned)) {
  // The library object shuts itself down when it goes, so no exit handler
  // is needed, and it has no redistribution folder to be told about.
  if (!ail->Startup()) {
    startError = ail->LastError();
    return;
  }
  // The lock the callbacks take is process-wide (AudioFileLock).
  ail->SetFileCallbacks(MilesFileCallbacks());
  Enumerate3DSoundProviders();
  digitalDriver = ail->OpenDigitalDriver(44100, 16, 2);
  if (!digitalDriver) {
    startError = ail->LastError();
    return;
  }
  startedOk = true;
}

String MilesEngine::OutputName() const {
  if (!startedOk) return String();
  const std::string name = ail->DigitalDriverName(digitalDriver);
  return String(name.c_str(), int(name.size()));
}

MilesEngine::~MilesEngine() {
  if (startedOk) {
    ResetFlagsFromPauseStack();
    saveGamePauseLevel = -1;
    SetRoom(0, true);
    SetRoomIntensity2D(0, 0);
    SetRoomIntensity3D(0, 0);
    // Makes both searches for a waiting sound return null, so a voice freed by the deletions below
    // is not handed to a sound about to be deleted.
    noVoiceStarts = true;
    while (sounds3D.Size()) Delete3DSound(sounds3D[0]);
    while (sounds2D.Size()) Delete2DSound(sounds2D[0]);
    for (int i = 0; i < files.Size(); ++i) {
      FreeFileData(files[i]);
      delete files[i];
    }
    files.Clear();
    fileIndex.Clear();
    CloseAllStreams();
    CloseAllFeeds();
    Release3DSoundProvider();
    ail->CloseDigitalDriver(digitalDriver);
    digitalDriver = 0;
    ail->Shutdown();
  }
  for (int i = 0; i < pauseStack.Size(); ++i) delete pauseStack[i];
  // Comes last because the room calls above still report to the sink.
  if (recorder) recorder->EngineClosing();
}

uint32_t MilesEngine::Now() const { return clock->Now(); }

float MilesEngine::NewSpeedFactor() {
  // With r at 0.25 and a randomizer of 0.2 the factor is 1 - 0.5 * 0.2 = 0.9; a randomizer of 0
  // gives 1.
  const float r = float(EngineRand()) / float(EngineRandMax);
  return 1 + (2 * r - 1) * speedRandomizer;
}

// ---------------------------------------------------------------- accessors

float MilesEngine::GetMasterVolumeLevel() {
  return digitalDriver ? ail->DigitalMasterVolume(digitalDriver) : 1.0f;
}

String MilesEngine::GetProviderName(int index) const {
  if (index < 0 || index >= providerNames.Size()) return String("");
  return providerNames[index];
}

void MilesEngine::GetSoundCounts(int& sounds2DCount, int& sounds3DCount, int& streamCount,
                                 int& playing2D, int& playing3D, int& playingStreams) {
  sounds2DCount = sounds2D.Size();
  sounds3DCount = sounds3D.Size();
  // Freed slots stay in the table for reuse, so five slots with two free make three streams.
  streamCount = streams.Size() - freeStreamSlots.Size();
  // Counts the voices in the pool, with or without an owner.
  playing2D = voices2D.Size();
  playing3D = voices3D.Size();
  playingStreams = 0;
  for (int i = 0; i < streams.Size(); ++i)
    if (StreamingSound_IsPlaying(i)) ++playingStreams;
}

String MilesEngine::SoundCountsLine() {
  int counts[6];
  GetSoundCounts(counts[0], counts[1], counts[2], counts[3], counts[4], counts[5]);
  return String::Sprintf(
      "Sounds 2D: %d, 3D: %d, streams: %d, playing 2D: %d, 3D: %d, streams: %d\n", counts[0],
      counts[1], counts[2], counts[3], counts[4], counts[5]);
}

void MilesEngine::Dump() {}

// ---------------------------------------------------------------- rooms

void MilesEngine::SetRoom(int type, bool flag) {
  // The sink gets the type as passed, before the range check; flag is recorded and has no other
  // use here.
  Record(13, type, flag);
  if (type < 1 || type > 25) type = 0;
  if (type == roomType) return;
  roomType = type;
  if (digitalDriver) ail->SetDigitalMasterRoomType(digitalDriver, type);
  if (provider3D && providerHasRooms) ail->SetRoomType3D(provider3D, type);
}

void MilesEngine::SetRoomIntensity2D(float level, float fadeSeconds) {
  Record(14, level, fadeSeconds);
  // A level of -1 stands for the current one, so the call ends at the comparison below and its
  // fade is not applied.
  if (level == -1) level = intensity2D;
  level = SoundClamp01(level);
  if (level == intensity2D) return;
  intensity2D = level;
  // Each level is worked out from the sound's own reverb, not from the last product: 0.5 in a room
  // at 0.4 is sent as 0.2.
  for (int i = 0; i < sounds2D.Size(); ++i)
    sounds2D[i]->SetReverb(sounds2D[i]->ownReverb * intensity2D, fadeSeconds);
}

void MilesEngine::SetRoomIntensity3D(float level, float fadeSeconds) {
  Record(15, level, fadeSeconds);
  if (level == -1) level = intensity3D;
  level = SoundClamp01(level);
  if (level == intensity3D) return;
  intensity3D = level;
  // Only sounds existing now are updated here, each from its own effects level, so a room going to
  // 0 and back to 1 restores them.
  for (int i = 0; i < sounds3D.Size(); ++i)
    sounds3D[i]->SetEffectsLevel(sounds3D[i]->ownEffectsLevel * intensity3D, fadeSeconds);
}
