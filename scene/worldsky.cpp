/*
 * Copies the current world's sky values into a SkyDescription and hands it to DrawSkyBackground.
 */
#include "scene/worldsky.h"

#include "core/config.h"
#include "graphics/frameclear.h"
#include "graphics/renderengine.h"
#include "world/world.h"

void SetupSkyBackground() {
  const World* world = CurrentWorld;
  if (!world) return;
  SkyDescription sky;
  // The haze colour needs both flags; with either off, ViewSkyColour fills in.
  sky.clearColour = world->hazeOn && UseHaze ? world->hazeColour : ViewSkyColour();
  sky.material = world->skyTexture;
  sky.heading = world->skyHeading;
  sky.radius = world->domeRadius;
  sky.height = world->domeHeight;
  DrawSkyBackground(sky);
}
