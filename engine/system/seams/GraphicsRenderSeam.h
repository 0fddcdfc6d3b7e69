#pragma once
// The rendering subsystem's seam for the engine's spine
// (system/seams/EngineSeams.h): the views of the graphics device (prepared,
// given their world, rendered, their camera angles, the flag that hides
// the world while a full-screen screen is up and the display options) and
// the material system's clock.

class RenderSeam;

RenderSeam* GraphicsRenderSeam();
