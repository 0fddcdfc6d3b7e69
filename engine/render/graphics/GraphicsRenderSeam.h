#pragma once
// The rendering subsystem's seam for the engine's spine
// (core/system/EngineSeams.h): what of the graphics device's views and
// material system the frame drives. Views are not built yet, so their
// operations keep the base class's absence; the material system ticks its
// clock and texture animations.

class RenderSeam;

RenderSeam* GraphicsRenderSeam();
