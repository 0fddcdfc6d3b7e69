#pragma once
// The sound engine's link for the engine's system object (core/system/
// EngineLinks.h): MilesEngine::Create over the machine's output, deleted
// when it did not start.

class SoundLink;

SoundLink* MilesSoundLink();
