#pragma once
// The sound engine's seam for the engine's system object (core/system/
// EngineSeams.h): MilesEngine::Create over the machine's output, deleted
// when it did not start.

class SoundSeam;

SoundSeam* MilesSoundSeam();
