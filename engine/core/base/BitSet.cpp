/*
 * Manages the word array behind BitSet: each set owns one heap buffer, and its count is changed
 * together with it.
 */
#include "core/base/BitSet.h"

#include <algorithm>
#include <cstring>

BitSet& BitSet::operator=(const BitSet& other) {
  if (this != &other) MakeCompleteCopy(other);
  return *this;
}

void BitSet::Resize(int n) {
  Release();
  // Resize(64) gives 3 words, and zero or a negative n still gives one.
  wordCount = (n < 0 ? 0 : n / 32) + 1;
  words = new uint32_t[size_t(wordCount)]();
}

void BitSet::ClearAll() {
  if (words) std::memset(words, 0, sizeof(uint32_t) * size_t(wordCount));
}

void BitSet::CopyFrom(const BitSet& other) {
  // The smaller count bounds the copy, so a longer set keeps its remaining words unchanged.
  const int n = std::min(wordCount, other.wordCount);
  if (n > 0) std::memcpy(words, other.words, sizeof(uint32_t) * size_t(n));
}

void BitSet::MakeCompleteCopy(const BitSet& other) {
  if (this == &other) return;
  Release();
  wordCount = other.wordCount;
  if (wordCount > 0) {
    words = new uint32_t[size_t(wordCount)];
    std::memcpy(words, other.words, sizeof(uint32_t) * size_t(wordCount));
  }
}

void BitSet::Release() {
  delete[] words;
  words = nullptr;
  wordCount = 0;
}
