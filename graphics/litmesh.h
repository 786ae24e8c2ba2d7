// Lit meshes: drawables whose vertices carry their lighting, made once when
// built (the level-of-detail meshes of object models, track strips, pot
// objects), and the vertex colour operations that light them.
//
// What is here is the record and the vertex lighting; the builder of swept
// geometry and the draw come with their own work.
#pragma once
#include <cstdint>

#include "core/fixedmath.h"
#include "graphics/colours.h"
#include "graphics/objectmodel.h"

// 40 bytes.
struct LitVertex {
  Fixed x, y, z;
  float nx, ny, nz;
  uint32_t lit;      // hemisphere and sun: the colour drawn
  uint32_t shaded;   // without the sun
  float u, v;
};
static_assert(sizeof(LitVertex) == 40);

// 24 bytes.
struct LitTriangle {
  uint32_t vertex[3];
  FixedVector normal;
};
static_assert(sizeof(LitTriangle) == 24);

class LitMesh {
 public:
  uint32_t vertexCount = 0, triangleCount = 0;
  LitVertex* vertices = nullptr;
  LitTriangle* triangles = nullptr;
  uint32_t groupCount = 0;
  SurfaceMaterial* groups = nullptr;   // vertices and triangles group after group
  uint8_t firstAlphaGroup = 255;
  uint8_t alphaTest = 0;
  uint8_t spare[2] = {};

  LitMesh() = default;
  LitMesh(const LitMesh&) = delete;
  LitMesh& operator=(const LitMesh&) = delete;
  virtual ~LitMesh() { LitMesh::Reset(); }
  virtual int TypeId() const { return 2; }
  // Frees the arrays.
  virtual void Reset();
};

// Both colours of the vertex: the colour as it is.
void LitVertexUnlit(LitVertex* vertex, const Colour& colour);
// Colour channel x light channel (each light channel at most 255), shifted
// right by 7 + shift (one more with the 2x texture mode), at most 255.
void LitVertexShaded(LitVertex* vertex, const Colour& colour, int r, int g, int b, int shift);
// The lit colour from light plus sun, the shaded one from the light alone.
void LitVertexSunlit(LitVertex* vertex, const Colour& colour, int r, int g, int b, int sunR, int sunG, int sunB,
                     int shift);
// Lit by the hemisphere and the current view's sun for a world-space unit
// normal; unlit colours as they are.
void LitVertexFromNormal(LitVertex* vertex, const Colour& colour, const FixedVector& normal, int shift);
