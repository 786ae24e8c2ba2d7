#include "graphics/specialmaterials.h"

#include "graphics/material.h"

namespace {

// A made texture's material when that texture exists, else the plain one.
// Looked up at each call: a device reset frees every material.
Material* MadeOrPlain(const char* textureName) {
  if (Material* m = FindMaterial(textureName, 0, 0, 1, 0, nullptr)) return m;
  return CreateMaterial(nullptr, 0, 0, 1, 0, nullptr);
}

}  // namespace

Material* TyreMaterial() { return MadeOrPlain("TYRE"); }
Material* PlainWhiteMaterial() { return MadeOrPlain("PLAIN~W"); }
