#include "render/device/RenderModule.h"

#include <cstdlib>
#include <cstring>
#include <string>

#include "core/system/diagnostics/EngineLog.h"
#include "platform/files/DiskFiles.h"
#include "platform/modules/SharedLibrary.h"
#include "platform/registry/RegistryFile.h"

namespace {

String chosenModule;  // empty: not chosen by the program
void* module = nullptr;
std::string error;

// A bare file name, so that the settings file cannot point the engine at a
// library outside its Bin/ folder.
bool IsBareFileName(const std::string& name) {
  return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos;
}

// The settings file's choice; empty when it names none it may. `problem`
// says why a value that is there was passed over.
String RegistryModule(std::string* problem = nullptr, std::string* file = nullptr) {
  const std::string path = registry::DefaultPath();
  if (file) *file = path;
  registry::RegistryFile settings;
  if (!settings.Load(path)) return String();
  const registry::Value value = settings.Query(kRenderModuleKey, kRenderModuleValue);
  std::string raw;
  const bool present = settings.QueryText(kRenderModuleKey, kRenderModuleValue, raw);
  const std::string line = std::string(kRenderModuleValue) + "=" + PrintableText(raw);
  const std::string where = " under [" + std::string(kRenderModuleKey) + "] in " + path;
  if (value.type != registry::ValueType::kString &&
      value.type != registry::ValueType::kExpandString) {
    if (present && problem) {
      // The suggestion keeps the name that was meant: the text without a
      // type and without quotes.
      std::string name = raw;
      for (const char* type : {"expand_sz:", "sz:", "dword:"})
        if (name.rfind(type, 0) == 0) name.erase(0, std::strlen(type));
      if (name.size() >= 2 && name.front() == '"' && name.back() == '"')
        name = name.substr(1, name.size() - 2);
      *problem = line + where + " is not a string value with its type; write " +
                 kRenderModuleValue + "=expand_sz:\"" +
                 (name.empty() ? "rendmod_gl.so" : PrintableText(name)) + "\"";
    }
    return String();
  }
  const std::string& name = value.text;
  if (!IsBareFileName(name)) {
    if (problem)
      *problem = line + where + " is not a file name in the program's folder (a path or empty)";
    return String();
  }
  return String(name.c_str(), int(name.size()));
}

String EnvironmentModule() {
  const char* text = std::getenv(kRenderModuleVariable);
  return text && *text ? String(text) : String();
}

}  // namespace

void SetRenderModule(const char* nameOrPath) {
  chosenModule = nameOrPath && *nameOrPath ? String(nameOrPath) : String();
}

String GetRenderModule() {
  if (chosenModule.Len() > 0) return chosenModule;
  const String fromEnvironment = EnvironmentModule();
  if (fromEnvironment.Len() > 0) return fromEnvironment;
  String fromSettings = RegistryModule();
  return fromSettings.Len() > 0 ? fromSettings : String(kDefaultRenderModule);
}

RenderModuleChoice DescribeRenderModuleChoice() {
  RenderModuleChoice choice;
  // The settings file is read even when something above it decides, so a
  // value that cannot be used is reported all the same.
  std::string problem, file;
  const String fromSettings = RegistryModule(&problem, &file);
  choice.problem = String(problem.c_str(), int(problem.size()));
  const String fromEnvironment = EnvironmentModule();
  if (chosenModule.Len() > 0) {
    choice.setting = chosenModule;
    choice.source = "the program";
  } else if (fromEnvironment.Len() > 0) {
    choice.setting = fromEnvironment;
    choice.source = kRenderModuleVariable;
  } else if (fromSettings.Len() > 0) {
    choice.setting = fromSettings;
    const std::string source = std::string(kRenderModuleValue) + " in " + file;
    choice.source = String(source.c_str(), int(source.size()));
  } else {
    choice.setting = kDefaultRenderModule;
    choice.source = "the default";
  }
  return choice;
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

String RenderDeviceDescription(RenderDevice* device) {
  if (!module || !device) return String("");
  auto describe = reinterpret_cast<DeviceDescriptionFunc>(
      modules::FindSymbol(module, kDeviceDescriptionExport));
  const char* text = describe ? describe(device) : nullptr;
  return String(text ? text : "");
}
