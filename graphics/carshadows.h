// Car shadows: each frame the nearest cars are drawn flat, in the shadow
// colour, from a point light into the tiles of one atlas texture; each tile
// is reduced into a small texture of its own, and each record carries the
// texture matrix that maps world positions onto it. Mesh drawing multiplies
// the surfaces under a shadow by its texture. Projector records carry a
// texture of their own and only need their matrices.
#pragma once
#include <cstdint>

#include "graphics/matrix.h"

struct Texture;
class EngineMesh;

enum { MAX_PROJECTED_SHADOWS = 32, MAX_SHADOW_CASTERS = 8 };

struct ShadowCaster {
  EngineMesh* mesh;
  int instance;
};

struct ProjectedShadow {
  float lightX, lightY, lightZ;   // world
  float groundHeight;             // under the car
  int casterCount;
  ShadowCaster casters[MAX_SHADOW_CASTERS];  // the first is the car body: the shadow's centre
  int active;
  uint8_t colour[3];              // red, green, blue
  int projector;                  // 0 for car shadows
  Matrix4 projectorFrame;         // world
  Texture* projectorTexture;
  float projectorHalfAngle;       // radians
  float boundsMin[3], boundsMax[3];  // of the casters, light space
  Matrix4 lightMatrix;            // world to the tile's clip space
  Matrix4 textureMatrix;          // world to the shadow texture's coordinates
  Texture* texture;
  // Where the shadow texture lies on the ground (world metres): the centre
  // and radius of the circle round its tile's rectangle, and the heights
  // between which a surface can take the shadow (below the ground under the
  // car by the radius, for a slope; up to the top of the casters).
  // falls is 0 when the projection puts it nowhere.
  int falls;
  float groundX, groundY, groundRadius;
  float lowest, highest;

  void ComputeProjection(int size);
  void ComputeProjector();
  void DrawCasters() const;
};

extern ProjectedShadow ProjectedShadows[MAX_PROJECTED_SHADOWS];
// The records in use this frame, and how many of them are car shadows.
extern int ShadowCount;
extern int CarShadowCount;
// Set when a shadow texture cannot be made; cleared when all textures are freed.
extern int ShadowsGivenUp;

// Renders the shadow textures of the first count records; soft: the atlas
// is reduced by half first. size: the shadow texture side (ShadowTextureSize).
void DrawCarShadows(int count, int soft, int size);
// The texture of record n, null when n is not below the shadow count.
Texture* ShadowTexture(int n);
// The car shadows of this frame that fall on a sphere (world metres): bit n
// for record n, for the records in use whose texture was made.
uint32_t ShadowsFallingOn(float x, float y, float z, float radius);
// The name of a shadow texture: "<c>~!SHTX<size>".
void ShadowTextureName(char out[16], char first, int size);
