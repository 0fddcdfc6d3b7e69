#pragma once
// Sound: the world entity that emits sound (kind 11).
//
// It holds at most one engine sound at a time (a 2D or a 3D handle of the
// sound engine), picks its file at random from its name, a list of sound
// names separated by ";" (each "../Data/Sounds/<name>.wav"), follows its
// entity's position (and the velocity of the body of the entity it is
// attached to), can fade in, replays after a random interval or loops, and
// deletes itself after a one-shot play. The world makes it with or without
// a sound engine (GameSoundEngine): without one it plays nothing (a
// one-shot is done at once) but keeps its settings and its place in saves,
// so a game's entities keep their ids whether the machine has sound output
// or not. The SND library sets it up and drives it.
//
// replay: repeatInterval > 0 plays again every interval (plus up to
// repeatRandom seconds); 0 loops (one endless sound for a single name, a new
// pick at each end for a list); < 0 is a one-shot, which deletes the entity
// after it played when flag kDeleteWhenDone is set, and plays again at each
// end (until Stop) when it is clear. A one-shot 3D sound farther than twice
// its hearing distance from the camera (the listener without a view) is not
// made at all.
//
// Record (SaveEntity writes all of it; the world's loader reads up to the
// creation flag and LoadEntity the rest): int32 kind 11, the file name and the
// name as strings (int32 count with the terminator, then the bytes),
// float 1.0, uint8 0, uint16 tag 0x5E56, the entity's base record, ten
// floats (volumePercent, extraSetting, repeatInterval, repeatRandom,
// minDistance, maxDistance, repeatTimer, fadeTime, velocityScale,
// fadeRemaining), currentFile as a string, uint8 soundFlags, a chunk header
// (int32 0, int32 its own file position, int32 the chunk's size counted
// from there), uint8 1 when an engine sound is held and then that sound's
// record (the engine's saved sound record, 2D or 3D). LoadEntity reads and
// checks everything before the engine's record (the base record, finite
// values, a chunk that covers what was read and ends inside the file)
// before it changes anything: a record it refuses leaves the sound as it
// was. The engine sounds an entity makes are marked don't-save: the saved
// audio state leaves them to this record. Main thread only.

#include <cstdint>

#include "core/base/String.h"
#include "world/entities/Entity.h"

class MilesEngine;

class Sound : public Entity {
 public:
  enum Flags : uint8_t {
    k3D = 0x01,
    kObstructed = 0x02,
    kStopped = 0x08,
    kDeleteWhenDone = 0x10,
  };
  static constexpr uint16_t kRecordTag = 0x5E56;

  // A stopped 3D one-shot that deletes itself, holding no engine sound
  // (obstructed when the engine's default says so), never drawn.
  Sound();
  // Stops and deletes the engine sound it holds.
  ~Sound() override;

  // A list of names longer than the entity's record holds
  // (kEntityRecordTextCount) sets nothing up (a line in the log says so).
  void Setup2D(const char* names, float volume, float extra);
  void Setup3D(const char* names, float minimum, float maximum, float interval, float random,
               bool replayWhenFinished);
  // Plays a new pick from the list; fadeSeconds > 0 fades in from silence
  // (a time that is not finite fades nothing). The sound held before plays
  // out (when it still plays) or goes.
  void Play(float fadeSeconds);
  // Ends replaying; a 3D engine sound stops, a 2D one plays to its end.
  // Nothing at all without an engine sound.
  void Stop();
  // The 3D engine handle, -1 for a 2D sound or none.
  int GetSound3DIndex() const { return (soundFlags & k3D) ? soundHandle : -1; }
  void SetVelocityScaleFactor(float factor) { velocityScale = factor; }

  void Tick(float seconds) override;
  void EnableDraw(bool) override {}
  bool ReadSavedRecord(GFile* file, RecordPass pass) override;
  bool SaveEntity(GFile* file) override;
  void SetPosition(const Vector& newPosition) override;
  void UpdateTransform(bool updateWorld) override;

  int32_t soundHandle = -1;
  float volumePercent = 100;
  float extraSetting = 0;
  float repeatInterval = 0;
  float repeatRandom = 0;
  float minDistance = 5;
  float maxDistance = 10;
  float repeatTimer = 0;
  float fadeTime = -1;
  float velocityScale = 1;
  float fadeRemaining = 0;
  uint8_t soundFlags = k3D | kStopped | kDeleteWhenDone;
  String currentFile;

 protected:
  // Lets go of the engine sound: one still playing is forgotten (it plays
  // out and deletes itself) unless now; otherwise stopped and deleted.
  void Release(bool now);

 private:
  // The list as the entity's name; false (and a line) when it is too long.
  bool TakeNames(const char* names);
  void FollowEntity(MilesEngine* engine);
  void DeleteLater();
};

// The sound entity of an entity, null for every other kind.
inline Sound* AsSoundEntity(Entity* entity) {
  return entity && entity->kind == kEntitySound ? static_cast<Sound*>(entity) : nullptr;
}

class Entity;
class World;
struct EntityCreateArgs;

// The world's maker of sound entities (World::SetEntityMaker). The engine's wiring installs it
// (system/wiring/EngineWiring.cpp).
Entity* MakeSound(World& world, EntityCreateArgs& args);
