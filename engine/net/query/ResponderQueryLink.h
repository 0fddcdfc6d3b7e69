#pragma once
// ResponderQueryLink: the network device's query link over the engine's
// one MasterServerReporter. A device that starts serving starts the
// responder for itself: status replies read its ServerInfo, the heartbeat
// its clock, and the master servers are those the scripts' configuration
// names (Cfg.MasterServer, Cfg.MasterServer2, and Cfg.MasterServerFallback
// for an address to use when the first does not resolve; none by default,
// and then no heartbeat goes out).
//
// There is one responder: a second device that starts serving takes it
// over, and the first one's next poll tells it that it stopped; a stop
// from a device the responder no longer serves closes nothing. Main thread
// only.

#include "net/device/NetworkLinks.h"
#include "net/query/MasterServerReporter.h"
#include "net/query/ServerQueryReplies.h"

class ResponderQueryLink : public NetworkQueryLink {
 public:
  // Over the given responder (not owned; null: the engine's).
  explicit ResponderQueryLink(MasterServerReporter* reporter = nullptr);
  ~ResponderQueryLink() override;

  bool Start(NetworkDevice2& device, uint16_t gamePort, bool isPublic,
             const String& ownAddress) override;
  bool Poll(NetworkDevice2& device) override;
  void Stop(NetworkDevice2& device) override;

  // The device the responder answers for; null while it does not run.
  const NetworkDevice2* Serving() const { return serving; }
  MasterServerReporter& Reporter() { return *reporter; }

  // The master servers the configuration names.
  static MasterServerReporter::Masters ConfiguredMasters();

 private:
  void Release();

  MasterServerReporter* reporter;
  const NetworkDevice2* serving = nullptr;
  ServerQueryReplies* replies = nullptr;
};
