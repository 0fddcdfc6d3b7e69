#pragma once
// The sound engine's seam for the engine's system object (core/system/
// EngineSeams.h): MilesEngine::Create over the machine's output, deleted
// when it did not start.
//
// Pausing and resuming and the obstruction settings are not in MilesEngine
// yet; until they are, the seam's base does nothing for them.

class SoundSeam;

SoundSeam* MilesSoundSeam();
