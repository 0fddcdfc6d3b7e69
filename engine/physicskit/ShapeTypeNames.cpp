/*
 * Turns a shape type number into its name by direct table lookup.
 */
#include "physicskit/ShapeTypeNames.h"

const char* ShapeTypeName(int type) {
  // The position in the table is the type number, so the order must not change; the null at 0
  // keeps HK_SHAPE_CONVEX at 1 and puts HK_SHAPE_BOX at 8.
  static const char* const kNames[] = {
      nullptr,
      "HK_SHAPE_CONVEX",
      "HK_SHAPE_BV_TREE",
      "HK_SHAPE_BV",
      "HK_SHAPE_HEIGHT_FIELD",
      "HK_SHAPE_SPHERE",
      "HK_SHAPE_PLANE",
      "HK_SHAPE_TRIANGLE",
      "HK_SHAPE_BOX",
      "HK_SHAPE_CYLINDER",
      "HK_SHAPE_LINE_SEGMENT",
      "HK_SHAPE_CONVEX_VERTICES",
      "HK_SHAPE_MULTI_SPHERE",
      "HK_SHAPE_MULTI_RAY",
      "HK_SHAPE_CONNECTED_TRIANGLE",
      "HK_SHAPE_AABBCAST",
      "HK_SHAPE_LIST",
      "HK_SHAPE_COLLECTION",
      "HK_SHAPE_USER0",
      "HK_SHAPE_USER1",
      "HK_SHAPE_USER2",
      "HK_SHAPE_USER3",
      "HK_SHAPE_USER4",
      "HK_SHAPE_USER5",
      "HK_SHAPE_USER6",
      "HK_SHAPE_USER7",
      "HK_SHAPE_TRANSFORM",
      "HK_SHAPE_PHANTOM",
      "HK_SHAPE_PHANTOM_WITH_NO_AGENT",
      "HK_SHAPE_CONVEX_WELDER",
  };
  // The bound follows the table's size: with 30 entries, 29 is the last valid index.
  if (type < 0 || type >= int(sizeof kNames / sizeof kNames[0])) return nullptr;
  return kNames[type];
}
