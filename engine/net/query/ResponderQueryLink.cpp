/*
 * Passes the one status responder between devices. Start builds a reply source over the device and
 * puts it in the reporter along with that device's clock and the configured masters. Poll and Stop
 * act only for the device this link serves. The source pointer marks the holder: once another link
 * has set its own, this link no longer touches the reporter.
 */
#include "net/query/ResponderQueryLink.h"

#include "core/script/Script.h"
#include "core/script/ScriptObject.h"
#include "net/device/NetworkDevice2.h"

namespace {

String CfgText(const char* field) {
  const ScriptObject value = GScript.Globals()["Cfg"][field];
  return value.IsString() ? String(value.GetString()) : String("");
}

}  // namespace

ResponderQueryLink::ResponderQueryLink(MasterServerReporter* r)
    : reporter(r ? r : &GMasterServerReporter()) {}

ResponderQueryLink::~ResponderQueryLink() { Release(); }

MasterServerReporter::Masters ResponderQueryLink::ConfiguredMasters() {
  MasterServerReporter::Masters masters;
  masters.primary = CfgText("MasterServer");
  masters.secondary = CfgText("MasterServer2");
  masters.fallback = CfgText("MasterServerFallback");
  return masters;
}

bool ResponderQueryLink::Start(NetworkDevice2& device, uint16_t gamePort, bool isPublic,
                               const String& ownAddress) {
  Release();
  replies = new ServerQueryReplies(device);
  reporter->SetSource(replies);
  reporter->SetClock(device.Clock());
  reporter->SetMasters(ConfiguredMasters());
  if (!reporter->Start(gamePort, isPublic, ownAddress.AsChar())) {
    Release();
    return false;
  }
  // Set only after a successful start, so Serving() stays null when the responder could not run.
  serving = &device;
  return true;
}

bool ResponderQueryLink::Poll(NetworkDevice2& device) {
  if (serving != &device || reporter->Source() != replies) return false;
  return reporter->Poll();
}

void ResponderQueryLink::Stop(NetworkDevice2& device) {
  if (serving == &device) Release();
}

void ResponderQueryLink::Release() {
  // If another link has taken the reporter over, only this link's replies are freed and the
  // running responder stays open. Otherwise the source is detached before the delete, so the
  // reporter keeps no dangling pointer.
  if (replies && reporter->Source() == replies) {
    reporter->Close();
    reporter->SetSource(nullptr);
    reporter->SetClock(nullptr);
  }
  delete replies;
  replies = nullptr;
  serving = nullptr;
}
