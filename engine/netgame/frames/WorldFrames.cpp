#include "netgame/frames/WorldFrames.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "core/script/Script.h"
#include "core/system/diagnostics/EngineLog.h"
#include "net/UdpMessage.h"
#include "net/device/NetworkDevice2.h"
#include "net/peer/NetworkPeer2.h"
#include "netgame/lib/NetLibrary.h"
#include "netgame/sync/EntitySynchronizer.h"
#include "physics/engine/PhysicsEngine.h"
#include "physics/object/PhysicsObject.h"
#include "physics/world/PhysicsWorld.h"
#include "world/World.h"
#include "world/entities/Entity.h"

namespace worldframes {
namespace {

constexpr uint8_t kKindFrame = 16;
constexpr uint8_t kKindEvents = 17;
constexpr int kHeaderBytes = 12;

enum ServerFlag : uint8_t {
  kCreations = 0x01,
  kUpdates = 0x02,
  kScripts = 0x04,
  kDeletions = 0x10,
};
enum ClientFlag : uint8_t {
  kFullFirst = 0x08,
  kNothingFirst = 0x10,
  kEvents = 0x04,
  kPadding = 0x20,
};
enum ActionFlag : uint8_t {
  kMs = 0x01,
  kButtons = 0x02,
  kYaw = 0x04,
  kPitch = 0x08,
  kYawStep = 0x10,
  kPitchStep = 0x20,
  kButtonsXor = 0x40,
  // With the count in the low bits (2 to kMostActions): the action before
  // repeated that many times.
  kRepeat = 0x80,
};

bool SameAction(const PlayerInput& a, const PlayerInput& b) {
  return a.msec == b.msec && a.buttons == b.buttons && a.yaw == b.yaw && a.pitch == b.pitch;
}

uint8_t DeltaFlags(const PlayerInput& a, const PlayerInput& p) {
  uint8_t flags = 0;
  if (a.msec != p.msec) flags |= kMs;
  const uint32_t changed = a.buttons ^ p.buttons;
  if (changed) flags |= changed <= 0xFF ? kButtonsXor : kButtons;
  const int yawStep = int(a.yaw) - int(p.yaw), pitchStep = int(a.pitch) - int(p.pitch);
  if (yawStep) flags |= (yawStep >= -127 && yawStep <= 127) ? kYawStep : kYaw;
  if (pitchStep) flags |= (pitchStep >= -127 && pitchStep <= 127) ? kPitchStep : kPitch;
  return flags;
}

int DeltaBytes(uint8_t flags) {
  return 1 + !!(flags & kMs) + 4 * !!(flags & kButtons) + !!(flags & kButtonsXor) +
         2 * !!(flags & kYaw) + !!(flags & kYawStep) + 2 * !!(flags & kPitch) +
         !!(flags & kPitchStep);
}
constexpr int kFullActionBytes = 9;
static_assert(kMostActions < 128, "a repeat's count is its byte's low 7 bits");

// A scratch message for one record at a time; its overrun flag and size
// start clear each time.
UdpMessage& Scratch() {
  static UdpMessage scratch(65536);
  scratch.Received(0);
  return scratch;
}

bool CallIfDefined(const char* function) {
  lua_State* L = GScript.GetState();
  if (!L) return false;
  lua_getglobal(L, function);
  const bool defined = lua_isfunction(L, -1);
  lua_pop(L, 1);
  return defined;
}

// Lets go of the held script message at i.
void Release(NetworkPeer2& peer, int i) {
  --peer.scriptMessages[i].message->holders;
  peer.scriptMessages.Remove(i);
}

const char* Bytes(const NetworkPeer2::HeldScriptMessage& held) {
  return held.message->message->GetBuffer();
}
int Length(const NetworkPeer2::HeldScriptMessage& held) {
  return held.message->message->GetSize();
}

}  // namespace

// ---------------------------------------------------------------------------
// Actions

void WriteActionFull(UdpMessage& m, const PlayerInput& a) {
  m.WriteByte(a.msec);
  m.WriteULong(a.buttons);
  m.WriteShort(a.yaw);
  m.WriteShort(a.pitch);
}

bool ReadActionFull(UdpMessage& m, PlayerInput& out) {
  PlayerInput a;
  a.msec = m.ReadByte();
  a.buttons = m.ReadULong();
  a.yaw = m.ReadShort();
  a.pitch = m.ReadShort();
  if (m.Overrun()) return false;
  out = a;
  return true;
}

void WriteActionDelta(UdpMessage& m, const PlayerInput& a, const PlayerInput& p) {
  const uint8_t flags = DeltaFlags(a, p);
  const uint32_t changed = a.buttons ^ p.buttons;
  const int yawStep = int(a.yaw) - int(p.yaw), pitchStep = int(a.pitch) - int(p.pitch);
  m.WriteByte(flags);
  if (flags & kMs) m.WriteByte(a.msec);
  if (flags & kButtons) m.WriteULong(a.buttons);
  if (flags & kButtonsXor) m.WriteByte(uint8_t(changed));
  if (flags & kYaw) m.WriteShort(a.yaw);
  if (flags & kYawStep) m.WriteByte(uint8_t(int8_t(yawStep)));
  if (flags & kPitch) m.WriteShort(a.pitch);
  if (flags & kPitchStep) m.WriteByte(uint8_t(int8_t(pitchStep)));
}

bool ReadActionDelta(UdpMessage& m, const PlayerInput& p, PlayerInput& out) {
  PlayerInput a = p;
  const uint8_t flags = m.ReadByte();
  // Both forms of one field at once cannot come from a writer.
  if ((flags & 0x80) || ((flags & kButtons) && (flags & kButtonsXor)) ||
      ((flags & kYaw) && (flags & kYawStep)) || ((flags & kPitch) && (flags & kPitchStep)))
    return false;
  if (flags & kMs) a.msec = m.ReadByte();
  if (flags & kButtons) a.buttons = m.ReadULong();
  if (flags & kButtonsXor) a.buttons ^= m.ReadByte();
  if (flags & kYaw) a.yaw = m.ReadShort();
  if (flags & kYawStep) a.yaw = int16_t(a.yaw + int8_t(m.ReadByte()));
  if (flags & kPitch) a.pitch = m.ReadShort();
  if (flags & kPitchStep) a.pitch = int16_t(a.pitch + int8_t(m.ReadByte()));
  if (m.Overrun()) return false;
  out = a;
  return true;
}

// ---------------------------------------------------------------------------
// History

HistoryEntry* PeerFrames::Find(int32_t number) {
  for (HistoryEntry& e : history)
    if (e.number == number) return &e;
  return nullptr;
}

HistoryEntry* PeerFrames::NewestAnswered() {
  for (auto it = history.rbegin(); it != history.rend(); ++it)
    if (it->snapshot) return &*it;
  return nullptr;
}

uint8_t ActionBudget::Pay(uint8_t ms, uint32_t now) {
  const uint32_t passed = now - last;
  last = now;
  left = passed >= kActionAllowanceMs - left ? kActionAllowanceMs : left + passed;
  const uint8_t paid = ms <= left ? ms : uint8_t(left);
  left -= paid;
  return paid;
}

PeerFrames& FramesOf(NetworkPeer2& peer) {
  if (!peer.frameState) peer.frameState = std::make_unique<PeerFrames>();
  return static_cast<PeerFrames&>(*peer.frameState);
}

void ResetHistory(NetworkPeer2& peer, uint32_t physicsFrame, uint32_t now) {
  auto frames = std::make_unique<PeerFrames>();
  HistoryEntry first;
  first.physicsFrame = physicsFrame;
  first.time = now;
  first.snapshot = std::make_unique<NetSnapshot>();
  frames->history.push_back(std::move(first));
  frames->budget.Start(now);
  peer.frameState = std::move(frames);
  peer.nextFrameTime = 0;
}

namespace {

// Drops the entries older than the one of that number. The last snapshot
// dropped is kept as the spare, whose records' room the next snapshot of
// the connection takes over.
void DropBefore(PeerFrames& f, int32_t number) {
  while (!f.history.empty() && f.history.front().number < number) {
    if (f.history.front().snapshot) f.spare = std::move(f.history.front().snapshot);
    f.history.pop_front();
  }
}

// An empty snapshot; the spare's, emptied, when the connection has one:
// a frame then neither allocates nor touches new memory for its records.
std::unique_ptr<NetSnapshot> NewSnapshot(PeerFrames& f) {
  if (!f.spare) return std::make_unique<NetSnapshot>();
  std::unique_ptr<NetSnapshot> snap = std::move(f.spare);
  std::vector<NetEntityRecord> records = std::move(snap->records);
  records.clear();
  *snap = NetSnapshot();
  snap->records = std::move(records);
  return snap;
}

// ---------------------------------------------------------------------------
// The server's frame

// How many records ahead the update loop fetches a synchroniser's memory.
constexpr size_t kFetchAhead = 8;

// The frame's message, kept from frame to frame (main thread only): no
// frame allocates its buffer. It holds far more than a frame, so a record
// is written in place and taken back when it does not fit.
UdpMessage& FrameMessage() {
  static UdpMessage frame(65536);
  frame.Received(0);
  return frame;
}

// The connection's tables as a record starts: a record left out of the
// frame takes back the texts and parameter sets it numbered, so the
// snapshot's boundaries count only what was sent.
struct TableMark {
  TableMark(NetworkPeer2& peer, PeerFrames& f)
      : strings(peer.strings), params(f.params), texts(strings.SentCount()),
        sets(params.Count()) {}
  void Undo() {
    strings.ForgetSentFrom(texts);
    params.Truncate(sets);
  }
  StringHashSystem2& strings;
  PhysicsParamTable& params;
  int texts;
  uint16_t sets;
};

// Writes the frame's sections straight into its message, after the header:
// each section's count byte, then its records while they fit.
class FrameWriter {
 public:
  // The header is written; the frame's bytes past it are the records'.
  explicit FrameWriter(UdpMessage& m) : m(m), limit(kFrameBytes - (kHeaderBytes - m.GetPos())) {}
  void Open() {
    countAt = m.GetPos();
    m.WriteByte(0);
    count = 0;
  }
  // Whether a record of n bytes still fits as the next of the section.
  bool Fits(int n) const { return count < kMostCount && m.GetPos() + n <= limit; }
  // The record written from start on stays when it fits; otherwise it is
  // taken back (false).
  bool Keep(int start) {
    if (count < kMostCount && m.GetPos() <= limit) {
      ++count;
      return true;
    }
    m.Seek(start);
    return false;
  }
  void Counted() { ++count; }
  // The section's count, or no section at all when it holds no record.
  int Close() {
    const int end = m.GetPos();
    m.Seek(countAt);
    if (count) {
      m.WriteByte(uint8_t(count));
      m.Seek(end);
    }
    return count;
  }
  UdpMessage& m;

 private:
  const int limit;
  int countAt = 0;
  int count = 0;
};

// Counts what went in (the statistics' figures).
void WriteScriptMessages(NetworkPeer2& peer, FrameWriter& frame, NetSnapshot& snap,
                         int32_t answered, uint32_t& reliables, uint32_t& unreliables) {
  if (answered == 1)
    for (int i = peer.scriptMessages.Size() - 1; i >= 0; --i)
      if (!peer.scriptMessages[i].reliable) Release(peer, i);
  // A message no frame could ever carry would hold every later one back.
  for (int i = peer.scriptMessages.Size() - 1; i >= 0; --i)
    if (Length(peer.scriptMessages[i]) > kFrameBytes - kHeaderBytes - 12) Release(peer, i);

  UdpMessage& m = frame.m;
  bool allReliable = true;
  for (int i = 0; i < peer.scriptMessages.Size(); ++i) {
    const auto& held = peer.scriptMessages[i];
    if (!held.reliable) continue;
    if (!frame.Fits(6 + Length(held))) {
      allReliable = false;
      break;
    }
    m.WriteLong(held.number + 1);
    m.WriteUShort(uint16_t(Length(held)));
    m.WriteData(Bytes(held), Length(held));
    frame.Counted();
    snap.lastScriptId = held.number + 1;
    ++reliables;
  }
  if (!allReliable) return;
  bool marked = false;
  for (int i = 0; i < peer.scriptMessages.Size(); ++i) {
    const auto& held = peer.scriptMessages[i];
    if (held.reliable) continue;
    if (!frame.Fits(2 + Length(held) + (marked ? 0 : 4))) break;
    if (!marked) m.WriteLong(-1);
    marked = true;
    m.WriteUShort(uint16_t(Length(held)));
    m.WriteData(Bytes(held), Length(held));
    frame.Counted();
    ++unreliables;
  }
}

}  // namespace

bool WriteServerFrame(NetworkPeer2& peer, World& /*world*/, uint32_t now,
                      uint32_t /*physicsFrame*/) {
  PeerFrames& f = FramesOf(peer);
  const uint32_t period = peer.frameRate > 0 ? uint32_t(1000 / peer.frameRate) : 0;
  if (period > 0 && int32_t(now - peer.nextFrameTime) < int32_t(period)) return true;
  if (f.history.empty() || f.history.back().snapshot) return true;
  if (int(f.history.size()) > kMostHistory) {
    // A client that has answered nothing for this long is gone.
    peer.Disconnect();
    return true;
  }
  HistoryEntry& answered = f.history.back();
  // A client that named a base this side never answered gets a frame
  // against none: it creates everything, which any state the client holds
  // takes whole.
  static const NetSnapshot kNoBase;
  const NetSnapshot* basePointer = &kNoBase;
  if (!f.answerWhole) {
    HistoryEntry* baseEntry = f.Find(answered.number - answered.distance);
    if (!baseEntry || !baseEntry->snapshot) return true;
    DropBefore(f, baseEntry->number);
    basePointer = f.history.front().snapshot.get();
  }
  const NetSnapshot& base = *basePointer;
  HistoryEntry& reply = f.history.back();

  NetworkDevice2& device = *peer.device;
  peer.strings.SetFirstUnsureStringNumberToSend(base.stringBoundary);
  f.params.sendBoundary = base.paramBoundary;
  std::unique_ptr<NetSnapshot> snap = NewSnapshot(f);
  snap->records.reserve(base.records.size() + size_t(device.SynchronizerCount()));
  snap->player = device.GetEntityNumber(device.GetPlayerByIndex(peer.clientNumber));
  SyncContext context{peer.strings, f.params};
  context.interval = peer.localPlayerSyncInterval;
  context.player = snap->player;
  context.frameNumber = reply.number;
  context.refresh = ++f.framesWritten % kRefreshEveryFrames == 0;
  context.pass = device.FramePass();

  UdpMessage& m = FrameMessage();
  m.WriteByte(kKindFrame);
  m.WriteByte(0);  // the sections' flags, once they are known
  m.WriteUShort(base.stringBoundary);
  m.WriteUShort(base.paramBoundary);
  m.WriteLong(reply.number);
  FrameWriter frame(m);
  uint8_t flags = 0;
  NetSnapshot one;

  // Creations: every synchroniser the base does not describe. They are
  // mostly listed in the order of their numbers, as the base's records
  // are: the next record is tried before a search. A creation carries
  // texts of any length: it is written aside, and copied in when it fits.
  // A base that holds a record of every synchroniser (its numbers are
  // distinct) needs no creation: counting them by the device's table of
  // numbers spares the scan a visit to every synchroniser.
  frame.Open();
  int described = 0;
  for (const NetEntityRecord& b : base.records)
    if (device.FindSynchronizer(b.number)) ++described;
  const bool baseDescribesAll = described == device.SynchronizerCount();
  size_t next = 0;
  for (int i = 0; !baseDescribesAll && i < device.SynchronizerCount(); ++i) {
    auto* s = static_cast<EntitySynchronizer*>(device.SynchronizerAt(i));
    if (next < base.records.size() && base.records[next].number == s->Number()) {
      ++next;
      continue;
    }
    if (base.Find(s->Number())) continue;
    UdpMessage& r = Scratch();
    one.records.clear();
    TableMark mark(peer, f);
    if (!s->WriteCreate(r, context, one) || r.Overrun() || !frame.Fits(r.GetPos())) {
      mark.Undo();  // it waits for a later frame
      continue;
    }
    m.WriteData(r.GetBuffer(), r.GetPos());
    frame.Counted();
    for (const NetEntityRecord& record : one.records) snap->Put(record);
  }
  const int creations = frame.Close();
  if (creations) flags |= kCreations;

  // Updates and deletions: every record of the base, from the first one
  // the last frame had no room for. An update is small: it is written in
  // place.
  frame.Open();
  std::vector<uint32_t> gone;
  const std::vector<NetEntityRecord>& records = base.records;
  const size_t count = records.size();
  size_t first = size_t(
      std::lower_bound(records.begin(), records.end(), f.updatesFrom,
                       [](const NetEntityRecord& r, uint32_t n) { return r.number < n; }) -
      records.begin());
  if (first == count) first = 0;
  // The record k places after the first, round the end (k below count).
  const auto at = [&](size_t k) -> const NetEntityRecord& {
    return records[first + k < count ? first + k : first + k - count];
  };
  bool waiting = false;
  for (size_t k = 0; k < count; ++k) {
    const NetEntityRecord& b = at(k);
    auto* s = static_cast<EntitySynchronizer*>(device.FindSynchronizer(b.number));
    // The records' synchronisers and entities lie all over the heap, and
    // the frames of a pass take turns with them: the ones a few records on
    // are fetched while this one is written.
    if (k + 2 * kFetchAhead < count)
      if (const EntitySynchronizer* ahead = device.FindSynchronizer(at(k + 2 * kFetchAhead).number))
        ahead->Prefetch();
    if (k + kFetchAhead < count)
      if (const EntitySynchronizer* ahead = device.FindSynchronizer(at(k + kFetchAhead).number))
        ahead->PrefetchEntity();
    if (!s) {
      gone.push_back(b.number);
      continue;
    }
    const int start = m.GetPos();
    TableMark mark(peer, f);
    if (!s->WriteUpdate(m, context, *snap, b) || frame.Keep(start)) continue;
    // The client keeps what the base says until a frame carries it.
    mark.Undo();
    snap->Put(b);
    if (!waiting) f.updatesFrom = b.number;
    waiting = true;
  }
  if (!waiting) f.updatesFrom = 0;
  const int updates = frame.Close();
  if (updates) flags |= kUpdates;

  frame.Open();
  for (uint32_t number : gone) {
    if (!frame.Fits(4)) {
      snap->Put(*base.Find(number));  // listed by a later frame
      continue;
    }
    m.WriteULong(number);
    frame.Counted();
  }
  const int deletions = frame.Close();
  if (deletions) flags |= kDeletions;

  uint32_t reliables = 0, unreliables = 0;
  frame.Open();
  WriteScriptMessages(peer, frame, *snap, reply.number, reliables, unreliables);
  if (frame.Close()) flags |= kScripts;
  if (!snap->lastScriptId) snap->lastScriptId = base.lastScriptId;

  const int end = m.GetPos();
  m.Seek(1);
  m.WriteByte(flags);
  m.Seek(end);
  m.WriteCheckToken(kKindFrame);
  UdpMessage::SetWriterNumber(13);
  if (m.EndWriting()) {
    peer.SendPacket(&m);
    peer.CountFrame(true);
  }
  peer.lastDownstream = {uint32_t(creations), uint32_t(updates), uint32_t(deletions), reliables,
                         unreliables};

  for (int i = peer.scriptMessages.Size() - 1; i >= 0; --i)
    if (!peer.scriptMessages[i].reliable) Release(peer, i);
  if (period > 0)
    peer.nextFrameTime += (now - peer.nextFrameTime) / period * period;
  else
    peer.nextFrameTime = now;
  snap->stringBoundary = peer.strings.GetFirstUnusedStringNumber();
  snap->paramBoundary = f.params.Count();
  reply.snapshot = std::move(snap);
  return true;
}

// ---------------------------------------------------------------------------
// The client's reading of a world frame

namespace {

struct Event {
  int32_t id;
  int offset;
  int length;
};

struct DecodedFrame {
  uint8_t flags = 0;
  uint16_t stringBoundary = 0, paramBoundary = 0;
  int32_t number = 0;
  std::vector<MeshCreate> creations;
  std::vector<MeshUpdate> updates;
  std::vector<uint32_t> deletions;
  std::vector<Event> events;
};

bool ReadEvent(UdpMessage& m, int32_t id, std::vector<Event>& events) {
  const uint16_t length = m.ReadUShort();
  if (m.Overrun() || length > m.GetSize() - m.GetPos()) return false;
  events.push_back({id, m.GetPos(), length});
  m.Seek(m.GetPos() + length);
  return true;
}

// The frame's bytes into values, against the base snapshot and copies of
// the connection's tables.
bool Decode(UdpMessage& m, NetworkDevice2& device, const NetSnapshot& base, SyncContext& context,
            DecodedFrame& d) {
  if (d.flags & kCreations) {
    const int n = m.ReadByte();
    for (int i = 0; i < n; ++i) {
      uint32_t number = 0;
      uint8_t kind = 0;
      if (!EntitySynchronizer::ReadHeader(m, number, kind)) return false;
      if (kind != EntitySynchronizer::kMesh && kind != EntitySynchronizer::kModel) return false;
      // A number this side synchronises keeps its kind.
      const EntitySynchronizer* known = device.FindSynchronizer(number);
      if (known && known->IsModel() != (kind == EntitySynchronizer::kModel)) return false;
      MeshCreate c;
      if (!MeshSynchronizer::DecodeCreate(m, context, number, c, EntitySynchronizer::Kind(kind)))
        return false;
      d.creations.push_back(std::move(c));
    }
  }
  if (d.flags & kUpdates) {
    const int n = m.ReadByte();
    for (int i = 0; i < n; ++i) {
      uint32_t number = 0;
      uint8_t kind = 0;
      if (!EntitySynchronizer::ReadHeader(m, number, kind)) return false;
      const NetEntityRecord* b = base.Find(number);
      const EntitySynchronizer* known = device.FindSynchronizer(number);
      if (!b || !known || kind != (known->IsModel() ? EntitySynchronizer::kModel
                                                      : EntitySynchronizer::kMesh))
        return false;
      MeshUpdate u;
      if (!MeshSynchronizer::DecodeUpdate(m, context, *b, u)) return false;
      d.updates.push_back(std::move(u));
    }
  }
  if (d.flags & kDeletions) {
    const int n = m.ReadByte();
    for (int i = 0; i < n; ++i) d.deletions.push_back(m.ReadULong());
  }
  if (d.flags & kScripts) {
    const int n = m.ReadByte();
    bool reliable = true;
    for (int i = 0; i < n; ++i) {
      int32_t id = -1;
      if (reliable) {
        id = m.ReadLong();
        if (id == -1) reliable = false;
        else if (id <= 0) return false;
      }
      if (!ReadEvent(m, id, d.events)) return false;
    }
  }
  return !m.Overrun() && !(d.flags & ~(kCreations | kUpdates | kDeletions | kScripts));
}

constexpr uint8_t kCharacterKind = 2;

// The server's state of the local character at the answered action, from
// a record the frame did not update: equal to the prediction, no
// correction; different, the server's state is taken.
void CompareWithPrediction(EntitySynchronizer& s, const NetEntityRecord& record,
                           const MovementState* predicted, NetSnapshot& snap) {
  Entity* player = s.GetEntity();
  PhysicsObject* body = player ? player->GetPhysicsObject() : nullptr;
  if (!body || !predicted) return;
  if (record.movement == *predicted) {
    snap.correction = false;
    return;
  }
  record.movement.Apply(*body);
}

// The local character was set to the server's state at the answered
// action: the actions the client sent since run again from there, each
// entry's prediction captured anew. Nothing when the frame did not
// describe the character (its state is still the client's own).
void ReplayPredictedActions(PeerFrames& f, const HistoryEntry& answered, Entity* player,
                            const NetSnapshot& snap) {
  PhysicsObject* body = player ? player->GetPhysicsObject() : nullptr;
  if (!snap.correction || !body || !body->CharacterController() || !snap.Find(snap.player))
    return;
  for (HistoryEntry& e : f.history) {
    if (e.number <= answered.number) continue;
    body->MultiPlayerActionNonPhysic(&e.action, false, false);
    e.movement = MovementState::Capture(*body);
    e.predicted = true;
  }
}

// Other clients' characters look where their owners do; those the frame
// did not update predict from the answered action's time.
void OrientOtherPlayers(NetworkDevice2& device, const NetSnapshot& snap, uint32_t answeredTime) {
  for (int i = 0; i < device.SynchronizerCount(); ++i) {
    auto* s = static_cast<EntitySynchronizer*>(device.SynchronizerAt(i));
    Entity* e = s->Number() == snap.player ? nullptr : s->GetEntity();
    PhysicsObject* body = e ? e->GetPhysicsObject() : nullptr;
    if (!body || !body->CharacterController()) continue;
    body->MultiPlayerGetOrientFromController();
    if (s->notUpdated) body->MultiPlayerActionSetupPredictionTime(answeredTime);
  }
}

// A frame that could not be applied (not an old one): after a few in a
// row the client's state no longer fits what the server sends against, and
// its next action frames ask for a fresh start.
bool Failed(PeerFrames& f) {
  if (++f.failures >= kFailuresBeforeResync) f.resync = true;
  return false;
}

void Forget(NetworkDevice2& device, EntitySynchronizer* s) {
  s->Delete();
  device.UnregisterSynchronizer(s);
  delete s;
}

}  // namespace

bool ReadServerFrame(NetworkPeer2& peer, World& world, UdpMessage& m, uint32_t now) {
  NetworkDevice2& device = *peer.device;
  PeerFrames& f = FramesOf(peer);
  DecodedFrame d;
  d.flags = m.ReadByte();
  d.stringBoundary = m.ReadUShort();
  d.paramBoundary = m.ReadUShort();
  d.number = m.ReadLong();
  if (m.Overrun()) return Failed(f);
  peer.CountFrame(false);
  const HistoryEntry* newest = f.NewestAnswered();
  if (newest && newest->number >= d.number) return false;  // old
  HistoryEntry* answered = f.Find(d.number);
  if (!answered) return Failed(f);
  // An action frame that asked for a fresh start (distance 0) is answered
  // against no base.
  static const NetSnapshot kNoBase;
  HistoryEntry* baseEntry = nullptr;
  if (answered->distance != 0) {
    baseEntry = f.Find(answered->number - answered->distance);
    if (!baseEntry || !baseEntry->snapshot) return Failed(f);
  }
  const NetSnapshot& base = baseEntry ? *baseEntry->snapshot : kNoBase;

  StringHashSystem2 strings = peer.strings;
  PhysicsParamTable params = f.params;
  strings.SetFirstUnsureStringNumberToReceive(d.stringBoundary);
  params.receiveBoundary = d.paramBoundary;
  SyncContext context{strings, params};
  context.interval = peer.localPlayerSyncInterval;
  // Missiles the frame makes catch up the physics steps since the answered
  // action.
  if (PhysicsWorld* physics = world.GetPhysicsWorld()) {
    const int32_t elapsed = int32_t(physics->GetPhysicsFrame() - answered->physicsFrame);
    context.catchUpSteps = elapsed > 0 ? uint32_t(elapsed) : 0;
    const int rate = physics->Engine().physicsFPS;
    context.stepMs = rate > 0 ? 1000 / rate : 0;
  }
  if (!Decode(m, device, base, context, d)) return Failed(f);
  f.framesElapsed = context.catchUpSteps;
  f.failures = 0;
  if (answered->distance == 0) f.resync = false;

  // Everything read: the frame is applied whole from here on.
  peer.strings = strings;
  f.params = params;
  const int32_t rtt = int32_t(now - answered->time);
  const uint32_t roundTrip = rtt > 0 ? uint32_t(rtt) : 0;
  peer.lastFrameLatency = roundTrip;
  if (roundTrip <= kMostPingForEstimate) {
    peer.ping = int32_t(roundTrip) < peer.ping || peer.PingSamples() == 0 ? int32_t(roundTrip)
                                                                           : peer.ping + 1;
    peer.AddPingSample(peer.ping);
  }

  std::unique_ptr<NetSnapshot> snap = NewSnapshot(f);
  snap->roundTrip = roundTrip;
  Entity* localPlayer = device.GetLocalPlayer();
  if (!device.HasPeer(&peer)) return false;  // the scripts closed the connection
  snap->player = localPlayer ? device.GetEntityNumber(localPlayer) : 0xFFFFFFFF;
  const MovementState* predicted = answered->predicted ? &answered->movement : nullptr;
  for (int i = 0; i < device.SynchronizerCount(); ++i)
    static_cast<EntitySynchronizer*>(device.SynchronizerAt(i))->notUpdated = true;

  std::vector<uint32_t> created;
  for (const MeshCreate& c : d.creations) {
    auto* s = static_cast<MeshSynchronizer*>(device.FindSynchronizer(c.number));
    const bool made = !s;
    if (made) {
      s = c.model ? new ModelSynchronizer(c.number, device, world, nullptr)
                  : new MeshSynchronizer(c.number, device, world, nullptr);
      device.RegisterSynchronizer(c.number, s);
    }
    if (!s->ApplyCreate(c, *snap)) {
      if (made) Forget(device, s);
      continue;
    }
    s->notUpdated = false;
    created.push_back(c.number);
  }
  for (const MeshUpdate& u : d.updates) {
    auto* s = static_cast<MeshSynchronizer*>(device.FindSynchronizer(u.number));
    if (!s) continue;
    s->ApplyUpdate(u, *snap, s->Number() == snap->player ? predicted : nullptr);
    s->notUpdated = false;
    // Another player's model predicts from the answered action's time.
    Entity* e = s->IsModel() && (u.flags & EntitySynchronizer::kOtherPlayer) ? s->GetEntity()
                                                                             : nullptr;
    if (PhysicsObject* body = e ? e->GetPhysicsObject() : nullptr)
      body->MultiPlayerActionSetupPredictionTime(answered->time);
  }
  // Synchronisers the frame deleted, or that neither the base nor this
  // frame describes.
  for (int i = device.SynchronizerCount() - 1; i >= 0; --i) {
    auto* s = static_cast<MeshSynchronizer*>(device.SynchronizerAt(i));
    const uint32_t n = s->Number();
    const bool listed = std::find(d.deletions.begin(), d.deletions.end(), n) != d.deletions.end();
    const bool fresh = std::find(created.begin(), created.end(), n) != created.end();
    if (listed || (!fresh && !base.Find(n))) Forget(device, s);
  }
  for (int i = 0; i < device.SynchronizerCount(); ++i) {
    auto* s = static_cast<MeshSynchronizer*>(device.SynchronizerAt(i));
    if (!s->notUpdated) continue;
    if (const NetEntityRecord* b = base.Find(s->Number())) {
      snap->Put(*b);
      if (s->Number() == snap->player && b->physicsKind == kCharacterKind)
        CompareWithPrediction(*s, *b, predicted, *snap);
      else
        s->ApplyBase(*b);
    }
  }
  ReplayPredictedActions(f, *answered, localPlayer, *snap);
  OrientOtherPlayers(device, *snap, answered->time);
  const auto reliable = std::count_if(d.events.begin(), d.events.end(),
                                      [](const Event& e) { return e.id != -1; });
  peer.lastDownstream = {uint32_t(d.creations.size()), uint32_t(d.updates.size()),
                         uint32_t(d.deletions.size()), uint32_t(reliable),
                         uint32_t(d.events.size() - size_t(reliable))};
  const int32_t baseNumber = baseEntry ? baseEntry->number : answered->number;
  answered->snapshot = std::move(snap);
  DropBefore(f, baseNumber);

  // The scripts last: they may close the connection.
  const bool playing = peer.state > NetworkPeer2::EStateConnecting;
  for (const Event& e : d.events) {
    if (e.id != -1 && e.id <= f.highestScriptId) continue;
    if (e.id != -1) f.highestScriptId = e.id;
    if (!playing) continue;
    DeliverNetEvent(m.GetBuffer() + e.offset, e.length, 255);
    if (!device.HasPeer(&peer)) break;
  }
  return true;
}

// ---------------------------------------------------------------------------
// The client's action frame

void WriteClientFrame(NetworkPeer2& peer, World* world, uint32_t now, uint32_t physicsFrame) {
  NetworkDevice2& device = *peer.device;
  PeerFrames& f = FramesOf(peer);

  // Reliable events as event lists.
  UdpMessage list(MAX_UDP_PACKET_SIZE);
  int listed = 0;
  auto closeList = [&]() {
    if (!listed) return;
    const int end = list.GetPos();
    list.Seek(1);
    list.WriteByte(uint8_t(listed));
    list.Seek(end);
    list.WriteCheckToken(kKindEvents);
    UdpMessage::SetWriterNumber(19);
    if (list.EndWriting()) peer.Send(&list, true);
    list.Received(0);
    listed = 0;
  };
  for (int i = 0; i < peer.scriptMessages.Size(); ++i) {
    const auto& held = peer.scriptMessages[i];
    if (!held.reliable || Length(held) > kFrameBytes - 4) continue;
    if (listed && (list.GetPos() + 2 + Length(held) > kFrameBytes || listed == kMostCount))
      closeList();
    if (!listed) {
      list.Received(0);
      list.WriteByte(kKindEvents);
      list.WriteByte(0);
    }
    list.WriteUShort(uint16_t(Length(held)));
    list.WriteData(Bytes(held), Length(held));
    ++listed;
  }
  closeList();

  HistoryEntry entry;
  entry.physicsFrame = physicsFrame;
  entry.number = f.nextActionNumber++;
  entry.time = now;
  Entity* player = world ? device.GetLocalPlayer() : nullptr;
  PhysicsObject* body = player ? player->GetPhysicsObject() : nullptr;
  if (MPPlayerController* character = body ? body->CharacterController() : nullptr) {
    // The command the character ran this frame; a frame that runs none
    // sends a command of no time.
    entry.action = character->lastInput;
    character->lastInput.msec = 0;
    entry.movement = MovementState::Capture(*body);
    entry.predicted = true;
  } else {
    const int32_t since = f.history.empty() ? 0 : int32_t(now - f.history.back().time);
    entry.action.msec = uint8_t(std::clamp(since, 0, 255));
  }
  const HistoryEntry* answered = f.NewestAnswered();
  const int32_t distance = answered ? entry.number - answered->number : entry.number;
  if (distance >= kClientGivesUpDistance) {
    peer.Disconnect();
    return;
  }
  // Asking for a fresh start names no base (distance 0, which no answered
  // entry can give).
  entry.distance = f.resync ? 0 : uint16_t(distance);
  f.history.push_back(std::move(entry));
  const HistoryEntry& self = f.history.back();

  UdpMessage m(MAX_UDP_PACKET_SIZE);
  int limit = std::clamp(int(peer.maxPlayerActions), 1, kMostActions);
  int actions = 0;
  for (;;) {
    m.Received(0);
    m.WriteByte(kKindFrame);
    // The first action stands alone (in full, flag bit 3, or as a delta on
    // no action, bit 4): as a delta on the answered action it would be
    // read against the server's copy of it, and one that differs from the
    // client's (a frame damaged on the way, a rewritten one) would spoil
    // every action read after it until the next full one.
    m.WriteByte(kFullFirst);
    m.WriteLong(self.number);
    m.WriteLong(f.highestScriptId);
    m.WriteUShort(uint16_t(peer.ping > 0xFFFF || peer.ping < 0 ? 0xFFFF : peer.ping));
    m.WriteUShort(self.distance);
    // The entries after the answered one, the last `limit` of them.
    const size_t total = f.history.size();
    size_t first = 0;
    while (first < total && answered && f.history[first].number <= answered->number) ++first;
    size_t count = total - first;
    if (int(count) > limit) {
      first = total - size_t(limit);
      count = size_t(limit);
    }
    m.WriteByte(uint8_t(count));
    for (size_t i = first; i < total;) {
      if (i == first) {
        // A delta on no action depends on nothing either, and is smaller
        // for most (2 bytes for an idle player's).
        const PlayerInput& action = f.history[i++].action;
        if (DeltaBytes(DeltaFlags(action, PlayerInput{})) <= kFullActionBytes) {
          m.GetBuffer()[1] = char(kNothingFirst);
          WriteActionDelta(m, action, PlayerInput{});
        } else {
          WriteActionFull(m, action);
        }
        continue;
      }
      // An idle player sends the same command every frame: a run of them
      // is one repeat, so that carrying every unanswered command keeps an
      // idle client's frames small.
      const PlayerInput& before = f.history[i - 1].action;
      size_t run = 0;
      while (i + run < total && SameAction(f.history[i + run].action, before)) ++run;
      if (run >= 2) {
        m.WriteByte(uint8_t(kRepeat | run));
        i += run;
      } else {
        WriteActionDelta(m, f.history[i].action, before);
        ++i;
      }
    }
    actions = int(count);
    if (m.GetPos() <= kFrameBytes || limit == 1) break;
    limit = limit < 31 ? (limit + 1) / 2 : limit - 20;
  }
  uint8_t flags = m.GetBuffer()[1];
  // Unreliable events.
  int events = 0;
  const int countAt = m.GetPos();
  for (int i = 0; i < peer.scriptMessages.Size() && events < kMostCount; ++i) {
    const auto& held = peer.scriptMessages[i];
    if (held.reliable || peer.state != NetworkPeer2::EStatePlaying) continue;
    if (m.GetPos() + (events ? 0 : 1) + 2 + Length(held) > kFrameBytes) continue;
    if (!events) m.WriteByte(0);
    m.WriteUShort(uint16_t(Length(held)));
    m.WriteData(Bytes(held), Length(held));
    ++events;
  }
  if (events) {
    flags |= kEvents;
    m.GetBuffer()[countAt] = char(events);
  }
  m.WriteCheckToken(kKindFrame);
  if (m.GetPos() < peer.minUpstreamFrameSize - 2) {
    const int pad = peer.minUpstreamFrameSize - 2 - m.GetPos();
    flags |= kPadding;
    m.WriteUShort(uint16_t(pad));
    m.FillWith(0, uint16_t(pad));
  }
  m.GetBuffer()[1] = char(flags);
  UdpMessage::SetWriterNumber(21);
  if (m.EndWriting() && device.TestBandwidthControl()) {
    peer.SendPacket(&m);
    device.UpdateBandwidthControl(unsigned(m.GetSize()));
    peer.CountFrame(true);
  }
  peer.lastUpstream = {uint32_t(actions), uint32_t(listed), uint32_t(events)};
  peer.ReleaseScriptMessages();
}

// ---------------------------------------------------------------------------
// The server's reading of a client's frames

namespace {

bool ReadEvents(UdpMessage& m, std::vector<Event>& events) {
  const int n = m.ReadByte();
  for (int i = 0; i < n; ++i)
    if (!ReadEvent(m, -1, events)) return false;
  return !m.Overrun();
}

// A client whose frames this side cannot answer any more: told why, let go.
void LostClient(NetworkPeer2& peer) {
  GEngineLog.Print(
      "Net Error: client %d named no world frame this server sent for %u ms (damaged or lost "
      "frames); disconnecting it\n",
      int(peer.clientNumber), unsigned(kMostUnknownBaseMs));
  peer.device->DisconnectWithError(peer, NetworkDevice2::kErrorFramesLost);
}

void Deliver(NetworkPeer2& peer, UdpMessage& m, const std::vector<Event>& events) {
  if (peer.state <= NetworkPeer2::EStateConnecting) return;
  const uint8_t client = peer.clientNumber;
  NetworkDevice2* device = peer.device;
  for (const Event& e : events) {
    DeliverNetEvent(m.GetBuffer() + e.offset, e.length, client);
    if (!device->HasPeer(&peer)) return;  // the scripts closed the connection
  }
}

}  // namespace

bool ReadClientFrame(NetworkPeer2& peer, UdpMessage& m, uint8_t kind, uint32_t now,
                     uint32_t physicsFrame) {
  std::vector<Event> events;
  if (kind == kKindEvents) {
    if (!ReadEvents(m, events)) return false;
    Deliver(peer, m, events);
    return true;
  }
  if (peer.state < NetworkPeer2::EStateSynchronizing) return false;
  PeerFrames& f = FramesOf(peer);
  const uint8_t flags = m.ReadByte();
  const int32_t number = m.ReadLong();
  const int32_t ack = m.ReadLong();
  const uint16_t ping = m.ReadUShort();
  const uint16_t distance = m.ReadUShort();
  const int n = m.ReadByte();
  if (m.Overrun() || n > kMostActions ||
      (flags & ~(kFullFirst | kNothingFirst | kEvents | kPadding)) ||
      ((flags & kFullFirst) && (flags & kNothingFirst)))
    return false;
  peer.CountFrame(false);
  if (f.history.empty()) return false;
  int32_t newest = f.history.back().number;
  const bool old = newest >= number;

  // The actions, oldest first: numbers number - n + 1 to number.
  std::vector<PlayerInput> actions;
  actions.resize(size_t(n));
  if (n > 0) {
    PlayerInput previous;
    if (!(flags & (kFullFirst | kNothingFirst))) {
      const HistoryEntry* before = f.Find(number - n);
      if (!before && !old) return false;
      if (before) previous = before->action;
    }
    for (int i = 0; i < n;) {
      if (i == 0 && (flags & (kFullFirst | kNothingFirst))) {
        const bool ok = flags & kFullFirst ? ReadActionFull(m, actions[0])
                                           : ReadActionDelta(m, PlayerInput{}, actions[0]);
        if (!ok) return false;
        previous = actions[size_t(i++)];
        continue;
      }
      const int at = m.GetPos();
      const uint8_t head = m.ReadByte();
      if (!m.Overrun() && (head & kRepeat)) {
        // A run the writer would not make (one, or past the count) is
        // damage.
        const int run = head & ~kRepeat;
        if (run < 2 || run > n - i) return false;
        for (const int end = i + run; i < end; ++i) actions[size_t(i)] = previous;
        continue;
      }
      m.Seek(at);
      if (!ReadActionDelta(m, previous, actions[size_t(i)])) return false;
      previous = actions[size_t(i++)];
    }
  }
  if ((flags & kEvents) && !ReadEvents(m, events)) return false;
  if (flags & kPadding) {
    const uint16_t pad = m.ReadUShort();
    if (m.Overrun() || pad > m.GetSize() - m.GetPos()) return false;
    m.Seek(m.GetPos() + pad);
  }

  // Damage that still parses. An acknowledgement of a reliable message
  // not yet numbered would let go of messages the client never had. A frame
  // that names no base this side answered and runs further ahead than the
  // client can have come since its last frame (a flipped bit of its
  // number) would make every later genuine frame an old one: the player
  // would stand still for good.
  if (ack > peer.nextScriptMessageNumber) return false;
  const int32_t baseNumber = number - int32_t(distance);
  const HistoryEntry* base = distance <= number ? f.Find(baseNumber) : nullptr;
  const bool knownBase = base && base->snapshot;
  const int64_t lead = int64_t(number) - newest;
  if (!old && !knownBase &&
      lead > int64_t(kMostUnknownBaseLead) + int64_t(now - f.history.back().time))
    return false;

  peer.ping = ping;
  peer.AddPingSample(ping);
  // Acknowledged reliable messages, and the unreliable ones (id -1).
  for (int i = peer.scriptMessages.Size() - 1; i >= 0; --i)
    if (!peer.scriptMessages[i].reliable || peer.scriptMessages[i].number + 1 <= ack)
      Release(peer, i);
  // A number damage carried far ahead with a distance that still names an
  // answered base (two flipped bits alike) passes the checks above, and
  // then every genuine frame is an old one: the player would stand still
  // for good. Genuine frames come behind the newest only as far as the
  // link reorders them, and newer ones come among them; a client whose
  // frames have all been far behind for kMostBehindMs is believed, and the
  // entries past its frame go (the actions they ran stay run).
  if (old) {
    if (newest - number <= kMostUnknownBaseLead) {
      f.behindSince = 0;
      return false;
    }
    if (!f.behindSince) f.behindSince = now ? now : 1;
    if (now - f.behindSince < kMostBehindMs) return false;
    while (f.history.size() > 1 && f.history.back().number > number) f.history.pop_back();
    if (f.history.back().number >= number) return false;
    GEngineLog.Print("Net: client %d's frames came far behind its newest (%d against %d) for %u "
                     "ms; the newer entries were damage and were dropped\n",
                     int(peer.clientNumber), number, newest, unsigned(kMostBehindMs));
    newest = f.history.back().number;
  }
  f.behindSince = 0;
  // The base the client names should be one the server answered. One it
  // never answered (a damaged frame the client took for an answer, or a
  // client asking to start afresh with a distance of 0) is answered by a
  // frame against no base, for as long as the client names no known one;
  // a client that names none for kMostUnknownBaseMs is let go, told why.
  if (knownBase) {
    DropBefore(f, baseNumber);
    f.answerWhole = false;
    f.unknownBaseSince = 0;
  } else {
    if (!f.answerWhole) {
      f.answerWhole = true;
      f.unknownBaseSince = now ? now : 1;
    } else if (now - f.unknownBaseSince >= kMostUnknownBaseMs) {
      LostClient(peer);
      return false;
    }
  }

  NetworkDevice2& device = *peer.device;
  Entity* player = device.GetPlayerByIndex(peer.clientNumber);
  if (!device.HasPeer(&peer)) return false;
  PhysicsObject* body = player ? player->GetPhysicsObject() : nullptr;
  for (int i = 0; i < n; ++i) {
    const int32_t k = number - n + 1 + i;
    if (HistoryEntry* e = f.Find(k)) {
      e->action = actions[size_t(i)];
      continue;
    }
    if (k <= newest) continue;
    HistoryEntry e;
    e.physicsFrame = physicsFrame;
    e.number = k;
    e.time = now;
    e.action = actions[size_t(i)];
    // The client's time is spent from what the server's clock allows.
    e.action.msec = f.budget.Pay(e.action.msec, now);
    f.history.push_back(std::move(e));
    if (body) body->MultiPlayerActionNonPhysic(&f.history.back().action, true, true);
  }
  if (f.history.back().number != number) {
    // No action came for the frame itself (count 0): its entry alone.
    HistoryEntry e;
    e.physicsFrame = physicsFrame;
    e.number = number;
    f.history.push_back(std::move(e));
  }
  HistoryEntry& last = f.history.back();
  last.time = now;
  last.distance = distance;
  if (int(f.history.size()) > kMostHistory) {
    peer.Disconnect();
    return false;
  }
  // script calls CPlayer_SetupAction(client, keys, yaw, pitch): On a server, for each client's
  //   movement frame, where the game defines it.
  if (CallIfDefined("CPlayer_SetupAction"))
    GScript.Call("CPlayer_SetupAction", 0, "%d,%d,%d,%d", int(peer.clientNumber),
                 int(last.action.buttons), 0x8000 - int(last.action.yaw),
                 0x8000 - int(last.action.pitch));
  if (!device.HasPeer(&peer)) return false;
  peer.lastUpstream.playerDeltas = uint32_t(n);
  Deliver(peer, m, events);
  return true;
}

}  // namespace worldframes
