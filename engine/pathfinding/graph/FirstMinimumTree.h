#pragma once
// FirstMinimumTree: the position of the first smallest key among n
// positions, kept under point updates in O(log n).
//
// The graph operations reproduce the order of quadratic selection sorts
// (later tie-breaks of the searches depend on storage order). A selection
// sort picks, step after step, the first entry holding the smallest key;
// this tree answers that pick without the linear scan, so the sorts keep
// their exact order of equal keys at O(n log n). Keys must be totally
// ordered (callers map a float NaN to +infinity first). A position holding
// the `none` key given at construction loses to every other position of an
// equal key only when it lies after it, so callers put retired positions at
// the end of the range or give them a key no live entry can have.

#include <vector>

template <class Key>
class FirstMinimumTree {
 public:
  FirstMinimumTree(int n, Key none) {
    while (leaves_ < n) leaves_ *= 2;
    keys_.assign(size_t(leaves_), none);
    nodes_.resize(size_t(2 * leaves_));
    for (int p = 0; p < leaves_; ++p) nodes_[size_t(leaves_ + p)] = p;
  }

  // Sets every key at once (keys.size() <= n), then rebuilds in O(n).
  void Fill(const std::vector<Key>& keys) {
    for (size_t p = 0; p < keys.size(); ++p) keys_[p] = keys[p];
    for (int node = leaves_ - 1; node >= 1; --node) nodes_[size_t(node)] = Better(node);
  }

  void Set(int position, Key key) {
    keys_[size_t(position)] = key;
    for (int node = (leaves_ + position) / 2; node >= 1; node /= 2)
      nodes_[size_t(node)] = Better(node);
  }

  Key At(int position) const { return keys_[size_t(position)]; }
  // The first position holding the smallest key.
  int First() const { return nodes_[1]; }

 private:
  int Better(int node) const {
    const int left = nodes_[size_t(2 * node)], right = nodes_[size_t(2 * node + 1)];
    return keys_[size_t(right)] < keys_[size_t(left)] ? right : left;
  }

  int leaves_ = 1;
  std::vector<Key> keys_;
  std::vector<int> nodes_;
};
