// The subsystems' part of the engine's Lua interface, handed to the script
// host through its one registration hook. The host keeps the order; this
// table only says which entries exist. A subsystem that lands adds its
// library (or global) here; its place in the registration follows from its
// name.
#include "core/script/lib/ScriptInterface.h"
#include "input/lib/InputLibrary.h"
#include "render/lib/CameraLibrary.h"
#include "render/lib/MaterialLibrary.h"

namespace {

const ScriptInterfaceEntry kSubsystems[] = {
    ScriptLibrary("INP", kInputLibrary),
    ScriptLibrary("MOUSE", kMouseLibrary),
    ScriptLibrary("CAM", kCameraLibrary),
    ScriptLibrary("MATERIAL", kMaterialLibrary),
};

std::span<const ScriptInterfaceEntry> SubsystemEntries() { return kSubsystems; }

// Installed while the engine library loads, before any host can start a
// script state.
[[maybe_unused]] const bool kInstalled = (SetScriptInterfaceHook(SubsystemEntries), true);

}  // namespace
