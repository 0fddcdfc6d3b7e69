#pragma once
// The world's loading-screen link in a running engine: each call goes to the
// user interface's link that the system object drives
// (system/links/EngineLinks.h), so a test that replaces that link sees
// the level's loading too. The engine's wiring installs it
// (system/wiring/EngineWiring.cpp).

class LoadingScreenLink;

LoadingScreenLink* EngineLoadingScreenLink();
