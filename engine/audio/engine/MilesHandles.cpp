// MilesEngine's sound handles: creation with its options and the
// operations scripts, entities and the demo replay call by handle. Every
// operation with an opcode reports it to the recorder before it looks the
// handle up, so a replay repeats calls on handles that no longer exist as
// calls that do nothing.
#include <cmath>

#include "audio/engine/MilesEngine.h"
#include "core/script/ScriptNumbers.h"

// ---------------------------------------------------------------- creation

Miles2DSound* MilesEngine::New2DSound(const char* name, unsigned char priority) {
  // Without a digital driver no file is prepared and no handle number is used up.
  if (!digitalDriver) return nullptr;
  MilesLoadedFile* file = PrepareSample(name);
  if (!file) return nullptr;
  // The number is taken once the file is ready, so a failed creation leaves no gap. 2D and 3D
  // sounds count separately, so the same number can name one of each, and a handle has meaning
  // only with the calls of its own kind.
  auto* sound = new Miles2DSound(file, this, nextHandle2D++);
  sound->priority = priority;
  sounds2D.Add(sound);
  return sound;
}

// Makes no test for a driver or provider itself: Sound3D_Create and Sound3D_CreateEx check
// provider3D before they call it.
Miles3DSound* MilesEngine::New3DSound(const char* name, unsigned char priority) {
  MilesLoadedFile* file = PrepareSample(name);
  if (!file) return nullptr;
  auto* sound = new Miles3DSound(file, this, nextHandle3D++);
  sound->priority = priority;
  sounds3D.Add(sound);
  return sound;
}

// The call is recorded before New2DSound tests the driver and the file, so a creation that returns
// -1 is in the recording too.
int MilesEngine::Sound2D_Create(const char* name, unsigned char priority) {
  Record(21, name, priority);
  Miles2DSound* sound = New2DSound(name, priority);
  return sound ? sound->handle : -1;
}

int MilesEngine::Sound3D_Create(const char* name, unsigned char priority) {
  // Unlike the 2D creation, a call made without a provider returns before it is recorded.
  if (!provider3D) return -1;
  Record(36, name, priority);
  Miles3DSound* sound = New3DSound(name, priority);
  return sound ? sound->handle : -1;
}

// Restores a saved sound. It starts with no file and handle -1, and Load has to fill in the rest,
// so the handle returned is the one the sound holds after loading and not one drawn from
// nextHandle2D here. Nothing is recorded.
int MilesEngine::Sound2D_Create(GFile* in) {
  auto* sound = new Miles2DSound(nullptr, this, -1);
  if (!sound->Load(in)) {
    delete sound;
    return -1;
  }
  // The sound joins the list only after a successful load, so passes over sounds2D do not meet a
  // half-read one.
  sounds2D.Add(sound);
  return sound->handle;
}

// Works as the 2D load does, with the 3D list and handles.
int MilesEngine::Sound3D_Create(GFile* in) {
  auto* sound = new Miles3DSound(nullptr, this, -1);
  if (!sound->Load(in)) {
    delete sound;
    return -1;
  }
  sounds3D.Add(sound);
  return sound->handle;
}

int MilesEngine::Sound2D_CreateEx(const char* name, unsigned char priority, float volume,
                                  bool alwaysSameSpeed, bool noSpeedRandomize, bool playAndForget,
                                  float reverb, bool dontSave) {
  Record(22, name, priority, volume, alwaysSameSpeed, noSpeedRandomize, playAndForget, reverb,
         dontSave);
  Miles2DSound* sound = New2DSound(name, priority);
  if (!sound) return -1;
  sound->SetVolume(volume, 0);
  // The world's speed and low pass skip sounds flagged kSameSpeed, so such a sound is also given a
  // fully open cut-off of its own.
  if (alwaysSameSpeed) {
    sound->SetAlwaysSameSpeed(true);
    sound->SetLowPass(1.0f);
  }
  // A factor of 1 takes the random spread out of this sound's speed; it is set before Play so that
  // the start already uses it.
  if (noSpeedRandomize) sound->speedFactor = 1.0f;
  // The sound keeps the level it was given, and the scaled one is what gets applied: reverb 0.5
  // with intensity2D 0.4 stores 0.5 and sets 0.2.
  sound->ownReverb = reverb;
  sound->SetReverb(reverb * intensity2D, 0);
  if (dontSave) sound->flags |= MilesSound::kDontSave;
  if (playAndForget) {
    // The flag has to be set before the start, so that the sound is already marked for deletion
    // after playing when it begins.
    sound->flags |= MilesSound::kForget;
    sound->Play();
  }
  return sound->handle;
}

int MilesEngine::Sound3D_CreateEx(const char* name, unsigned char priority, bool play, float loops,
                                  const Vector& position, float minDistance, float maxDistance,
                                  float volume, bool noSpeedRandomize, bool dontSave,
                                  bool obstructable, float reverb) {
  if (!provider3D) return -1;
  Record(37, name, priority, play, loops, position, minDistance, maxDistance, volume,
         noSpeedRandomize, dontSave, obstructable, reverb);
  Miles3DSound* sound = New3DSound(name, priority);
  if (!sound) return -1;
  // The loop count arrives as a float and is turned into an integer here, while
  // Sound3D_SetLoopCount takes an integer directly.
  sound->SetLoopCount(ScriptNumberToInt(loops));
  sound->SetPosition(position);
  sound->SetDistances(minDistance, maxDistance);
  sound->SetVolume(volume, 0);
  // A reverb that is not finite is no error: the sound keeps the effects level it was built with.
  if (std::isfinite(reverb)) {
    sound->ownEffectsLevel = reverb;
    sound->SetEffectsLevel(reverb * intensity3D, 0);
  }
  if (noSpeedRandomize) sound->speedFactor = 1.0f;
  if (dontSave) sound->flags |= MilesSound::kDontSave;
  // Both cases write the flag, so the argument overrides whatever the new sound started with.
  if (obstructable)
    sound->flags |= MilesSound::kObstructable;
  else
    sound->flags &= uint8_t(~MilesSound::kObstructable);
  // Play comes last, so the sound starts with its position, distances, volume and flags in place.
  if (play) sound->Play();
  return sound->handle;
}

// ---------------------------------------------------------------- 2D handles

void MilesEngine::Sound2D_Play(int h) {
  Record(23, h);
  if (Miles2DSound* sound = Find2DSound(h)) sound->Play();
}

void MilesEngine::Sound2D_PlayAndForget(int h) {
  Record(24, h);
  if (Miles2DSound* sound = Find2DSound(h)) {
    sound->flags |= MilesSound::kForget;
    sound->Play();
  }
}

void MilesEngine::Sound2D_Resume(int h) {
  Record(25, h);
  if (Miles2DSound* sound = Find2DSound(h)) sound->Resume();
}

// Stopping is a pause: the sound and its handle stay, and Sound2D_Resume can be called on it.
// Sound2D_Delete is the call that frees it.
void MilesEngine::Sound2D_Stop(int h) {
  Record(26, h);
  if (Miles2DSound* sound = Find2DSound(h)) sound->Pause();
}

// Changes only the flag; a sound that is playing plays on.
void MilesEngine::Sound2D_Forget(int h) {
  Record(27, h);
  if (Miles2DSound* sound = Find2DSound(h)) sound->flags |= MilesSound::kForget;
}

void MilesEngine::Sound2D_Delete(int h) {
  Record(28, h);
  if (Miles2DSound* sound = Find2DSound(h)) Delete2DSound(sound);
}

void MilesEngine::Sound2D_SetDontSave(int h) {
  Record(29, h);
  if (Miles2DSound* sound = Find2DSound(h)) sound->flags |= MilesSound::kDontSave;
}

void MilesEngine::Sound2D_SetLoopCount(int h, int loops) {
  Record(30, h, loops);
  if (Miles2DSound* sound = Find2DSound(h)) sound->SetLoopCount(loops);
}

void MilesEngine::Sound2D_SetVolume(int h, float volume, float fadeSeconds) {
  Record(31, h, volume, fadeSeconds);
  if (Miles2DSound* sound = Find2DSound(h)) sound->SetVolume(volume, fadeSeconds);
}

// Sets the factor without applying a new playback rate here, so a voice already playing is not
// retuned by this call itself.
void MilesEngine::Sound2D_NoSpeedRandomize(int h) {
  Record(32, h);
  if (Miles2DSound* sound = Find2DSound(h)) sound->speedFactor = 1.0f;
}

void MilesEngine::Sound2D_SetSoundSpeed(int h, float speed) {
  Record(33, h, speed);
  if (Miles2DSound* sound = Find2DSound(h)) sound->SetSoundSpeed(speed);
}

void MilesEngine::Sound2D_SetAlwaysSameSpeed(int h, bool same) {
  Record(34, h, same);
  if (Miles2DSound* sound = Find2DSound(h)) sound->SetAlwaysSameSpeed(same);
}

void MilesEngine::Sound2D_SetLowPass(int h, float value) {
  Record(35, h, value);
  if (Miles2DSound* sound = Find2DSound(h)) sound->SetLowPass(value);
}

// The queries from here on have no opcode and are not recorded. A handle that finds no sound
// counts as not playing.
bool MilesEngine::Sound2D_IsPlaying(int h) {
  Miles2DSound* sound = Find2DSound(h);
  return sound && sound->IsPlaying();
}

// Gives the level the fade has reached at this moment, not its target. An unknown handle reads as
// full volume, 1.
float MilesEngine::Sound2D_GetVolume(int h) {
  const Miles2DSound* sound = Find2DSound(h);
  return sound ? sound->volumeFade.current : 1.0f;
}

// Gives the sound's own cut-off and not what is heard: with 0.8 of its own and a world value of
// 0.3 it returns 0.8.
float MilesEngine::Sound2D_GetLowPass(int h) {
  const Miles2DSound* sound = Find2DSound(h);
  return sound ? sound->ownLowPass : 1.0f;
}

// False means either that the handle names no sound or that the write failed.
bool MilesEngine::Sound2D_Save(int h, GFile* out) {
  Miles2DSound* sound = Find2DSound(h);
  return sound && sound->Save(out);
}

// ---------------------------------------------------------------- 3D handles

void MilesEngine::Sound3D_Play(int h) {
  Record(38, h);
  if (Miles3DSound* sound = Find3DSound(h)) sound->Play();
}

// As in 2D, the forget flag goes on before the start.
void MilesEngine::Sound3D_PlayAndForget(int h) {
  Record(39, h);
  if (Miles3DSound* sound = Find3DSound(h)) {
    sound->flags |= MilesSound::kForget;
    sound->Play();
  }
}

void MilesEngine::Sound3D_Resume(int h) {
  Record(40, h);
  if (Miles3DSound* sound = Find3DSound(h)) sound->Resume();
}

// Pauses and keeps the sound, as Sound2D_Stop does.
void MilesEngine::Sound3D_Stop(int h) {
  Record(41, h);
  if (Miles3DSound* sound = Find3DSound(h)) sound->Pause();
}

void MilesEngine::Sound3D_Forget(int h) {
  Record(42, h);
  if (Miles3DSound* sound = Find3DSound(h)) sound->flags |= MilesSound::kForget;
}

void MilesEngine::Sound3D_Delete(int h) {
  Record(43, h);
  if (Miles3DSound* sound = Find3DSound(h)) Delete3DSound(sound);
}

void MilesEngine::Sound3D_SetDontSave(int h) {
  Record(44, h);
  if (Miles3DSound* sound = Find3DSound(h)) sound->flags |= MilesSound::kDontSave;
}

void MilesEngine::Sound3D_SetPosition(int h, const Vector& position) {
  Record(45, h, position);
  if (Miles3DSound* sound = Find3DSound(h)) sound->SetPosition(position);
}

void MilesEngine::Sound3D_SetLoopCount(int h, int loops) {
  Record(46, h, loops);
  if (Miles3DSound* sound = Find3DSound(h)) sound->SetLoopCount(loops);
}

void MilesEngine::Sound3D_SetVolume(int h, float volume, float fadeSeconds) {
  Record(47, h, volume, fadeSeconds);
  if (Miles3DSound* sound = Find3DSound(h)) sound->SetVolume(volume, fadeSeconds);
}

void MilesEngine::Sound3D_SetIntensity(int h, float level, float fadeSeconds) {
  Record(48, h, level, fadeSeconds);
  // The sound's record keeps its own level, and refuses one that is not
  // finite.
  if (!std::isfinite(level)) return;
  if (Miles3DSound* sound = Find3DSound(h)) {
    // The unscaled level is kept beside the one applied: level 0.5 with intensity3D 0.8 stores 0.5
    // and fades to 0.4.
    sound->ownEffectsLevel = level;
    sound->SetEffectsLevel(level * intensity3D, fadeSeconds);
  }
}

void MilesEngine::Sound3D_SetHearingDistance(int h, float minDistance, float maxDistance) {
  Record(49, h, minDistance, maxDistance);
  if (Miles3DSound* sound = Find3DSound(h)) sound->SetDistances(minDistance, maxDistance);
}

// Sets whether the sound may be obstructed, not whether something blocks it now. No level is
// changed here; only the flag is written.
void MilesEngine::Sound3D_SetObstructed(int h, bool obstructable) {
  Record(50, h, obstructable);
  Miles3DSound* sound = Find3DSound(h);
  if (!sound) return;
  if (obstructable)
    sound->flags |= MilesSound::kObstructable;
  else
    sound->flags &= uint8_t(~MilesSound::kObstructable);
}

// Like the 2D call, it changes the factor alone and applies no rate here.
void MilesEngine::Sound3D_SetNoSpeedRandomize(int h) {
  Record(51, h);
  if (Miles3DSound* sound = Find3DSound(h)) sound->speedFactor = 1.0f;
}

void MilesEngine::Sound3D_SetSoundSpeed(int h, float speed) {
  Record(52, h, speed);
  if (Miles3DSound* sound = Find3DSound(h)) sound->SetSoundSpeed(speed);
}

void MilesEngine::Sound3D_SetVelocity(int h, const Vector& velocity) {
  Record(53, h, velocity);
  if (Miles3DSound* sound = Find3DSound(h)) sound->SetVelocity(velocity);
}

void MilesEngine::Sound3D_SetLowPass(int h, float value) {
  Record(54, h, value);
  if (Miles3DSound* sound = Find3DSound(h)) sound->SetLowPass(value);
}

void MilesEngine::Sound3D_SetOrientation(int h, const Vector& forward, const Vector& up) {
  Record(55, h, forward, up);
  if (Miles3DSound* sound = Find3DSound(h)) sound->SetOrientation(forward, up);
}

bool MilesEngine::Sound3D_IsPlaying(int h) {
  Miles3DSound* sound = Find3DSound(h);
  return sound && sound->IsPlaying();
}

// Reads back the flag that Sound3D_SetObstructed writes, so true means obstruction is allowed for
// the sound, not that it is muffled at present.
bool MilesEngine::Sound3D_IsObstructed(int h) {
  const Miles3DSound* sound = Find3DSound(h);
  return sound && (sound->flags & MilesSound::kObstructable);
}

bool MilesEngine::Sound3D_HasAlwaysSameSpeed(int h) {
  const Miles3DSound* sound = Find3DSound(h);
  return sound && (sound->flags & MilesSound::kSameSpeed);
}

// As in 2D, this is the fade's present level, and 1 for an unknown handle.
float MilesEngine::Sound3D_GetVolume(int h) {
  const Miles3DSound* sound = Find3DSound(h);
  return sound ? sound->volumeFade.current : 1.0f;
}

// The sound's own cut-off, before the world's lower value or any occlusion is taken into account.
float MilesEngine::Sound3D_GetLowPass(int h) {
  const Miles3DSound* sound = Find3DSound(h);
  return sound ? sound->ownLowPass : 1.0f;
}

bool MilesEngine::Sound3D_Save(int h, GFile* out) {
  Miles3DSound* sound = Find3DSound(h);
  return sound && sound->Save(out);
}

// ---------------------------------------------------------------- deletion

void MilesEngine::Delete2DSound(Miles2DSound* sound) {
  // Detach needs the object alive, so it comes before the delete. Deletion must also leave the
  // sound out of sounds2D: LoadReset deletes entry 0 until the list is empty, and would never end
  // if the entry stayed.
  sound->Detach();
  delete sound;
}

void MilesEngine::Delete3DSound(Miles3DSound* sound) {
  // The same order and the same duty towards sounds3D hold here. The caller's pointer is dead
  // afterwards, so code walking the list must not go on using it.
  sound->Detach();
  delete sound;
}
