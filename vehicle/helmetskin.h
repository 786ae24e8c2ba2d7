// The skin a car's driver wears on the helmet. The helmet's model, its
// meshes and the skins' textures are the drawing's (scene/helmet.h), which
// defines Load and UpdateEnvironment; the car reaches them through its
// hooks (state/gamehooks.h).
#pragma once
#include <cstdint>

struct Material;

// A skin name: 15 characters and the terminator.
constexpr int HELMET_NAME_BYTES = 16;

struct HelmetSkin {
  Material* environmentMaterial = nullptr;   // alpha tested, environment mapped
  Material* plainMaterial = nullptr;         // opaque, no environment map

  // Looks the skin's texture up (run mode 0 with a helmet model only).
  static void Load(HelmetSkin* skin, const char* name, uint32_t stamp);
  static void UpdateEnvironment(HelmetSkin* skin);
};
