#pragma once
// The engine's names of the kit's shape type numbers (KitShapeType): 1
// "HK_SHAPE_CONVEX" to 29 "HK_SHAPE_CONVEX_WELDER". Every kit shape reports
// one of these numbers, so ShapeTypeName(int(shape.GetType())) names it.

// The name of a shape type number; null for 0 and for numbers above 29.
const char* ShapeTypeName(int type);
