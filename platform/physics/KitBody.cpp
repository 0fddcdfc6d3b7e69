/*
 * Keeps the part of a body that does not depend on the kit: serial number, filter word, radii,
 * side anchor, property list and listeners. An implementation derives from it and calls
 * NotifyAdded and NotifyRemoved as the body enters or leaves a world. Both lists are vectors
 * searched from the front, and removal keeps the order of what remains.
 */
#include "platform/physics/KitBody.h"

#include <algorithm>
#include <cmath>

namespace {
uint64_t lastBodyId = 0;
}

// A NaN fails the comparison and an infinity fails isfinite, so either radius then falls back to
// its value for none.
KitBody::KitBody(const KitBodyDesc& desc)
    : massProperties_(desc.mass),
      id_(++lastBodyId),
      filterWord_(desc.filterWord),
      meshContactRadius_(desc.meshContactRadius >= 0 && std::isfinite(desc.meshContactRadius)
                             ? desc.meshContactRadius
                             : -1),
      sweptRadius_(desc.sweptRadius > 0 && std::isfinite(desc.sweptRadius) ? desc.sweptRadius
                                                                             : 0) {}

// Refusing an anchor that has its own keeps bodies from holding references on each other in a
// ring: the link that would close it names a body already anchored.
bool KitBody::SetSideAnchor(KitBody* anchor) {
  if (anchor == this || (anchor && anchor->GetSideAnchor())) return false;
  sideAnchor_ = KitRef<KitBody>(anchor);
  return true;
}

void KitBody::SetProperty(int32_t key, uintptr_t value) {
  for (KitProperty& p : properties_) {
    if (p.key == key) {
      p.value = value;
      return;
    }
  }
  properties_.push_back({key, value});
}

// A stored 0 reads the same as an absent key; HasProperty tells them apart.
uintptr_t KitBody::GetProperty(int32_t key) const {
  for (const KitProperty& p : properties_)
    if (p.key == key) return p.value;
  return 0;
}

bool KitBody::HasProperty(int32_t key) const {
  return std::any_of(properties_.begin(), properties_.end(),
                     [key](const KitProperty& p) { return p.key == key; });
}

uintptr_t KitBody::RemoveProperty(int32_t key) {
  for (auto it = properties_.begin(); it != properties_.end(); ++it) {
    if (it->key == key) {
      const uintptr_t value = it->value;
      properties_.erase(it);
      return value;
    }
  }
  return 0;
}

void KitBody::AddListener(KitBodyListener* listener) {
  if (listener && !HasListener(listener)) listeners_.push_back(listener);
}

void KitBody::RemoveListener(KitBodyListener* listener) {
  listeners_.erase(std::remove(listeners_.begin(), listeners_.end(), listener), listeners_.end());
}

bool KitBody::HasListener(const KitBodyListener* listener) const {
  return std::find(listeners_.begin(), listeners_.end(), listener) != listeners_.end();
}

void KitBody::NotifyAdded() {
  const std::vector<KitBodyListener*> listeners = listeners_;
  // HasListener compares pointers only, so a listener that an earlier callback removed, and that
  // may be gone, is skipped untouched.
  for (KitBodyListener* l : listeners)
    if (HasListener(l)) l->OnBodyAdded(*this);
}

void KitBody::NotifyRemoved() {
  const std::vector<KitBodyListener*> listeners = listeners_;
  for (KitBodyListener* l : listeners)
    if (HasListener(l)) l->OnBodyRemoved(*this);
}
