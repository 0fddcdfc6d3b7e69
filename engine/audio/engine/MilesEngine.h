#pragma once
// MilesEngine: the engine's sound system.
//
// It plays through a SoundLibrary (platform/sound) and owns everything that
// sounds: the table of loaded sound files, the logical 2D and 3D sounds that
// scripts and entities address by handle, the small pool of real voices that
// only the most audible logical sounds receive, the 3D provider and its
// listener, the room, the pause levels and, through its setters, the calls a
// demo records. One instance exists at a time; the engine system object
// creates it when a game state with sound begins (MilesEngine::Create) and
// deletes it when StartedOk() is false, so the game then runs without sound
// and every user tests the engine pointer for null.
//
// Creation: Create() opens the default output device through OpenAL Soft.
// The constructor that takes a library (a loopback OpenAL device, the
// in-memory fake) and a clock serves tests and tools; the library and the
// clock are not owned and must outlive the engine.
//
// Files are read through the four file callbacks (MilesFileCallbacks.h),
// which go through GFileManAudio under its lock. Every time here is a tick
// of the engine's SoundClock, in ms, compared unsigned. Everything runs on
// the main thread.
//
// Voices: a sound that starts asks for a voice (TryToPlayRealSound*); it
// takes a free one or grows the pool until the library refuses, and the
// pool size at that refusal becomes the voice limit, which is never asked
// again. Without a free voice a sound may take one: a 2D sound the voice of
// the least important sound (among equals the one started longest ago) when
// that one started before it; a 3D sound the voice of a sound out of hearing,
// or of the least important one when its own ratio of full-volume distance
// to distance is clearly higher. A file's own voice limit makes the search
// look only at the voices of that file. A voice given back, or freed by a
// finished sound (StopFinishedSounds) or by a sound gone out of hearing
// (Tick), is handed to the most important waiting sound.
//
// Handles: scripts and entities hold int handles, counted per kind from 0
// (a 2D and a 3D sound may share a number); -1 is never a handle. Every
// Sound2D_/Sound3D_ operation on a handle that names no sound does nothing,
// and the getters then answer false, 1.0 or false as their comments say.
//
// 3D providers: listed once at start-up ("OpenAL Soft" over OpenAL); one is
// open at a time, with the listener. Without one, 3D sounds cannot be made
// and the existing ones stay virtual. Coordinates cross to the library with
// z negated; with the speakers flipped the listener faces backwards.

#include <cstdint>
#include <memory>

#include "audio/engine/AudioCallSink.h"
#include "audio/engine/PtrMap.h"
#include "audio/files/MilesLoadedFile.h"
#include "audio/sounds/MilesSound.h"
#include "core/base/DynamicArray.h"
#include "core/base/HashMap.h"
#include "core/base/String.h"
#include "core/files/RecordPass.h"
#include "core/system/engine/EngineLink.h"
#include "platform/sound/SoundLibrary.h"

class GFile;
class SoundClock;
class SoundObstruction;

// One slot of the stream table.
struct StreamingSound {
  uint8_t used = 0;
  SoundHandle stream = 0;
  String name;
  float lowPass = 1;
  int32_t baseRate = 0;
  float volume = 0;
  int32_t loopCount = 1;
  uint8_t failureReported = 0;
};

// One slot of the fed-stream table. It sounds while its owner has it
// playing and no pause level holds it.
struct FedSound {
  uint8_t used = 0;
  SoundHandle stream = 0;
  float volume = 1;
  uint8_t ownerPaused = 1;
  int32_t levelHolds = 0;
};

// What one pause level silenced: its streams (with 1 for each that was
// playing), its fed streams that were sounding (not saved: nothing fed
// outlives the engine's run), and its 2D and 3D sounds with the forget
// flag each had.
struct PauseLevel {
  DynamicArray<SoundHandle> feeds;
  DynamicArray<int32_t> streams;
  DynamicArray<uint8_t> streamsPlaying;
  DynamicArray<Miles2DSound*> sounds2D;
  DynamicArray<uint8_t> forget2D;
  DynamicArray<Miles3DSound*> sounds3D;
  DynamicArray<uint8_t> forget3D;
};

struct PrivilegedSound {
  uint8_t is3D;
  int32_t handle;
};

class MilesEngine {
 public:
  // The engine over OpenAL Soft's default output device and the system
  // clock (or the clock given, which must outlive it). Never null; ask
  // StartedOk() and delete it when false.
  static MilesEngine* Create();
  static MilesEngine* Create(SoundClock& clock);

  MilesEngine(SoundLibrary& library, SoundClock& clock);
  MilesEngine(const MilesEngine&) = delete;
  MilesEngine& operator=(const MilesEngine&) = delete;
  ~MilesEngine();

  bool StartedOk() const { return startedOk; }
  // For the start-up report: what the output plays through once started
  // ("OpenAL Soft on ..."), or the library's reason for not starting.
  String OutputName() const;
  const String& StartError() const { return startError; }
  void SetAudioRecorder(AudioCallSink* sink) { recorder = sink; }
  // The world sets this while its physics world exists; null: no obstruction.
  void SetObstructionTrace(SoundObstruction* trace) { obstructionTrace = trace; }
  uint32_t Now() const;
  SoundLibrary& Library() const { return *ail; }

  // Accessors.
  int GetCurrentRoomType() const { return roomType; }
  int GetCurrentSoundProvider() const { return currentProvider; }
  float GetCurrent3DIntensity() const { return intensity3D; }
  float GetCurrent2DIntensity() const { return intensity2D; }
  bool GetDefaultObstruction() const { return defaultObstruction; }
  void GetStreamingVolume(float& out) const { out = streamingVolume; }
  float GetMasterVolumeLevel();
  int NumOfProviders() const { return providers.Size(); }
  // A copy of the name; the empty String for an index outside the list.
  String GetProviderName(int index) const;
  void GetSoundCounts(int& sounds2DCount, int& sounds3DCount, int& streamCount, int& playing2D,
                      int& playing3D, int& playingStreams);
  // The statistics line of the view: "Sounds 2D: %d, 3D: %d, ...\n".
  String SoundCountsLine();
  void Dump();

  // Loaded files.
  void PreloadFile(const char* name);
  void LoadFilesOffMemory();
  void SetSoundProperties(String name, int voiceLimit, int restartInterval);

  // Rooms (the destructor resets them through these).
  void SetRoom(int type, bool flag);
  void SetRoomIntensity2D(float level, float fadeSeconds);
  void SetRoomIntensity3D(float level, float fadeSeconds);

  // Global mix. Master level: at least 0.0001; the effects volume keeps its
  // ratio to it. Effects volume: the master level times the value, applied
  // to every 3D voice at once and to 2D voices at their next volume change.
  // Stream volume: 0-1, on every stream. Only with a driver.
  void SetMasterVolumeLevel(float level);
  void Set3DDigitalEffectsVolume(float level);
  void SetStreamingVolume(float volume);
  // The world's low pass, 0.2-1: every voice that follows the world and
  // whose own cut-off lies above the value takes the value (3D voices as
  // occlusion 1 - cut-off); the others keep what they hear, so a raised
  // world low pass opens no voice whose own cut-off lies at or below it. A
  // stream keeps the lowest it was given until its own is set.
  void SetLowPass(float value);
  // Every sound's own cut-off (and the default of new sounds and streams),
  // 0-1.
  void SetAllSoundsToLowPass(float value);
  float GetLowPass() const { return globalLowPass; }
  float GetDefaultLowPass() const { return defaultLowPass; }
  // The world's speed (pitch and time together) of every sound that follows
  // the world and of every stream, reached linearly over blendSeconds of
  // frame updates (0: at once). As a sound's own speed, a value that is not
  // finite changes nothing and one below 0.001 counts as 0.001.
  void SetSpeed(float speed, float blendSeconds);
  float GetSpeed() const { return currentSpeed; }
  float GetTargetSpeed() const { return targetSpeed; }
  // New sounds get a speed factor 1 +- up to |spread| (at most 0.99).
  void SetSoundSpeedRandomizer(float spread);
  // New 3D sounds of the scripts start obstructable.
  void SetDefaultObstruction(bool obstructable);
  // Times in seconds; levels 0-1; the near distance at least 0.01 and the
  // far one at least 0.01 beyond it.
  void SetObstructionProperties(float riseTime, float fallTime, float reserved, float nearLevel,
                                float farLevel, float nearDistance, float farDistance);
  float Get3DDigitalEffectsVolume();

  // Streams: numbered slots, the index is the handle (-1: failure). A new
  // stream is not started. Operations on an index that names no stream do
  // nothing; GetVolume leaves out as it was, GetLowPass answers 1.0 and
  // GetLoopCount 0.
  int StreamingSound_Create(const char* name);
  void StreamingSound_Delete(int index);
  void StreamingSound_Play(int index);
  void StreamingSound_Stop(int index);    // pauses
  void StreamingSound_Resume(int index);  // goes on (or starts) from its position
  bool StreamingSound_IsPlaying(int index);
  void StreamingSound_SetVolume(int index, float volume);  // below 0 is 0
  void StreamingSound_GetVolume(int index, float& out);
  void StreamingSound_SetLowPass(int index, float value);
  float StreamingSound_GetLowPass(int index);
  void StreamingSound_SetLoopCount(int index, int loops);  // 0: endless
  int StreamingSound_GetLoopCount(int index);
  // The library's handles of a 3D sound's voice (0 without one), of the
  // listener and of a stream slot (0 for none): for tests and tools.
  SoundHandle VoiceHandle3D(int handle) const {
    const Miles3DSound* sound = Find3DSound(handle);
    return sound && sound->voice >= 0 ? voices3D[sound->voice] : 0;
  }
  SoundHandle ListenerHandle() const { return listener; }
  SoundHandle StreamHandle(int index) {
    const StreamingSound* slot = UsedStream(index);
    return slot ? slot->stream : 0;
  }

  // Fed streams: sound the caller decodes and hands in itself (a movie's
  // track), 16-bit interleaved samples, mono or stereo at 8 to 48 kHz,
  // played 2D in the order queued. Numbered slots like the streams (-1:
  // no driver, a format out of range, or a library without them). A new
  // one is paused and empty; Queue appends (false when refused: too many
  // frames at once, or no such slot); Pause is the owner's switch; Flush
  // drops what has not played; Queued tells the frames still waiting. The
  // stream volume and the master level apply as to the streams; pause
  // levels (PauseCurrentlyPlayingSounds) hold the ones sounding and
  // StopAllSounds pauses them; a saved state does not carry them and
  // LoadReset leaves them to their owners.
  int FedStream_Create(int rate, int channels);
  void FedStream_Delete(int index);
  bool FedStream_Queue(int index, const int16_t* samples, int frames);
  void FedStream_Pause(int index, bool pause);
  bool FedStream_IsPaused(int index);  // true without the slot
  void FedStream_Flush(int index);
  int64_t FedStream_Queued(int index);
  void FedStream_SetVolume(int index, float volume);  // 0-1
  SoundHandle FedStreamHandle(int index) {
    const FedSound* slot = UsedFeed(index);
    return slot ? slot->stream : 0;
  }

  // The SOUND library's four stream slots (handles, -1 empty). They belong
  // to the process, outlive every engine, and travel in the saved state.
  static constexpr int kScriptStreamSlots = 4;
  static int32_t* ScriptStreamSlots();

  // Pause levels. Pause takes a level holding every sound and stream that
  // plays and returns its number (numbers of resumed levels are reused,
  // the last freed first); Resume brings exactly those back and frees the
  // number (one that names no level held does nothing). Reset pauses and
  // resumes everything, which hands the voices out again by priority.
  // StopAllSounds pauses everything without a level. LoadReset empties
  // every sound, stream, file record and level.
  int PauseCurrentlyPlayingSounds();
  void ResumeSounds(int number);
  void SaveGame_PauseSounds();
  void SaveGame_ResumeSounds();
  void Reset();
  void StopAllSounds();
  void LoadReset();
  // The levels other owners hold, carried by the saved state: the frame
  // loop's while the window sleeps, the main menu's, the save game's.
  int32_t sleepPauseLevel = -1;
  int32_t menuPauseLevel = -1;
  int32_t GetSaveGamePauseLevel() const { return saveGamePauseLevel; }

  // The saved audio state (the save game's audio chunk, a demo's start).
  // Save: false when a tag or a sound record could not be written. Load
  // empties the state first (LoadReset) and reads everything before it
  // changes the engine: a damaged or cut state is refused (false) and
  // leaves the engine as LoadReset left it. With RecordPass::kCheck the
  // state is only read and checked, the engine left as it is (a save
  // game's load checks the whole file before it changes anything).
  bool SaveAudio(GFile* out);
  bool LoadAudio(GFile* in, RecordPass pass = RecordPass::kApply);

  // Frame update: fades advance, voices of sounds out of hearing and free
  // voices go to the waiting audible sounds, and one obstructable voice (in
  // turn) is tested against the level's geometry. The argument is unused.
  void Tick(float frameSeconds);
  // Once per engine pass: sounds whose voice or timeline ended stop playing;
  // play-and-forget ones are deleted (their handles then name nothing).
  void StopFinishedSounds();

  // 3D provider by index or by exact name; false (and none open) when it
  // fails to open. An index outside the list fails too. A name no provider
  // has fails and leaves the open provider as it was.
  bool Set3DSoundProvider(int index);
  bool Set3DSoundProvider(String name);
  // Our provider first, then the classic preference list; false when none
  // opens (and then none is open).
  bool SetMostSuitableProvider();
  // Tries start + 1, start + 2, ... wrapping round, and start itself last;
  // each provider once. A start outside the list (-1 while none is open)
  // tries them all from 0.
  bool SetFirstSuccesfulProvider(int start);

  // Speakers and listener. Speaker types: 0 two speakers, 1 headphones,
  // 2 surround, 3 four speakers, 4 5.1, 5 7.1; others become 0. Only with an
  // open provider.
  void SetSpeakerType(int type);
  void SetSpeakersFlip(bool flipped);
  // The provider's rolloff factor, kept for the providers opened later.
  // Only with a driver.
  void SetFalloffSpeed(float value);
  float GetFalloffSpeed();
  void SetDopplerFactor(float value);
  void SetPlayerPosition(const Vector& position);
  // Units per second.
  void SetPlayerVelocity(const Vector& velocity);
  void SetPlayerOrientation(const Vector& forward, const Vector& up);
  // Read back from the listener; zeros without one.
  Vector GetPlayerPosition();
  Vector GetPlayerVelocity();
  void GetPlayerOrientation(Vector& forward, Vector& up);

  // Creation: the new sound's handle, or -1 (no driver, no provider for 3D,
  // or a file that cannot be prepared). The GFile forms read a saved record
  // (Miles2DSound::Load); a refused record gives -1 and no sound.
  int Sound2D_Create(const char* name, unsigned char priority);
  int Sound3D_Create(const char* name, unsigned char priority);
  int Sound2D_Create(GFile* file);
  int Sound3D_Create(GFile* file);
  int Sound2D_CreateEx(const char* name, unsigned char priority, float volume, bool alwaysSameSpeed,
                       bool noSpeedRandomize, bool playAndForget, float reverb, bool dontSave);
  // loops is truncated toward zero (2.9 plays twice).
  int Sound3D_CreateEx(const char* name, unsigned char priority, bool play, float loops,
                       const Vector& position, float minDistance, float maxDistance, float volume,
                       bool noSpeedRandomize, bool dontSave, bool obstructable, float reverb);

  // Operations on 2D handles. Stop keeps the position and loops (Resume goes
  // on from there); Forget deletes the sound once it has finished; Delete at
  // once. A speed below 0.001 counts as 0.001; the time already played is
  // rescaled to the new speed.
  void Sound2D_Play(int handle);
  void Sound2D_PlayAndForget(int handle);
  void Sound2D_Resume(int handle);
  void Sound2D_Stop(int handle);
  void Sound2D_Forget(int handle);
  void Sound2D_Delete(int handle);
  void Sound2D_SetDontSave(int handle);
  void Sound2D_SetLoopCount(int handle, int loops);  // 0: endless
  void Sound2D_SetVolume(int handle, float volume, float fadeSeconds);
  void Sound2D_NoSpeedRandomize(int handle);
  void Sound2D_SetSoundSpeed(int handle, float speed);
  void Sound2D_SetAlwaysSameSpeed(int handle, bool same);
  void Sound2D_SetLowPass(int handle, float value);
  bool Sound2D_IsPlaying(int handle);         // false without the sound
  float Sound2D_GetVolume(int handle);        // 1.0 without the sound
  float Sound2D_GetLowPass(int handle);       // 1.0 without the sound
  bool Sound2D_Save(int handle, GFile* out);  // false without the sound

  // Operations on 3D handles, as the 2D ones.
  void Sound3D_Play(int handle);
  void Sound3D_PlayAndForget(int handle);
  void Sound3D_Resume(int handle);
  void Sound3D_Stop(int handle);
  void Sound3D_Forget(int handle);
  void Sound3D_Delete(int handle);
  void Sound3D_SetDontSave(int handle);
  void Sound3D_SetPosition(int handle, const Vector& position);
  void Sound3D_SetLoopCount(int handle, int loops);
  void Sound3D_SetVolume(int handle, float volume, float fadeSeconds);
  // The sound's own room-effects level, times the room's 3D intensity.
  void Sound3D_SetIntensity(int handle, float level, float fadeSeconds);
  void Sound3D_SetHearingDistance(int handle, float minDistance, float maxDistance);
  void Sound3D_SetObstructed(int handle, bool obstructable);
  void Sound3D_SetNoSpeedRandomize(int handle);
  void Sound3D_SetSoundSpeed(int handle, float speed);
  void Sound3D_SetVelocity(int handle, const Vector& velocity);  // units per second
  void Sound3D_SetLowPass(int handle, float value);
  void Sound3D_SetOrientation(int handle, const Vector& forward, const Vector& up);
  bool Sound3D_IsPlaying(int handle);           // false without the sound
  bool Sound3D_IsObstructed(int handle);        // false without the sound
  bool Sound3D_HasAlwaysSameSpeed(int handle);  // false without the sound
  float Sound3D_GetVolume(int handle);          // 1.0 without the sound
  float Sound3D_GetLowPass(int handle);         // 1.0 without the sound
  bool Sound3D_Save(int handle, GFile* out);    // false without the sound

  // The sound of a handle, null when there is none.
  Miles2DSound* Find2DSound(int handle) const { return handles2D.Find(handle); }
  Miles3DSound* Find3DSound(int handle) const { return handles3D.Find(handle); }

 private:
  friend class MilesSound;
  friend class Miles2DSound;
  friend class Miles3DSound;
  friend class MilesEngineTestAccess;

  MilesEngine(SoundLibrary& library, SoundClock& clock, std::unique_ptr<SoundLibrary> owned);

  template <class... A>
  void Record(uint8_t opcode, const A&... args);

  // Files.
  MilesLoadedFile* FindRecord(const String& normalisedName) const;
  MilesLoadedFile* GetFileByName(const char* name);
  MilesLoadedFile* GetEmptyFileByName(const char* name);
  MilesLoadedFile* SureGetFile(const char* name);
  MilesLoadedFile* AddFile(const String& normalisedName);
  MilesLoadedFile* PrepareSample(const char* name);
  SoundBlock* LoadAndUnpackFile(const char* name, int32_t& size);
  void EvictOneFile();
  void FreeFileData(MilesLoadedFile* file);

  // Mix and streams.
  static constexpr float kLeastSpeed = 0.001f;
  void UpdateSpeed();
  void ApplyWorldLowPassToVoices(bool onlyAboveWorld = false);
  StreamingSound* UsedStream(int index);
  void ApplyStreamVolume(const StreamingSound& slot);
  void ApplyStreamRate(const StreamingSound& slot);
  void SetUpStream(int index);
  void EmptyStreamSlot(StreamingSound& slot);
  void CloseAllStreams();
  FedSound* UsedFeed(int index);
  const FedSound* UsedFeed(int index) const;
  void ApplyFeedVolume(const FedSound& slot);
  // Pauses or plays the library's stream as the owner and the levels say.
  void ApplyFeedPause(const FedSound& slot);
  void CloseAllFeeds();
  // The level's hold on the fed streams it silenced ends (by the library's
  // handle, never reused, so a slot that changed owner is left alone).
  void ReleaseFeeds(const PauseLevel& level);
  // Says once in the engine's log of each stream whose file broke off.
  void ReportFailedStreams();
  void ResetFlagsFromPauseStack();
  // What the level `from` holds joins what `into` holds.
  static void JoinPauseLevel(const PauseLevel& from, PauseLevel& into);

  // Voices.
  void TryToPlayRealSound2D(Miles2DSound* sound);
  void TryToPlayRealSound(Miles3DSound* sound);
  bool RestartIntervalHolds(const MilesLoadedFile* file) const;
  // The voice to give up (-1: none); file not null: among its voices only.
  int Find3DSoundToStop(float& ratio, MilesLoadedFile* file);
  int Find2DSoundToStop();
  int GetLongestPlaying2DSoundForFile(MilesLoadedFile* file);
  int Find2DVictim(const MilesLoadedFile* file);
  bool Start2DSample(Miles2DSound* sound, int voice);
  bool Start3DSample(Miles3DSound* sound, int voice);
  void Release2DSample(int voice, Miles2DSound* next, bool drop);
  void Release3DSample(int voice, Miles3DSound* next, bool drop);
  Miles2DSound* Find2DSoundToStart();
  Miles3DSound* Find3DSoundToStart(MilesLoadedFile* file);
  void Remove2DVoice(int voice);
  void Remove3DVoice(int voice);
  Vector ListenerPosition();
  // Frame update steps.
  void HandOnOutOfHearingVoices();
  void GiveVoicesToWaitingSounds();
  void TestNextObstruction();
  // The obstruction of a sound at `at` heard from `from` (engine
  // coordinates): 0 without the trace or without geometry between them.
  float ObstructionBetween(const Vector& from, const Vector& at);
  template <class S>
  int ListFinished(DynamicArray<S*>& sounds, S** finished, int capacity);

  // Providers.
  void Enumerate3DSoundProviders();
  void Release3DSoundProvider();

  // Sounds.
  Miles2DSound* New2DSound(const char* name, unsigned char priority);
  Miles3DSound* New3DSound(const char* name, unsigned char priority);
  void Delete2DSound(Miles2DSound* sound);
  void Delete3DSound(Miles3DSound* sound);
  // Velocity in units per second to the library's direction and units per ms.
  void SendVelocity(SoundHandle object, const Vector& velocity);
  float NewSpeedFactor();

  SoundLibrary* ail;
  SoundClock* clock;
  std::unique_ptr<SoundLibrary> ownedLibrary;
  SoundObstruction* obstructionTrace = nullptr;

  DynamicArray<PrivilegedSound> privilegedSounds;
  AudioCallSink* recorder = nullptr;
  SoundHandle digitalDriver = 0;
  SoundHandle provider3D = 0;
  int32_t roomType = 0;
  float intensity3D = 1;
  float intensity2D = 1;
  bool providerHasRooms = false;
  bool noVoiceStarts = false;
  bool ignoreRestartInterval = false;
  SoundHandle listener = 0;
  float effectsVolume = 1;
  float streamingVolume = 1;
  float currentSpeed = 1;
  float targetSpeed = 1;
  uint32_t speedStartTick = 0;
  uint32_t speedEndTick = 0;
  float privilegedMultiplier = 1;
  float defaultLowPass = 1;
  float speedRandomizer = 0;
  float globalLowPass = 1;
  int32_t currentProvider = -1;
  bool speakersFlipped = false;
  bool defaultObstruction = false;
  DynamicArray<StreamingSound> streams;
  DynamicArray<int32_t> freeStreamSlots;
  DynamicArray<FedSound> feeds;
  // Name to position in files, full width: the table is not limited to
  // 65536 names.
  HashMap<int32_t, 64> fileIndex;
  DynamicArray<MilesLoadedFile*> files;
  int32_t filesInMemory = 0;
  int32_t maxFilesInMemory = 128;
  DynamicArray<SoundHandle> voices2D;
  DynamicArray<Miles2DSound*> voiceOwners2D;
  int32_t voiceLimit2D = -1;
  DynamicArray<Miles2DSound*> sounds2D;
  PtrMap<Miles2DSound> handles2D;
  int32_t nextHandle2D = 0;
  DynamicArray<SoundHandle> voices3D;
  DynamicArray<Miles3DSound*> voiceOwners3D;
  int32_t voiceLimit3D = -1;
  DynamicArray<Miles3DSound*> sounds3D;
  PtrMap<Miles3DSound> handles3D;
  int32_t nextHandle3D = 0;
  DynamicArray<SoundHandle> providers;
  DynamicArray<String> providerNames;
  int32_t defaultVoiceLimit = 100;
  uint32_t defaultRestartInterval = 0;
  float falloffSpeed = 0.5f;
  bool startedOk = false;
  String startError;
  float obstructionRiseTime = 0;
  float obstructionFallTime = 0;
  float obstructionReserved = 0.5f;
  float obstructionNearLevel = 1;
  float obstructionFarLevel = 1;
  float obstructionNearDistance = 14;
  float obstructionFarDistance = 100;
  DynamicArray<PauseLevel*> pauseStack;
  DynamicArray<int32_t> freePauseLevels;
  int32_t saveGamePauseLevel = -1;
  // While a save holds the sounds: the level a loaded save left waiting,
  // taken out of the stack whole, its number, and the save's own level as
  // it was before that level joined it (SaveGame_PauseSounds).
  PauseLevel* waitingLevel = nullptr;
  int32_t waitingLevelNumber = -1;
  PauseLevel saveLevelAlone;
};

// Recorder arguments by type, in the opcode's order.
inline AudioCallArg ToCallArg(int value) { return AudioCallArg::Int(value); }
inline AudioCallArg ToCallArg(unsigned char value) { return AudioCallArg::Byte(value); }
inline AudioCallArg ToCallArg(bool value) { return AudioCallArg::Bool(value); }
inline AudioCallArg ToCallArg(float value) { return AudioCallArg::Float(value); }
inline AudioCallArg ToCallArg(double value) { return AudioCallArg::Float(value); }
inline AudioCallArg ToCallArg(const char* text) { return AudioCallArg::Text(text); }
inline AudioCallArg ToCallArg(const String& text) { return AudioCallArg::Text(text.AsChar()); }
inline AudioCallArg ToCallArg(const Vector& v) { return AudioCallArg::Vec(v); }

template <class... A>
void MilesEngine::Record(uint8_t opcode, const A&... args) {
  if (!recorder) return;
  const AudioCallArg list[] = {ToCallArg(args)..., AudioCallArg::Int(0)};
  recorder->RecordCall(opcode, list, int(sizeof...(A)));
}

// The running engine's sound engine; null without one (a dedicated server,
// a sound library that did not start).
extern EngineLink<MilesEngine> GEngineSound;
inline MilesEngine* EngineSound() { return GEngineSound.Get(); }
