/*
 * Serves the engine's network requests from three sources: a NetworkDevice2 passed in by the
 * caller, the global demo recorder gDemoRec, and the gamespy HTTP functions. Device calls mostly
 * forward to the object given. The recorder is shared global state that may be absent: some
 * methods check for it, while others rely on DemoRecorder having made it first. The seam object
 * itself stores nothing.
 */
#include "system/seams/NetworkDeviceSeam.h"

#include "net/device/NetworkDevice2.h"
#include "net/services/GameSpyServices.h"
#include "netgame/demo/DemoRecording2.h"
#include "netgame/lib/NetLibrary.h"
#include "system/seams/EngineSeams.h"

namespace {

class NetworkDeviceSeamImpl : public NetworkSeam {
 public:
  NetworkDevice2* Create() override { return new NetworkDevice2; }
  void Destroy(NetworkDevice2* device) override { delete device; }
  void SetPublicServer(NetworkDevice2* device, bool on) override { device->isPublic = on; }
  bool NetworkServer(NetworkDevice2* device, const String& map, const String& password,
                     const String& interfaceAddress, uint16_t port) override {
    return device->NetworkServer(map, password, interfaceAddress, port);
  }
  bool LoadNewMap(NetworkDevice2* device, const String& map) override { return device->LoadNewMap(map); }
  bool NetworkClientAndConnect(NetworkDevice2* device, const char* host, const String& password,
                               uint16_t port, bool spectator) override {
    return device->NetworkClientAndConnect(host, password, port, spectator);
  }
  // Has its own name in the interface, but reaches the device's overload that takes a server entry
  // instead of a host and port.
  bool NetworkClientAndConnectTo(NetworkDevice2* device, const gamespy::ServerEntry* server,
                                 const String& password, bool spectator) override {
    return device->NetworkClientAndConnect(server, password, spectator);
  }
  Entity* GetLocalPlayer(NetworkDevice2* device) override { return device->GetLocalPlayer(); }
  Entity* GetPlayerByIndex(NetworkDevice2* device, int index) override {
    return device->GetPlayerByIndex(index);
  }
  void PreTick(NetworkDevice2* device, float accumulated) override { device->PreTick(accumulated); }
  void PostTick(NetworkDevice2* device) override { device->PostTick(); }
  // Copies the device's running totals into the caller's variables; reading does not reset them.
  // True says that both were filled in.
  bool GetByteCounts(NetworkDevice2* device, uint64_t& sent, uint64_t& received) override {
    sent = device->bytesSent;
    received = device->bytesReceived;
    return true;
  }
  bool GetNetstat(NetworkDevice2* device, String& text) override {
    text = device->GetNetstat();
    return true;
  }
  void FreeScriptMessages() override { FreeUnsentScriptMessages(); }

  // The demo recorder, gDemoRec: made by the first console command that
  // needs it, freed with the engine.
  void UpdateDemoRecorder() override {
    if (gDemoRec) gDemoRec->Update();
  }
  // Can be asked at any time, as a missing recorder counts as not playing. DemoIsPlaying below
  // asks the same but needs the recorder to exist.
  bool IsDemoPlayingBack() override { return gDemoRec && gDemoRec->IsPlaying(); }
  void DestroyDemoRecorder() override {
    // Deleting null is harmless, so this can run when no recorder was made. Clearing the pointer
    // afterwards makes the null checks in the other methods hold and lets DemoRecorder make a new
    // one.
    delete gDemoRec;
    gDemoRec = nullptr;
  }
  // Normal speed, 1.0, is the answer without a recorder, so a caller that scales time by it
  // changes nothing.
  float GetDemoPlaySpeed() override { return gDemoRec ? gDemoRec->GetSpeed() : 1.0f; }
  void SetDemoPlaySpeed(float speed) override {
    if (gDemoRec) gDemoRec->SetSpeed(speed);
  }
  // With make false this is a pure query. With make true it creates the recorder if there is none,
  // keeps an existing one, and returns true.
  bool DemoRecorder(bool make) override {
    if (!gDemoRec && make) gDemoRec = new DemoRecording2;
    return gDemoRec != nullptr;
  }
  // From here to DemoLastFPS the recorder is used without a null check, apart from none of these
  // creating it: call DemoRecorder first and go on only if it returned true.
  void DemoStartRecording(const char* file) override { gDemoRec->StartRecording(file); }
  void DemoStop() override { gDemoRec->Stop(); }
  bool DemoStartPlaying(const char* file, bool timeDemo, bool screenshots) override {
    // StartPlaying needs somewhere to put its error text. The text ends with this call, and the
    // caller learns just success or failure.
    String error;
    return gDemoRec->StartPlaying(file, &error, timeDemo, screenshots);
  }
  bool DemoIsPlaying() override { return gDemoRec->IsPlaying(); }
  void DemoRecordPlayer(int a, uint16_t b, int c, int d) override {
    gDemoRec->RecordPlayer(a, b, c, d);
  }
  float DemoLastFPS() override { return gDemoRec->GetFPS(); }
  void StartHttp() override { gamespy::StartHttp(); }
  void ThinkHttp() override { gamespy::ThinkHttp(); }
  void StopHttp() override { gamespy::StopHttp(); }
};

}  // namespace

NetworkSeam* NetworkDeviceSeam() {
  static NetworkDeviceSeamImpl seam;
  return &seam;
}
