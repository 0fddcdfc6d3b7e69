// Clients by number, variables and the scripts' own messages.
#include <cstdio>

#include "core/system/engine/EngineContext.h"
#include "net/device/GameHooks.h"
#include "net/device/NetworkDevice2.h"
#include "net/peer/NetworkPeer2.h"

bool NetworkDevice2::HasPeer(const NetworkPeer2* peer) const {
  for (int i = 0; i < peers.Size(); ++i)
    if (peers[i] == peer) return true;
  return false;
}

// Number 255 stands for this device itself: a server answers from ownSpectator, a client from the
// flag on its ClientPeer(). A number that no peer carries gives false.
bool NetworkDevice2::IsSpectator(uint8_t client) const {
  if (client == 255) {
    if (IsServer()) return ownSpectator;
    return ClientPeer() ? ClientPeer()->spectator != 0 : false;
  }
  for (int i = 0; i < peers.Size(); ++i)
    if (peers[i]->clientNumber == client) return peers[i]->spectator != 0;
  return false;
}

void NetworkDevice2::SetSpectator(uint8_t client, bool on) {
  if (client == 255) {
    if (IsServer())
      ownSpectator = on;
    else if (ClientPeer())
      ClientPeer()->spectator = on ? 1 : 0;
    return;
  }
  for (int i = 0; i < peers.Size(); ++i)
    if (peers[i]->clientNumber == client) peers[i]->spectator = on ? 1 : 0;
}

// A client without a peer also answers 255, so 255 alone does not prove that this device is a
// server.
uint8_t NetworkDevice2::GetClientID() const {
  if (IsServer()) return 255;
  return ClientPeer() ? ClientPeer()->clientNumber : 255;
}

void NetworkDevice2::DisconnectClient(uint8_t client) {
  if (!IsServer() || client == 255) return;
  for (int i = 0; i < peers.Size(); ++i)
    if (peers[i]->clientNumber == client) peers[i]->Disconnect();
}

// Only records the peer's banKey; Disconnect is not called here, so ending the connection takes a
// separate DisconnectClient.
void NetworkDevice2::BanClient(uint8_t client) {
  if (!IsServer() || client == 255) return;
  for (int i = 0; i < peers.Size(); ++i)
    if (peers[i]->clientNumber == client) banList.Add(peers[i]->banKey);
}

Entity* NetworkDevice2::GetPlayerByIndex(int index) {
  // script calls GetPlayerEntityByClient(client): On a server, when the engine needs a client's
  //   player: the entity's id (0 or none: no player).
  const int64_t id = gamehooks::CallForInteger("GetPlayerEntityByClient", {index}, 0);
  // The id must fit a positive int32_t before the cast below: 0, the fallback when the function is
  // missing or fails, and negative ids mean no player.
  if (id <= 0 || id > 0x7FFFFFFF) return nullptr;
  // The device's own world (the running engine's unless its link names one).
  return links.entities ? links.entities->EntityById(int32_t(id)) : nullptr;
}

// A server, or a client that is not yet connected, asks the scripts for index 255.
Entity* NetworkDevice2::GetLocalPlayer() {
  const NetworkPeer2* peer = ClientPeer();
  return GetPlayerByIndex(state == kDeviceConnected && peer ? peer->clientNumber : 255);
}

void NetworkDevice2::TransferVariable(uint8_t client, const String& name, const String& value) {
  const char* n = name.AsChar() ? name.AsChar() : "";
  const char* v = value.AsChar() ? value.AsChar() : "";
  // A number other than 255 sends to the peer carrying it. With 255, a server hands the variable
  // to its own scripts, while a client sends it to its peer.
  if (client != 255) {
    for (int i = 0; i < peers.Size(); ++i)
      if (peers[i]->clientNumber == client) peers[i]->SendVariable(n, v);
  } else if (IsServer()) {
    gamehooks::InterpretVariable(name, value);
  } else if (ClientPeer()) {
    ClientPeer()->SendVariable(n, v);
  }
}

void NetworkDevice2::InterpretVariable(uint8_t, const String& name, const String& value) {
  gamehooks::InterpretVariable(name, value);
}

void NetworkDevice2::SetServerFramerate(int framerate) {
  NetworkPeer2* peer = IsServer() ? nullptr : ClientPeer();
  if (!peer) return;
  peer->frameRate = framerate;
  // Sixteen bytes hold any 32-bit int: "-2147483648" takes 11 characters plus the terminator.
  char number[16];
  std::snprintf(number, sizeof(number), "%d", framerate);
  peer->SendVariable("=framerate", number);
}

// ---------------------------------------------------------------------------
// Script messages

void NetworkDevice2::SendScriptMessage(UdpMessage* message, bool reliable, bool targetOnly,
                                       uint8_t client) {
  // From here the queue owns the message: it is deleted after distribution or by
  // ClearScriptMessagesList, so the caller must not free it.
  if (!message) return;
  ScriptMessageRecord record;
  record.message = message;
  record.reliable = reliable;
  record.targetOnly = targetOnly;
  record.client = client;
  scriptMessages.Add(record);
}

// Wraps each queued message in one shared record that the chosen peers hold, with holders counting
// them. PostTick runs this before ClearDispatchedMessages, which frees records nobody holds any
// more.
void NetworkDevice2::DistributeScriptMessages() {
  const bool server = IsServer();
  for (int r = 0; r < scriptMessages.Size(); ++r) {
    const ScriptMessageRecord& record = scriptMessages[r];
    auto* offered = new DispatchedScriptMessage;
    offered->message = record.message;
    for (int i = 0; i < peers.Size(); ++i) {
      NetworkPeer2* peer = peers[i];
      const int s = peer->state;
      bool deliver = false;
      bool reliably = false;
      if (server) {
        // Example: a reliable message for client 3 reaches peer 3 reliably and peer 5 unreliably;
        // with targetOnly set, peer 5 gets nothing.
        const bool named = record.client == peer->clientNumber;
        if (record.reliable) {
          if (named || record.client == 255) {
            deliver = reliably = true;
          } else if (!record.targetOnly) {
            deliver = true;  // another client was named: this one hears it unreliably
          }
        } else {
          deliver = !(record.targetOnly && !named);
        }
      } else if (state == kDeviceConnected && i == 0) {
        // A client offers the message to its first peer only; the record's client and targetOnly
        // play no part.
        deliver = true;
        reliably = record.reliable;
      }
      if (!deliver || peer->disconnected) continue;
      // A reliable delivery waits for a playing peer; an unreliable one
      // needs one that is at least synchronising.
      const bool far =
          reliably ? s == NetworkPeer2::EStatePlaying
                   : s == NetworkPeer2::EStateSynchronizing || s == NetworkPeer2::EStatePlaying;
      if (far) peer->HoldScriptMessage(offered, reliably);
    }
    // With no holder, nothing else points to the message, so it is freed at once instead of
    // entering the dispatched list.
    if (offered->holders > 0) {
      dispatched.Add(offered);
    } else {
      delete offered->message;
      delete offered;
    }
  }
  // The messages are not deleted here: each one now belongs to a dispatched record or is already
  // freed.
  scriptMessages.Clear(0);
}

void NetworkDevice2::ClearDispatchedMessages() {
  // Walking from the end keeps the indices still to be visited valid when an entry is removed.
  for (int i = dispatched.Size() - 1; i >= 0; --i) {
    if (dispatched[i]->holders > 0) continue;
    delete dispatched[i]->message;
    delete dispatched[i];
    dispatched.FastRemove(i);
  }
}

void NetworkDevice2::ClearScriptMessagesList() {
  // Peers must let go first: releasing decrements holders inside the records, which the next loop
  // deletes whatever their count.
  for (int i = 0; i < peers.Size(); ++i) peers[i]->ReleaseScriptMessages();
  for (int i = 0; i < dispatched.Size(); ++i) {
    delete dispatched[i]->message;
    delete dispatched[i];
  }
  dispatched.Clear(0);
  for (int i = 0; i < scriptMessages.Size(); ++i) delete scriptMessages[i].message;
  scriptMessages.Clear(0);
}

void NetworkPeer2::HoldScriptMessage(DispatchedScriptMessage* message, bool reliable) {
  // Nothing sends the held messages until the world frames exist: the
  // oldest are let go rather than kept without bound.
  if (scriptMessages.Size() >= kMostHeldScriptMessages) {
    // Only the count drops here; other peers may still hold the same record, and
    // ClearDispatchedMessages frees it once the count reaches 0.
    --scriptMessages[0].message->holders;
    scriptMessages.Remove(0);
  }
  HeldScriptMessage held;
  held.message = message;
  held.reliable = reliable;
  // Only reliable messages use up a number: with the counter at 7, reliable, unreliable, reliable
  // gives 7, -1, 8.
  held.number = reliable ? nextScriptMessageNumber++ : -1;
  scriptMessages.Add(held);
  ++message->holders;
}

// Gives up this peer's holds without deleting anything, since the device owns the records. They
// must still exist when this runs.
void NetworkPeer2::ReleaseScriptMessages() {
  for (int i = 0; i < scriptMessages.Size(); ++i) --scriptMessages[i].message->holders;
  scriptMessages.Clear(0);
}
