/*
 * Connects the engine's NetworkSeam interface to the concrete device: a call goes straight to the
 * NetworkDevice2 passed in, or to the gamespy HTTP functions. The seam keeps no state of its own,
 * so one shared instance is enough. Calls not overridden here keep the base class's refusing
 * answers.
 */
#include "net/device/NetworkDeviceSeam.h"

#include "system/EngineSeams.h"
#include "net/device/NetworkDevice2.h"
#include "net/services/GameSpyServices.h"

namespace {

class Seam : public NetworkSeam {
 public:
  // Ownership passes to the caller, who returns the device through Destroy.
  NetworkDevice2* Create() override { return new NetworkDevice2; }
  void Destroy(NetworkDevice2* device) override { delete device; }
  void SetPublicServer(NetworkDevice2* device, bool on) override { device->isPublic = on; }
  void PreTick(NetworkDevice2* device, float accumulated) override { device->PreTick(accumulated); }
  void PostTick(NetworkDevice2* device) override { device->PostTick(); }
  bool GetByteCounts(NetworkDevice2* device, uint64_t& sent, uint64_t& received) override {
    sent = device->bytesSent;
    received = device->bytesReceived;
    return true;
  }
  void StartHttp() override { gamespy::StartHttp(); }
  void ThinkHttp() override { gamespy::ThinkHttp(); }
  void StopHttp() override { gamespy::StopHttp(); }
};

}  // namespace

NetworkSeam* NetworkDeviceSeam() {
  static Seam seam;
  return &seam;
}
