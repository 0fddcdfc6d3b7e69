#include "render/device/RenderModule.h"

#include <cstring>
#include <string>

#include "platform/files/DiskFiles.h"
#include "platform/modules/SharedLibrary.h"
#include "platform/registry/RegistryFile.h"

namespace {

String chosenModule;  // empty: not chosen by the program
void* module = nullptr;
std::string error;

// The settings file's choice: a bare file name, so that the file cannot
// point the engine at a library outside its Bin/ folder.
String RegistryModule() {
  registry::RegistryFile file;
  if (!file.Load(registry::DefaultPath())) return String();
  const registry::Value value = file.Query(kRenderModuleKey, kRenderModuleValue);
  if (value.type != registry::ValueType::kString &&
      value.type != registry::ValueType::kExpandString)
    return String();
  const std::string& name = value.text;
  if (name.empty() || name == "." || name == ".." || name.find('/') != std::string::npos)
    return String();
  return String(name.c_str(), int(name.size()));
}

}  // namespace

void SetRenderModule(const char* nameOrPath) {
  chosenModule = nameOrPath && *nameOrPath ? String(nameOrPath) : String();
}

String GetRenderModule() {
  if (chosenModule.Len() > 0) return chosenModule;
  String fromSettings = RegistryModule();
  return fromSettings.Len() > 0 ? fromSettings : String(kDefaultRenderModule);
}

String RenderModulePath() {
  const String setting = GetRenderModule();
  if (std::strchr(setting.AsChar(), '/')) return setting;
  const std::string program = disk::ExecutablePath();
  const std::string folder = program.substr(0, program.rfind('/') + 1);
  return String(folder.c_str(), int(folder.size())) + setting;
}

RenderDevice* LoadRenderDevice(int type) {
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
  if (destroy && device) destroy(device);
  modules::CloseLibrary(module);
  module = nullptr;
}

bool IsRenderModuleLoaded() { return module != nullptr; }

const char* RenderModuleError() { return error.c_str(); }
