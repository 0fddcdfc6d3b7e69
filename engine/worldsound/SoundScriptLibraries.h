#pragma once
// SOUND, SOUND3D and SOUND2D: the sound engine for the game scripts; SND:
// the sound entities (SoundEntity.h) by entity id.
//
// SOUND is the general library: one-shot 2D and 3D sounds, the listener,
// four stream slots for music and ambience, the master volumes, speakers and
// 3D providers, rooms, obstruction, per-file properties and the global
// resets. SOUND3D and SOUND2D create and drive the engine's logical sounds
// by handle (-1: none). Volumes from scripts are percentages. Sound names
// become "../Data/Sounds/<name>.wav", stream names "../Data/Music/<name>.mp3".
//
// Without a sound engine every function does nothing; those that answer give
// their documented neutral value (a handle -1, false, 1.0, "None" ...) or,
// where the reference says so, nothing at all. Stream slots outside 0-3 are
// treated as empty slots. Arguments are read by position with the defaults
// the reference gives; a wrong type raises Lua's argument error.
//
// The engine is GameSoundEngine() (the running engine's unless a test put its own in
// place). Main thread only.

#include <lua.hpp>

extern const luaL_Reg kSoundLibrary[];
extern const luaL_Reg kSound3DLibrary[];
extern const luaL_Reg kSound2DLibrary[];
// An id that names no entity, or an entity of another kind, is a missing
// sound (ScriptEntities.h): nothing is done, -1 or false answered.
extern const luaL_Reg kSndLibrary[];
