// Writing, making and caching the vertex shaders, and the lighting constants.
#include "graphics/vertexshaders.h"

#include <cmath>
#include <cstring>

#include "core/log.h"
#include "graphics/bufferpool.h"
#include "graphics/engineinternal.h"
#include "graphics/enginestate.h"
#include "graphics/lightmapset.h"
#include "graphics/matrix.h"
#include "graphics/renderengine.h"
#include "graphics/vertexlighting.h"
#include "platform/errorbox.h"
#include "platform/vertexshader.h"

LightingSetup* DefaultLightingSetup = nullptr;
LightingSetup* CurrentLightingSetup = nullptr;

namespace enginestate {
// Indexed by type x 4 + variant, so the 17 types use the first 68 entries. Bit 0 of an entry
// separates a created handle (odd) from a vertex format standing in for it (even).
uint32_t ShaderCache[VERTEX_SHADER_CACHE];
}  // namespace enginestate
using namespace enginestate;

namespace {

// ---- the texts

const char* LitText(int preLit) {
  // The hemisphere is c8 + (normal . c7) x c9. With mid and half levels in c8 and c9, a normal
  // along up gives mid + half = sky and the opposite one mid - half = ground, so the dot product
  // needs no remapping to 0..1. The max against c95 bounds the sun term from below, so c95 must be
  // loaded before drawing, as must c92 for the other texts.
  return preLit ? "mov oD0,v5\n"
                : "dp3 r3.x,v3,c10\nmax r3.x,r3.x,c95\ndp3 r0.x,v3,c7\nmov r1,c8\nmad r2.xyz,r0.x,c9,r1\n"
                  "mad r4.xyz,r3.x,c6.xyz,r2.xyz\nmul oD0.xyz,r4.xyz,v5.xyz\nmov oD0.w,v5.w\n";
}

const char* SunText(int preLit) {
  // Pre-lit vertices carry the whole light in v5 and the ambient share in v6. Their difference is
  // the sun alone, and where AddAmbient puts v6 into oD1 the two outputs add up to v5 again.
  return preLit ? "mov r2,v5\nsub oD0.xyz, r2.xyz, v6.xyz\nmov oD0.w,v5.w\n"
                : "dp3 r3.x,v3,c10\nmax r3.x,r3.x,c95\nmul r4.xyz,c6.xyz,r3.x\nmul oD0.xyz,r4.xyz,v5.xyz\nmov oD0.w,v5.w\n";
}

// The ambient light into colour register n, appended to the text so far.
void AddAmbient(std::string* text, int variant, int n, int haze) {
  char line[256];
  const char* hemisphere = "dp3 r0.x,v3,c7\nmov r1,c8\nmad r2.xyzw,r0.x,c9,r1\n";
  if (!haze) {
    // Odd variants copy the stored ambient v6, even ones compute the hemisphere from the normal.
    // Variants 2 and 3 double the result by adding it to itself, and the default branch serves
    // variant 2.
    switch (variant) {
      case 1: snprintf(line, sizeof line, "mov oD%d,v6\n", n); break;
      case 3: snprintf(line, sizeof line, "add oD%d,v6,v6\n", n); break;
      case 0: snprintf(line, sizeof line, "%smul oD%d.xyz,v5,r2\nmov oD%d.w,c92.w\n", hemisphere, n, n); break;
      default: snprintf(line, sizeof line, "%smul r2,v5,r2\nadd oD%d.xyz,r2,r2\nmov oD%d.w,c92.w\n", hemisphere, n, n); break;
    }
    *text += line;
    return;
  }
  switch (variant) {
    // For register 0 the pre-lit cases also write alpha, which the closing line of this function
    // then replaces. For register 1 the .xyz mask leaves alpha untouched.
    case 1: snprintf(line, sizeof line, n == 0 ? "mov oD0,v6\n" : "mov oD1.xyz,v6\n"); break;
    case 3: snprintf(line, sizeof line, n == 0 ? "add oD0,v6,v6\n" : "add oD1.xyz,v6,v6\n"); break;
    case 0: snprintf(line, sizeof line, "%smul oD%d.xyz,v5,r2\n", hemisphere, n); break;
    default: snprintf(line, sizeof line, "%smul r2,v5,r2\nadd oD%d.xyz,r2,r2\n", hemisphere, n); break;
  }
  *text += line;
  // Under haze the specular alpha carries fog: only the diffuse alpha is set.
  if (n == 0) *text += "\nmov oD0.w,c92.w\n";
}

const char* const T0Text = "mov oT0,v8\n";
const char* const T1uvText = "mov oT1,v8\n";
const char* const Shadow0Text = "m4x4 oT0,v0,c80\n";
const char* const Shadow1Text = "m4x4 oT1,v0,c84\n";
// Projects the position with c12-c15, then clamps it between c16 and c17. LightingSetup::Apply
// sets those limits to the edges of one strip, so a vertex lying beyond the strip cannot reach the
// texels of its neighbour.
const char* const LightMapText = "m4x4 r5,v0,c12\nmax r5,r5,c16\nmin oT0,r5,c17\n";
const char* const WhiteText = "mov oD0,c92\n";
// Takes the ray from the eye (c30) to the vertex, scales it by c35, normalises it and mirrors it
// about the normal. The mirrored ray goes through the matrix at c31 to become the texture
// coordinate; its w, from c92.x, multiplies that matrix's translation, which is what centres the
// coordinate.
const char* const EnvColourText =
    "mov oD0,v5\n; --- ENV MAP CODE\nsub r8, v0, c30\nmul r8,r8,c35\nmov r8.w,c92.x\n; Create r3, normalized vector "
    "from eye to vertex\ndp3 r3.w, r8, r8\nrsq r3.w, r3.w\nmul r3, r8, r3.w\n\nmov r9, v3\n; Calculate E - 2*(E dot "
    "N)*N\ndp3 r4, r3, r9\nadd r4, r4, r4\nmul r9, r9, r4\nadd r3, r3, -r9\nmov r3.w,c92.x\nm4x4 oT0,r3,c31\nmov "
    "oT0.w, c92.x\n\n";
// Here the ray is c30 - v0, the reverse of the one in EnvColourText, and it is not scaled by c35.
// The projected z, held between c95.z and c92.z, is multiplied by the brightness in c36.w to give
// the colour, while oD0.w keeps the plain brightness from the first instruction.
const char* const EnvShineText =
    "mov oD0, c36\nsub r8, c30, v0\nmov r8.w,c92.x\n\n; Create r3, normalized vector from eye to vertex\ndp3 r3.w, "
    "r8, r8\nrsq r3.w, r3.w\nmul r3, r8, r3.w\n\nmov r9, v3\n; Calculate E - 2*(E dot N)*N\ndp3 r4, r3, r9\nadd r4, "
    "r4, r4\nmul r9, r9, r4\nadd r3, r3, -r9\nmov r3.w,c92.x\nm4x4 r4,r3,c31\nmov oT0,r4\nmin r3.z,r4.z,c92.z\nmax "
    "r3.z,r3.z,c95.z\nmul oD0.xyz,c36.w,r3.z\nmov oT0.w, c92.x\n\n";

void Fail(const char* caption, int result, int creating) {
  const char* code = VertexShaderResultName(result, creating);
  LogPrintf("%s : %s", caption, code);
  SysErrorBox(caption, code);
}

// ---- constants

void SetConstant(int reg, float x, float y, float z, float w) {
  const float v[4] = {x, y, z, w};
  if (EngineDevice) EngineDevice->SetVertexShaderConstant(reg, v, 1);
}

// Four registers from the transpose of a row-order matrix: register i holds column i.
void SetTransposed(int reg, const Matrix4& m) {
  Matrix4 t = m;
  // m4x4 is four dot products, one per register, so a row vector times a matrix needs a column in
  // each register; the translation m[3][i] lands in the w of register i. Transposing a copy leaves
  // the caller's matrix in row order.
  MatrixTranspose(&t);
  if (EngineDevice) EngineDevice->SetVertexShaderConstant(reg, &t.m[0][0], 4);
}

// Normalised in place unless its length is 0.
void Normalise3(float v[3]) {
  float length = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
  if (length == 0.0f) return;
  for (int i = 0; i < 3; ++i) v[i] /= length;
}

}  // namespace

// ---------------------------------------------------------------- texts

std::string VertexShaderText(int type, int variant, int haze) {
  const int preLit = variant & 1;
  // Type 14 is complete in itself: it takes its position matrix from c80 and its colour from c84,
  // so it shares neither the preamble nor c0-c3 with the other types.
  if (type == 14)
    return haze ? "vs.1.1\nm4x4 oPos,v0,c80\nmov oFog,c95.x\n;mov oPos.xy,v0.xy\n;mov oPos.zw,c84\nmov oT0,c95\nmov oD0,c84\n"
                : "vs.1.1\nm4x4 oPos,v0,c80\n;mov oPos.xy,v0.xy\n;mov oPos.zw,c84\nmov oT0,c95\nmov oD0,c84\n";
  // With haze the position passes through r0, because oPos can only be written and the fog term
  // needs its z: fog = z x c90.x + c90.y.
  std::string text = haze ? "vs.1.1\nm4x4 r0,v0,c0\nmov oPos,r0\nmad oFog,r0.z,c90.x,c90.y\n" : "vs.1.1\nm4x4 oPos,v0,c0\n";
  // When a type has both sun and ambient, the sun goes to oD0 and the ambient to oD1; types 5 and
  // 7 have no sun part and put the ambient in oD0. An unknown type yields the preamble alone.
  switch (type) {
    case 0: text += LitText(preLit); text += T0Text; break;
    case 1: text += SunText(preLit); AddAmbient(&text, variant, 1, haze); text += Shadow0Text; break;
    case 2:
      text += SunText(preLit);
      AddAmbient(&text, variant, 1, haze);
      text += Shadow0Text;
      text += Shadow1Text;
      break;
    case 3: text += SunText(preLit); text += Shadow0Text; text += Shadow1Text; break;
    case 4: text += Shadow0Text; text += Shadow1Text; text += WhiteText; break;
    case 5: AddAmbient(&text, variant, 0, haze); break;
    case 6: text += SunText(preLit); text += T0Text; text += Shadow1Text; break;
    case 7: AddAmbient(&text, variant, 0, haze); text += T0Text; break;
    case 8: text += EnvColourText; break;
    case 9: text += LightMapText; text += SunText(preLit); break;
    case 10: text += LightMapText; text += SunText(preLit); text += Shadow1Text; break;
    case 11: text += EnvShineText; AddAmbient(&text, variant, 1, haze); break;
    case 12: text += LightMapText; text += SunText(preLit); text += T1uvText; break;
    case 13: text += EnvShineText; break;
    case 15: text += Shadow0Text; text += WhiteText; break;
    case 16: text += SunText(preLit); text += T0Text; break;
    default: break;
  }
  return text;
}

int VertexShaderVertexType(int type, int preLit) {
  if (type == 8) return 1;
  return preLit ? VERTEX_TYPE_PRELIT : 4;
}

const char* VertexShaderResultName(int result, int creating) {
  switch (result) {
    case GFX_OUT_OF_MEMORY: return "E_OUTOFMEMORY";
    case GFX_INVALID_CALL: return "D3DERR_INVALIDCALL";
    // The same code can have a name in one step only: invalid data is named when assembling, lack
    // of video memory when creating.
    case GFX_INVALID_DATA: return creating ? "UNKNOWN ERROR" : "D3DXERR_INVALIDDATA";
    case GFX_OUT_OF_VIDEO_MEMORY: return creating ? "D3DERR_OUTOFVIDEOMEMORY" : "UNKNOWN ERROR";
    default: return "UNKNOWN ERROR";
  }
}

uint32_t MakeVertexShader(const char* text, uint32_t format) {
  GfxShaderCode code;
  int result = GfxAssembleVertexShader(text, &code);
  if (result != GFX_OK) {
    Fail("Could not compile vertex shader", result, 0);
    // Returning the format gives GetVertexShader a non-zero entry to cache, so a failing shader
    // shows its box once and is not tried again on each draw.
    return format;
  }
  GfxVertexDeclaration declaration = GfxDeclarationForFormat(format);
  uint32_t handle = 0;
  result = EngineDevice ? EngineDevice->CreateVertexShader(&declaration, &code, &handle) : GFX_INVALID_CALL;
  // An even handle is refused even when creation succeeds, since the cache would take it for a
  // vertex format and never delete it. Without a device the result is GFX_INVALID_CALL and takes
  // the same path.
  if (result != GFX_OK || !(handle & 1)) {
    Fail("Could not create vertex shader", result == GFX_OK ? GFX_FAILED : result, 1);
    return format;
  }
  return handle;
}

int GetVertexShader(int type, int preLit, int doubled) {
  const int variant = (doubled ? 2 : 0) + (preLit ? 1 : 0);
  // Type 3, pre-lit and doubled, is variant 3 and lands at entry 15. A negative type gives a
  // negative index and is turned away by the next test.
  const int at = type * 4 + variant;
  if (at < 0 || at >= VERTEX_SHADER_CACHE || type >= VERTEX_SHADER_TYPES) return 0;
  // The text depends on UseHaze at the moment of first use. Changing UseHaze later does not touch
  // entries already made; they have to be emptied through DeleteVertexShaders first.
  if (ShaderCache[at] == 0 && EngineDevice)
    ShaderCache[at] = MakeVertexShader(VertexShaderText(type, variant, UseHaze == 1).c_str(),
                                       VertexTypeFormat(VertexShaderVertexType(type, preLit)));
  if (ShaderCache[at] == 0) return 0;
  RenderEngine::SetVertexFormat(ShaderCache[at]);
  return (ShaderCache[at] & 1) ? 1 : 0;
}

void RenderEngine::DeleteVertexShaders() {
  for (uint32_t& entry : ShaderCache) {
    // Only odd entries are handles the device knows; even ones are formats and are simply cleared.
    // Zeroing every entry makes the next GetVertexShader build it afresh, for instance on a new
    // device.
    if ((entry & 1) && EngineDevice) EngineDevice->DeleteVertexShader(entry);
    entry = 0;
  }
  ForgetVertexFormat();
}

// ---------------------------------------------------------------- constants

void ApplyLightingConstants(const LightingSetup* s) {
  SetConstant(VSC_SUN_COLOUR, s->sunColour[0], s->sunColour[1], s->sunColour[2], s->sunColour[3]);
  SetConstant(VSC_UP, 0, 0, 1, 1);
  float ground[4], mid[4], half[4];
  // The ground only reflects the sky, channel by channel. Sky 0.2 with reflectance 0.5 gives
  // ground 0.1, mid 0.15 and half 0.05, so the shader returns 0.2 facing up and 0.1 facing down.
  // The fourth component is taken from the reflectance unscaled.
  for (int i = 0; i < 3; ++i) ground[i] = s->groundReflectance[i] * s->skyColour[i];
  ground[3] = s->groundReflectance[3];
  for (int i = 0; i < 4; ++i) {
    mid[i] = (s->skyColour[i] + ground[i]) / 2.0f;
    half[i] = (s->skyColour[i] - ground[i]) / 2.0f;
  }
  SetConstant(VSC_HEMI_MID, mid[0], mid[1], mid[2], mid[3]);
  SetConstant(VSC_HEMI_HALF, half[0], half[1], half[2], half[3]);
  float sun[3] = {s->sunDirection[0], s->sunDirection[1], s->sunDirection[2]};
  Normalise3(sun);
  SetConstant(VSC_SUN_DIRECTION, sun[0], sun[1], sun[2], 0);
  Matrix4 objectView;
  // MatrixMultiply takes its output in the middle: object x view first, then x projection. The
  // product stays in the global CombinedMatrix as well as in c0-c3.
  MatrixMultiply(&ObjectMatrix, &objectView, &ViewMatrix);
  MatrixMultiply(&objectView, &CombinedMatrix, &ProjectionMatrix);
  SetTransposed(VSC_COMBINED, CombinedMatrix);
}

void LightingSetup::Apply() {
  CurrentLightingSetup = this;
  ApplyLightingConstants(this);

  // Light-map axes: V along the map, U across it, W out of it.
  float v[3] = {alongDirection[0], alongDirection[1], alongDirection[2]};
  Normalise3(v);
  // U is V turned a quarter in the horizontal plane, so V (0,1,0) gives U (1,0,0) and W (0,0,1). A
  // vertical V leaves U and W zero, as Normalise3 does not divide by a zero length.
  float u[3] = {v[1], -v[0], 0};
  Normalise3(u);
  float w[3] = {u[1] * v[2] - u[2] * v[1], u[2] * v[0] - u[0] * v[2], u[0] * v[1] - u[1] * v[0]};
  Normalise3(w);
  // A set without tiles is no light map.
  LightMapSet* map = lightMap && lightMap->tileCount > 0 ? lightMap : nullptr;
  if (map) {
    const float c = (float)map->tileSize;
    Matrix4 texture;
    MatrixIdentity(&texture);
    // The rows are the world-space extent of one texture unit: a tile of 256 texels at 0.5 m per
    // texel spans 128 m.
    for (int i = 0; i < 3; ++i) {
      texture.m[0][i] = u[i] * c * metresAcross;
      texture.m[1][i] = v[i] * c * metresAlong;
      texture.m[2][i] = w[i];
    }
    float position = (float)map->imageRows * fractionAlong;
    if (position < 0) position = 0;
    // Strips overlap, so the position is moved back by half the overlap before choosing one; near
    // the start this goes below zero and wraps to the end of the map. With 4800 rows, fraction
    // 0.1, overlap 16 and step 240, 480 becomes 472, which is strip 1; at four strips per tile
    // that is tile 0.
    position -= (float)map->overlap / 2.0f;
    if (position < 0) position += (float)map->imageRows;
    strip = (int)(position / (float)map->stripStep);
    tile = strip / map->stripsPerTile;
    const int inTile = strip % map->stripsPerTile;
    const float perTile = (float)map->stripsPerTile;
    const float u0 = ((float)inTile + columnOffset) / perTile;
    // Adds the half overlap back to get the row within the strip. Continuing the example with tile
    // size 256: (472 - 240 + 8) / 256 = 0.9375.
    const float v0 = (position - (float)strip * (float)map->stripStep + (float)map->overlap / 2.0f) / c;
    for (int i = 0; i < 3; ++i)
      texture.m[3][i] = ObjectMatrix.m[3][i] - (u0 * texture.m[0][i] + v0 * texture.m[1][i]);
    // Texture to object, then its inverse: object to texture.
    Matrix4 toObject, toTexture;
    MatrixMultiply(&texture, &toObject, &InverseObjectMatrix);
    if (!MatrixInverse(&toTexture, &toObject)) MatrixIdentity(&toTexture);
    SetTransposed(VSC_LIGHTMAP, toTexture);
    // The limits lie half a texel inside the strip so that filtering does not blend in the strip
    // beside it. For strip 1 of 4 in 256 texels, U runs from about 0.252 to 0.498. Equal low and
    // high values force z to 0 and w to 1.
    SetConstant(VSC_LIGHTMAP_LOW, (float)inTile / perTile + 0.5f / c, 0, 0, 1);
    SetConstant(VSC_LIGHTMAP_HIGH, ((float)inTile + 1.0f) / perTile - 0.5f / c, 1, 0, 1);
  } else {
    Matrix4 identity;
    MatrixIdentity(&identity);
    SetTransposed(VSC_LIGHTMAP, identity);
    SetConstant(VSC_LIGHTMAP_LOW, 0, 0, 1, 1);
    SetConstant(VSC_LIGHTMAP_HIGH, 1, 1, 1, 1);
  }

  // The eye in object space.
  Matrix4 objectView, inverse;
  MatrixMultiply(&ObjectMatrix, &objectView, &ViewMatrix);
  if (!MatrixInverse(&inverse, &objectView)) MatrixIdentity(&inverse);
  // The eye is the origin of view space, so the translation row of the inverse is its position in
  // object space.
  SetConstant(VSC_EYE, inverse.m[3][0], inverse.m[3][1], inverse.m[3][2], 1);

  // Reflection projection.
  const float a = SunHeadingCos, b = SunHeadingSin;
  Matrix4 e, rotation, environment;
  MatrixIdentity(&e);
  // Maps ray components from -1..1 to texture coordinates 0..1, turned by the sun heading. At
  // heading cosine 1 and sine 0, x = 1 gives 0 and x = -1 gives 1. The third output, 0.2 - 2z, is
  // the value EnvShineText turns into brightness.
  e.m[0][0] = e.m[1][1] = -0.5f * a;
  e.m[0][1] = 0.5f * b;
  e.m[1][0] = -0.5f * b;
  e.m[2][2] = -2.0f;
  e.m[3][0] = 0.5f;
  e.m[3][1] = 0.5f;
  e.m[3][2] = 0.2f;
  rotation = ObjectMatrix;
  // A reflected ray is a direction, so only the object's rotation may act on it; its translation
  // would shift the reflection as the object moves.
  rotation.m[3][0] = rotation.m[3][1] = rotation.m[3][2] = 0;
  MatrixMultiply(&rotation, &environment, &e);
  SetTransposed(VSC_ENVIRONMENT, environment);
  SetConstant(VSC_ENV_BRIGHTNESS, 0, 0, 0, environmentBrightness);
  SetConstant(VSC_ENV_SCALE, 0.5f, 0.5f, 1, 1);

  // The sun in object space.
  float sun[3];
  // Replaces the world-space sun that ApplyLightingConstants put in c10 at the start, so this must
  // stay after that call. The normals in v3 belong to the object, and normalising removes any
  // scale the inverse matrix brings in.
  for (int j = 0; j < 3; ++j)
    sun[j] = sunDirection[0] * InverseObjectMatrix.m[0][j] + sunDirection[1] * InverseObjectMatrix.m[1][j] +
             sunDirection[2] * InverseObjectMatrix.m[2][j];
  Normalise3(sun);
  SetConstant(VSC_SUN_DIRECTION, sun[0], sun[1], sun[2], 0);
}
