#pragma once
// The most heap the process held at once while a piece of work ran, over
// what it held when the work began: AddressSanitizer's allocator hooks (the
// test tree's sanitizer) add each block's size as it is made and take it
// away as it is freed. One measurement at a time. Made() sums every block
// made, freed or not: work that copies its lists over and over makes far
// more than it ever holds.
//
//   HeapPeak peak;
//   LoadTheThing();
//   EXPECT_LT(peak.Bytes(), 16u << 20);

#include <atomic>
#include <cstddef>
#include <cstdint>

extern "C" {
size_t __sanitizer_get_allocated_size(const volatile void* block);
int __sanitizer_install_malloc_and_free_hooks(void (*malloc_hook)(const volatile void*, size_t),
                                              void (*free_hook)(const volatile void*));
}

class HeapPeak {
 public:
  HeapPeak() {
    // The sanitizer takes a few pairs of hooks and never gives one back:
    // installed once, they count only while a measurement runs.
    static const bool installed =
        (__sanitizer_install_malloc_and_free_hooks(&OnMalloc, &OnFree), true);
    (void)installed;
    Held().store(0);
    Peak().store(0);
    Total().store(0);
    Measuring().store(true);
  }
  ~HeapPeak() { Measuring().store(false); }
  HeapPeak(const HeapPeak&) = delete;
  HeapPeak& operator=(const HeapPeak&) = delete;

  // The most the heap grew by at any moment since the start.
  size_t Bytes() const { return size_t(Peak().load()); }
  // The bytes of every block made since the start.
  size_t Made() const { return size_t(Total().load()); }

 private:
  static std::atomic<bool>& Measuring() {
    static std::atomic<bool> on{false};
    return on;
  }
  static std::atomic<int64_t>& Held() {
    static std::atomic<int64_t> held{0};
    return held;
  }
  static std::atomic<int64_t>& Peak() {
    static std::atomic<int64_t> peak{0};
    return peak;
  }
  static std::atomic<int64_t>& Total() {
    static std::atomic<int64_t> total{0};
    return total;
  }
  static void OnMalloc(const volatile void*, size_t size) {
    if (!Measuring().load(std::memory_order_relaxed)) return;
    Total().fetch_add(int64_t(size));
    const int64_t now = Held().fetch_add(int64_t(size)) + int64_t(size);
    int64_t seen = Peak().load(std::memory_order_relaxed);
    while (now > seen && !Peak().compare_exchange_weak(seen, now)) {
    }
  }
  static void OnFree(const volatile void* block) {
    if (!Measuring().load(std::memory_order_relaxed) || !block) return;
    Held().fetch_sub(int64_t(__sanitizer_get_allocated_size(block)));
  }
};
