#include <gtest/gtest.h>

#include <climits>

#include "editor/controls/DialogBarScroll.h"

namespace {

TEST(DialogBarScroll, TheDraggedDialogStaysWithinItsHolder) {
  struct Case {
    int offset, dy, holder, dialog, expected;
  } cases[] = {
      {-1, -30, 200, 500, -31},                // dragged up
      {-31, 10, 200, 500, -21},                // and back down
      {-1, 40, 200, 500, -1},                  // never below its top
      {-250, -100, 200, 500, -299},            // its bottom stops inside the holder
      {-299, -1, 200, 500, -299},
      {-1, -50, 200, 150, -1},                 // a dialog that fits does not move
      {-1, -50, 200, 201, -1},                 // one pixel too tall: the range is -1 alone
      {-1, -50, 200, 203, -2},
      {-1, INT_MIN, 200, INT_MAX, 200 - INT_MAX + 1},  // no overflow on the way
      {-1, INT_MAX, INT_MIN, 10, -1},
  };
  for (const Case& c : cases)
    EXPECT_EQ(DialogBarDragOffset(c.offset, c.dy, c.holder, c.dialog), c.expected)
        << c.offset << " " << c.dy << " " << c.holder << " " << c.dialog;
}

}  // namespace
