#include "editor/controls/DialogBarScroll.h"

#include <algorithm>
#include <cstdint>

int DialogBarDragOffset(int offset, int dy, int holderHeight, int dialogHeight) {
  // In 64 bits: a far drag or a huge height cannot overflow on the way.
  int64_t moved = int64_t(offset) + dy;
  moved = std::max<int64_t>(moved, int64_t(holderHeight) - dialogHeight + 1);
  return int(std::min<int64_t>(moved, -1));
}
