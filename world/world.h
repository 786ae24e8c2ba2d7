// The loaded track world.
#pragma once

class World {
 public:
  int loaderState = 0;   // 0 once loaded; the loader's step otherwise

  // Device-reset hooks: give up the graphics the device released, then
  // reload the textures and start building the rest again.
  void ReleaseMeshes();
  void ReleaseDuplicatorModels();
  void FreeBatches();
  void ReloadTextures();
  void BeginRebuild();
};

extern World* CurrentWorld;
