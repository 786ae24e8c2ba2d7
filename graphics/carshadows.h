// Car shadows: textures of the nearest cars seen from a light, projected onto
// what lies under them. What is here is what mesh drawing reads of them: how
// many shadows the frame has, and each one's texture and texture matrix. The
// shadows are not drawn yet, so a frame has none.
#pragma once
#include "graphics/matrix.h"

struct Texture;

enum { MAX_PROJECTED_SHADOWS = 32 };

struct ProjectedShadow {
  Matrix4 textureMatrix;   // world to the shadow texture's coordinates
  Texture* texture;
};

extern ProjectedShadow ProjectedShadows[MAX_PROJECTED_SHADOWS];
// The records in use this frame.
extern int ShadowCount;

// The texture of record n, null when n is not below the shadow count.
Texture* ShadowTexture(int n);
