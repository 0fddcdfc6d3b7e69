#pragma once
// A bumpy ground of cells x cells squares (two triangles each) as a level
// mesh stores it: 32-byte vertices with the position first, 16-bit
// indices. Tests, fuzz targets and benchmarks of the physics world's level
// bodies and collision cache build their meshes with it.

#include <cmath>
#include <cstdint>
#include <vector>

#include "physics/world/MeshGeometry.h"

struct LevelGround {
  std::vector<float> vertices;
  std::vector<uint16_t> indices;
  // Corner (x0, z0), squares of side spacing; heights bump x sin x cos z
  // of the grid's own coordinates (shifted by the corner).
  explicit LevelGround(int cells, float bump = 0.2f, float x0 = NAN, float z0 = NAN,
                       float spacing = 1.0f) {
    if (std::isnan(x0)) x0 = -0.5f * float(cells) * spacing;
    if (std::isnan(z0)) z0 = -0.5f * float(cells) * spacing;
    for (int z = 0; z <= cells; ++z)
      for (int x = 0; x <= cells; ++x) {
        const float v[8] = {x0 + float(x) * spacing,
                            bump * std::sin(float(x) + x0) * std::cos(float(z) + z0),
                            z0 + float(z) * spacing, 0, 1, 0, 0, 0};
        vertices.insert(vertices.end(), v, v + 8);
      }
    for (int z = 0; z < cells; ++z)
      for (int x = 0; x < cells; ++x) {
        const uint16_t a = uint16_t(z * (cells + 1) + x), b = uint16_t(a + 1),
                       c = uint16_t(a + cells + 1), d = uint16_t(c + 1);
        indices.insert(indices.end(), {a, c, b, b, c, d});
      }
  }
  MeshGeometry Geometry() const {
    MeshGeometry g;
    g.vertices = vertices.data();
    g.vertexCount = int(vertices.size() / 8);
    g.indices = indices.data();
    g.indexCount = int(indices.size());
    return g;
  }
};
