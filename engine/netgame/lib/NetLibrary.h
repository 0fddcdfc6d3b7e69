#pragma once
// The NET library: the scripts' hold on multiplayer. Script messages built
// field by field (MsgCreate, MsgWriteVar) and sent to peers (MsgSend) or
// kept in a file and loaded back (MsgWriteToFile, MsgReadFromFile); the
// clients by number (spectators, kicking, banning, variables); the level
// change; the client's bandwidth limit. Every function reaches the engine's
// one network device; without one it does nothing and answers its neutral
// value. Integer arguments are Lua numbers (anything else raises the
// argument error); absent arguments take their defaults.
//
// A script message is light user data. Only messages this library made and
// still owns are taken: one already handed to MsgSend or MsgWriteToFile (or
// any other pointer) counts as no message, so a script cannot make the
// engine touch freed or foreign memory. A message the scripts made or
// loaded counts against their memory limit (ScriptHeap.h) until it is
// handed on; one past it fails with "not enough memory" (a file's size is
// charged before a byte of it is read).
//
// Files: MsgWriteToFile writes where FS's writes may (inside the data
// folder, IsInDataFolderOnDisk) or to its default menustate.ini beside the
// program, and refuses anywhere else with a line in the log; reading is
// not confined.
//
// Type letters (first character of the type text) and what they store
// (little-endian): B a boolean byte, b a byte, c one character, e an entity
// by its network number (none: the null reference), f float32, i int32,
// s a zero-terminated text, t four zero bytes (read as nil), u uint16,
// z a text ended by a line break. A write past the message's buffer stores
// nothing; a read past its bytes answers nil and moves nowhere.
//
// Also: ping, packet loss and the last frame's latency per client, the
// statistics switches (period, averaging, the view's statistics text), the
// server's own query keys and the physics' enemy-prediction switch.

#include <lua.hpp>

class NetworkDevice2;

extern const luaL_Reg kNetLibrary[];

// The device the library works on: the given one (tests), or with null the
// running engine's (EngineNetwork()).
void SetNetLibraryDevice(NetworkDevice2* device);
// That device (null: none); the GAMESPY library works on it too.
NetworkDevice2* NetLibraryDevice();
// Frees every script message the scripts still hold (their Lua state is
// going away).
void FreeUnsentScriptMessages();
// Whether the pointer is a script message the scripts still own.
bool IsLiveScriptMessage(const void* message);
// Hands a script event that came over the network to the scripts:
// "GetNetEvent"(message, client) with a message of the event's bytes, read
// from its start (client 255: the server). The scripts may keep reading
// it only during the call; one they send on is the device's. Nothing when
// the scripts define no GetNetEvent.
void DeliverNetEvent(const char* bytes, int length, int client);
