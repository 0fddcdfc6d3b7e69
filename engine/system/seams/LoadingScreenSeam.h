#pragma once
// The world's loading-screen link in a running engine: each call goes to the
// user interface's seam that the system object drives
// (system/seams/EngineSeams.h), so a test that replaces that seam sees
// the level's loading too. The engine's wiring installs it
// (system/wiring/EngineWiring.cpp).

class LoadingScreenLink;

LoadingScreenLink* EngineLoadingScreenLink();
