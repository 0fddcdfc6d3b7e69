// The test programs' main: the engine wired as a running game wires it, then
// every test. A test that replaces a piece installs its fake through the
// piece's own setter and puts the previous one back.
#include <gtest/gtest.h>

#include "system/wiring/EngineWiring.h"

int main(int argc, char** argv) {
  testing::InitGoogleTest(&argc, argv);
  WireEngine();
  return RUN_ALL_TESTS();
}
