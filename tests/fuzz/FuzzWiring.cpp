// libFuzzer owns a fuzz program's main: the engine is wired before it
// starts, as the test programs' main wires it.
#include "system/wiring/EngineWiring.h"

__attribute__((constructor)) static void WireBeforeFuzzing() { WireEngine(); }
