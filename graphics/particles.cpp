/*
 * ClearParticles has an empty body, so calling it changes nothing.
 */
#include "graphics/particles.h"

void ClearParticles() {}
