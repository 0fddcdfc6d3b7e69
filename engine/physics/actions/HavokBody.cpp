/*
 * Keeps a body's actions and collision reporter in step with the kit world, and moves both to and
 * from save games. A change of action goes through SetAction or RemoveAction, which update the
 * list and, while the body is in a world, that world too. Save writes the reporter's settings and
 * then the actions in a fixed kind order. Load and Check share one reader that fills a plain
 * record first, so Load touches the body only after the last field has been read, and then
 * rebuilds everything through SetReporter, MakeAction and SetAction.
 */
#include "physics/actions/HavokBody.h"

#include <algorithm>
#include <array>

#include "core/files/GFile.h"
#include "core/system/engine/EngineContext.h"
#include "physics/events/CollisionReporter.h"
#include "physics/world/PhysicsWorldImpl.h"

namespace {

template <class T>
bool ReadValue(GFile* file, T& value) {
  return file->Read(&value, int(sizeof value)) == int(sizeof value);
}
// Writes the raw bytes of the value, so T alone sets the field's width in the record. The casts at
// the callers matter: without uint8_t a flag would be written as a four-byte int.
template <class T>
bool WriteValue(GFile* file, const T& value) {
  return file->Write(&value, int(sizeof value)) != 0;
}
bool WriteVector(GFile* file, const Vector& v) {
  return WriteValue(file, v.x) && WriteValue(file, v.y) && WriteValue(file, v.z);
}
bool ReadVectorField(GFile* file, Vector& v) {
  return ReadValue(file, v.x) && ReadValue(file, v.y) && ReadValue(file, v.z);
}

// The order of the blocks in a save record; its size is also the largest count the reader accepts.
// Each kind has to be listed here: Save counts all actions but writes only those found through
// this table, so an unlisted kind would make the count larger than the number of blocks.
constexpr std::array<ActionKind, 7> kKindOrder = {
    ActionKind::Gravity,          ActionKind::SpeedDamping,     ActionKind::LinearMovement,
    ActionKind::MaintainPosition, ActionKind::MaintainVelocity, ActionKind::MaintainAngularVelocity,
    ActionKind::Transporter};

double Now() { return Engine() ? Engine()->driver.GetTickCount() : 0.0; }

// One action block as read, before any action is made.
struct ActionBlock {
  // The fields are shared between kinds: a holds the gravity correction, the three damping
  // numbers, the direction or the target, while b is used only for the reference point of a linear
  // movement.
  ActionKind kind;
  Vector a{0, 0, 0};
  Vector b{0, 0, 0};
  float strength = 0;
  bool soft = false;
};

// The whole record as read, before anything changes.
struct ActionRecord {
  bool hasReporter = false;
  float interval = 0, speed = 0, mass = 0;
  std::vector<ActionBlock> blocks;
};

// Stops at the first short read or bad value and may leave the record partly filled, so callers
// must drop it on false.
bool ReadActionRecord(GFile* file, ActionRecord& record) {
  uint16_t tag = 0;
  if (!ReadValue(file, tag) || tag != HavokBody::kSaveTag) return false;
  uint8_t hasReporter = 0;
  if (!ReadValue(file, hasReporter) || hasReporter > 1) return false;
  record.hasReporter = hasReporter != 0;
  if (hasReporter && !(ReadValue(file, record.interval) && ReadValue(file, record.speed) &&
                       ReadValue(file, record.mass)))
    return false;
  int32_t count = 0;
  // Checked before the reserve below, so a damaged count can cause neither a negative size nor a
  // huge allocation.
  if (!ReadValue(file, count) || count < 0 || count > int32_t(kKindOrder.size())) return false;
  record.blocks.reserve(size_t(count));
  for (int32_t i = 0; i < count; ++i) {
    // Read as signed although Save writes it unsigned: kinds 0 to 7 have the same bits in both,
    // and a byte such as 0xFF becomes -1, which IsActionKind rejects.
    int8_t kind = 0;
    if (!ReadValue(file, kind) || !IsActionKind(kind)) return false;
    ActionBlock block{ActionKind(kind)};
    bool ok;
    switch (block.kind) {
      case ActionKind::Gravity:
        ok = ReadVectorField(file, block.a);
        break;
      case ActionKind::SpeedDamping:
        ok = ReadValue(file, block.a.x) && ReadValue(file, block.a.y) && ReadValue(file, block.a.z);
        break;
      case ActionKind::LinearMovement: {
        uint8_t soft = 0;
        ok = ReadVectorField(file, block.a) && ReadVectorField(file, block.b) &&
             ReadValue(file, soft);
        block.soft = soft != 0;
        break;
      }
      // Kinds 3, 4, 5 and 7, which all derive from TargetAction; IsActionKind has already turned
      // away other values.
      default:
        ok = ReadVectorField(file, block.a) && ReadValue(file, block.strength);
        break;
    }
    if (!ok) return false;
    record.blocks.push_back(block);
  }
  return true;
}

}  // namespace

HavokBody::HavokBody(KitBody* kitBody, PhysicsWorldImpl* physicsWorld)
    : body(kitBody), world(physicsWorld) {}

HavokBody::~HavokBody() {
  RemoveReporter();
  ClearActions();
}

void HavokBody::ReleaseBody() { body = nullptr; }

PhysicsAction* HavokBody::FindAction(ActionKind kind) const {
  for (const KitRef<PhysicsAction>& action : actions)
    if (action->GetKind() == kind) return action.Get();
  return nullptr;
}

void HavokBody::SetAction(KitRef<PhysicsAction> action) {
  if (!action) return;
  KitWorld* bodyWorld = body ? body->GetWorld() : nullptr;
  for (KitRef<PhysicsAction>& listed : actions) {
    if (listed->GetKind() != action->GetKind()) continue;
    // Has to happen before the assignment below, which gives up the list's reference to the old
    // action.
    if (KitWorld* in = listed->GetWorld(); in && bodyWorld) in->RemoveAction(*listed);
    listed = std::move(action);
    if (bodyWorld) bodyWorld->AddAction(*listed);
    return;
  }
  actions.push_back(std::move(action));
  // Uses the list's entry because the parameter was emptied by the move.
  if (bodyWorld) bodyWorld->AddAction(*actions.back());
}

void HavokBody::RemoveAction(ActionKind kind) {
  for (auto it = actions.begin(); it != actions.end(); ++it) {
    if ((*it)->GetKind() != kind) continue;
    if (KitWorld* in = (*it)->GetWorld(); in && body && body->GetWorld()) in->RemoveAction(**it);
    actions.erase(it);
    return;
  }
}

// Skips actions that already have a world, so a repeated call adds none of them twice.
void HavokBody::AddActionsToWorld() {
  KitWorld* bodyWorld = body ? body->GetWorld() : nullptr;
  if (!bodyWorld) return;
  for (const KitRef<PhysicsAction>& action : actions)
    if (!action->GetWorld()) bodyWorld->AddAction(*action);
}

void HavokBody::ClearActions() { actions.clear(); }

void HavokBody::SetReporter(float messageInterval, float minSpeed, float glassBreakMass) {
  if (!body) return;
  // Comes before the switch-on below, because removing an old reporter also turns the body's
  // contact reports off.
  RemoveReporter();
  body->SetReportContacts(true);
  reporter = std::make_unique<CollisionReporter>(*body, messageInterval, minSpeed, glassBreakMass,
                                                 Now());
  SetBodyReporter(*body, reporter.get());
}

void HavokBody::RemoveReporter() {
  if (!reporter) return;
  // Asks the reporter for its body, since the body member may already have been cleared by
  // ReleaseBody.
  KitBody& reported = reporter->Body();
  // Unhooked before the reset, or the body would keep a pointer to a deleted reporter.
  SetBodyReporter(reported, nullptr);
  reported.SetReportContacts(false);
  reporter.reset();
}

// Once a write fails, ok stays false and nothing more is written. A body with only a gravity
// action and no reporter takes 2 + 1 + 4 + 1 + 12 = 20 bytes.
bool HavokBody::Save(GFile* file) const {
  bool ok = WriteValue(file, kSaveTag);
  ok = ok && WriteValue(file, uint8_t(reporter ? 1 : 0));
  if (ok && reporter) {
    float interval, speed, mass;
    reporter->GetSettings(interval, speed, mass);
    ok = WriteValue(file, interval) && WriteValue(file, speed) && WriteValue(file, mass);
  }
  ok = ok && WriteValue(file, int32_t(actions.size()));
  for (ActionKind kind : kKindOrder) {
    const PhysicsAction* action = FindAction(kind);
    if (!action || !ok) continue;
    ok = WriteValue(file, uint8_t(kind));
    switch (kind) {
      case ActionKind::Gravity:
        ok = ok && WriteVector(file, static_cast<const GravityAction*>(action)->correction);
        break;
      case ActionKind::SpeedDamping: {
        const auto* d = static_cast<const SpeedDampingAction*>(action);
        ok = ok && WriteValue(file, d->maxSpeed) && WriteValue(file, d->dampingSpeed) &&
             WriteValue(file, d->damping);
        break;
      }
      case ActionKind::LinearMovement: {
        const auto* m = static_cast<const LinearMovementAction*>(action);
        ok = ok && WriteVector(file, m->direction) && WriteVector(file, m->referencePoint) &&
             WriteValue(file, uint8_t(m->soft ? 1 : 0));
        break;
      }
      default: {
        const auto* t = static_cast<const TargetAction*>(action);
        ok = ok && WriteVector(file, t->target) && WriteValue(file, t->strength);
        break;
      }
    }
  }
  return ok;
}

// Moves the file position just as Load does, so on success the file stands right after the record.
bool HavokBody::Check(GFile* file) {
  ActionRecord record;
  return ReadActionRecord(file, record);
}

bool HavokBody::Load(GFile* file) {
  ActionRecord record;
  if (!ReadActionRecord(file, record)) return false;

  // The whole record is read: it replaces the body's reporter and actions
  // (actions running in a world leave it, so none keeps acting unlisted).
  for (ActionKind kind : kKindOrder) RemoveAction(kind);
  RemoveReporter();
  if (record.hasReporter) SetReporter(record.interval, record.speed, record.mass);
  // Without a body no action can be made; the record still counts as loaded, and the old actions
  // and reporter are already gone.
  if (!body) return true;
  // A kind that occurs twice in the record is not refused: SetAction replaces the earlier one, so
  // the last block wins.
  for (const ActionBlock& block : record.blocks) {
    KitRef<PhysicsAction> action = MakeAction(block.kind, *body);
    switch (block.kind) {
      case ActionKind::Gravity: static_cast<GravityAction*>(action.Get())->correction = block.a; break;
      case ActionKind::SpeedDamping: {
        auto* d = static_cast<SpeedDampingAction*>(action.Get());
        d->maxSpeed = block.a.x;
        d->dampingSpeed = block.a.y;
        d->damping = block.a.z;
        break;
      }
      case ActionKind::LinearMovement:
        // SetState keeps the saved line as it was; SetDirection would move it to the body's
        // present position.
        static_cast<LinearMovementAction*>(action.Get())->SetState(block.a, block.b, block.soft);
        break;
      default: static_cast<TargetAction*>(action.Get())->Set(block.a, block.strength); break;
    }
    SetAction(std::move(action));
  }
  return true;
}
