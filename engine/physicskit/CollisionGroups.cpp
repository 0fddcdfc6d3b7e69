#include "physicskit/CollisionGroups.h"

#include <initializer_list>

namespace {

// The pairs that do not collide. Row a lists the groups b >= a that group a
// does not collide with; the table is symmetric, and disabling a pair clears
// both directions, so the lower half follows.
// clang-format off
const std::initializer_list<int> kDisabledPairs[32] = {
    /*  0 */ {},
    /*  1 */ {1, 2, 6, 7, 22, 24, 25, 27, 28},
    /*  2 */ {2, 5, 6, 7, 8, 22, 24, 25, 26, 27, 28, 29, 30, 31},
    /*  3 */ {6, 7, 8, 9, 22, 25, 27},
    /*  4 */ {5, 6, 7, 8, 9, 21, 22, 25, 26, 30},
    /*  5 */ {5, 7, 8, 9, 22, 23, 25, 27, 30, 31},
    /*  6 */ {6, 7, 8, 9, 21, 22, 23, 24, 25, 27, 28, 30, 31},
    /*  7 */ {7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23, 24, 25, 26, 27, 29, 30, 31},
    /*  8 */ {8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23, 25, 26, 27, 29, 30, 31},
    /*  9 */ {9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23, 25, 26, 29, 30, 31},
    /* 10 */ {10, 21, 22, 25, 27},
    /* 11 */ {11, 21, 22, 25, 27},
    /* 12 */ {12, 21, 22, 25, 27},
    /* 13 */ {13, 21, 22, 25, 27},
    /* 14 */ {14, 21, 22, 25, 27},
    /* 15 */ {15, 21, 22, 25, 27},
    /* 16 */ {16, 21, 22, 25, 27},
    /* 17 */ {17, 21, 22, 25, 27},
    /* 18 */ {18, 21, 22, 25, 27},
    /* 19 */ {19, 21, 22, 25, 27},
    /* 20 */ {21, 22, 25, 27},
    /* 21 */ {21, 22, 23, 25, 27, 31},
    /* 22 */ {22, 24, 25, 26, 27, 28, 29, 30},
    /* 23 */ {25, 27, 30},
    /* 24 */ {24, 27, 28},
    /* 25 */ {25, 26, 27, 28, 29, 30, 31},
    /* 26 */ {26, 27},
    /* 27 */ {27, 28, 30, 31},
    /* 28 */ {28},
    /* 29 */ {29},
    /* 30 */ {30, 31},
    /* 31 */ {},
};
// clang-format on

}  // namespace

KitRef<KitGroupFilter> MakeWorldGroupFilter() {
  KitRef<KitGroupFilter> filter = KitRef<KitGroupFilter>::Adopt(new KitGroupFilter);
  filter->EnablePairs(~0u, ~0u);
  for (int a = 0; a < 32; ++a)
    for (int b : kDisabledPairs[a]) filter->DisablePair(a, b);
  return filter;
}

void SetCollisionWord(KitBody& body, uint32_t word) {
  body.SetFilterWord(word);
  if (KitWorld* world = body.GetWorld()) world->RefilterBody(body);
}
