// The engine's vertex shaders and the lighting constants they read. The
// engine writes each shader as vs.1.1 assembly text from a preamble and
// fixed fragments (17 types of pass, each in four variants: bit 0 pre-lit,
// bit 1 doubled), makes it once per device and keeps it in a cache of 128
// entries; a shader that cannot be made is replaced by its vertex format, so
// drawing goes on without it. A LightingSetup writes the constants: sun,
// sky-to-ground hemisphere, light-map projection, reflection projection.
#pragma once
#include <cstdint>
#include <string>

class LightMapSet;

// Constant registers.
enum {
  VSC_COMBINED = 0,       // c0-c3 transpose(object x view x projection)
  VSC_SUN_COLOUR = 6,
  VSC_UP = 7,
  VSC_HEMI_MID = 8,       // (sky + ground) / 2
  VSC_HEMI_HALF = 9,      // (sky - ground) / 2
  VSC_SUN_DIRECTION = 10,
  VSC_LIGHTMAP = 12,      // c12-c15
  VSC_LIGHTMAP_LOW = 16,
  VSC_LIGHTMAP_HIGH = 17,
  VSC_EYE = 30,
  VSC_ENVIRONMENT = 31,   // c31-c34
  VSC_ENV_SCALE = 35,
  VSC_ENV_BRIGHTNESS = 36,
  VSC_SHADOW0 = 80,       // c80-c83; shader 14's position matrix
  VSC_SHADOW1 = 84,       // c84-c87; c84 is shader 14's colour
  VSC_FOG = 90,
};

enum { VERTEX_SHADER_TYPES = 17, VERTEX_SHADER_CACHE = 128 };

class LightingSetup {
 public:
  float sunColour[4] = {1, 1, 1, 0};
  float groundReflectance[4] = {1, 1, 1, 1};
  float skyColour[4] = {0.2f, 0, 0.1f, 1};
  float sunDirection[3] = {-0.707f, 0, 0.707f};   // toward the sun, world space
  // Where the object lies on its light map: the column offset within the
  // strip, the position along the map as a fraction of its rows, metres per
  // texel across and along, and the direction along the map.
  float columnOffset = 0, fractionAlong = 0;
  float metresAcross = 1, metresAlong = 1;
  float alongDirection[3] = {0, 1, 0};
  LightMapSet* lightMap = nullptr;   // none: no light map
  int tile = 0, strip = 0;           // chosen by the last Apply
  float environmentBrightness = 0;

  virtual ~LightingSetup() = default;
  // Writes every constant for the current object, view and projection and
  // makes this set-up the current one.
  virtual void Apply();
};

// Made with the device; drawn with when a draw passes no set-up.
extern LightingSetup* DefaultLightingSetup;
// The set-up of the last Apply; its light-map tile is the one mesh drawing binds.
extern LightingSetup* CurrentLightingSetup;

// c0-c3 (kept as CombinedMatrix) and c6-c10, c10 in world space.
void ApplyLightingConstants(const LightingSetup* setup);

// Makes (once) and sets the shader of a type and variant through the
// vertex-format cache; 1 with a shader, 0 when its vertex format stands in.
int GetVertexShader(int type, int preLit, int doubled);
// Assembles and creates a shader from its text with the declaration of the
// vertex format; on failure shows the box and gives the format in its place.
// The cache entry.
uint32_t MakeVertexShader(const char* text, uint32_t format);
// The text of a shader, as it is assembled (haze: UseHaze).
std::string VertexShaderText(int type, int variant, int haze);
// The engine vertex type a shader's declaration is built from.
int VertexShaderVertexType(int type, int preLit);
// The cache entry of a type and variant: 0 not made, an odd handle, or the
// even vertex format that stands in.
uint32_t VertexShaderEntry(int type, int variant);
// The result codes' names as the failure boxes show them.
const char* VertexShaderResultName(int result, int creating);
// Puts the shader globals back to their start (tests); shaders are not deleted.
void ResetVertexShaderGlobals();
