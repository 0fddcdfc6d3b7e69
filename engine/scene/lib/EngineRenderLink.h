#pragma once
// The world's render link in a running engine: the graphics device's
// materials, lights and views as the scripts and entities reach them
// (SetDefaultRenderScriptLink). The engine's wiring installs it
// (system/wiring/EngineWiring.cpp).

class RenderScriptLink;

RenderScriptLink* EngineRenderScriptLink();
