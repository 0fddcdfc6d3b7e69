// The connection handshake of the network device: the connectionless
// commands (their layout is in NetworkDevice2.h), the client's challenge
// retries, the server's tests of a Connect in order (each with its error
// code and notice) and the admission of a client.
//
//   client                            server
//   GetChallenge  ----------------->  record {challenged, challenge}
//                 <-----------------  Challenge (10 characters)
//   Connect       ----------------->  the tests below, then a peer with a
//                                     client number
//                 <-----------------  ClientConnect (the number), or Error
//   channel open (in a peer packet)   record {opened}
//
// A silent server costs three GetChallenges, 5 s apart, and is given up
// after more than 15 s. A client whose Connect goes unanswered for 5 s
// (the Connect or the ClientConnect lost) asks for a challenge again,
// within the same three tries.
#include <cstring>

#include "core/files/GFile.h"
#include "core/files/GFileManager.h"
#include "core/files/GPack.h"  // completes the manager's pack writer
#include "core/script/Script.h"
#include "core/script/ScriptObject.h"
#include "core/system/engine/EngineContext.h"
#include "net/device/NetworkDevice2.h"
#include "net/handshake/PasswordCipher.h"
#include "net/peer/NetworkPeer2.h"
#include "net/services/GameSpyServices.h"

namespace {

constexpr uint8_t kChannelOpen = 10;

const char* HandshakeText(const String& s) { return s.AsChar() ? s.AsChar() : ""; }

// The error codes a server answers a Connect with.
bool AnswersConnect(uint8_t code) {
  switch (code) {
    case NetworkDevice2::kErrorVersion:
    case NetworkDevice2::kErrorScripts:
    case NetworkDevice2::kErrorPasswordWanted:
    case NetworkDevice2::kErrorChallengeFailed:
    case NetworkDevice2::kErrorChallengeTimeout:
    case NetworkDevice2::kErrorServerFull:
    case NetworkDevice2::kErrorNoChallenge:
    case NetworkDevice2::kErrorBanned:
    case NetworkDevice2::kErrorPasswordTooLong:
    case NetworkDevice2::kErrorPureScripts:
      return true;
    default:
      return false;
  }
}

// A global of the scripts as text: a string as it is, a number as Lua
// writes it, anything else empty.
String ScriptGlobalText(const char* name) {
  const ScriptObject value = GScript.Globals()[name];
  if (value.IsString()) return value.GetString();
  if (value.IsNumber()) {
    lua_State* L = GScript.GetState();
    value.PushValue();
    String text = lua_tostring(L, -1);
    lua_pop(L, 1);
    return text;
  }
  return "";
}

}  // namespace

// What a Connect carries, as far as it could be read.
struct ConnectRequest {
  String version = "";
  String netVersion = "";
  String challenge = "";
  String password = "";
  uint8_t spectator = 0;
  uint8_t scriptsSecure = 0;
  uint32_t scriptsChecksum = 0;
  bool versionPrintable = false;
};

// "nv4": a server's packets end with a CRC stamp, and so do a client's
// packets that carry a reliable block ("nv3": a server's only), which an
// older peer would read as messages; they refuse each other with the
// versions shown.
String NetworkDevice2::OwnVersion() { return ScriptGlobalText("ZJ_VERSION") + "nv4"; }

String NetworkDevice2::OwnNetVersion() { return ScriptGlobalText("ZJ_NETVERSION"); }

bool NetworkDevice2::ScriptsSecure(uint32_t& checksum) {
  // Loose script files are never secure, whatever the pack holds.
  GFileManager files;
  if (files.TestDirectory("../Data/LScripts")) return false;
  GFile* pack = files.CreateFileReader("../Data/LScripts.pak", "rb");
  if (!pack) return false;
  checksum = pack->GetCRC();
  files.Close(pack);
  return true;
}

// ---------------------------------------------------------------------------
// Sending

void NetworkDevice2::SendCommand(const IpAddress& to, uint8_t command) {
  UdpMessage m(16);
  m.WriteByte(command);
  m.EndWriting();
  LowLayer_SendMaintenanceMessage(to, &m);
}

void NetworkDevice2::SendError(const IpAddress& to, uint8_t code) {
  UdpMessage m(16);
  m.WriteByte(kCommandError);
  m.WriteByte(code);
  m.EndWriting();
  LowLayer_SendMaintenanceMessage(to, &m);
}

void NetworkDevice2::SendChallengeRequest() {
  challengeTime = EngineSeconds();
  SendCommand(serverAddress, kCommandGetChallenge);
}

// ---------------------------------------------------------------------------
// Dispatch

void NetworkDevice2::LowLayer_HandleNetworkDevicePackage(UdpMessage* message,
                                                         const IpAddress& from) {
  message->Seek(4);
  const uint8_t command = message->ReadByte();
  if (message->Overrun()) return;
  // A client hears its server only: replies from anyone else are dropped.
  const bool fromServer =
      state >= kDeviceChallenging && state <= kDeviceConnected && from == serverAddress;
  switch (command) {
    case kCommandError:
      if (fromServer) HandleCommand_Error(from, message);
      break;
    case kCommandDisconnect:
      if (state >= kDeviceChallenging && (IsServer() || fromServer)) HandleCommand_Disconnect(from);
      break;
    case kCommandGetChallenge:
      if (state == kDeviceServer) HandleCommand_GetChallenge(from);
      break;
    case kCommandChallenge:
      if (state == kDeviceChallenging && fromServer) HandleCommand_Challenge(from, message);
      break;
    case kCommandConnect:
      if (state == kDeviceServer) HandleCommand_Connect(from, message);
      break;
    case kCommandClientConnect:
      if (state == kDeviceConnecting && fromServer) HandleCommand_ClientConnect(from, message);
      break;
    default:
      break;
  }
}

// ---------------------------------------------------------------------------
// Client

void NetworkDevice2::LowLayer_ConnectAsClient(const IpAddress& address) {
  if (state == kDeviceClosed || state == kDeviceChallenging || state == kDeviceConnecting ||
      state == kDeviceServer || state == kDeviceNatNegotiating)
    return;
  if (state == kDeviceConnected) LowLayer_Disconnect();
  ReportPortErrors(true);
  state = kDeviceChallenging;
  serverAddress = address;
  SendChallengeRequest();
  challengeRetries = 0;
}

void NetworkDevice2::LowLayer_ConnectAsClient(const gamespy::ServerEntry& entry) {
  const uint32_t ownPublic = Engine() ? Engine()->ownPublicAddress : 0;
  const bool sameNat = entry.hasPrivateAddress && ownPublic != 0 &&
                       entry.publicAddress.ip == ownPublic;
  LowLayer_ConnectAsClient(sameNat ? entry.privateAddress : entry.publicAddress);
}

void NetworkDevice2::RetryChallenge() {
  if (EngineSeconds() - challengeTime <= kChallengeRetrySeconds) return;
  if (challengeRetries > 1) {
    LowLayer_Disconnect();
    ReportError(1, "Net Error: Given address does not reply\n");
    return;
  }
  // A Connect or its ClientConnect lost on the way would leave the client
  // waiting for good: it starts over from the challenge (the server admits
  // an address again once it answers a fresh challenge), within the same
  // three tries.
  state = kDeviceChallenging;
  SendChallengeRequest();
  ++challengeRetries;
}

void NetworkDevice2::HandleCommand_Challenge(const IpAddress& from, UdpMessage* message) {
  const String challenge = message->ReadString();
  if (message->Overrun() || challenge.Len() != kChallengeLength) return;
  message->ReadByte();  // whether the server reports to master servers

  String enciphered = "";
  password_cipher::Apply(serverInfo.password, challenge, enciphered);
  uint32_t checksum = 0;
  const bool secure = ScriptsSecure(checksum);

  UdpMessage connect(MAX_UDP_PACKET_SIZE);
  connect.WriteByte(kCommandConnect);
  connect.WriteString(HandshakeText(OwnVersion()));
  connect.WriteString(HandshakeText(OwnNetVersion()));
  connect.WriteString(HandshakeText(challenge));
  connect.WriteByte(ownSpectator ? 1 : 0);
  connect.WriteString(HandshakeText(enciphered));
  connect.WriteByte(secure ? 1 : 0);
  connect.WriteULong(secure ? checksum : 0);
  UdpMessage::SetWriterNumber(3);
  if (!connect.EndWriting()) return;
  LowLayer_SendMaintenanceMessage(from, &connect);
  state = kDeviceConnecting;
  challengeTime = EngineSeconds();
}

void NetworkDevice2::HandleCommand_ClientConnect(const IpAddress& from, UdpMessage* message) {
  const uint8_t number = message->ReadByte();
  if (message->Overrun()) return;
  DestroyPeerAt(from);
  NetworkPeer2* peer = new NetworkPeer2(this, from);
  peer->clientNumber = number;
  peer->spectator = ownSpectator ? 1 : 0;
  peer->state = NetworkPeer2::EStateOpen;
  peers.Add(peer);
  UdpMessage open(16);
  open.WriteByte(kChannelOpen);
  open.WriteCheckToken(kChannelOpen);
  open.EndWriting();
  peer->Send(&open, true);
  state = kDeviceConnected;
}

void NetworkDevice2::HandleCommand_Error(const IpAddress&, UdpMessage* message) {
  const uint8_t code = message->ReadByte();
  if (message->Overrun()) return;
  // A client that plays sent no Connect: the answer to one comes from a
  // handshake replayed in its name, and ends nothing.
  if (state == kDeviceConnected && AnswersConnect(code)) return;

  // The texts that end a connection attempt, and their code for the menu.
  const char* text = nullptr;
  int menuCode = 1;
  String detailed;
  switch (code) {
    case kErrorNotVexador:
      text = "Net Error: trying to connect to host that is not a Vexador server!!\n";
      break;
    case kErrorVersion: {
      const String server = message->ReadString();
      const String client = message->ReadString();
      // A server of our own version, or one that names a version we did
      // not send, read a Connect damaged on the way: the next try goes out
      // as for a lost one.
      const String own = HandshakeText(OwnVersion());
      if (state == kDeviceConnecting && (server == own || client != own)) return;
      detailed = String::Sprintf(
          "Net Error: the server is version '%s', we are '%s'.\nCan't connect!! Please upgrade "
          "the game.\n",
          HandshakeText(server), HandshakeText(client));
      text = HandshakeText(detailed);
      break;
    }
    case kErrorScripts:
      text =
          "Net Error: we have different scripts than the server, but the same game version.\n"
          "Please upgrade or reinstall the game.\n";
      break;
    case kErrorPasswordWanted:
      text = "Please enter a password to access this server\n";
      menuCode = 2;
      break;
    case kErrorChallengeFailed:
      // A challenge damaged on its way here fails as a forged answer does:
      // the client asks for a fresh one, within its three tries, before it
      // gives up.
      if (state == kDeviceConnecting && challengeRetries <= 1) {
        state = kDeviceChallenging;
        SendChallengeRequest();
        ++challengeRetries;
        ReportError(0, "Network: the server did not take our answer to its challenge...asking "
                       "again\n");
        return;
      }
      text = "Net Error: failed challenge authentication!! A hack job, perhaps?\n";
      break;
    case kErrorChallengeTimeout:
      // The server gave our record away: ask again.
      if (state != kDeviceConnecting) return;
      state = kDeviceChallenging;
      SendChallengeRequest();
      challengeRetries = 0;
      ReportError(0, "Network: server challenge timeout...reconnecting\n");
      return;
    case kErrorServerFull:
      text = "Net Error: No more players allowed on this server\n";
      break;
    case kErrorNoChallenge:
    case kErrorNoConnect: {
      // Servers send no details; whatever text follows is shown.
      const String said = message->ReadFinished() ? String("") : message->ReadString();
      detailed = String::Sprintf(
          code == kErrorNoChallenge
              ? "Net Error: the client tried to answer a challenge that the server didn't "
                "provide!\nServer said: %s\n"
              : "Net Error: the client tried to issue a Net Open command without connecting "
                "first!\nServer said: %s\n",
          HandshakeText(said));
      text = HandshakeText(detailed);
      break;
    }
    case kErrorBanned:
      text = "Net Error: You have been banned from this server\n";
      break;
    case kErrorPasswordTooLong:
      text = "Net Error: password given was too long.\n";
      break;
    case kErrorFrameSize:
      text =
          "Net Error: Maximal frame size exceeded! Try lowering your fps or getting server frames "
          "more frequently\n";
      break;
    case kErrorFramesLost:
      text =
          "Net Error: the server lost track of this client's world frames (damaged or lost "
          "frames) and dropped it\n";
      break;
    case kErrorPureScripts:
      text =
          "Net Error: failed connection due to pure server and different checksum of our "
          "scripts\n";
      break;
    default:
      ReportError(0, "Net Error: unknown error report received!!\n");
      return;
  }
  if (state == kDeviceConnecting) LowLayer_Disconnect();
  ReportError(menuCode, text);
}

void NetworkDevice2::HandleCommand_Disconnect(const IpAddress& from) {
  // Only a peer can end its connection: a stray Disconnect changes nothing.
  if (!LowLayer_FindPeerByAddress(from)) return;
  DestroyPeerAt(from);
  if (IsServer()) return;
  LowLayer_Disconnect();
  ReportError(1,
              "Net Error: Connection closed from other side ( probably other side is down right "
              "now )\n");
}

// ---------------------------------------------------------------------------
// Server

void NetworkDevice2::HandleCommand_GetChallenge(const IpAddress& from) {
  const double now = EngineSeconds();
  PendingConnection* record = pending.Find(from);
  if (record) {
    if (record->state != PendingConnection::kFree && now - record->time < kChallengeRepeatSeconds)
      return;
    // A challenge admits once. Asked again from an address that holds a
    // peer, or whose challenge admitted one, the server gives a fresh one:
    // a GetChallenge and Connect seen on the wire and replayed later from
    // the player's address would otherwise be admitted again and put the
    // player out.
    if (record->state >= PendingConnection::kWelcomed || LowLayer_FindPeerByAddress(from))
      record->challenge = String::GenerateRandom();
    record->time = now;
    record->state = PendingConnection::kChallenged;
  } else {
    record = pending.Claim(from, now);
    if (!record) return;
    record->state = PendingConnection::kChallenged;
    record->address = from;
    record->time = now;
    record->challenge = String::GenerateRandom();
    record->spectator = 0;
  }
  // A peer at this address stays: only a Connect that answers this
  // challenge replaces it, so a forged GetChallenge removes no player.
  UdpMessage m(64);
  m.WriteByte(kCommandChallenge);
  m.WriteString(HandshakeText(record->challenge));
  m.WriteByte(gameSpyReporting ? 1 : 0);
  m.EndWriting();
  LowLayer_SendMaintenanceMessage(from, &m);
}

bool NetworkDevice2::ReadConnect(UdpMessage* m, ConnectRequest& r) {
  r.version = m->ReadString();
  r.versionPrintable = r.version.TestPrintable();
  if (m->Overrun() || !r.versionPrintable || m->ReadFinished()) return false;
  r.netVersion = m->ReadString();
  if (m->Overrun() || !r.netVersion.TestPrintable() || m->ReadFinished()) return false;
  r.challenge = m->ReadString();
  if (m->Overrun() || !r.challenge.TestPrintable() || m->ReadFinished()) return false;
  r.spectator = m->ReadByte();
  r.password = m->ReadString();
  if (m->Overrun() || !r.password.TestPrintable()) return false;
  r.scriptsSecure = m->ReadByte();
  r.scriptsChecksum = m->ReadULong();
  if (m->Overrun()) {
    // A Connect without its scripts fields claims no secure scripts.
    r.scriptsSecure = 0;
    r.scriptsChecksum = 0;
  }
  return true;
}

void NetworkDevice2::Reject(const IpAddress& from, PendingConnection* record, uint8_t code,
                            const char* notice, const char* detail) {
  if (record) record->state = PendingConnection::kFree;
  SendError(from, code);
  if (detail)
    Notice(from, notice, HandshakeText(from.ToString()), detail);
  else
    Notice(from, notice, HandshakeText(from.ToString()));
}

void NetworkDevice2::HandleCommand_Connect(const IpAddress& from, UdpMessage* message) {
  ConnectRequest request;
  const bool complete = ReadConnect(message, request);
  const String serverVersion = OwnVersion();

  // Our own version with the rest unreadable is damage on the way (a
  // client of another version is told so): the client tries again.
  if (!complete && request.versionPrintable && request.version == serverVersion) return;
  if (!complete || request.version != serverVersion) {
    const char* shown = request.versionPrintable ? HandshakeText(request.version) : "???";
    UdpMessage answer(MAX_UDP_PACKET_SIZE);
    answer.WriteByte(kCommandError);
    answer.WriteByte(kErrorVersion);
    answer.WriteString(HandshakeText(serverVersion));
    answer.WriteString(shown);
    if (answer.EndWriting()) LowLayer_SendMaintenanceMessage(from, &answer);
    Notice(from, "Net Info: Rejected connect from '%s': different client version: %s\n",
           HandshakeText(from.ToString()), shown);
    return;
  }
  if (request.netVersion != OwnNetVersion()) {
    Reject(from, nullptr, kErrorScripts,
           "Net Info: Rejected connect from '%s': different client scripts\n");
    return;
  }
  if (request.password.Len() > kLongestPassword) {
    Reject(from, nullptr, kErrorPasswordTooLong,
           "Net Info: Rejected connect from '%s': gave too long password\n");
    return;
  }
  PendingConnection* record = pending.Find(from);
  if (!record) {
    Reject(from, nullptr, kErrorChallengeTimeout,
           "Net Info: Rejected connect from '%s': too many clients trying to connect\n");
    return;
  }
  if (record->state != PendingConnection::kChallenged) {
    Reject(from, nullptr, kErrorNoChallenge,
           "Net Info: Rejected connect from '%s': it tried to answer a challenge I didn't "
           "issue\n");
    return;
  }
  String password = "";
  const bool deciphered = password_cipher::Apply(request.password, record->challenge, password);
  const bool anyPassword = password.Len() > 0 || serverInfo.password.Len() > 0;
  if (!deciphered || (anyPassword && password != serverInfo.password)) {
    // A password enciphered with another challenge than ours (ours damaged
    // on its way to the client) is no wrong password: the client is told of
    // the challenge, and asks for a fresh one instead of asking its player.
    if (request.challenge != record->challenge) {
      Reject(from, record, kErrorChallengeFailed,
             "Net Info: Rejected connect from '%s': invalid challenge given\n");
      return;
    }
    Reject(from, record, kErrorPasswordWanted,
           "Net Info: Rejected connect from '%s': bad password given\n");
    return;
  }
  if (pure && (request.scriptsSecure == 0 || request.scriptsChecksum != serverScriptsChecksum)) {
    Reject(from, record, kErrorPureScripts,
           "Net Info: Rejected connect from '%s': different scripts checksum\n");
    return;
  }
  // A peer already at this address is not counted: it is replaced below if
  // this Connect answers its challenge.
  const bool spectator = request.spectator != 0;
  if (!CanConnectNewClient(spectator, &from)) {
    Reject(from, record, kErrorServerFull,
           "Net Info: Rejected connect from '%s': maximal number of clients achieved\n");
    return;
  }
  record->spectator = request.spectator;
  record->state = PendingConnection::kAdmitted;
  if (request.challenge != record->challenge) {
    Reject(from, record, kErrorChallengeFailed,
           "Net Info: Rejected connect from '%s': invalid challenge given\n");
    return;
  }
  const String banKey = from.HostText();
  for (int i = 0; i < banList.Size(); ++i)
    if (banList[i] == banKey) {
      record->state = PendingConnection::kFree;
      SendError(from, kErrorBanned);
      Notice(from, "Net Info: Banned player tried to enter the server.\n");
      return;
    }

  // Admission. A client that reconnects from the same address replaces its
  // old peer now, having proved it holds the address. The old peer goes
  // without a goodbye: it is the same client asking anew (its ClientConnect
  // lost, say), and a goodbye overtaken by the ClientConnect below would
  // end the new connection.
  if (NetworkPeer2* old = LowLayer_FindPeerByAddress(from)) old->disconnected = true;
  DestroyPeerAt(from);
  const int32_t number = TakeClientNumber();
  if (number < 0) {
    Reject(from, record, kErrorServerFull,
           "Net Info: Rejected connect from '%s': maximal number of clients achieved\n");
    return;
  }
  NetworkPeer2* peer = new NetworkPeer2(this, from);
  peer->clientNumber = uint8_t(number);
  peer->spectator = request.spectator;
  peers.Add(peer);
  UdpMessage welcome(16);
  welcome.WriteByte(kCommandClientConnect);
  welcome.WriteByte(uint8_t(number));
  welcome.EndWriting();
  LowLayer_SendMaintenanceMessage(from, &welcome);
  record->state = PendingConnection::kWelcomed;
}

bool NetworkDevice2::ReadyForNetOpen(const IpAddress* address) {
  PendingConnection* record = address ? pending.Find(*address) : nullptr;
  if (record && record->state == PendingConnection::kWelcomed) {
    record->state = PendingConnection::kOpened;
    return true;
  }
  if (record) record->state = PendingConnection::kFree;
  if (address) {
    SendError(*address, kErrorNoConnect);
    Notice(*address, "Net Info: Rejected net open from '%s': it tried to do it without a prior connect\n",
           HandshakeText(address->ToString()));
  }
  return false;
}

bool NetworkDevice2::CanConnectNewClient(bool spectator) {
  return CanConnectNewClient(spectator, nullptr);
}

bool NetworkDevice2::CanConnectNewClient(bool spectator, const IpAddress* replacing) {
  int slots = spectator ? serverInfo.maxSpectators : serverInfo.maxPlayers;
  // A listen server's own player takes a slot of its kind.
  if (Engine() && Engine()->state == ::kStateServer && ownSpectator == spectator) --slots;
  slots -= pending.CountAdmitted(spectator);
  int count = 0;
  for (int i = 0; i < peers.Size(); ++i) {
    const NetworkPeer2* peer = peers[i];
    if (replacing && peer->address == *replacing) continue;
    if ((peer->spectator != 0) == spectator) ++count;
  }
  return count < slots;
}
