#pragma once
// The input system's seam for the engine's system object (core/system/
// EngineSeams.h): a DIInputSystem over the machine's keyboard and mouse,
// made for no window (the host hands it its window), released before it is
// deleted.

class InputSeam;

InputSeam* DIInputSeam();
