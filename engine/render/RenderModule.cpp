/*
 * Opens the renderer library, has its exported function make a device, and later destroys that
 * device and closes the library. The setting, the library handle and the last error are shared by
 * the whole process, and a handle that is not null means a library is open.
 */
#include "render/RenderModule.h"

#include <cstring>
#include <string>

#include "platform/modules/SharedLibrary.h"

namespace {

String moduleSetting = kDefaultRenderModule;
void* module = nullptr;
std::string error;

}  // namespace

void SetRenderModule(const char* nameOrPath) {
  moduleSetting = nameOrPath && *nameOrPath ? nameOrPath : kDefaultRenderModule;
}

const String& GetRenderModule() { return moduleSetting; }

String RenderModulePath() {
  // A setting of "mods/a.so" is used unchanged, while "a.so" is appended directly to the program
  // folder, with no separator added between them.
  if (std::strchr(moduleSetting.AsChar(), '/')) return moduleSetting;
  return String(modules::ProgramFolder().c_str()) + moduleSetting;
}

RenderDevice* LoadRenderDevice(int type) {
  // Checked before anything is closed, so an unsupported type leaves an open module as it is.
  if (type != kRenderModuleDevice) {
    error = "no renderer module for device type " + std::to_string(type);
    return nullptr;
  }
  // A module left open by a load that made no device has none to destroy.
  if (module) UnloadRenderDevice(nullptr);
  const String path = RenderModulePath();
  module = modules::OpenLibrary(path.AsChar());
  if (!module) {
    error = modules::LastLibraryError();
    return nullptr;
  }
  auto create =
      reinterpret_cast<CreateDeviceFunc>(modules::FindSymbol(module, kCreateDeviceExport));
  if (!create) {
    error = std::string(path.AsChar()) + " has no " + kCreateDeviceExport;
    return nullptr;
  }
  RenderDevice* device = create();
  error = device ? "" : std::string(path.AsChar()) + " made no device";
  return device;
}

void UnloadRenderDevice(RenderDevice* device) {
  if (!module) return;
  auto destroy =
      reinterpret_cast<DestroyDeviceFunc>(modules::FindSymbol(module, kDestroyDeviceExport));
  // The device goes first because its code lives in the library, which the next call closes.
  if (destroy && device) destroy(device);
  modules::CloseLibrary(module);
  module = nullptr;
}

bool IsRenderModuleLoaded() { return module != nullptr; }

const char* RenderModuleError() { return error.c_str(); }
