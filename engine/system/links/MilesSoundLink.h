#pragma once
// The sound engine's link for the engine's system object (core/system/
// EngineLinks.h): MilesEngine::Create over the machine's output, deleted
// when it did not start.

class SoundClock;
class SoundLink;

SoundLink* MilesSoundLink();
// The same over the clock given (tests that compare the sound state at two
// moments); it must outlive the engines the link makes.
SoundLink* MilesSoundLink(SoundClock& clock);
