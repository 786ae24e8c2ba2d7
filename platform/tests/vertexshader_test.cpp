// The vs.1.1 assembler: exactly the engine's language, and its meaning as
// the processor-side run computes it.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>

#include "platform/graphicsdevice.h"
#include "platform/vertexshader.h"

namespace {

int Assemble(const std::string& body) {
  GfxShaderCode code;
  return GfxAssembleVertexShader(("vs.1.1\n" + body).c_str(), &code);
}

TEST(VertexShaderAssembler, RefusesEverythingOutsideTheLanguage) {
  const char* refused[] = {
      "nrm r0,v0\n",             // unknown instruction
      "mov r0,c96\n",            // past the constants
      "mov r12,v0\n",            // past the temporaries
      "mov r0,v16\n",            // past the inputs
      "mov oT8,v0\n",            // past the coordinates
      "mov oD2,v0\n",            // past the colours
      "mov r0.yx,v0\n",          // a mask out of order
      "mov r0.xx,v0\n",          // a component twice
      "mov r0.q,v0\n",           // not a component
      "mov r0,v0.xyzwx\n",       // a swizzle too long
      "mov r0,v0.\n",            // an empty swizzle
      "mov c0,v0\n",             // a constant written
      "mov v0,r0\n",             // an input written
      "mov r0,oD0\n",            // an output read
      "mov oFog.y,r0\n",         // fog is a scalar
      "mov r0\n",                // an operand missing
      "add r0,v0,v1,v2\n",       // one too many
      "m4x4 r0,v0,r1\n",         // the matrix must be constants
      "m4x4 r0,v0,c93\n",        // its rows past the store
      "mov r01,v0\n",            // a leading zero
      "def c0,1,0,0,0\n",        // not in the language
  };
  for (const char* line : refused) EXPECT_EQ(Assemble(line), GFX_INVALID_DATA) << line;
  GfxShaderCode code;
  EXPECT_EQ(GfxAssembleVertexShader("mov oPos,v0\n", &code), GFX_INVALID_DATA);  // no version
  EXPECT_EQ(GfxAssembleVertexShader("vs.1.1\nvs.1.1\n", &code), GFX_INVALID_DATA);
  EXPECT_EQ(GfxAssembleVertexShader(nullptr, &code), GFX_INVALID_DATA);
  EXPECT_TRUE(code.instructions.empty());
}

TEST(VertexShaderAssembler, TakesCommentsBlanksAndKeepsItsText) {
  const char* text = "vs.1.1\n; a comment\n\n  mov oD0 , -v5.x ; trailing\nmad oFog,r0.z,c90.x,c90.y\nm4x4 oT7,v0,c92\n";
  GfxShaderCode code;
  ASSERT_EQ(GfxAssembleVertexShader(text, &code), GFX_OK);
  EXPECT_EQ(code.text, text);
  ASSERT_EQ(code.instructions.size(), 3u);
  const GfxShaderInstruction& mov = code.instructions[0];
  EXPECT_EQ(mov.dest.file, VSF_COLOUR);
  EXPECT_EQ(mov.dest.mask, 0xF);
  EXPECT_EQ(mov.source[0].negate, 1);
  for (int i = 0; i < 4; ++i) EXPECT_EQ(mov.source[0].swizzle[i], 0);  // a short swizzle repeats its last letter
  EXPECT_EQ(code.instructions[1].dest.file, VSF_FOG);
  EXPECT_EQ(code.instructions[1].dest.mask, 1);
}

TEST(VertexShaderAssembler, RunsAsVs11Means) {
  GfxShaderCode code;
  ASSERT_EQ(GfxAssembleVertexShader("vs.1.1\n"
                                    "dp3 r0.yz,v0,v1\n"        // the sum into each masked component
                                    "rsq r1.w,v2.y\n"          // one component, of its absolute value
                                    "m4x4 oPos,v0,c4\n"
                                    "mov oD0.xz,r0\n"
                                    "mov oT1.y,r1.w\n"
                                    "mad oFog,v0.x,c0.x,c0.y\n",
                                    &code),
            GFX_OK);
  float inputs[16][4] = {};
  float constants[96][4] = {};
  const float v0[4] = {1, 2, 3, 1}, v1[4] = {4, 5, 6, 7}, v2[4] = {0, -4, 0, 0};
  memcpy(inputs[0], v0, sizeof v0);
  memcpy(inputs[1], v1, sizeof v1);
  memcpy(inputs[2], v2, sizeof v2);
  for (int i = 0; i < 4; ++i) constants[4 + i][i] = (float)(i + 1);  // diag(1, 2, 3, 4)
  constants[0][0] = 2;
  constants[0][1] = 0.5f;
  GfxShaderOutputs out;
  GfxRunVertexShader(code, inputs, constants, &out);
  EXPECT_FLOAT_EQ(out.colour[0][0], 0.0f);   // r0.x untouched: 0
  EXPECT_FLOAT_EQ(out.colour[0][2], 32.0f);  // 4 + 10 + 18
  EXPECT_FLOAT_EQ(out.colour[0][3], 1.0f);   // outputs start at (0, 0, 0, 1)
  EXPECT_FLOAT_EQ(out.texcoord[1][1], 0.5f);
  const float position[4] = {1, 4, 9, 4};
  for (int i = 0; i < 4; ++i) EXPECT_FLOAT_EQ(out.position[i], position[i]);
  EXPECT_FLOAT_EQ(out.fog, 2.5f);
}

TEST(VertexShaderAssembler, DeclarationFollowsTheFormat) {
  GfxVertexDeclaration d = GfxDeclarationForFormat(FVF_XYZ | FVF_DIFFUSE | FVF_SPECULAR | FVF_TEX1);
  const GfxDeclKind kinds[] = {DECL_POSITION, DECL_DIFFUSE, DECL_SPECULAR, DECL_TEXCOORD, DECL_END};
  const int regs[] = {0, 5, 6, 8};
  for (int i = 0; i < 5; ++i) {
    EXPECT_EQ(d.entries[i].kind, kinds[i]);
    if (i < 4) EXPECT_EQ(d.entries[i].reg, regs[i]);
  }
}

}  // namespace
