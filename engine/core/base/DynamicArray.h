#pragma once
// DynamicArray<T>: the engine's one growable array.
//
// Fields, in this order: data (null while nothing is allocated), count (in
// use), capacity (allocated). The buffer always comes from the 16-byte-aligned
// allocator, so arrays of vectors and matrices can be handed to vector code
// and to the renderer as they lie.
//
// Growth: the first growth allocates 16 slots, then the capacity doubles until
// the count fits. Clear, Resize and assignment reallocate to an exact size.
// Slots beyond count are raw memory. Buffers are moved by realloc, so element
// types must be relocatable by bytes (every engine type is).
//
// Element kinds, chosen at compile time (ArrayElementKind):
//   kind 0, plain: moved, copied, saved and loaded as raw bytes, never
//           constructed or destroyed (numbers, pointers, Vector, Matrix ...);
//   kind 1, element-wise: copy-constructed and destroyed one by one (String,
//           records owning buffers). An element-wise element that leaves the
//           array through RemoveLast, FastRemove, Shrink or FastClear is
//           destroyed, so nothing it owns leaks.
//
// Indices are not checked (callers index within [0, Size())). Allocation
// failure ends the program through FatalExit.

#include <climits>
#include <cstdint>
#include <cstring>
#include <new>
#include <type_traits>
#include <utility>

#include "core/base/FatalExit.h"
#include "core/base/Memory.h"

class GFile;

template <int K>
struct Int2Type {
  enum { value = K };
};

template <class T>
struct ArrayElementKind {
  static constexpr int value = std::is_trivially_copyable_v<T> ? 0 : 1;
};

template <class T>
class DynamicArray {
 public:
  using Kind = Int2Type<ArrayElementKind<T>::value>;
  static constexpr bool kPlain = ArrayElementKind<T>::value == 0;

  DynamicArray() = default;

  explicit DynamicArray(int n) {
    if (n > 0) {
      capacity = n;
      ResizeBuffer();
      count = n;
      InitElements(Kind());
    }
  }

  DynamicArray(const DynamicArray& other) : count(other.count), capacity(other.capacity) {
    if (capacity) ResizeBuffer();
    CopyElements(other, Kind());
  }

  DynamicArray(DynamicArray&& other) noexcept
      : data(other.data), count(other.count), capacity(other.capacity) {
    other.data = nullptr;
    other.count = other.capacity = 0;
  }

  ~DynamicArray() {
    FreeElements(Kind());
    m_free_a16(data);
  }

  DynamicArray& operator=(const DynamicArray& other) {
    if (this == &other) return *this;
    Clear(other.count);
    count = other.count;
    CopyElements(other, Kind());
    return *this;
  }

  DynamicArray& operator=(DynamicArray&& other) noexcept {
    if (this == &other) return *this;
    FreeElements(Kind());
    m_free_a16(data);
    data = other.data;
    count = other.count;
    capacity = other.capacity;
    other.data = nullptr;
    other.count = other.capacity = 0;
    return *this;
  }

  T& operator[](int i) const { return data[i]; }
  int Size() const { return count; }
  T* Elements() const { return data; }
  int Capacity() const { return capacity; }

  // The capacity growing to n elements gives (the present one when they
  // fit), so that callers can account for a growth before it happens.
  int CapacityFor(int64_t n) const {
    if (capacity >= n) return capacity;
    int64_t grown = capacity < 16 ? 16 : capacity;
    while (grown < n) grown *= 2;
    return grown > INT_MAX ? INT_MAX : int(grown);
  }

  // Adds n uninitialised elements; returns the index of the first one.
  int Grow(int n) {
    const int old = count;
    if (n <= 0) return old;
    const int64_t wanted = int64_t(count) + n;
    if (wanted > INT_MAX) FatalExit(ExitOutOfMemory, "Not Enough Memory");
    count = int(wanted);
    if (capacity >= count) return old;
    capacity = CapacityFor(count);
    ResizeBuffer();
    return old;
  }

  T* Create() { return &data[Grow(1)]; }

  int Add(const T& value) {
    if (Aliases(value)) {
      T copy(value);
      return Add(copy);
    }
    const int at = Grow(1);
    new (&data[at]) T(value);
    return at;
  }

  int AddUnique(const T& value) {
    const int at = Find(value);
    return at >= 0 ? at : Add(value);
  }

  int Insert(const T& value, int i) {
    if (i == count) return Add(value);
    if (Aliases(value)) {
      T copy(value);
      return Insert(copy, i);
    }
    Grow(1);
    std::memmove(static_cast<void*>(&data[i + 1]), &data[i], sizeof(T) * (count - 1 - i));
    new (&data[i]) T(value);
    return i;
  }

  void Remove(int i) {
    RemoveElement(i, Kind());
    std::memmove(static_cast<void*>(&data[i]), &data[i + 1], sizeof(T) * (count - 1 - i));
    --count;
  }

  void FastRemove(int i) {
    if (i < 0 || i >= count) return;
    RemoveElement(i, Kind());
    if (i != count - 1) std::memcpy(static_cast<void*>(&data[i]), &data[count - 1], sizeof(T));
    --count;
  }

  void RemoveLast() {
    if (count == 0) return;
    RemoveElement(count - 1, Kind());
    --count;
  }

  int Find(const T& value) const {
    for (int i = 0; i < count; ++i)
      if (data[i] == value) return i;
    return -1;
  }

  void Swap(int i, int j) {
    if (i == j) return;
    alignas(T) unsigned char scratch[sizeof(T)];
    std::memcpy(scratch, &data[i], sizeof(T));
    std::memcpy(static_cast<void*>(&data[i]), &data[j], sizeof(T));
    std::memcpy(static_cast<void*>(&data[j]), scratch, sizeof(T));
  }

  // Sets the count to n (callers only shrink); the buffer stays.
  void Shrink(int n) {
    if constexpr (!kPlain)
      for (int i = n; i < count; ++i) data[i].~T();
    count = n;
  }

  // Destroys every element and reallocates the buffer to exactly n slots.
  void Clear(int n = 0) {
    FreeElements(Kind());
    count = 0;
    capacity = n > 0 ? n : 0;
    ResizeBuffer();
  }

  // Count 0; buffer and capacity kept.
  void FastClear() {
    FreeElements(Kind());
    count = 0;
  }

  void Resize(int n) {
    Clear(n);
    if (n > 0) {
      count = n;
      InitElements(Kind());
    }
  }

  void Append(const DynamicArray& other) {
    const int n = other.count;
    if (n == 0) return;
    const int at = Grow(n);
    const T* source = (&other == this) ? data : other.data;
    AppendElements(source, n, at, Kind());
  }

  // The file form, defined in core/files/GFile.h (include it to use them). Neither
  // writes nor reads the count; LoadContents fills the slots that
  // Resize(count) made. False when a write or read falls short.
  inline bool SaveContents(GFile& file) const;
  inline bool LoadContents(GFile& file);

 protected:
  void ResizeBuffer() {
    if (capacity == 0) {
      m_free_a16(data);
      data = nullptr;
      return;
    }
    const uint64_t bytes = uint64_t(capacity) * sizeof(T);
    if (bytes > UINT_MAX) FatalExit(ExitOutOfMemory, "Not Enough Memory");
    data = static_cast<T*>(data ? m_realloc_a16_or_die(data, unsigned(bytes))
                                : m_malloc_a16_or_die(unsigned(bytes)));
  }

  void ResizeNoInit(int n) {
    Clear(n);
    if (n > 0) count = n;
  }

  bool Aliases(const T& value) const { return &value >= data && &value < data + count; }

  void CopyElements(const DynamicArray& other, Int2Type<0>) {
    if (count) std::memcpy(static_cast<void*>(data), other.data, sizeof(T) * count);
  }
  void CopyElements(const DynamicArray& other, Int2Type<1>) {
    for (int i = 0; i < count; ++i) new (&data[i]) T(other.data[i]);
  }

  void AppendElements(const T* source, int n, int at, Int2Type<0>) {
    std::memcpy(static_cast<void*>(&data[at]), source, sizeof(T) * n);
  }
  void AppendElements(const T* source, int n, int at, Int2Type<1>) {
    for (int i = 0; i < n; ++i) new (&data[at + i]) T(source[i]);
  }

  void RemoveElement(int, Int2Type<0>) {}
  void RemoveElement(int i, Int2Type<1>) { data[i].~T(); }
  void FreeElements(Int2Type<0>) {}
  void FreeElements(Int2Type<1>) {
    for (int i = 0; i < count; ++i) data[i].~T();
  }
  void InitElements(Int2Type<0>) {}
  void InitElements(Int2Type<1>) {
    for (int i = 0; i < count; ++i) new (&data[i]) T();
  }

  T* data = nullptr;
  int count = 0;
  int capacity = 0;
};
