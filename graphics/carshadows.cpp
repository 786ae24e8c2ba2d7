#include "graphics/carshadows.h"

ProjectedShadow ProjectedShadows[MAX_PROJECTED_SHADOWS];
int ShadowCount = 0;

Texture* ShadowTexture(int n) { return n >= 0 && n < ShadowCount ? ProjectedShadows[n].texture : nullptr; }
