#pragma once
// SearchSpace: the work space of a waypoint search (both pathfinders'),
// kept between searches so a search allocates nothing once the space has
// grown to the largest graph searched (searches run every frame). The
// second pathfinder's searches over portals keep one of their own records
// (SearchSpaceOf<their record>).
//
// A record is written when its waypoint (or portal) is first reached in a
// search and never read before: it is reached in the current search when
// its stamp equals the search's serial; it is open while its heap slot is
// not -1 (closed when reached and not open).

#include <algorithm>
#include <cstdint>
#include <vector>

#include "pathfinding/search/SearchHeap.h"

struct SearchRecord {
  int32_t parent;
  float cost;
  float estimate;
};

template <class Record>
struct SearchSpaceOf {
  std::vector<Record> records;
  std::vector<int> slots;
  std::vector<uint32_t> stamps;
  uint32_t serial = 0;
  SearchHeap open;

  void Prepare(int n) {
    if (records.size() < size_t(n)) {
      records.resize(size_t(n));
      slots.resize(size_t(n));
      stamps.resize(size_t(n), 0);
    }
    if (++serial == 0) {
      std::fill(stamps.begin(), stamps.end(), 0);
      serial = 1;
    }
    open.Reset(slots.data());
  }
  bool Reached(int i) const { return stamps[size_t(i)] == serial; }
  bool IsOpen(int i) const { return slots[size_t(i)] != -1; }
};

using SearchSpace = SearchSpaceOf<SearchRecord>;
