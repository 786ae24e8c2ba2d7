// Shared engine materials: a texture, a second texture and four mode flags,
// unique by value. The material set owns them.
#pragma once
#include <cstdint>

struct Texture;

struct Material {
  int probe;             // a search key or a duplicate being discarded; never set on a record in the set
  Texture* texture;      // null: untextured
  Texture* secondTexture;  // the environment or shine map
  int modulate2x;        // the texture stage doubles the result
  int lightMapped;
  int preLit;            // vertex colours carry the lighting
  int envMapped;
};

extern Material* DefaultMaterial;
extern Material* CurrentMaterial;

// The vertex type a material draws with: 1 environment-mapped and not light
// mapped, else 10 pre-lit, else 4.
int MaterialVertexType(const Material* material);
Material* CreateMaterial(Texture* texture, int modulate2x, int lightMapped, int preLit, int envMapped,
                         Texture* secondTexture);
// The existing material or null; never loads nor creates.
Material* FindMaterial(const char* textureName, int modulate2x, int lightMapped, int preLit, int envMapped,
                       Texture* secondTexture);
// Loads the texture when needed; the existing material or a new one.
Material* GetMaterial(const char* textureName, int modulate2x, int lightMapped, int preLit, int envMapped,
                      Texture* secondTexture);
// Destroys the material's own texture, removes and frees it, clears the pointer.
void FreeMaterial(Material** material);
// The material with its second texture replaced. Materials are kept by
// value, so the record is taken out of the set and put back with its new
// key; when an equal material is already there that one is returned and the
// record stays as it was for its other users.
Material* SetMaterialSecondTexture(Material* material, Texture* secondTexture);
int MaterialCount();

// Fog: the switch for world drawing, the current colour mode (0-5), the colour
// and the linear range.
extern int FogSwitch, FogColourMode;
extern uint32_t FogColour;
extern float FogStart, FogEnd;
