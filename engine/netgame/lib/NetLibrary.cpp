#include "netgame/lib/NetLibrary.h"

#include <cctype>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <unordered_map>

#include "core/files/DataPath.h"
#include "core/script/Script.h"
#include "core/script/ScriptHeap.h"
#include "core/system/diagnostics/EngineLog.h"
#include "net/UdpMessage.h"
#include "net/device/NetworkDevice2.h"
#include "net/numbers/EntityNumberMap.h"
#include "physics/engine/PhysicsEngine.h"
#include "physics/engine/PhysicsLink.h"
#include "render/graphics/GraphicsDevice.h"
#include "render/graphics/RenderLink.h"
#include "world/World.h"

namespace {

constexpr int kScriptMessageBytes = 65536;
// MsgWriteToFile's and MsgReadFromFile's file when the scripts name none,
// in the program's folder.
constexpr const char* kMessageFile = "menustate.ini";

NetworkDevice2* givenDevice = nullptr;

NetworkDevice2* Device() { return NetLibraryDevice(); }

// The messages the scripts hold, each with what it is charged against the
// scripts' memory limit (0 for an event the engine handed them).
std::unordered_map<const void*, size_t>& LiveMessages() {
  static std::unordered_map<const void*, size_t> live;
  return live;
}

// What a message made for the scripts costs them: the message and its
// buffer, which never grows.
size_t MessageBytes(int capacity) { return sizeof(UdpMessage) + size_t(capacity); }

UdpMessage* MessageArgument(Script& script, int slot) {
  void* pointer = script.GetLightUD(slot, nullptr);
  return pointer && LiveMessages().count(pointer) ? static_cast<UdpMessage*>(pointer) : nullptr;
}

// The message leaves the scripts' hands, and its room with it.
void ForgetMessage(lua_State* L, UdpMessage* message) {
  const auto held = LiveMessages().find(message);
  if (held == LiveMessages().end()) return;
  ScriptHeapRefund(L, held->second);
  LiveMessages().erase(held);
}

UdpMessage* Adopt(UdpMessage* message, size_t charged) {
  LiveMessages()[message] = charged;
  return message;
}

uint8_t Client(Script& script, int slot, int otherwise) {
  return uint8_t(script.GetInt(slot, otherwise));
}

char Letter(Script& script, int slot) {
  const char* type = script.GetString(slot, "");
  return type ? type[0] : 0;
}

// The number as an integer whose low bits are stored (NaN and values past
// 64 bits give 0 and the nearest end).
int64_t Whole(Script& script, int slot) {
  const double v = script.GetNumber(slot, 0);
  if (!(v == v)) return 0;
  if (v <= -9.2e18) return INT64_MIN;
  if (v >= 9.2e18) return INT64_MAX;
  return int64_t(v);
}

int Remaining(const UdpMessage& m) { return m.GetSize() - m.GetPos(); }

// Whether a text ending in `end` lies wholly in the message's bytes.
bool TextAhead(const UdpMessage& m, char end) {
  const int left = Remaining(m);
  return left > 0 && std::memchr(m.GetBuffer() + m.GetPos(), end, size_t(left)) != nullptr;
}

int MsgCreate(lua_State* L) {
  const size_t cost = MessageBytes(kScriptMessageBytes);
  if (!ScriptHeapCharge(L, cost)) return ScriptMemoryError(L);
  lua_pushlightuserdata(L, Adopt(new UdpMessage(kScriptMessageBytes), cost));
  return 1;
}

int MsgWriteVar(lua_State* L) {
  Script script(L);
  UdpMessage* m = MessageArgument(script, 1);
  const char letter = Letter(script, 2);
  if (!m) return 0;
  switch (letter) {
    case 'B': m->WriteByte(script.GetBool(3, false) ? 1 : 0); break;
    case 'b': m->WriteByte(uint8_t(Whole(script, 3))); break;
    case 'c': {
      const char* text = lua_isstring(L, 3) ? lua_tostring(L, 3) : "";
      m->WriteChar(text[0]);
      break;
    }
    case 'e': {
      NetworkDevice2* device = Device();
      const int id = script.GetInt(3, 0);
      Entity* entity = EngineWorld() ? EngineWorld()->GetEntityByIndex(id) : nullptr;
      const uint32_t number =
          device && entity ? device->GetEntityNumber(entity) : EntityNumberMap::kNoNumber;
      m->WriteEntityRef(number == EntityNumberMap::kNoNumber ? EntityRef::None()
                                                             : EntityRef::Number(number));
      break;
    }
    case 'f': m->WriteFloat(float(script.GetNumber(3, 0))); break;
    case 'i': m->WriteLong(int32_t(Whole(script, 3))); break;
    case 's': m->WriteString(lua_isstring(L, 3) ? lua_tostring(L, 3) : ""); break;
    case 't': m->WriteFloat(0.0f); break;
    case 'u': m->WriteUShort(uint16_t(Whole(script, 3))); break;
    case 'z': m->WriteStringNL(lua_isstring(L, 3) ? lua_tostring(L, 3) : ""); break;
    default: break;
  }
  return 0;
}

int MsgReadVar(lua_State* L) {
  Script script(L);
  UdpMessage* m = MessageArgument(script, 1);
  const char letter = Letter(script, 2);
  if (!m) {
    lua_pushnil(L);
    return 1;
  }
  const int left = Remaining(*m);
  switch (letter) {
    case 'B':
      if (left < 1) break;
      lua_pushboolean(L, m->ReadByte() != 0);
      return 1;
    case 'b':
      if (left < 1) break;
      lua_pushnumber(L, m->ReadByte());
      return 1;
    case 'c': {
      if (left < 1) break;
      const char c = m->ReadChar();
      lua_pushlstring(L, &c, 1);
      return 1;
    }
    case 'e': {
      if (left < 4) break;
      const EntityRef ref = m->ReadEntityRef();
      NetworkDevice2* device = Device();
      Entity* entity =
          device && ref.kind == EntityRef::kNumber ? device->GetEntityFromNumber(ref.value) : nullptr;
      const int32_t id = entity ? device->Links().entities->EntityId(entity) : 0;
      if (id <= 0) break;
      lua_pushnumber(L, id);
      return 1;
    }
    case 'f':
      if (left < 4) break;
      lua_pushnumber(L, m->ReadFloat());
      return 1;
    case 'i':
      if (left < 4) break;
      lua_pushnumber(L, m->ReadLong());
      return 1;
    case 's':
    case 'z': {
      if (!TextAhead(*m, letter == 's' ? '\0' : '\n')) break;
      const String text = letter == 's' ? m->ReadString() : m->ReadStringNL();
      lua_pushstring(L, text.AsChar() ? text.AsChar() : "");
      return 1;
    }
    case 't':
      if (left >= 4) m->Seek(m->GetPos() + 4);
      break;
    case 'u':
      if (left < 2) break;
      lua_pushnumber(L, m->ReadUShort());
      return 1;
    default: break;
  }
  lua_pushnil(L);
  return 1;
}

int MsgSend(lua_State* L) {
  static int sent = 0;
  Script script(L);
  UdpMessage* m = MessageArgument(script, 1);
  const bool reliable = script.GetBool(2, true);
  const bool targetOnly = script.GetBool(3, false);
  const uint8_t client = Client(script, 4, 255);
  const bool wantNumber = script.GetBool(5, false);
  if (!m) return 0;
  ForgetMessage(L, m);
  UdpMessage::SetWriterNumber(23);
  m->EndWriting();
  if (NetworkDevice2* device = Device())
    device->SendScriptMessage(m, reliable, targetOnly, client);
  else
    delete m;
  if (!wantNumber) return 0;
  lua_pushnumber(L, sent++);
  return 1;
}

int Nothing(lua_State*) { return 0; }

int Zero(lua_State* L) {
  lua_pushnumber(L, 0);
  return 1;
}

int False(lua_State* L) {
  lua_pushboolean(L, 0);
  return 1;
}

int True(lua_State* L) {
  lua_pushboolean(L, 1);
  return 1;
}

int ClientPingReset(lua_State* L) {
  Script script(L);
  Client(script, 1, 255);
  return 0;
}

// Where the scripts may write a message: inside the data folder, as FS's
// writes (its links followed), or the default file beside the program.
// False, with the reason in the log, for anywhere else; an empty name is
// only no file.
bool MessageFileWritable(const char* name) {
  if (!*name) return false;
  std::string bare(name);
  for (char& c : bare) c = c == '\\' ? '/' : char(std::tolower(static_cast<unsigned char>(c)));
  std::string why;
  if (bare == kMessageFile || IsInDataFolderOnDisk(name, &why)) return true;
  GEngineLog.Print("NET.MsgWriteToFile: %s not written: %s", PrintableText(name).c_str(), why.c_str());
  return false;
}

int MsgWriteToFile(lua_State* L) {
  Script script(L);
  UdpMessage* m = MessageArgument(script, 1);
  const char* name = script.GetString(2, kMessageFile);
  if (!m) {
    lua_pushboolean(L, 0);
    return 1;
  }
  ForgetMessage(L, m);
  if (!name) name = kMessageFile;
  const bool written = MessageFileWritable(name) && m->WriteToFile(String(name));
  delete m;
  lua_pushboolean(L, written);
  return 1;
}

int MsgReadFromFile(lua_State* L) {
  Script script(L);
  const char* name = script.GetString(1, kMessageFile);
  auto* m = new UdpMessage(MAX_UDP_PACKET_SIZE);
  // The file's size is charged before its bytes are read: a file too large
  // for the scripts' room is refused without being read.
  size_t cost = 0;
  bool refused = false;
  const bool read = m->ReadFromFile(String(name ? name : kMessageFile), [&](int room) {
    cost = MessageBytes(room);
    refused = !ScriptHeapCharge(L, cost);
    return !refused;
  });
  if (!read) {
    delete m;
    if (refused) return ScriptMemoryError(L);
    if (cost) ScriptHeapRefund(L, cost);
    lua_pushnil(L);
    return 1;
  }
  lua_pushlightuserdata(L, Adopt(m, cost));
  return 1;
}

int GetClientID(lua_State* L) {
  NetworkDevice2* device = Device();
  lua_pushnumber(L, device ? int(device->GetClientID()) : -1);
  return 1;
}

int LoadMapOnServer(lua_State* L) {
  Script script(L);
  const char* map = script.GetString(1, "");
  if (NetworkDevice2* device = Device()) device->LoadNewMap(String(map ? map : ""));
  return 0;
}

int IsSpectator(lua_State* L) {
  Script script(L);
  const uint8_t client = Client(script, 1, 255);
  NetworkDevice2* device = Device();
  lua_pushboolean(L, device && device->IsSpectator(client));
  return 1;
}

int SetSpectator(lua_State* L) {
  Script script(L);
  const uint8_t client = Client(script, 1, 255);
  const int flag = script.GetInt(2, 0);
  if (NetworkDevice2* device = Device()) device->SetSpectator(client, flag != 0);
  return 0;
}

int CanConnectNewClient(lua_State* L) {
  Script script(L);
  const int spectator = script.GetInt(1, 0);
  NetworkDevice2* device = Device();
  lua_pushboolean(L, device && device->IsServer() && device->CanConnectNewClient(spectator != 0));
  return 1;
}

int Disconnect(lua_State*) {
  NetworkDevice2* device = Device();
  if (device && !device->IsServer()) device->NetworkClose();
  return 0;
}

int DisconnectClient(lua_State* L) {
  Script script(L);
  const uint8_t client = Client(script, 1, 0);
  NetworkDevice2* device = Device();
  if (device && device->IsServer()) device->DisconnectClient(client);
  return 0;
}

int BanClient(lua_State* L) {
  Script script(L);
  const uint8_t client = Client(script, 1, 0);
  NetworkDevice2* device = Device();
  if (device && device->IsServer()) device->BanClient(client);
  return 0;
}

int ClientConnected(lua_State* L) {
  NetworkDevice2* device = Device();
  lua_pushboolean(L, device && device->IsClient());
  return 1;
}

int SetServerFramerate(lua_State* L) {
  Script script(L);
  const int fps = script.GetInt(1, 25);
  if (fps <= 0) return 0;
  if (NetworkDevice2* device = Device()) device->SetServerFramerate(fps);
  NetworkDevice2::SetCfgInteger("NetcodeServerFramerate", fps);
  return 0;
}

int SetClientBandwidth(lua_State* L) {
  Script script(L);
  const int bytes = script.GetInt(1, -1);
  NetworkDevice2* device = Device();
  if (!device || !device->IsClient()) return 0;
  device->SetBandwidthControl(bytes);
  NetworkDevice2::SetCfgInteger("NetcodeClientMaxBytesPerSecond", bytes);
  return 0;
}

int GetClientBandwidth(lua_State* L) {
  NetworkDevice2* device = Device();
  lua_pushnumber(L, device && device->IsClient() ? device->GetBandwidthControl() : -1);
  return 1;
}

int GetClientPing(lua_State* L) {
  Script script(L);
  const uint8_t client = Client(script, 1, 255);
  NetworkDevice2* device = Device();
  lua_pushnumber(L, device ? std::floor(device->Ping(client)) : 0);
  return 1;
}

int GetClientPacketLoss(lua_State* L) {
  Script script(L);
  const uint8_t client = Client(script, 1, 255);
  NetworkDevice2* device = Device();
  lua_pushnumber(L, device ? std::floor(double(device->PacketLoss(client)) * 100.0) : 0);
  return 1;
}

int GetLastFrameLatency(lua_State* L) {
  NetworkDevice2* device = Device();
  if (device)
    lua_pushnumber(L, device->GetLastFrameLatency());
  else
    lua_pushnil(L);
  return 1;
}

// The view's option that draws the network statistics.
constexpr uint8_t kNetworkStatisticsOption = 0x04;

int SetStatsShow(lua_State* L) {
  Script script(L);
  const bool show = script.GetBool(1, false);
  GraphicsDevice* graphics = EngineGraphics();
  DeviceView* view = graphics ? graphics->GetActiveView() : nullptr;
  if (!view) return 0;
  RenderLink* render = &GetRenderLink();
  const uint8_t options = render->GetOverlayFlags(view);
  render->SetOverlayFlags(view, show ? uint8_t(options | kNetworkStatisticsOption)
                                     : uint8_t(options & ~kNetworkStatisticsOption));
  return 0;
}

int SetStatsNrToAvg(lua_State* L) {
  Script script(L);
  const int count = script.GetInt(1, 1);
  if (NetworkDevice2* device = Device()) device->SetStatsNumberToAverage(count);
  return 0;
}

int SetStatsUpdateDelay(lua_State* L) {
  Script script(L);
  const int ms = script.GetInt(1, 1000);
  if (ms < 1 || ms > 65535) return 0;
  if (NetworkDevice2* device = Device()) device->SetStatsUpdateDelay(uint32_t(ms));
  NetworkDevice2::SetCfgInteger("NetcodeStatsUpdateDelay", ms);
  return 0;
}

// A text argument (numbers as their text); null when it is neither.
const char* TextArgument(lua_State* L, int slot, const char* otherwise) {
  if (lua_isnoneornil(L, slot)) return otherwise;
  return lua_isstring(L, slot) ? lua_tostring(L, slot) : nullptr;
}

int SetupGameSpyVariable(lua_State* L) {
  Script script(L);
  const char* name = TextArgument(L, 1, nullptr);
  const bool isText = script.GetBool(2, false);
  const char* value = TextArgument(L, 3, "");
  NetworkDevice2* device = Device();
  if (device && device->IsServer() && name && value)
    device->AddServerKey(String(name), isText, String(value));
  return 0;
}

int SetGameSpyVariable(lua_State* L) {
  const char* name = TextArgument(L, 1, nullptr);
  const char* value = TextArgument(L, 2, "");
  NetworkDevice2* device = Device();
  if (device && device->IsServer() && name && value)
    device->SetServerKey(String(name), String(value));
  return 0;
}

int SetEnemyPredictionInterpolation(lua_State* L) {
  Script script(L);
  const bool on = script.GetBool(1, false);
  if (PhysicsEngine* physics = EnginePhysics())
    GetPhysicsLink().SetEnemyPredictionInterpolation(physics, on);
  return 0;
}

int SendVariable(lua_State* L) {
  Script script(L);
  const uint8_t client = Client(script, 1, 0);
  const char* name = lua_isstring(L, 2) ? lua_tostring(L, 2) : "";
  const char* value = lua_isstring(L, 3) ? lua_tostring(L, 3) : "";
  if (NetworkDevice2* device = Device())
    device->TransferVariable(client, String(name), String(value));
  return 0;
}

}  // namespace

void SetNetLibraryDevice(NetworkDevice2* device) { givenDevice = device; }

void FreeUnsentScriptMessages() {
  for (const auto& held : LiveMessages()) delete static_cast<const UdpMessage*>(held.first);
  LiveMessages().clear();
}

NetworkDevice2* NetLibraryDevice() { return givenDevice ? givenDevice : EngineNetwork(); }

bool IsLiveScriptMessage(const void* message) { return LiveMessages().count(message) != 0; }

void DeliverNetEvent(const char* bytes, int length, int client) {
  lua_State* L = GScript.GetState();
  if (!L || length < 0) return;
  // script calls GetNetEvent(message, client): For each script message that arrives
  //   (NET.SendEvent's), where the game defines it; message is a light user value the NET.Read*
  //   functions read.
  lua_getglobal(L, "GetNetEvent");
  const bool defined = lua_isfunction(L, -1);
  lua_pop(L, 1);
  if (!defined) return;
  auto* event = new UdpMessage(length > 0 ? length : 1);
  if (length > 0) std::memcpy(event->GetBuffer(), bytes, size_t(length));
  event->Received(length);
  Adopt(event, 0);
  GScript.Call("GetNetEvent", 0, "%p,%d", static_cast<const void*>(event), client);
  // A message the scripts sent on belongs to the device now.
  if (IsLiveScriptMessage(event)) {
    ForgetMessage(L, event);
    delete event;
  }
}

// lua library: Multiplayer: script messages, clients by number (255: this
//   side), variables, the level change, the client's bandwidth limit, the
//   statistics switches and the server's own query keys.
//   Without a network device the functions do nothing and answer their
//   neutral values.
const luaL_Reg kNetLibrary[] = {
    // lua () -> message: A new script message with a 65,536-byte buffer;
    //   it is kept, and counts against the scripts' memory limit ("not
    //   enough memory" past it), until MsgSend or MsgWriteToFile takes it.
    {"MsgCreate", MsgCreate},
    // lua (message, type, value) -> nothing: Writes the value by the type's
    //   first letter: B boolean, b byte, c a text's first character, e an
    //   entity id (as its network number), f float, i 32-bit integer, s
    //   text ending in a zero byte, u 16-bit unsigned, z text ending in a
    //   line end; t writes four zero bytes. Other letters write nothing.
    {"MsgWriteVar", MsgWriteVar},
    // lua (message, type) -> value: Reads a value by the type's first
    //   letter; nil past the message's bytes, for an entity this side does
    //   not know, and for t (which skips four bytes).
    {"MsgReadVar", MsgReadVar},
    // lua (message, reliable = true, only = false, client = 255, counted = false) -> [n]:
    //   Sends the message to the client (255: all; only: to it alone); the
    //   engine owns it from then on; counted: a running number from 0. A
    //   message of more than 1,326 bytes may never arrive (a server drops
    //   it), and each connection holds at most 1,024 waiting (the oldest
    //   go).
    {"MsgSend", MsgSend},
    // lua () -> nothing: Does nothing.
    {"UpdatePlayerData", Nothing},
    // lua (client = 255) -> ms: The client's ping in whole milliseconds
    //   (255: on a server 0, on a client its server's); 9999 for no such
    //   client; 0 without a device.
    {"GetClientPing", GetClientPing},
    // lua (client = 255) -> percent: The client's packet loss over the
    //   averaged periods, in whole percent; 0 without a device.
    {"GetClientPacketLoss", GetClientPacketLoss},
    // lua (client = 255) -> nothing: Changes nothing.
    {"ClientPingReset", ClientPingReset},
    // lua (message, file = "menustate.ini") -> ok: Writes the message's
    //   bytes to the file and frees the message (also when the file could
    //   not be written: false). The file must lie in the data folder
    //   (../Data/, as FS's writes; a link leading out counts as out), or be
    //   the default menustate.ini beside the program; anywhere else is
    //   refused with a line in the log.
    {"MsgWriteToFile", MsgWriteToFile},
    // lua (file = "menustate.ini") -> message or nil: A message holding the
    //   whole file, positioned after its bytes (to extend or send at once;
    //   MsgReadVar reads nothing from it; held as MsgCreate's); nil when
    //   the file cannot be read. The file's size counts against the
    //   scripts' memory limit before a byte is read ("not enough memory"
    //   past it).
    {"MsgReadFromFile", MsgReadFromFile},
    // lua () -> client: This side's client number (255 on a server and on a
    //   client not yet connected); -1 without a device.
    {"GetClientID", GetClientID},
    // lua (map) -> nothing: Changes the running game's level: a server
    //   loads the map and has its clients load it; a client loads it and
    //   tells its server whether it did.
    {"LoadMapOnServer", LoadMapOnServer},
    // lua () -> nothing: Does nothing.
    {"SendEmptyPacket", Nothing},
    // lua (client = 255) -> spectator: Whether the client is a spectator.
    {"IsSpectator", IsSpectator},
    // lua (client = 255, flag = 0) -> nothing: Sets the spectator flag.
    {"SetSpectator", SetSpectator},
    // lua () -> 0: Answers 0.
    {"GetPushLatency", Zero},
    // lua (...) -> nothing: Does nothing.
    {"SetPushLatency", Nothing},
    // lua () -> 0: Answers 0.
    {"GetSimulatedLatency", Zero},
    // lua (...) -> nothing: Does nothing.
    {"SetSimulatedLatency", Nothing},
    // lua (spectator = 0) -> ok: On a server, whether one more client fits.
    {"CanConnectNewClient", CanConnectNewClient},
    // lua () -> nothing: Ends a client's connection (not a server's).
    {"Disconnect", Disconnect},
    // lua (client = 0) -> nothing: On a server, disconnects the client.
    {"DisconnectClient", DisconnectClient},
    // lua (client = 0) -> nothing: On a server, bans the client.
    {"BanClient", BanClient},
    // lua () -> connected: Whether this side is a connected client.
    {"ClientConnected", ClientConnected},
    // lua () -> true: Answers true.
    {"PredictionOn", True},
    // lua (...) -> nothing: Does nothing.
    {"UpdateFramerateLock", Nothing},
    // lua () -> ms: On a client its last frame's latency (0 elsewhere); nil
    //   without a device.
    {"GetLastFrameLatency", GetLastFrameLatency},
    // lua (show = false) -> nothing: Switches the view's network statistics
    //   text on or off.
    {"SetStatsShow", SetStatsShow},
    // lua (count = 1) -> nothing: How many statistics periods are averaged
    //   (1 to 1023; kept in Cfg).
    {"SetStatsNrToAvg", SetStatsNrToAvg},
    // lua (ms = 1000) -> nothing: The statistics period, 1 to 65535 ms
    //   (kept in Cfg); other values change nothing.
    {"SetStatsUpdateDelay", SetStatsUpdateDelay},
    // lua (fps = 25) -> nothing: The frame rate a client asks of its server
    //   (sent when connected; kept in Cfg); 0 or less changes nothing.
    {"SetServerFramerate", SetServerFramerate},
    // lua (bytesPerSecond = -1) -> nothing: A connected client's limit (below
    //   0: none; kept in Cfg); nothing elsewhere.
    {"SetClientBandwidth", SetClientBandwidth},
    // lua () -> bytesPerSecond: A connected client's limit; -1 for none.
    {"GetClientBandwidth", GetClientBandwidth},
    // lua (name, isText = false, value = "") -> nothing: On a server, adds
    //   a key of the game's own to the query answers (no blank in the name;
    //   at most 149 keys).
    {"SetupGameSpyVariable", SetupGameSpyVariable},
    // lua (name, value = "") -> nothing: On a server, sets every added key
    //   of that name.
    {"SetGameSpyVariable", SetGameSpyVariable},
    // lua (on = false) -> nothing: Switches the smoothing of other players'
    //   predicted motion; nothing without physics.
    {"SetEnemyPredictionInterpolation", SetEnemyPredictionInterpolation},
    // lua (client = 0, name, value) -> nothing: Sends the named variable to
    //   the client; 255: on a client to its server, on a server to its own
    //   scripts.
    {"SendVariable", SendVariable},
    // lua (...) -> nothing: Does nothing.
    {"RecordPlayersInfo", Nothing},
    // lua () -> false: Answers false.
    {"IsPlayingRecording", False},
    // lua (...) -> nothing: Does nothing (the console plays demos).
    {"DemoPlay", Nothing},
    // lua (...) -> nothing: Does nothing.
    {"DemoRecord", Nothing},
    // lua (...) -> nothing: Does nothing.
    {"DemoStop", Nothing},
    {nullptr, nullptr}};
