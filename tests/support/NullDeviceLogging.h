#pragma once
// The null renderer module's call log, switched on for a test. A device
// logs its calls (and a state snapshot per draw) only when its
// configuration asks for it, and the module's defaults ask for nothing, so
// a game run keeps no log. While an object of this class lives, devices the
// module makes (the engine's too, through its module loader) log every
// call; the module stays loaded for that time, so the switch holds between
// loads. The previous switches come back at its end. Test programs that use
// it depend on the rendmod_null target.

#include <dlfcn.h>

#include "rendmod/null/NullRenderDevice.h"

class NullDeviceLogging {
 public:
  NullDeviceLogging() : module_(dlopen(VEX_BIN_DIR "/rendmod_null.so", RTLD_NOW | RTLD_LOCAL)) {
    if (!module_) return;
    auto defaultsOf =
        reinterpret_cast<NullDeviceDefaultsFunc>(dlsym(module_, kNullDeviceDefaultsExport));
    defaults_ = defaultsOf ? defaultsOf() : nullptr;
    if (!defaults_) return;
    savedLog_ = defaults_->logCalls;
    savedSnapshots_ = defaults_->snapshotDraws;
    defaults_->logCalls = defaults_->snapshotDraws = true;
  }
  ~NullDeviceLogging() {
    if (defaults_) {
      defaults_->logCalls = savedLog_;
      defaults_->snapshotDraws = savedSnapshots_;
    }
    if (module_) dlclose(module_);
  }
  NullDeviceLogging(const NullDeviceLogging&) = delete;
  NullDeviceLogging& operator=(const NullDeviceLogging&) = delete;

  bool On() const { return defaults_ != nullptr; }

 private:
  void* module_;
  NullDeviceConfig* defaults_ = nullptr;
  bool savedLog_ = false;
  bool savedSnapshots_ = false;
};
