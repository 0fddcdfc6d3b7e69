#pragma once
// KitObject: the reference count that every physics-kit object carries
// (shapes, bodies, worlds, filters, actions, report handlers), and KitRef,
// the smart pointer that holds one reference.
//
// Ownership follows one rule: a new object has one reference, held by its
// creator; whoever keeps a pointer beyond a call takes a reference of its
// own, and everyone drops their reference instead of deleting. A world holds
// a reference on every body, action and filter added to it; a body holds one
// on its shape; a compound shape on its children. The last RemoveReference
// deletes the object.
//
// Creation functions hand back a KitRef that owns the new reference. Code
// that keeps raw pointers (the engine's records, as the physics design has
// them) takes the reference over with KitRef::Release and drops it later
// with RemoveReference.
//
// Counting is not atomic: the kit, like the whole engine, runs on the main
// thread only.

#include <cstddef>
#include <utility>

class KitObject {
 public:
  KitObject(const KitObject&) = delete;
  KitObject& operator=(const KitObject&) = delete;

  void AddReference() const { ++references_; }
  // Drops one reference; the object is deleted when none is left.
  void RemoveReference() const {
    if (--references_ == 0) delete this;
  }
  int GetReferenceCount() const { return references_; }

 protected:
  KitObject() = default;
  virtual ~KitObject() = default;

 private:
  mutable int references_ = 1;
};

template <class T>
class KitRef {
 public:
  KitRef() = default;
  KitRef(std::nullptr_t) {}
  // Shares: takes a reference of its own on object.
  explicit KitRef(T* object) : object_(object) {
    if (object_) object_->AddReference();
  }
  // Takes over the reference the caller holds (a newly created object).
  static KitRef Adopt(T* object) {
    KitRef ref;
    ref.object_ = object;
    return ref;
  }

  KitRef(const KitRef& o) : KitRef(o.object_) {}
  KitRef(KitRef&& o) noexcept : object_(std::exchange(o.object_, nullptr)) {}
  template <class U>
  KitRef(const KitRef<U>& o) : KitRef(static_cast<T*>(o.Get())) {}
  template <class U>
  KitRef(KitRef<U>&& o) noexcept : object_(o.Release()) {}
  KitRef& operator=(KitRef o) noexcept {
    std::swap(object_, o.object_);
    return *this;
  }
  ~KitRef() {
    if (object_) object_->RemoveReference();
  }

  T* Get() const { return object_; }
  T* operator->() const { return object_; }
  T& operator*() const { return *object_; }
  explicit operator bool() const { return object_ != nullptr; }
  bool operator==(const KitRef& o) const { return object_ == o.object_; }

  // Hands the reference to the caller, who must drop it with RemoveReference.
  T* Release() { return std::exchange(object_, nullptr); }

 private:
  T* object_ = nullptr;
};
