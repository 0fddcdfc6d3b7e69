#pragma once
// The renderer module loader: the one renderer module of the process, opened
// with dlopen, and the device it makes (render/device/RenderDevice.h gives the
// module's exports). GraphicsDevice is its only caller: SetRes loads, the
// destructor and a change of device type unload.
//
// Which module loads is a setting, looked up at every load, first found:
//   1. the program's choice (SetRenderModule): a file name, looked up in the
//      folder of the running executable (the game's Bin/), or a path with a
//      '/', taken as it is (hosts and tests whose executable lives
//      elsewhere);
//   2. the settings file (the registry INI of core/system/RegistryManager.h):
//      the string value "RenderModule" under the engine's key, a file name in
//      the executable's folder (a value with a '/' is ignored), for example
//        [Software\Sepulvane\Vexador]
//        RenderModule=expand_sz:"rendmod_null.so"
//   3. the null renderer module, "rendmod_null.so".
//
// One module at most is open at a time. Failures are values: a missing
// module, a missing "CreateDevice" or a device it does not make give null,
// and RenderModuleError says why; nothing is logged or shown. Main thread
// only.

#include "core/base/String.h"
#include "render/device/RenderDevice.h"

// Device types GraphicsDevice::SetRes takes.
enum RenderDeviceType : int {
  kNoRenderDevice = 0,
  kRenderModuleDevice = 1,  // the device of the renderer module
};

inline constexpr const char kDefaultRenderModule[] = "rendmod_null.so";
inline constexpr const char kRenderModuleKey[] = "Software\\Sepulvane\\Vexador";
inline constexpr const char kRenderModuleValue[] = "RenderModule";

// The program's choice of module; null or empty leaves the choice to the
// settings file.
void SetRenderModule(const char* nameOrPath);
// The setting the next load follows.
String GetRenderModule();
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
