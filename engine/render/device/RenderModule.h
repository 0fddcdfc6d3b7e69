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
//   2. the environment variable VEX_RENDER_MODULE, read the same way (a run
//      on another module without touching the settings file:
//      VEX_RENDER_MODULE=rendmod_gl.so);
//   3. the settings file (the registry INI of core/system/driver/RegistryManager.h):
//      the string value "RenderModule" under the engine's key, a file name in
//      the executable's folder (a value with a '/' is not used), for example
//        [Software\Sepulvane\Vexador]
//        RenderModule=expand_sz:"rendmod_gl.so"
//   4. the null renderer module, "rendmod_null.so".
// A settings value that cannot be used (no type, not a string, a path) is
// passed over; DescribeRenderModuleChoice says what was read and why, for
// the engine's start-up report.
//
// One module at most is open at a time. Failures are values: a missing
// module, a missing "CreateDevice" or a device it does not make give null,
// and RenderModuleError says why; nothing is logged or shown here. Main
// thread only.
//
// A module may also export "DeviceDescription" (DeviceDescriptionFunc: a
// line naming what the device draws with, such as the OpenGL driver's
// renderer string); the start-up report shows it.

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
inline constexpr const char kRenderModuleVariable[] = "VEX_RENDER_MODULE";
inline constexpr const char kDeviceDescriptionExport[] = "DeviceDescription";
using DeviceDescriptionFunc = const char* (*)(RenderDevice*);

// Where the setting the next load follows comes from, for reports.
struct RenderModuleChoice {
  String setting;  // what GetRenderModule answers
  String source;   // "the program", "VEX_RENDER_MODULE", the settings file's
                   // "RenderModule in <path>", or "the default"
  // Not empty when the settings file holds a RenderModule value that was
  // passed over: the line as read, why, and how to write it.
  String problem;
};

// The program's choice of module; null or empty leaves the choice to the
// settings file.
void SetRenderModule(const char* nameOrPath);
// The setting the next load follows.
String GetRenderModule();
// The file the setting names: a bare name beside the executable.
String RenderModulePath();
RenderModuleChoice DescribeRenderModuleChoice();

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
// The open module's "DeviceDescription" for the device; empty when the
// module has none.
String RenderDeviceDescription(RenderDevice* device);
