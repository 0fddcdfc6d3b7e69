// The floors' hooks to the running engine (EngineContext.h and the
// accessors beside each subsystem's class), installed when the engine
// library loads: each answers from whichever system object GEngine names,
// so they follow it as it is made, switches states and goes.

#include "audio/engine/MilesEngine.h"
#include "core/system/engine/EngineContext.h"
#include "input/system/InputSystem.h"
#include "net/device/NetworkDevice2.h"
#include "physics/engine/PhysicsEngine.h"
#include "render/graphics/GraphicsDevice.h"
#include "system/ORVSystem.h"
#include "world/World.h"

namespace {

bool InstallAccessors() {
  GEngineContext.Install([]() -> EngineContext* { return GEngine; });
  GEngineGraphics.Install([]() { return GEngine ? GEngine->graphics : nullptr; });
  GEngineWorld.Install([]() { return GEngine ? GEngine->world : nullptr; });
  GEngineInput.Install([]() { return GEngine ? GEngine->input : nullptr; });
  GEngineSound.Install([]() { return GEngine ? GEngine->sound : nullptr; });
  GEngineNetwork.Install([]() { return GEngine ? GEngine->network : nullptr; });
  GEnginePhysics.Install([]() { return GEngine ? GEngine->physics : nullptr; });
  return true;
}

[[maybe_unused]] const bool kEngineAccessorsInstalled = InstallAccessors();

}  // namespace
