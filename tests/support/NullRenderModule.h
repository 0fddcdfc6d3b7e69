#pragma once
// The null renderer module from Bin/, loaded through the engine's module
// loader as the graphics device loads it, with its device initialised and
// sized, and the device's record (rendmod/null/NullRenderDevice.h) for tests
// to read, its call log switched on. Test programs that use it depend on the
// rendmod_null target.

#include <dlfcn.h>
#include <gtest/gtest.h>

#include "render/device/RenderModule.h"
#include "rendmod/null/NullRenderDevice.h"
#include "tests/support/NullDeviceLogging.h"

class NullRenderModule {
 public:
  NullRenderModule() {
    SetRenderModule(VEX_BIN_DIR "/rendmod_null.so");
    device = LoadRenderDevice(kRenderModuleDevice);
    if (!device) return;
    device->Init(0);
    device->SetMode(640, 480, false, 0);
    if (void* module = dlopen(VEX_BIN_DIR "/rendmod_null.so", RTLD_NOW | RTLD_NOLOAD)) {
      if (auto recordOf =
              reinterpret_cast<NullDeviceRecordOfFunc>(dlsym(module, kNullDeviceRecordOfExport)))
        record = recordOf(device);
      dlclose(module);
    }
  }
  ~NullRenderModule() {
    if (device) device->Shutdown();
    UnloadRenderDevice(device);
    SetRenderModule(nullptr);
  }
  NullRenderModule(const NullRenderModule&) = delete;
  NullRenderModule& operator=(const NullRenderModule&) = delete;

  bool Loaded() const { return device && record; }
  // The device's texture behind a handle, or null.
  const NullTexture* TextureOf(int handle) const { return record->TextureOf(handle); }

  NullDeviceLogging logging;
  RenderDevice* device = nullptr;
  NullDeviceRecord* record = nullptr;
};
