// Lit meshes: drawables whose vertices carry their lighting, made once when
// built (the level-of-detail meshes of object models, track strips, pot
// objects), drawn through the world batch with back faces culled on the
// processor and reflection coordinates where a group asks for them; and the
// vertex colour operations that light them.
#pragma once
#include <cstdint>

#include "core/fixedmath.h"
#include "core/colours.h"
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

// The small family of drawables that track objects and models keep.
class Drawable {
 public:
  void* target = nullptr;  // the object it draws for; none
  int index = -1;          // -1: unset
  // The screen distances (Fixed) between which its owner draws it.
  int32_t nearLimit = 0, farLimit = 0;
  Drawable() = default;
  Drawable(const Drawable&) = delete;
  Drawable& operator=(const Drawable&) = delete;
  virtual ~Drawable() = default;
  virtual int TypeId() const = 0;
  // Releases what the drawable holds.
  virtual void Reset() = 0;
  virtual void Draw() = 0;
};

// A drawable that stands for a target and draws nothing.
class MeshHandle : public Drawable {
 public:
  int TypeId() const override { return 0; }
  void Reset() override {}
  void Draw() override {}
};

// Group flags of a lit mesh.
constexpr uint8_t LIT_GROUP_REFLECTION = 0x01;   // texture coordinates from the reflected eye ray
constexpr uint8_t LIT_GROUP_SURFACE_FLAG = 0x02; // the surface's flag bit 3

class LitMesh : public Drawable {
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
  ~LitMesh() override { LitMesh::Reset(); }
  int TypeId() const override { return 2; }
  // Frees the arrays.
  void Reset() override;
  // Group by group through the world batch: the triangles whose front the
  // camera sees, wound the other way round, each group flushed.
  void Draw() override;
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
