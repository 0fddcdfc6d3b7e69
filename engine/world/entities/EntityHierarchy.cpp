// The parent and child links of entities. A child is listed once by one
// parent; there are no cycles (RegisterChild refuses them). Children that
// die with their parent are deleted through the world that holds them.
#include "world/entities/Entity.h"

void Entity::RegisterChild(Entity* child, bool follow, char joint) {
  if (!child || child == this) return;
  // A child with children of its own might be an ancestor: looked for up
  // the chain. A leaf cannot be one, and is the common case (a hierarchy
  // grown at its bottom, a save linked in id order) that must not cost a
  // walk up a deep chain each time.
  if (child->children.Size() > 0)
    for (const Entity* ancestor = parent; ancestor; ancestor = ancestor->parent)
      if (ancestor == child) return;
  if (child->parent) child->parent->UnregisterChild(child);
  child->parent = this;
  // A parent given now replaces one a record left waiting.
  child->pendingParentId = 0;
  child->followParent = follow;
  child->parentJoint = int8_t(joint);
  children.Add(child);
}

void Entity::UnregisterChild(Entity* child) {
  const int at = children.Find(child);
  if (at < 0) return;
  child->OnUnregister();
  child->parent = nullptr;
  children.Remove(at);
}

void Entity::UnregisterAllChildren(int childKind) {
  for (int i = 0; i < children.Size();) {
    Entity* child = children[i];
    if (childKind != -1 && child->kind != childKind) {
      ++i;
      continue;
    }
    child->OnUnregister();
    child->parent = nullptr;
    // The last child moves into this place and is looked at next.
    children.FastRemove(i);
  }
}

void Entity::KillAllChildren(int childKind) {
  for (int i = 0; i < children.Size();) {
    Entity* child = children[i];
    if (childKind != -1 && child->kind != childKind) {
      ++i;
      continue;
    }
    const bool mayDelete = child->OnUnregister();
    child->parent = nullptr;
    children.FastRemove(i);
    if (mayDelete && child->killWithParent) DeleteThroughWorld(child);
  }
}

bool Entity::KillAllChildrenByName(const char* childName) {
  const String wanted(childName);
  bool matched = false;
  for (int i = 0; i < children.Size();) {
    Entity* child = children[i];
    if (!wanted.EqualsNoCase(child->name) && !wanted.EqualsNoCase(child->fileName)) {
      ++i;
      continue;
    }
    matched = true;
    const bool mayDelete = child->OnUnregister();
    child->parent = nullptr;
    children.FastRemove(i);
    if (mayDelete && child->killWithParent) DeleteThroughWorld(child);
  }
  return matched;
}

Entity* Entity::GetChildByName(const char* childName) const {
  const String wanted(childName);
  for (int i = 0; i < children.Size(); ++i) {
    Entity* child = children[i];
    if (wanted == child->name || wanted == child->fileName) return child;
  }
  return nullptr;
}
