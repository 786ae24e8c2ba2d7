// Vertex shaders of version 1.1 as the engine writes them: assembly text
// turned into a list of instructions that keeps its text, and the vertex
// declaration that says which register each vertex element reaches. The
// backends make their own programs from these.
//
// The language taken is exactly this: a first line "vs.1.1"; ";" comments;
// empty lines; blanks around operands; the instructions mov add sub mul mad
// dp3 dp4 min max rsq m4x4; inputs v0-v15, temporaries r0-r11, constants
// c0-c95, outputs oPos, oD0, oD1, oT0-oT7 and the scalar oFog; write masks,
// swizzles (a short one repeats its last letter) and "-" on a source.
// Anything else is invalid data.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

// Register files.
enum GfxShaderFile : uint8_t {
  VSF_INPUT,      // v
  VSF_TEMP,       // r
  VSF_CONST,      // c
  VSF_POSITION,   // oPos
  VSF_COLOUR,     // oD
  VSF_TEXCOORD,   // oT
  VSF_FOG,        // oFog
};

enum GfxShaderOp : uint8_t {
  VSO_MOV, VSO_ADD, VSO_SUB, VSO_MUL, VSO_MAD, VSO_DP3, VSO_DP4, VSO_MIN, VSO_MAX, VSO_RSQ, VSO_M4X4,
};

struct GfxShaderDest {
  GfxShaderFile file;
  uint8_t index;
  uint8_t mask;  // bit 0 x ... bit 3 w
};

struct GfxShaderSource {
  GfxShaderFile file;
  uint8_t index;
  uint8_t swizzle[4];  // component read for x, y, z, w (0-3)
  uint8_t negate;
};

struct GfxShaderInstruction {
  GfxShaderOp op;
  GfxShaderDest dest;
  int sourceCount;
  GfxShaderSource source[3];
};

// An assembled shader: its instructions and the text they came from.
struct GfxShaderCode {
  std::string text;
  std::vector<GfxShaderInstruction> instructions;
};

// What one declaration entry carries to its input register.
enum GfxDeclKind : uint8_t {
  DECL_END,
  DECL_POSITION,      // 3 floats
  DECL_POSITION_RHW,  // 4 floats
  DECL_NORMAL,        // 3 floats
  DECL_DIFFUSE,       // packed colour
  DECL_SPECULAR,      // packed colour
  DECL_TEXCOORD,      // 2 floats; set number in `set`
};

struct GfxDeclEntry {
  GfxDeclKind kind;
  uint8_t reg;  // input register v0-v15
  uint8_t set;  // texture coordinate set
};

// One stream's elements in their order in the vertex, ended by DECL_END.
enum { GFX_DECL_MAX = 16 };
struct GfxVertexDeclaration {
  int stream;
  GfxDeclEntry entries[GFX_DECL_MAX + 1];
};

// The declaration of a flexible vertex format on stream 0: position v0,
// normal v3, diffuse v5, specular v6, texture coordinates v8 on.
GfxVertexDeclaration GfxDeclarationForFormat(uint32_t fvf);

// GFX_OK and the code, or GFX_INVALID_DATA (out left empty).
int GfxAssembleVertexShader(const char* text, GfxShaderCode* out);

// Runs the code for one vertex on the processor: inputs v0-v15, the
// constant store, out: oPos, oD0, oD1, oT0-oT7 (4 floats each) and oFog,
// before any saturation. The recording backend and tests use it.
struct GfxShaderOutputs {
  float position[4];
  float colour[2][4];
  float texcoord[8][4];
  float fog;
};
void GfxRunVertexShader(const GfxShaderCode& code, const float inputs[16][4], const float constants[96][4],
                        GfxShaderOutputs* out);
