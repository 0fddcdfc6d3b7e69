#pragma once
// Miles2DSound and Miles3DSound: the logical sounds of the sound engine.
//
// Scripts and entities address a logical sound by its handle; the sound
// exists, plays, fades and keeps time whether or not it holds one of the
// engine's few real voices. A playing sound without a voice is virtual: it
// keeps its timeline in startTick and duration, so that when the engine
// later hands it a voice (StartOnVoice) it starts at the sample position and
// with the loops still to play that it would have reached.
//
// Timeline: the sound's position at startTick is samplePosition (0 after
// Play, the kept position after Resume); every later position follows from
// the time since startTick at the sound's speed. Positions are byte offsets
// into the file's decoded 16-bit data and always fall on a frame (channels x
// 2 bytes). Periods and offsets are computed in 64 bits.
//
// The engine (MilesEngine) creates and owns sounds, gives them voices and
// takes them away (StartOnVoice / StopVoice), and calls Detach before it
// deletes one. A sound's file is shared with every sound of the same name;
// the sound counts itself among the file's users from creation to Detach.
//
// Save/Load write and read the sound's record of the saved audio state:
//
//   2D record                            3D record
//   uint16  tag 0x5E57                   uint16  tag 0x5E58
//   int32   handle                       int32   handle
//   int32   samplePosition               int32   samplePosition
//   float   volume                       int32+bytes file name
//   int32+bytes file name                uint8   flags
//   uint8   priority                     uint8   priority
//   int32   loopCount                    int32   loopCount
//   uint8   flags                        float   minDistance, maxDistance
//   uint32  now - startTick              3 x float position, face, up, velocity
//   int32   duration                     uint32  now - startTick
//   float   targetVolume                 int32   duration
//   uint32  now - volumeEndTick          float   volume, targetVolume
//   uint32  now - volumeTick             uint32  now - volumeEndTick, now - volumeTick
//   float   ownReverb, reverb,           float   ownEffectsLevel, effectsLevel,
//           targetReverb                         targetEffectsLevel
//   uint32  now - reverbEndTick,         uint32  now - effectsEndTick, now - effectsTick
//           now - reverbTick             float   obstruction, targetObstruction
//   float   ownLowPass, speedFactor      uint32  now - obstructionEndTick,
//   uint8   1 when in a pause level              now - obstructionTick
//   int32   (if 1) that level's number   float   ownLowPass, speedFactor
//   uint8   (if 1) the forget byte kept  uint8, int32, uint8  pause level, as 2D
//
// The file name is an int32 count (terminating zero included) and the bytes;
// a sound without a file writes count 1 and one zero byte. Ticks are stored
// as ages and read back as now - age (0 when the age is greater than now).
// Load reads a whole record before it changes anything and refuses one that
// is cut short, holds a float that is not finite or a speed factor that is
// not positive, or names a pause level that does not exist.

#include <cstdint>

#include "core/base/DynamicArray.h"
#include "core/base/String.h"
#include "core/math/Vector.h"
#include "platform/sound/SoundLibrary.h"

class GFile;
class MilesEngine;
struct MilesLoadedFile;
struct PauseLevel;

// The engine's z axis points the other way from the sound library's: every
// position, direction and velocity crosses with z negated.
inline SoundVector ToLibrary(const Vector& v) { return {v.x, v.y, -v.z}; }
inline Vector FromLibrary(const SoundVector& v) { return Vector(v.x, v.y, -v.z); }

// A value moving linearly toward a target between two ticks.
struct SoundFade {
  float current = 1;
  float target = 1;
  uint32_t endTick = 0;
  uint32_t tick = 0;  // last step

  // Clamps value to 0-1; a fade of 0 s (or less) sets the current value too.
  void Start(float value, float seconds, uint32_t now);
  void Step(uint32_t now);
};

class MilesSound {
  friend class MilesEngine;

 public:
  enum Flags : uint8_t {
    kForget = 0x01,  // deleted once finished
    kPlaying = 0x02,
    kPrivileged = 0x04,
    kSameSpeed = 0x08,  // ignores the world's speed and low pass
    kDontSave = 0x10,
    kObstructable = 0x20,  // 3D only
  };

  MilesSound(const MilesSound&) = delete;
  MilesSound& operator=(const MilesSound&) = delete;
  virtual ~MilesSound() = default;

  bool Is3D() const { return is3D_; }

  void Play();
  void Pause();
  void Resume();
  void SetLoopCount(int loops);
  // With a voice, the loops it still has to play (kept by a 2D sound); else
  // the sound's own count for 2D and 0 for 3D.
  int GetLoopCount();
  bool IsPlaying();
  virtual void SetVolume(float volume, float fadeSeconds);
  void UpdateVolumeFade();
  virtual void SetLowPass(float value) = 0;
  void SetAlwaysSameSpeed(bool same);
  // The sound's own pitch factor; below 0.001 counts as 0.001, and a value
  // that is not finite changes nothing. The time already played is
  // rescaled so that the sound goes on from where it stands.
  void SetSoundSpeed(float speed);
  // The timeline after the sound's speed changed by ratio (new / old): the
  // time played and the time left stretch so that the sound goes on from
  // the position it reached.
  void RescaleTimeline(double ratio);
  // The voice's rate again from the file, the sound's factor and the
  // world's speed (nothing without a voice).
  void ApplyPlaybackRate();

  // Voice management (MilesEngine only).
  bool StartOnVoice(int voiceIndex);
  void StopVoice();
  void Detach();

  // The current volume times the engine's effects volume (and its
  // privileged multiplier, when privileged sounds exist and this is not one).
  float AppliedVolume() const;
  // One pass of the file in ms at the current speed (0 when unknown).
  int64_t PeriodMs(const SoundInfo& info) const;

  uint8_t flags = 0;
  int32_t handle;
  uint8_t priority = 0;
  int32_t voice = -1;
  int32_t samplePosition = 0;
  MilesLoadedFile* file;
  int32_t loopCount = 1;
  uint32_t startTick = 0;
  int32_t duration = 0;  // ms from startTick; -1 endless
  MilesEngine* engine;
  SoundFade volumeFade;
  float ownLowPass;
  float speedFactor;

 protected:
  MilesSound(bool is3D, MilesLoadedFile* file, MilesEngine* engine, int handle);

  SoundHandle VoiceHandle() const;
  SoundLibrary& Library() const;
  uint32_t Now() const;
  float Speed() const;
  // The file's rate x speedFactor x the world's speed (unless the sound
  // keeps its own), as the voice takes it.
  int PlaybackRate(const SoundInfo& info) const;
  // The file's information: read afresh from its data for a 2D sound in
  // Play and Resume, else the file's stored copy. False without a file.
  bool Info(SoundInfo& info, bool fresh) const;
  int64_t PositionMs(const SoundInfo& info) const;
  void SetTimeline(bool fresh);
  // The pause level holding this sound (its number and forget byte), or -1.
  int32_t PauseLevelOf(uint8_t& forget) const;

  // Kind-specific steps of StartOnVoice and StopVoice.
  virtual void ApplyLowPassOnVoice(SoundHandle voice) = 0;
  virtual void ApplyGeometry(SoundHandle) {}
  virtual void ApplyObstruction(SoundHandle) {}
  virtual void ApplyRoomLevel(SoundHandle voice) = 0;
  virtual void ReadBackVoice(SoundHandle) {}

  void RequestVoice();
  void ReleaseVoice();
  void SetOwner(int voiceIndex, bool own);

 private:
  const bool is3D_;
  bool detached_ = false;
};

class Miles2DSound : public MilesSound {
 public:
  // Enters itself in the engine's 2D handle map when handle is not -1.
  Miles2DSound(MilesLoadedFile* file, MilesEngine* engine, int handle);
  ~Miles2DSound() override;

  void SetReverb(float level, float fadeSeconds);
  void UpdateReverbFade();
  void SetLowPass(float value) override;

  bool Save(GFile* out);
  bool Load(GFile* in);
  // Reads a record as Load does, its pause level checked against the
  // stack given, and drops it: whether Load would take it.
  static bool CheckRecord(GFile* in, uint32_t now, const DynamicArray<PauseLevel*>& stack);

  float ownReverb = 1;
  SoundFade reverbFade;
  float appliedLowPass = 1;

 private:
  void ApplyLowPassOnVoice(SoundHandle voice) override;
  void ApplyRoomLevel(SoundHandle voice) override;
};

class Miles3DSound : public MilesSound {
 public:
  Miles3DSound(MilesLoadedFile* file, MilesEngine* engine, int handle);
  ~Miles3DSound() override;

  void SetVolume(float volume, float fadeSeconds) override;
  void SetEffectsLevel(float level, float fadeSeconds);
  void UpdateReverbFade();  // the effects level's fade
  void SetObstruction(float level, float fadeSeconds);
  void UpdateObstructionFade();
  void SetLowPass(float value) override;

  void SetDistances(float minDistance, float maxDistance);
  void SetPosition(const Vector& position);
  void SetOrientation(const Vector& face, const Vector& up);
  void SetVelocity(const Vector& velocity);
  void GetDistances(float& minDistance, float& maxDistance);
  Vector GetPosition();
  void GetOrientation(Vector& face, Vector& up);
  Vector GetVelocity();

  bool Save(GFile* out);
  bool Load(GFile* in);
  // As Miles2DSound::CheckRecord.
  static bool CheckRecord(GFile* in, uint32_t now, const DynamicArray<PauseLevel*>& stack);

  float ownEffectsLevel = 1;
  SoundFade effectsFade;
  SoundFade obstructionFade{0, 0, 0, 0};
  float minDistance = 0.01f;
  float maxDistance = 100.0f;
  Vector position{0, 0, 0};
  Vector faceDirection{0, 0, 1};
  Vector upDirection{0, 1, 0};
  Vector velocity{0, 0, 0};
  float appliedOcclusion = 1;

 private:
  void ApplyLowPassOnVoice(SoundHandle voice) override;
  void ApplyGeometry(SoundHandle voice) override;
  void ApplyObstruction(SoundHandle voice) override;
  void ApplyRoomLevel(SoundHandle voice) override;
  void ReadBackVoice(SoundHandle voice) override;
  void SendVelocity(SoundHandle voice);
  float ObstructionLevel();
};
