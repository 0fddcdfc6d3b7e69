#include "worldsound/SoundEntity.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "audio/engine/GameSoundEngine.h"
#include "audio/engine/MilesEngine.h"
#include "core/base/EngineRand.h"
#include "core/files/GFile.h"
#include "core/files/ReadRefusal.h"
#include "core/system/diagnostics/EngineLog.h"
#include "world/entities/EntityRecords.h"
#include "render/camera/Camera.h"
#include "world/registry/RenderScriptLink.h"
#include "world/World.h"
#include "world/registry/WorldPhysicsLink.h"

// The world makes sounds with or without a sound engine: one without plays
// nothing but keeps its settings, its id and its place in saves, so that a
// game makes the same entities under the same ids whether the machine has
// sound output or not (a save names its entities by id and loads into the
// level its game set up again).
Entity* MakeSound(World&, EntityCreateArgs& args) {
  auto* sound = new Sound;
  sound->SetFileAndName(args.fileName, args.fileLength, args.name, args.nameLength);
  return sound;
}

namespace {

bool Put(GFile* file, const void* data, int n) { return file->Write(data, n) == n; }

template <class T>
bool Get(GFile* file, T& out) {
  return file->Read(&out, int(sizeof(T))) == int(sizeof(T));
}

}  // namespace

Sound::Sound() : Entity(kEntitySound) {
  if (MilesEngine* engine = GameSoundEngine())
    if (engine->GetDefaultObstruction()) soundFlags |= kObstructed;
  flags |= kEntityHidden;
}

Sound::~Sound() {
  if (soundHandle != -1) {
    if (MilesEngine* engine = GameSoundEngine()) {
      if (soundFlags & k3D) {
        engine->Sound3D_Stop(soundHandle);
        engine->Sound3D_Delete(soundHandle);
      } else {
        engine->Sound2D_Stop(soundHandle);
        engine->Sound2D_Delete(soundHandle);
      }
    }
    soundHandle = -1;
  }
}

bool Sound::TakeNames(const char* names) {
  String list(names ? names : "");
  // The list is the entity's name, which its save record holds.
  if (!FitsEntityRecord(list)) {
    GEngineLog.Print("sound entity %d: a list of sounds of %d bytes is not set up (at most %d)", id,
                     list.Len(), kEntityRecordTextCount - 1);
    return false;
  }
  name = static_cast<String&&>(list);
  return true;
}

void Sound::Setup2D(const char* names, float volume, float extra) {
  if (!TakeNames(names)) return;
  soundFlags &= uint8_t(~k3D);
  volumePercent = volume;
  extraSetting = extra;
}

void Sound::Setup3D(const char* names, float minimum, float maximum, float interval, float random,
                    bool replayWhenFinished) {
  if (!TakeNames(names)) return;
  soundFlags |= k3D;
  minDistance = minimum;
  maxDistance = maximum;
  repeatInterval = interval;
  repeatRandom = random;
  if (replayWhenFinished)
    soundFlags &= uint8_t(~kDeleteWhenDone);
  else
    soundFlags |= kDeleteWhenDone;
}

void Sound::Release(bool now) {
  if (soundHandle == -1) return;
  if (MilesEngine* engine = GameSoundEngine()) {
    if (soundFlags & k3D) {
      if (!now && engine->Sound3D_IsPlaying(soundHandle)) {
        engine->Sound3D_Forget(soundHandle);
      } else {
        engine->Sound3D_Stop(soundHandle);
        engine->Sound3D_Delete(soundHandle);
      }
    } else {
      if (!now && engine->Sound2D_IsPlaying(soundHandle)) {
        engine->Sound2D_Forget(soundHandle);
      } else {
        engine->Sound2D_Stop(soundHandle);
        engine->Sound2D_Delete(soundHandle);
      }
    }
  }
  soundHandle = -1;
}

void Sound::DeleteLater() {
  World* owner = GetRegistry() ? GetRegistry() : GetWorld();
  if (owner) owner->DeleteEntityDelayed(this);
}

void Sound::Play(float fadeSeconds) {
  Release(false);
  soundFlags &= uint8_t(~kStopped);
  // A fade that is not a finite number is none (the record keeps it).
  fadeTime = fadeRemaining = std::isfinite(fadeSeconds) ? fadeSeconds : -1.0f;
  MilesEngine* engine = GameSoundEngine();
  DynamicArray<String> names;
  String::Tokenize(name.AsChar() ? name.AsChar() : "", ";", names);
  // An empty list has nothing to pick: nothing sounds.
  if (!engine || names.Size() == 0) return;
  currentFile = names[EngineRand() % names.Size()];
  const String path = String::Sprintf("../Data/Sounds/%s.wav", currentFile.AsChar());
  const bool list = name.AsChar() && std::strchr(name.AsChar(), ';');
  const int loops = repeatInterval == 0 && !list ? 0 : 1;
  const float volume = fadeSeconds > 0 ? 0.0f : volumePercent * 0.01f;
  if (soundFlags & k3D) {
    if (loops == 1) {
      // Far beyond hearing nothing is made; a one-shot then goes at once.
      Camera* camera = GetRenderScriptLink()->GetActiveCamera();
      const Vector from = camera ? camera->GetPosition() : engine->GetPlayerPosition();
      if ((GetWorldPosition() - from).Length() > 2 * maxDistance) {
        if (repeatInterval < 0) DeleteLater();
        return;
      }
    }
    soundHandle = engine->Sound3D_CreateEx(path.AsChar(), 0, true, float(loops), GetWorldPosition(),
                                           minDistance, maxDistance, volume, true, true,
                                           (soundFlags & kObstructed) != 0, 1.0f);
    return;
  }
  soundHandle = engine->Sound2D_Create(path.AsChar(), 0);
  if (soundHandle == -1) return;
  engine->Sound2D_SetDontSave(soundHandle);
  engine->Sound2D_SetLoopCount(soundHandle, loops);
  engine->Sound2D_SetVolume(soundHandle, volume, 0);
  engine->Sound2D_NoSpeedRandomize(soundHandle);
  engine->Sound2D_Play(soundHandle);
}

void Sound::Stop() {
  if (soundHandle == -1) return;
  if (soundFlags & k3D)
    if (MilesEngine* engine = GameSoundEngine()) engine->Sound3D_Stop(soundHandle);
  soundFlags |= kStopped;
}

void Sound::Tick(float seconds) {
  MilesEngine* engine = GameSoundEngine();
  if (fadeRemaining > 0 && soundHandle != -1) {
    fadeRemaining -= seconds;
    float volume = volumePercent * 0.01f - fadeRemaining / fadeTime;
    if (fadeRemaining < 0) {
      volume = volumePercent * 0.01f;
      fadeRemaining = -1;
    }
    if (engine) {
      if (soundFlags & k3D)
        engine->Sound3D_SetVolume(soundHandle, volume, 0);
      else
        engine->Sound2D_SetVolume(soundHandle, volume, 0);
    }
  }
  if (repeatInterval > 0) {
    repeatTimer -= seconds;
    if (repeatTimer <= 0) {
      Play(-1);
      repeatTimer = repeatInterval + float(EngineRand()) / float(EngineRandMax) * repeatRandom;
    }
    return;
  }
  if (soundFlags & kStopped) return;
  // Without a sound engine nothing plays: a one-shot is done at once.
  if (!engine) {
    if (repeatInterval < 0 && (soundFlags & kDeleteWhenDone)) DeleteLater();
    return;
  }
  if (soundHandle == -1) return;
  const bool playing = (soundFlags & k3D) ? engine->Sound3D_IsPlaying(soundHandle)
                                          : engine->Sound2D_IsPlaying(soundHandle);
  if (playing) return;
  if (repeatInterval < 0 && (soundFlags & kDeleteWhenDone))
    DeleteLater();
  else
    Play(-1);
}

void Sound::FollowEntity(MilesEngine* engine) {
  if (!engine || !(soundFlags & k3D) || soundHandle == -1) return;
  engine->Sound3D_SetPosition(soundHandle, GetWorldPosition());
}

void Sound::SetPosition(const Vector& newPosition) {
  Entity::SetPosition(newPosition);
  FollowEntity(GameSoundEngine());
}

// A 3D sound on an entity with a body moves with that body's velocity (for
// the Doppler shift), scaled by the sound's factor.
void Sound::UpdateTransform(bool) {
  Entity::UpdateTransform(false);
  MilesEngine* engine = GameSoundEngine();
  FollowEntity(engine);
  if (!engine || !(soundFlags & k3D) || soundHandle == -1) return;
  const Entity* holder = GetParent();
  const PhysicsObject* body = holder ? holder->GetPhysicsObject() : nullptr;
  if (body)
    engine->Sound3D_SetVelocity(soundHandle,
                                GetWorldPhysicsLink().ObjectVelocity(body) * velocityScale);
}

bool Sound::SaveEntity(GFile* file) {
  // A head that cannot be written would leave the rest misread.
  if (!WriteEntityRecordHead(file, *this, 1.0f, 0, kRecordTag)) return false;
  const float values[10] = {volumePercent, extraSetting, repeatInterval, repeatRandom,
                            minDistance,   maxDistance,  repeatTimer,    fadeTime,
                            velocityScale, fadeRemaining};
  bool ok = Put(file, values, int(sizeof(values)));
  ok = ok && SaveString(*file, currentFile) && Put(file, &soundFlags, 1);
  const int64_t start = file->Tell();
  int32_t header[3] = {0, int32_t(start), 0};
  ok = ok && Put(file, header, int(sizeof(header)));
  const uint8_t held = soundHandle != -1 ? 1 : 0;
  ok = ok && Put(file, &held, 1);
  if (!ok) return false;
  if (held) {
    MilesEngine* engine = GameSoundEngine();
    const bool saved = engine && ((soundFlags & k3D) ? engine->Sound3D_Save(soundHandle, file)
                                                     : engine->Sound2D_Save(soundHandle, file));
    if (!saved) return false;
  }
  const int64_t end = file->Tell();
  header[2] = int32_t(end - start);
  if (file->Seek(start + 4, SEEK_SET) != 0) return false;
  ok = Put(file, &header[1], 8);
  file->Seek(end, SEEK_SET);
  return ok;
}

bool Sound::ReadSavedRecord(GFile* file, RecordPass pass) {
  if (!file) return false;
  // The whole record is read and checked before anything changes, the
  // base record included.
  uint16_t tag = 0;
  EntityRecord base;
  if (!Get(file, tag) || tag != kRecordTag || !ReadEntityRecord(file, base)) return false;
  float values[10];
  if (file->Read(values, int(sizeof(values))) != int(sizeof(values))) return false;
  for (const float value : values)
    if (!FiniteOrNoted(value)) return false;
  String readFile;
  uint8_t readFlags = 0, held = 0;
  int32_t header[3];
  if (!ReadSizedString(*file, readFile) || !Get(file, readFlags) || !Get(file, header) ||
      !Get(file, held) || held > 1)
    return false;
  // The chunk must cover what was read of it and end inside the file.
  const int64_t chunkEnd = int64_t(header[1]) + header[2];
  if (header[0] != 0 || header[1] < 0 || header[2] < 13 || chunkEnd < file->Tell() ||
      chunkEnd > file->GetSize())
    return false;
  // The sound engine's record in the chunk is not checked: one the engine
  // refuses leaves the entity without its sound, as one without an engine.
  if (pass == RecordPass::kCheck)
    return CanTakeEntityRecord(base) && (!held || file->Seek(chunkEnd, SEEK_SET) == 0);
  if (!ApplyEntityRecord(base)) return false;
  volumePercent = values[0];
  extraSetting = values[1];
  repeatInterval = values[2];
  repeatRandom = values[3];
  minDistance = values[4];
  maxDistance = values[5];
  repeatTimer = values[6];
  fadeTime = values[7];
  velocityScale = values[8];
  fadeRemaining = values[9];
  currentFile = readFile;
  soundFlags = readFlags;
  Release(true);
  if (held) {
    if (MilesEngine* engine = GameSoundEngine())
      soundHandle =
          (soundFlags & k3D) ? engine->Sound3D_Create(file) : engine->Sound2D_Create(file);
    // Whatever the engine read (or without one), the record ends where its
    // chunk says.
    file->Seek(chunkEnd, SEEK_SET);
  }
  return true;
}
