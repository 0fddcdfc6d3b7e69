#pragma once
// The frames of a running game: the server's world frames (unreliable,
// kind 16 from the server) that bring a client's copies of the
// synchronised entities up to date, and the client's action frames (kind
// 16 from the client) and event lists (kind 17, reliable) that carry its
// player's actions, its acknowledgements and its script events.
//
// Frame history: each side keeps, per connection, a list of entries, one
// per client action frame (its number, its time, its action, how far back
// the server answer it was based on lies). The server attaches to the
// newest entry a snapshot of what its answer described; the client
// attaches one of what it applied. A world frame is a delta against the
// snapshot of the entry the client last acknowledged (the base): both sides
// know it, so unchanged entities cost nothing.
//
// World frame (server; at most kFrameBytes bytes):
//
//   size   field
//   1      16
//   1      flags: bit 0 creations, 1 updates, 4 deletions, 2 script messages
//   2      the string table's next number recorded in the base snapshot
//   2      the parameter table's count recorded in the base snapshot
//   4      the number of the action frame this frame answers
//   1 + .. creations: count n (1 to 255), n creation records
//   1 + .. updates: count n (1 to 255), n update records
//   1 + 4n deletions: count n, n int32 network numbers
//   1 + .. script messages: count n; reliable ones as int32 id, uint16
//          length, bytes; before the first unreliable one an int32 -1;
//          unreliable ones as uint16 length and bytes
//
// Records that do not fit the frame (its bytes or a section's count) wait
// for a later one: the snapshot holds only what was sent, so the next
// frame describes them again. A level with hundreds of synchronised bodies
// reaches a joining client over several frames. The next frame's updates
// start at the first record that waited (and wrap round), so bodies that
// all keep changing take turns instead of the first ones taking every
// frame.
//
// Action frame (client):
//
//   size   field
//   1      16
//   1      flags: bit 3 first action in full, bit 4 first action as a
//          delta on no action (all fields 0), 2 script events, 5 padding
//   4      frame number
//   4      the highest reliable script-message id received
//   2      ping estimate (ms; 0xFFFF when larger)
//   2      this number minus the number of the newest answered entry
//   1      action count n (at most kMostActions)
//   ..     n actions, oldest first: the first in full (9 bytes: ms byte,
//          int32 actions, int16 yaw, int16 pitch) when bit 3 is set, or a
//          delta on no action when bit 4 is, the others as deltas
//          (ActionDelta below) on the one before (with neither bit the
//          first is a delta on the answered entry's action)
//   1 + .. script events (bit 2): count n, n x (uint16 length, bytes)
//   2 + m  padding (bit 5): uint16 m, m zero bytes
//
// This client sets bit 3 or 4 (whichever form is smaller) in every frame
// and, unless its configuration says otherwise, sends every action the
// server has not answered (at most kMostActions): a frame then depends on
// nothing the server may hold otherwise than the client (a damaged or
// rewritten action), and a frame
// lost or overtaken on the way costs the server none of its actions. The
// server reads either form.
//
// Action delta: a flags byte, then the changed fields in this order: bit 0
// ms byte; bit 1 actions in full (int32) or bit 6 one byte XORed onto the
// previous actions; bit 2 yaw in full or bit 4 a signed byte added; bit 3
// pitch in full or bit 5 a signed byte added. An unchanged action is one
// byte 0; a run of r >= 2 actions equal to the one before is the one byte
// 0x80 | r (an idle player repeats the same command every frame).
//
// Event list (client, reliable): kind 17, count n, n x (uint16 length,
// bytes).
//
// Untrusted input. Every frame is read whole into plain values before
// anything is applied; one that runs short or holds a value out of range
// is dropped whole. A client cannot make the server append or walk more
// history entries than it sent actions (at most kMostActions per frame,
// and at most kMostHistory entries in all: a client that answers nothing
// for that long is disconnected), nor point its base outside what the
// server keeps (no frame is sent until it names one that exists). A frame
// rate of 0 sends every frame without pacing.
//
// Nor does the server trust a client's clock: each action's milliseconds
// are paid from a budget that the server's own clock fills (ActionBudget),
// so a client that claims more time than passed moves no faster than one
// that walks; what goes over is clipped, and the client's prediction is
// corrected as for any other disagreement.
//
// A damaged frame that still parses can leave the two sides disagreeing on
// which answers the client holds: a client may name as its base an entry
// the server never answered. The server then answers against no base (a
// frame that creates everything, which fits any state the client holds) and
// the client takes it whole; a client that still names no base the server
// knows after kMostUnknownBaseMs is disconnected with the reason. Damage to
// an action frame is bounded the same way: a frame naming no answered base
// may run at most kMostUnknownBaseLead numbers, and one a millisecond, ahead
// of the newest (a flipped bit of its number would otherwise make every
// later frame old), and one acknowledging a script message not yet
// numbered is dropped whole.
//
// Main thread only; inside the device's passes.

#include <cstdint>
#include <deque>
#include <memory>

#include "net/peer/NetworkPeer2.h"
#include "netgame/sync/SyncRecords.h"
#include "physics/character/MPPlayerController.h"

class NetworkPeer2;
class UdpMessage;
class World;

namespace worldframes {

constexpr int kFrameBytes = 1350;
constexpr int kMostActions = 50;
constexpr int kMostHistory = 8192;
constexpr int kMostCount = 255;
constexpr int kClientGivesUpDistance = 65001;
constexpr uint32_t kMostPingForEstimate = 1000;
// What a client's actions may run ahead of the server's clock: jitter, a
// late frame, a few lost ones.
constexpr uint32_t kActionAllowanceMs = 300;
constexpr uint32_t kMostUnknownBaseMs = 3000;
// How many numbers an action frame that names no answered base may run
// ahead of the newest one, besides one for each millisecond since it came.
constexpr int32_t kMostUnknownBaseLead = 16;
// How long a client's frames may all lie further behind the newest entry
// than that before the entries past them are taken for damage and dropped.
constexpr uint32_t kMostBehindMs = 250;
// Every this many frames to a client, the characters' records carry their
// whole state (SyncContext::refresh).
constexpr uint32_t kRefreshEveryFrames = 25;
// A client that could not apply this many frames in a row (not old ones)
// asks the server to start afresh: its next action frames name no base.
constexpr int kFailuresBeforeResync = 3;

// The action time a client may still spend: the server's clock fills it,
// never beyond the allowance, and each action's milliseconds are paid from
// it (clipped to what is left).
struct ActionBudget {
  uint32_t last = 0;
  uint32_t left = kActionAllowanceMs;
  void Start(uint32_t now) {
    last = now;
    left = kActionAllowanceMs;
  }
  // The milliseconds of an action of ms that the budget pays at now.
  uint8_t Pay(uint8_t ms, uint32_t now);
};

// One action frame's entry.
struct HistoryEntry {
  uint32_t physicsFrame = 0;
  uint32_t time = 0;
  int32_t number = 0;
  PlayerInput action;
  // Client: the local character's state after the action (its prediction),
  // when it has a character.
  bool predicted = false;
  MovementState movement;
  uint16_t distance = 0;
  std::unique_ptr<NetSnapshot> snapshot;
};

// An action as a delta on the previous one.
void WriteActionDelta(UdpMessage& m, const PlayerInput& action, const PlayerInput& previous);
bool ReadActionDelta(UdpMessage& m, const PlayerInput& previous, PlayerInput& out);
void WriteActionFull(UdpMessage& m, const PlayerInput& action);
bool ReadActionFull(UdpMessage& m, PlayerInput& out);

// What the frames keep per connection.
struct PeerFrames : PeerFrameState {
  std::deque<HistoryEntry> history;
  PhysicsParamTable params;
  int32_t nextActionNumber = 1;
  // Client: the highest reliable script-message id received.
  int32_t highestScriptId = 0;
  // Physics frames between the answered action and its answer (client).
  uint32_t framesElapsed = 0;
  // Server: the network number the next frame's updates start from (the
  // first one the last frame had no room for), so that more changing
  // bodies than a frame holds take turns.
  uint32_t updatesFrom = 0;
  // Server: the client's action time (see above).
  ActionBudget budget;
  // Server: the next frame answers against no base (the client named one
  // the server never answered); since when it has named none it knows (0
  // while it does).
  bool answerWhole = false;
  uint32_t unknownBaseSince = 0;
  // Server: since when every frame the client sent has been far behind the
  // newest entry (0 while one is not).
  uint32_t behindSince = 0;
  // Server: frames written to the client.
  uint32_t framesWritten = 0;
  // A snapshot no entry needs any more, whose records' room the next one
  // reuses.
  std::unique_ptr<NetSnapshot> spare;
  // Client: frames in a row that could not be applied; whether the action
  // frames ask for a fresh start (distance 0) until one answering such a
  // frame applies.
  int failures = 0;
  bool resync = false;

  HistoryEntry* Find(int32_t number);
  HistoryEntry* NewestAnswered();
};

// The peer's frame state (made on first use).
PeerFrames& FramesOf(NetworkPeer2& peer);
// A fresh history: one entry (number 0, distance 0, an empty snapshot) at
// the physics frame and time; the next action frame is number 1; the
// parameter table emptied.
void ResetHistory(NetworkPeer2& peer, uint32_t physicsFrame, uint32_t now);

// Server: the world frame for a playing peer, when one is due. Records
// that do not fit wait for a later frame, so it does not fail (true); a
// peer whose history ran past kMostHistory is disconnected.
bool WriteServerFrame(NetworkPeer2& peer, World& world, uint32_t now, uint32_t physicsFrame);
// Client: applies a world frame (the message after its kind byte); false
// for an old or damaged frame, which changes nothing.
bool ReadServerFrame(NetworkPeer2& peer, World& world, UdpMessage& m, uint32_t now);
// Client: the action frame (and event lists) for this engine frame.
void WriteClientFrame(NetworkPeer2& peer, World* world, uint32_t now, uint32_t physicsFrame);
// Server: an action frame or an event list (after its kind byte); false for
// an old frame, a peer not yet synchronising or a damaged frame.
bool ReadClientFrame(NetworkPeer2& peer, UdpMessage& m, uint8_t kind, uint32_t now,
                     uint32_t physicsFrame);

}  // namespace worldframes
