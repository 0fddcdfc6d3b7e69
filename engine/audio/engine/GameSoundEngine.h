#pragma once
// The sound engine the game's code reaches (the Lua sound libraries, the
// Sound entity): the one put in place, else the running engine's (null
// without one). Tests and tools put their own engine in its place.
// Main thread only.

class MilesEngine;

MilesEngine* GameSoundEngine();
// Puts an engine in the running engine's place (not owned; null: the
// running engine's again) and returns the one put there before.
MilesEngine* SetGameSoundEngine(MilesEngine* engine);
