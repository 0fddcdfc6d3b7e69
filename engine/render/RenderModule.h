#pragma once
// The renderer module loader: the one renderer module of the process, opened
// with dlopen, and the device it makes (render/RenderDevice.h gives the
// module's exports). GraphicsDevice is its only caller: SetRes loads, the
// destructor and a change of device type unload.
//
// Which module loads is a setting: a file name, looked up in the folder of
// the running executable (the game's Bin/), or a path with a '/', taken as
// it is (hosts and tests whose executable lives elsewhere). The default is
// the null renderer module.
//
// One module at most is open at a time. Failures are values: a missing
// module, a missing "CreateDevice" or a device it does not make give null,
// and RenderModuleError says why; nothing is logged or shown. Main thread
// only.

#include "core/base/String.h"
#include "render/RenderDevice.h"

// Device types GraphicsDevice::SetRes takes.
enum RenderDeviceType : int {
  kNoRenderDevice = 0,
  kRenderModuleDevice = 1,  // the device of the renderer module
};

inline constexpr const char kDefaultRenderModule[] = "rendmod_null.so";

// The module the next load opens; an empty name restores the default.
void SetRenderModule(const char* nameOrPath);
const String& GetRenderModule();
// The file the setting names: a bare name beside the executable.
String RenderModulePath();

// Type 1: opens the module (closing one left open without a device), calls
// its "CreateDevice" and returns the device; any other type gives null. The
// module stays open after a failure, until UnloadRenderDevice.
RenderDevice* LoadRenderDevice(int type);
// Nothing when no module is open; else "DestroyDevice" (device), when the
// module has it and the device is not null, then the module is closed.
void UnloadRenderDevice(RenderDevice* device);
bool IsRenderModuleLoaded();
// Why the last load failed; empty after a load that made a device.
const char* RenderModuleError();
