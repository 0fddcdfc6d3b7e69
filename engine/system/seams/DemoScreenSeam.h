#pragma once
// The demo recorder's screen link in a running engine: each call goes to
// the user interface's seam that the system object drives
// (system/seams/EngineSeams.h), so a test that replaces that seam
// sees the demo's questions too. The engine's wiring installs it
// (system/wiring/EngineWiring.cpp).

class DemoScreenLink;

DemoScreenLink* EngineDemoScreenLink();
