#pragma once
// BitSet: a fixed-size set of bits; bit i lives in word i / 32 at position
// i % 32. Indices are not checked against the size. Copies are deep: a copy
// owns its own words.

#include <cstdint>

class BitSet {
 public:
  BitSet() = default;
  BitSet(const BitSet& other) { MakeCompleteCopy(other); }
  BitSet& operator=(const BitSet& other);
  ~BitSet() { Release(); }

  // Frees the old words and allocates n / 32 + 1 cleared words.
  void Resize(int n);
  void Set(int i) { words[i >> 5] |= 1u << (i & 31); }
  void Clear(int i) { words[i >> 5] &= ~(1u << (i & 31)); }
  // Non-zero when set: the bit's own value within its word.
  uint32_t Test(int i) const { return words[i >> 5] & (1u << (i & 31)); }
  void ClearAll();
  // Copies the first min(own, other) words; sizes are kept.
  void CopyFrom(const BitSet& other);
  void MakeCompleteCopy(const BitSet& other);
  void Release();
  uint32_t* GetPtrToData() const { return words; }
  int GetSize() const { return wordCount; }

 private:
  uint32_t* words = nullptr;
  int wordCount = 0;
};
