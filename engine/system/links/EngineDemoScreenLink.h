#pragma once
// The demo recorder's screen link in a running engine: each call goes to
// the user interface's link that the system object drives
// (system/links/EngineLinks.h), so a test that replaces that link
// sees the demo's questions too. The engine's wiring installs it
// (system/wiring/EngineWiring.cpp).

class DemoScreenLink;

DemoScreenLink* EngineDemoScreenLink();
