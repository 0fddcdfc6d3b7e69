// SND: the scripts' side of the sound entities, by entity id.
#include "worldsound/SoundEntity.h"
#include "worldsound/SoundScriptLibraries.h"
#include "core/script/Script.h"
#include "core/script/ScriptNumbers.h"
#include "world/registry/ScriptEntities.h"

namespace {

// The sound entity the first argument names; null for an id that names
// nothing and for an entity of another kind alike.
Sound* SoundOf(lua_State* L) { return AsSoundEntity(ScriptEntity(L, 1, kEntitySound)); }

int Setup3D(lua_State* L) {
  Script s(L);
  if (Sound* sound = SoundOf(L))
    sound->Setup3D(s.GetString(2, ""), ScriptFiniteOr(s.GetFloat(3, 10), 10),
                   ScriptFiniteOr(s.GetFloat(4, 20), 20), ScriptFiniteOr(s.GetFloat(5, -1), -1),
                   ScriptFiniteOr(s.GetFloat(6, 10), 10), s.GetBool(7, false));
  return 0;
}

int Play(lua_State* L) {
  if (Sound* sound = SoundOf(L)) sound->Play(Script(L).GetFloat(2, -1));
  return 0;
}

int Stop(lua_State* L) {
  if (Sound* sound = SoundOf(L)) sound->Stop();
  return 0;
}

int IsPlaying(lua_State* L) {
  Script(L).PushBool(SoundOf(L) != nullptr);
  return 1;
}

int SetVelocityScaleFactor(lua_State* L) {
  if (Sound* sound = SoundOf(L))
    sound->SetVelocityScaleFactor(ScriptFiniteOr(Script(L).GetFloat(2, 0), 0));
  return 0;
}

int GetSound3DPtr(lua_State* L) {
  const Sound* sound = SoundOf(L);
  Script(L).PushInt(sound ? sound->GetSound3DIndex() : -1);
  return 1;
}

}  // namespace

// lua library: The sound entities (ENTITY.Create kind 11) by id. An id that names no entity, or
// an entity that is not a sound, does nothing and answers as for a missing sound.
const luaL_Reg kSndLibrary[] = {
    // lua (id, names, min = 10, max = 20, interval = -1, random = 10, replay = false) -> nothing:
    //   Sets the sound up as 3D: names separated by ";", full volume within min, heard to max;
    //   interval > 0 replays every interval plus up to random seconds, 0 loops (a list: a new
    //   pick each time one ends), < 0 plays once (and then deletes the entity unless replay,
    //   which plays it again each time it ends). A list of 4096 bytes or more (more than the
    //   entity's save record holds) sets nothing up.
    {"Setup3D", Setup3D},
    // lua (id, fadeSeconds = -1) -> nothing: Plays a new pick from the list, fading in when
    //   the time is above 0.
    {"Play", Play},
    // lua (id) -> nothing: A 3D sound stops (a 2D one plays out) and is not started again when
    //   it loops or replays when it ends; timed replays (interval > 0) go on. Nothing while it
    //   holds no engine sound (before its first Play).
    {"Stop", Stop},
    // lua (id) -> exists: Whether the id names a sound entity (sounding or not).
    {"IsPlaying", IsPlaying},
    // lua (id, factor = 0) -> nothing: The factor on the velocity of the parent's body that
    //   the sound moves with.
    {"SetVelocityScaleFactor", SetVelocityScaleFactor},
    // lua (id) -> handle: The entity's 3D engine sound; -1 for a 2D sound or none.
    {"GetSound3DPtr", GetSound3DPtr},
    {nullptr, nullptr}};
