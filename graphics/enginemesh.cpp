/*
 * Builds meshes of many instances, split into groups by material, and draws the marked instances
 * with light maps, environment maps and projected shadows. Building runs from BeginGroups and
 * SetGroupMaterial through BeginInstance, AddVertex, AddTriangle and EndInstance for each instance
 * to Finish, which fills the buffers and opens the mesh for marking. Each frame the caller marks
 * instances, and Draw or DrawShadowed uses up the marks. The main pass lays down depth and takes
 * as many shadows as the texture stages allow; later passes multiply in the remaining shadows and
 * add ambient light or a second texture where the depth is equal.
 */
#include "graphics/enginemesh.h"

#include <strings.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "core/config.h"
#include "graphics/bufferpool.h"
#include "graphics/carshadows.h"
#include "graphics/engineinternal.h"
#include "graphics/lightmapset.h"
#include "graphics/material.h"
#include "graphics/renderengine.h"
#include "graphics/texture.h"
#include "graphics/vertexlighting.h"
#include "graphics/vertexshaders.h"

namespace {

using R = RenderEngine;

// Orders names without regard to case, so "Car" and "car" are one key in the registry.
struct NoCase {
  bool operator()(const std::string& a, const std::string& b) const { return strcasecmp(a.c_str(), b.c_str()) < 0; }
};
// The map owns the meshes; the pointers handed out by Find last until Free or FreeAllMeshes.
std::map<std::string, std::unique_ptr<EngineMesh>, NoCase>& Registry() {
  static std::map<std::string, std::unique_ptr<EngineMesh>, NoCase> meshes;
  return meshes;
}

// ---- bit sets and the byte tables of the run scan

bool TestBit(const std::vector<uint32_t>& set, int i) { return (set[(size_t)(i >> 5)] >> (i & 31)) & 1u; }
void SetBit(std::vector<uint32_t>& set, int i) { set[(size_t)(i >> 5)] |= 1u << (i & 31); }

// For 0x14 the entry is 2. The 8 for an empty byte lies outside the bit positions, so
// NextVisibleRun must find a byte that is not zero before it looks here.
uint8_t LowestBit[256];       // the lowest set bit (8 for none)
// For byte 0x0E and position 1 the entry is 4, the first clear bit after bits 1 to 3. An 8 means
// that the run reaches the end of the byte and may go on in the next one.
uint8_t RunEnd[256][8];       // the first clear bit at or after a position (8 for none)
bool TablesMade = false;

void MakeTables() {
  for (int b = 0; b < 256; ++b) {
    int low = 8;
    for (int i = 7; i >= 0; --i)
      if (b & (1 << i)) low = i;
    LowestBit[b] = (uint8_t)low;
    for (int p = 0; p < 8; ++p) {
      int e = p;
      while (e < 8 && (b & (1 << e))) ++e;
      RunEnd[b][p] = (uint8_t)e;
    }
  }
  TablesMade = true;
}

// Byte k holds instances 8k to 8k + 7. Shifting the word, not reading memory as bytes, keeps this
// the same on either byte order: byte 5 is bits 8 to 15 of word 1, instances 40 to 47.
unsigned ByteOf(const uint32_t* set, int k) { return (set[k >> 2] >> ((k & 3) * 8)) & 0xFFu; }

int LowestShadow(uint32_t bits) {
  for (int i = 0; i < MESH_MAX_SHADOWS; ++i)
    if (bits & (1u << i)) return i;
  return -1;
}

// Each step clears the lowest set bit, so the loop runs once per shadow: 0b1011 takes three steps.
int CountShadows(uint32_t bits) {
  int n = 0;
  for (; bits; bits &= bits - 1) ++n;
  return n;
}

// ---- states

void StageColour(int stage, uint32_t op, uint32_t arg1, uint32_t arg2) {
  R::SetTextureStageState(stage, TSS_COLOROP, op);
  R::SetTextureStageState(stage, TSS_COLORARG1, arg1);
  R::SetTextureStageState(stage, TSS_COLORARG2, arg2);
}

void StageAlpha(int stage, uint32_t op, uint32_t arg1) {
  R::SetTextureStageState(stage, TSS_ALPHAOP, op);
  R::SetTextureStageState(stage, TSS_ALPHAARG1, arg1);
}

// The texture is unbound as well as the stage disabled, so that a shadow texture does not stay
// bound after its pass.
void StageOff(int stage) {
  R::SetTexture(stage, nullptr);
  R::SetTextureStageState(stage, TSS_COLOROP, TOP_DISABLE);
  R::SetTextureStageState(stage, TSS_ALPHAOP, TOP_DISABLE);
}

void SetConstant(int reg, float x, float y, float z, float w) {
  const float v[4] = {x, y, z, w};
  if (EngineDevice) EngineDevice->SetVertexShaderConstant(reg, v, 1);
}

// Matrices here keep their translation in row 3. Transposed, each of the four registers holds what
// one output component needs, so a shader can form it with one dot product.
void SetTransposed(int reg, const Matrix4& m) {
  Matrix4 t = m;
  MatrixTranspose(&t);
  if (EngineDevice) EngineDevice->SetVertexShaderConstant(reg, &t.m[0][0], 4);
}

}  // namespace

// Reads ObjectMatrix, ViewMatrix and the sun's heading as they are now, so the object matrix must
// be set before the stages of an environment-mapped group.
void SetMeshEnvironmentConstants() {
  Matrix4 objectView, inverse;
  MatrixMultiply(&ObjectMatrix, &objectView, &ViewMatrix);
  // Row 3 of the inverse of object times view is the eye in object space. If there is no inverse,
  // the identity puts the eye at the object's origin.
  if (!MatrixInverse(&inverse, &objectView)) MatrixIdentity(&inverse);
  SetConstant(VSC_EYE, inverse.m[3][0], inverse.m[3][1], inverse.m[3][2], 1);
  const float a = SunHeadingCos, b = SunHeadingSin;
  Matrix4 e, rotation, environment;
  MatrixIdentity(&e);
  // Turns a direction by the sun's heading and maps -1 to 1 onto 0 to 1. With cosine 1 and sine 0,
  // x = -1 gives u = 0 and x = 1 gives u = 1; the height is dropped.
  e.m[0][0] = 0.5f * a;
  e.m[0][1] = -0.5f * b;
  e.m[1][0] = 0.5f * b;
  e.m[1][1] = 0.5f * a;
  e.m[2][2] = 0;
  e.m[3][0] = 0.5f;
  e.m[3][1] = 0.5f;
  rotation = ObjectMatrix;
  // Only directions go through this matrix, so the object's position is taken out; otherwise the
  // reflection would slide as the object moves.
  rotation.m[3][0] = rotation.m[3][1] = rotation.m[3][2] = 0;
  MatrixMultiply(&rotation, &environment, &e);
  SetTransposed(VSC_ENVIRONMENT, environment);
  SetConstant(VSC_ENV_SCALE, 1, 1, SkyHeightRatio, 1);
}

namespace {

// Gives null when there is no light map or the tile number is outside it; SetupStages then binds
// no texture on stage 0.
Texture* CurrentLightMapTile() {
  const LightingSetup* s = CurrentLightingSetup;
  if (!s || !s->lightMap || s->lightMap->tileCount <= 0) return nullptr;
  int tile = s->tile;
  return tile >= 0 && tile < s->lightMap->tileCount ? s->lightMap->tiles[tile] : nullptr;
}

// Can still be null when there is no default material, which is why callers test the result.
Material* MaterialOf(const MeshGroup* group) { return group->material ? group->material : DefaultMaterial; }

int ShaderFor(const MeshGroup* group, int type) {
  const Material* m = MaterialOf(group);
  return GetVertexShader(type, m ? m->preLit : 0, m ? m->modulate2x : 0);
}

// One indexed draw of instances first to end - 1 of a group.
void DrawSpan(const MeshGroup* group, int first, int end) {
  const InstanceRange& a = group->ranges[(size_t)first];
  const InstanceRange& b = group->ranges[(size_t)end - 1];
  // Index ranges of neighbouring instances follow each other without gaps, so one draw covers the
  // whole span. Instances 2 to 4 with indices 30 to 89 give 60 / 3 = 20 triangles; empty instances
  // between them add none.
  int triangles = (b.endIndex - a.firstIndex) / 3;
  if (triangles <= 0 || !EngineDevice) return;
  VertexBufferRef::SetAsStream(group->vertexBuffer);
  IndexBufferRef::SetAsIndices(group->indexBuffer, 0);
  // The states set so far are only wanted values in the cache, so they must be sent before the
  // draw call.
  R::ApplyStates();
  EngineDevice->DrawIndexedPrimitive(PT_TRIANGLELIST, a.firstVertex, b.endVertex - a.firstVertex, a.firstIndex,
                                     triangles);
}

// The group's material current, its texture on stage 0 with the texture's alpha test.
void SelectGroupMaterial(MeshGroup* group) {
  Material* m = MaterialOf(group);
  CurrentMaterial = m;
  if (m && m->texture) BindTextureWithAlphaTest(m->texture, 0);
  else {
    R::SetTexture(0, nullptr);
    R::SetRenderState(RS_ALPHATESTENABLE, 0);
  }
}

// One plus one adds the pass to the frame. The equal depth test confines it to pixels the main
// pass has already drawn, so that pass must come first, with the same positions.
void BeginAdditiveBlend() {
  R::SetRenderState(RS_ALPHABLENDENABLE, 1);
  R::SetRenderState(RS_SRCBLEND, BLEND_ONE);
  R::SetRenderState(RS_DESTBLEND, BLEND_ONE);
  R::SetRenderState(RS_ZFUNC, CMP_EQUAL);
  if (UseHaze == 1) SetFogMode(3);
}

// Undoes both the additive blend and the multiplying blend of DrawShadowPasses, and sends the
// states at once, so later drawing that bypasses the cache does not inherit them.
void RestoreNormalBlend() {
  R::DefaultStageSetup();
  R::SetRenderState(RS_ALPHABLENDENABLE, 0);
  R::SetRenderState(RS_SRCBLEND, BLEND_SRCALPHA);
  R::SetRenderState(RS_DESTBLEND, BLEND_INVSRCALPHA);
  R::SetRenderState(RS_ZFUNC, CMP_LESSEQUAL);
  if (UseHaze == 1) SetFogMode(1);
  R::ApplyStates();
}

void ClearSet(std::vector<uint32_t>& set) { std::fill(set.begin(), set.end(), 0u); }

}  // namespace

// ---------------------------------------------------------------- registry

EngineMesh* EngineMesh::Find(const char* name) {
  auto& registry = Registry();
  std::string key = name ? name : "";
  auto found = registry.find(key);
  if (found != registry.end()) return found->second.get();
  EngineMesh* mesh = new EngineMesh;
  // A long name is cut to fit the field, but the registry key keeps its full length, so lookups
  // still tell such names apart.
  snprintf(mesh->name, sizeof mesh->name, "%s", key.c_str());
  registry[key].reset(mesh);
  return mesh;
}

// Unlike Find, this does not add an empty mesh for an unknown name.
EngineMesh* EngineMesh::FindExisting(const char* name) {
  auto& registry = Registry();
  auto found = registry.find(name ? name : "");
  return found != registry.end() ? found->second.get() : nullptr;
}

// Searches by pointer, since the mesh's own name may be cut short. Erasing the entry deletes the
// mesh; one that is not registered is deleted directly.
void EngineMesh::Free(EngineMesh* mesh) {
  if (!mesh) return;
  auto& registry = Registry();
  for (auto it = registry.begin(); it != registry.end(); ++it)
    if (it->second.get() == mesh) {
      registry.erase(it);
      return;
    }
  delete mesh;
}

void RenderEngine::FreeAllMeshes() { Registry().clear(); }

// ---------------------------------------------------------------- build

MeshGroup::~MeshGroup() {
  if (vertexBuffer) vertexBuffer->Destroy();
  if (indexBuffer) indexBuffer->Destroy();
}

// Starts the mesh again from nothing: the old groups give back their buffers, and with finished at
// 0 marks and draws are ignored until Finish has run.
void EngineMesh::BeginGroups(int count) {
  delete[] groups;
  groupCount = count > 0 ? count : 0;
  groups = groupCount ? new MeshGroup[groupCount] : nullptr;
  instanceCount = 0;
  finished = 0;
  // The box begins as a point at the origin and AddVertex only widens it, so the origin stays
  // inside: vertices with x from 5 to 9 give 0 to 9.
  for (int i = 0; i < 3; ++i) boxMin[i] = boxMax[i] = 0.0f;
  groupOf.clear();
}

void EngineMesh::SetGroupMaterial(int group, Material* material, int vertexType) {
  if (group < 0 || group >= groupCount) return;
  groups[group].material = material;
  // Type 14 is a request to take the vertex type from the material, or from the default material
  // if none is given.
  groups[group].vertexType = vertexType == 14 ? MaterialVertexType(material ? material : DefaultMaterial) : vertexType;
  // A material already filed keeps its first group, and that is the one GroupIndex gives back. A
  // null material is filed as null, not as the default one.
  groupOf.emplace(material, group);
}

int EngineMesh::GroupIndex(Material* material) const {
  auto found = groupOf.find(material);
  return found == groupOf.end() ? -1 : found->second;
}

// Returns the number that marking uses later. Each call needs its EndInstance: ranges are filed by
// position, so a missing one would move the ranges of later instances down.
int EngineMesh::BeginInstance() {
  for (int g = 0; g < groupCount; ++g) {
    groups[g].instanceVertices.clear();
    groups[g].instanceTriangles.clear();
  }
  return instanceCount++;
}

// The index returned counts within this group and this instance, as AddTriangle expects;
// EndInstance moves it to its place in the group. A bad group gives -1, and a triangle using -1
// keeps its instance empty.
int EngineMesh::AddVertex(int group, const float position[3], const float normal[3], uint32_t diffuse,
                          uint32_t specular, float u, float v) {
  if (group < 0 || group >= groupCount) return -1;
  for (int i = 0; i < 3; ++i) {
    if (position[i] < boxMin[i]) boxMin[i] = position[i];
    if (position[i] > boxMax[i]) boxMax[i] = position[i];
  }
  MeshGroup& g = groups[group];
  g.instanceVertices.push_back({position[0], position[1], position[2], normal[0], normal[1], normal[2], u, v,
                                diffuse, specular});
  return (int)g.instanceVertices.size() - 1;
}

// The indices are not checked here. EndInstance tests them, and one bad index drops the whole
// instance from this group.
void MeshGroup::AddTriangle(MeshGroup* group, int i0, int i1, int i2) {
  group->instanceTriangles.insert(group->instanceTriangles.end(), {i0, i1, i2});
}

// Moves the collected instance into each group, whole or not at all. A range is filed even for a
// group that got nothing, because ranges are looked up by instance number.
int EngineMesh::EndInstance() {
  for (int i = 0; i < groupCount; ++i) {
    MeshGroup& g = groups[i];
    InstanceRange range = {(int)g.indices.size(), (int)g.vertices.size(), 0, 0};
    // A group's vertices are reached by 16-bit indices: an instance that
    // would take it past them, or names a vertex it does not have, stays empty.
    size_t base = g.vertices.size();
    // The highest index is then 65535. With 65000 vertices present, an instance of 536 still fits
    // and one of 537 does not.
    bool fits = !g.instanceVertices.empty() && !g.instanceTriangles.empty() &&
                base + g.instanceVertices.size() <= 65536;
    for (int n : g.instanceTriangles) fits = fits && n >= 0 && n < (int)g.instanceVertices.size();
    if (fits) {
      g.vertices.insert(g.vertices.end(), g.instanceVertices.begin(), g.instanceVertices.end());
      // Instance indices become group indices here: with base 100, index 2 becomes 102. Drawing
      // can therefore use a base vertex of 0.
      for (int n : g.instanceTriangles) g.indices.push_back((uint16_t)(base + (size_t)n));
    }
    // If nothing was added, the end equals the start, and Finish reads that as an empty instance.
    range.endIndex = (int)g.indices.size();
    range.endVertex = (int)g.vertices.size();
    g.ranges.push_back(range);
    ++g.instanceCount;
    g.instanceVertices.clear();
    g.instanceTriangles.clear();
  }
  return groupCount;
}

int EngineMesh::Finish() {
  // One word more than the bits need: 32 instances give 2 words and none give 1. That keeps bit 0
  // readable in a mesh without instances, whose first and last marks are both 0.
  wordsPerSet = (instanceCount + 63) / 32;
  for (int i = 0; i < groupCount; ++i) {
    MeshGroup& g = groups[i];
    if (g.vertexBuffer) g.vertexBuffer->Destroy();
    if (g.indexBuffer) g.indexBuffer->Destroy();
    g.vertexBuffer = nullptr;
    g.indexBuffer = nullptr;
    g.vertexCount = g.indexCount = 0;
    // Instances filed before a group was given (none in use) count as empty.
    while ((int)g.ranges.size() < instanceCount) {
      int end = (int)g.indices.size(), endVertex = (int)g.vertices.size();
      g.ranges.push_back({end, endVertex, end, endVertex});
    }
    g.instanceCount = instanceCount;
    bool made = false;
    if (!g.vertices.empty() && !g.indices.empty()) {
      const uint32_t fvf = VertexTypeFormat(g.vertexType);
      const int stride = VertexTypeStride(g.vertexType);
      void* data = nullptr;
      // The chain stops at the first failure and may leave one buffer made, which the clean-up
      // below gives back.
      if (stride > 0 &&
          VertexBufferRef::Create(g.vertexType, USAGE_WRITEONLY, (int)g.vertices.size(), &g.vertexBuffer) == 0 &&
          IndexBufferRef::Create(0, USAGE_WRITEONLY, (int)g.indices.size(), &g.indexBuffer) == 0 &&
          g.vertexBuffer->Lock(0, &data, 0, (int)g.vertices.size()) == 0) {
        // Fields are packed in the order Direct3D fixes for flexible vertex formats: position,
        // normal, diffuse, specular, texture coordinates. Position, normal and one set of
        // coordinates take 12 + 12 + 8 = 32 bytes. The copies rely on x, y, z and their like lying
        // side by side in EngineVertex.
        uint8_t* out = (uint8_t*)data;
        for (const EngineVertex& v : g.vertices) {
          uint8_t* at = out;
          if ((fvf & FVF_POSITION_MASK) == FVF_XYZ) {
            memcpy(at, &v.x, 12);
            at += 12;
          }
          if (fvf & FVF_NORMAL) {
            memcpy(at, &v.nx, 12);
            at += 12;
          }
          if (fvf & FVF_DIFFUSE) {
            memcpy(at, &v.diffuse, 4);
            at += 4;
          }
          if (fvf & FVF_SPECULAR) {
            memcpy(at, &v.specular, 4);
            at += 4;
          }
          // The mesh has a single pair of coordinates, so each texture set of the format gets the
          // same u and v.
          int sets = (int)((fvf & FVF_TEXCOUNT_MASK) >> FVF_TEXCOUNT_SHIFT);
          for (int s = 0; s < sets; ++s) {
            memcpy(at, &v.u, 8);
            at += 8;
          }
          out += stride;
        }
        g.vertexBuffer->Unlock();
        void* indices = nullptr;
        if (g.indexBuffer->Lock(0, &indices, 0, (int)g.indices.size()) == 0) {
          memcpy(indices, g.indices.data(), g.indices.size() * 2);
          g.indexBuffer->Unlock();
          made = true;
        }
      }
      if (made) {
        g.vertexCount = (int)g.vertices.size();
        g.indexCount = (int)g.indices.size();
      } else {
        // A buffer that cannot be made leaves the group without buffers.
        if (g.vertexBuffer) g.vertexBuffer->Destroy();
        if (g.indexBuffer) g.indexBuffer->Destroy();
        g.vertexBuffer = nullptr;
        g.indexBuffer = nullptr;
      }
    }
    // Drawing needs just the buffers and the ranges, so the building copies are emptied; a change
    // to the geometry means building again from BeginGroups.
    g.vertices = {};
    g.indices = {};
    g.instanceVertices = {};
    g.instanceTriangles = {};
    g.emptySet.assign((size_t)wordsPerSet, 0u);
    for (int n = 0; n < instanceCount; ++n) {
      const InstanceRange& r = g.ranges[(size_t)n];
      // Without buffers every instance of the group counts as empty, which makes all the drawing
      // paths skip it.
      if (!made || r.firstIndex == r.endIndex) SetBit(g.emptySet, n);
    }
    g.remainingShadows.assign((size_t)instanceCount, 0u);
    g.additiveKind.assign((size_t)instanceCount, 0);
  }
  visibleSet.assign((size_t)wordsPerSet, 0u);
  shadowedSet.assign((size_t)wordsPerSet, 0u);
  shadowMask.assign((size_t)instanceCount, 0u);
  finished = 1;
  // First above last means nothing is marked, and the first mark then sets both ends by plain
  // comparison.
  visibleFirst = shadowedFirst = instanceCount;
  visibleLast = shadowedLast = 0;
  return instanceCount;
}

// Numbers out of range count as empty too. The set gets its size in Finish, so this must not be
// asked earlier.
bool MeshGroup::IsEmpty(int instance) const {
  return instance < 0 || instance >= instanceCount || TestBit(emptySet, instance);
}

// ---------------------------------------------------------------- marking

void EngineMesh::MarkVisible(int instance) {
  if (!finished || instance < 0 || instance >= instanceCount) return;
  shadowMask[(size_t)instance] = 0;
  SetBit(visibleSet, instance);
  if (instance < visibleFirst) visibleFirst = instance;
  if (instance > visibleLast) visibleLast = instance;
}

// A second call for the same instance replaces its shadows and does not add to them. The visible
// mark is left alone, so Draw would still draw the instance.
void EngineMesh::MarkShadowed(int instance, uint32_t shadows) {
  if (!finished || instance < 0 || instance >= instanceCount) return;
  SetBit(shadowedSet, instance);
  shadowMask[(size_t)instance] = shadows;
  if (instance < shadowedFirst) shadowedFirst = instance;
  if (instance > shadowedLast) shadowedLast = instance;
}

// ---------------------------------------------------------------- stage set-ups

void RenderEngine::DefaultStageSetup() {
  // Shadow stages leave border or clamp addressing behind; without wrap, textures that repeat
  // would come out wrong afterwards.
  for (int stage = 0; stage < 2; ++stage) {
    SetTextureStageState(stage, TSS_ADDRESSU, TADDRESS_WRAP);
    SetTextureStageState(stage, TSS_ADDRESSV, TADDRESS_WRAP);
  }
  StageOff(1);
  StageColour(0, TOP_MODULATE, TA_TEXTURE, TA_DIFFUSE);
  SetTextureStageState(0, TSS_ALPHAOP, TOP_MODULATE);
  SetTextureStageState(0, TSS_ALPHAARG1, TA_TEXTURE);
  SetTextureStageState(0, TSS_ALPHAARG2, TA_DIFFUSE);
  SetRenderState(RS_ALPHATESTENABLE, 0);
  SetRenderState(RS_SPECULARENABLE, 0);
}

void BindShadowStage(int stage, int shadow) {
  R::SetTexture(stage, ShadowTexture(shadow));
  // Object space goes to world space and on to the shadow's texture, so ObjectMatrix must be
  // current. For an index out of range the register keeps its old matrix.
  if (shadow >= 0 && shadow < MAX_PROJECTED_SHADOWS) {
    Matrix4 m;
    MatrixMultiply(&ObjectMatrix, &m, &ProjectedShadows[shadow].textureMatrix);
    SetTransposed(stage == 0 ? VSC_SHADOW0 : VSC_SHADOW1, m);
  }
  // Outside its texture a shadow is white: no shade.
  const bool border = (EngineCaps.textureAddressCaps & PTADDRESSCAPS_BORDER) != 0;
  // With clamping the edge texels are stretched outwards, so there the rim of the shadow texture
  // has to be white itself.
  const uint32_t mode = border ? TADDRESS_BORDER : TADDRESS_CLAMP;
  R::SetTextureStageState(stage, TSS_ADDRESSU, mode);
  R::SetTextureStageState(stage, TSS_ADDRESSV, mode);
  if (border) R::SetTextureStageState(stage, TSS_BORDERCOLOR, 0xFFFFFFFFu);
}

// Stage 1 darkens what stage 0 made by one shadow.
static void ShadeOverStage0(int shadow) {
  BindShadowStage(1, shadow);
  StageColour(1, TOP_MODULATE, TA_CURRENT, TA_TEXTURE);
  StageAlpha(1, TOP_SELECTARG1, TA_CURRENT);
}

// Sets both stages and the shader for the main pass and returns how many shadows went into it, 0
// to 2. DrawShadowed removes that many from the lowest bits of its mask, so shadowA and shadowB
// must be the two lowest.
int MeshGroup::SetupStages(MeshGroup* group, int shadowA, int shadowB, int shadowCount) {
  const Material* m = MaterialOf(group);
  if (!m) return 0;
  const int given = shadowA < 0 || shadowCount <= 0 ? 0 : shadowCount > 2 ? 2 : shadowCount;
  const bool textured = m->texture != nullptr;
  int type = 0, consumed = 0;
  bool ownStages = false;        // light-mapped and environment set-ups make stage 0 themselves
  bool stage0Texture = textured;
  bool stage1Used = false;
  R::SetRenderState(RS_SPECULARENABLE, 0);
  if (m->lightMapped) {
    ownStages = true;
    // The light map takes stage 0. A material texture then fills stage 1 and leaves no room for a
    // shadow, so the shadows wait for DrawShadowPasses.
    R::SetTexture(0, CurrentLightMapTile());
    StageColour(0, TOP_MODULATE, TA_TEXTURE, TA_DIFFUSE);
    StageAlpha(0, TOP_SELECTARG1, TA_DIFFUSE);
    if (textured) {
      type = 12;
      R::SetTexture(1, m->texture);
      StageColour(1, TOP_MODULATE, TA_TEXTURE, TA_CURRENT);
      StageAlpha(1, TOP_SELECTARG1, TA_TEXTURE);
      stage1Used = true;
    } else if (given == 0) {
      type = 9;
    } else {
      type = 10;
      ShadeOverStage0(shadowA);
      stage1Used = true;
      consumed = 1;
    }
  } else if (m->envMapped) {
    ownStages = true;
    type = 8;
    R::SetTexture(0, m->secondTexture ? m->secondTexture : m->texture);
    StageColour(0, TOP_MODULATE, TA_TEXTURE, TA_DIFFUSE);
    SetMeshEnvironmentConstants();
  } else if (!UseMultiTexture && given > 0) {
    type = 16;  // the shadows go to passes of their own
  } else if (textured) {
    if (given == 0) {
      type = 0;
    } else {
      // Texture and shadow fill both stages, so one shadow is taken whatever the count; the
      // ambient light follows in the additive pass.
      type = 6;
      ShadeOverStage0(shadowA);
      stage1Used = true;
      consumed = 1;
    }
  } else if (given == 0) {
    type = 0;
  } else if (given == 1) {
    type = 1;
    BindShadowStage(0, shadowA);
    // Without a shadow texture stage 0 falls back to the diffuse colour alone, further down.
    stage0Texture = ShadowTexture(shadowA) != nullptr;
    // The ambient comes in the specular register.
    StageColour(1, TOP_ADD, TA_CURRENT, TA_SPECULAR);
    StageAlpha(1, TOP_SELECTARG1, TA_CURRENT);
    stage1Used = true;
    consumed = 1;
  } else {
    // With exactly two shadows this pass is the last: the ambient comes as
    // specular; with more it comes in the additive pass.
    type = shadowCount == 2 ? 2 : 3;
    if (type == 2) R::SetRenderState(RS_SPECULARENABLE, 1);
    BindShadowStage(0, shadowA);
    BindShadowStage(1, shadowB);
    stage0Texture = ShadowTexture(shadowA) != nullptr;
    StageColour(1, TOP_MODULATE, TA_CURRENT, TA_TEXTURE);
    StageAlpha(1, TOP_SELECTARG1, TA_CURRENT);
    stage1Used = true;
    consumed = 2;
  }
  if (!ownStages) {
    // Doubling waits until the last shadow in use, since the frame cannot hold more than 1. A
    // colour of 0.7 doubled at once is cut to 1.0, and half shade makes it 0.5; shaded first and
    // then doubled it is 0.7. If shadows remain, DrawShadowPasses does the doubling.
    const bool doubled = m->modulate2x && consumed >= (shadowCount > 0 ? shadowCount : 0);
    if (stage0Texture) StageColour(0, doubled ? TOP_MODULATE2X : TOP_MODULATE, TA_TEXTURE, TA_DIFFUSE);
    else if (doubled) StageColour(0, TOP_ADD, TA_DIFFUSE, TA_DIFFUSE);
    else StageColour(0, TOP_SELECTARG1, TA_DIFFUSE, TA_DIFFUSE);
  }
  if (!stage1Used) StageOff(1);
  ShaderFor(group, type);
  group->stagesUsed = consumed;
  return consumed;
}

// ---------------------------------------------------------------- drawing

int MeshGroup::DrawInstance(MeshGroup* group, int instance, int setUp, int shadowA, int shadowB, int shadowCount) {
  if (group->IsEmpty(instance)) return 0;
  int consumed = 0;
  if (setUp) {
    SelectGroupMaterial(group);
    consumed = SetupStages(group, shadowA, shadowB, shadowCount);
  }
  DrawSpan(group, instance, instance + 1);
  if (setUp) R::DefaultStageSetup();
  return consumed;
}

// A run starts at an instance that is visible and not empty, but runs on over empty ones, which
// have no triangles, to save draw calls. With 1, 2 and 4 visible and 3 empty it returns 1 with an
// end of 5. Without a run it returns -1 and leaves runEnd alone.
int NextVisibleRun(const uint32_t* visible, const uint32_t* empty, int from, int last, int* runEnd) {
  if (from < 0) from = 0;
  if (from > last) return -1;
  if (!TablesMade) MakeTables();
  const int lastByte = last >> 3;
  int k = from >> 3;
  // The shift hides the instances before from: starting at 11, the mask is 0xF8 and bits 0 to 2 of
  // byte 1 are ignored.
  unsigned b = ByteOf(visible, k) & ~ByteOf(empty, k) & (0xFFu << (from & 7)) & 0xFFu;
  while (!b) {
    if (++k > lastByte) return -1;
    b = ByteOf(visible, k) & ~ByteOf(empty, k) & 0xFFu;
  }
  const int start = k * 8 + LowestBit[b];
  // The last byte may hold marks beyond last, so the start is checked once more.
  if (start > last) return -1;
  int e = RunEnd[ByteOf(visible, k) | ByteOf(empty, k)][start & 7];
  // The run fills this byte to its end, so the search goes on at bit 0 of the next byte. Past the
  // last byte, the end is put on the byte boundary and cut back below: for last = 20 it is 24,
  // then 21.
  while (e == 8) {
    if (++k > lastByte) {
      e = 0;
      break;
    }
    e = RunEnd[ByteOf(visible, k) | ByteOf(empty, k)][0];
  }
  int end = k * 8 + e;
  if (end > last + 1) end = last + 1;
  *runEnd = end;
  return start;
}

void MeshGroup::DrawVisibleRuns(MeshGroup* group, const EngineMesh* mesh) {
  if (!group->vertexBuffer || mesh->visibleFirst > mesh->visibleLast) return;
  bool setUp = false;
  int end = 0;
  for (int start = NextVisibleRun(mesh->visibleSet.data(), group->emptySet.data(), mesh->visibleFirst,
                                  mesh->visibleLast, &end);
       start >= 0;
       start = NextVisibleRun(mesh->visibleSet.data(), group->emptySet.data(), end, mesh->visibleLast, &end)) {
    // Set up on the first run only, so a group with nothing to draw changes no states.
    if (!setUp) {
      SelectGroupMaterial(group);
      SetupStages(group, -1, -1, 0);
      setUp = true;
    }
    DrawSpan(group, start, end);
  }
  if (setUp) R::DefaultStageSetup();
}

// Kind 1 adds the ambient light. Kinds 2 and 3 add the second texture, after the ambient light if
// the material has a texture; without a second texture they add ambient light alone. The caller
// must have set the additive blend.
void MeshGroup::DrawAdditivePass(MeshGroup* group, int instance, int kind) {
  if (group->IsEmpty(instance)) return;
  const Material* m = MaterialOf(group);
  if (!m) return;
  const bool textured = m->texture != nullptr;
  StageOff(1);
  auto ambient = [&]() {
    if (textured) {
      R::SetTexture(0, m->texture);
      StageColour(0, TOP_MODULATE, TA_TEXTURE, TA_DIFFUSE);
      ShaderFor(group, 7);
    } else {
      R::SetTexture(0, nullptr);
      StageColour(0, TOP_SELECTARG1, TA_DIFFUSE, TA_DIFFUSE);
      ShaderFor(group, 5);
    }
    DrawSpan(group, instance, instance + 1);
  };
  if (kind == 1 || !m->secondTexture) {
    ambient();
    return;
  }
  if (textured) ambient();
  R::SetTexture(0, m->secondTexture);
  StageColour(0, TOP_MODULATE, TA_TEXTURE, TA_DIFFUSE);
  if (kind == 2) R::SetRenderState(RS_SPECULARENABLE, 1);
  ShaderFor(group, kind == 2 ? 11 : 13);
  DrawSpan(group, instance, instance + 1);
  R::SetRenderState(RS_SPECULARENABLE, 0);
}

void EngineMesh::Draw(EngineMesh* mesh, const Matrix4* matrix, LightingSetup* setup, int perInstance) {
  if (!mesh || !mesh->finished || !EngineDevice) return;
  // Geometry waiting in the batches must go out before the states and the object matrix change
  // under it.
  R::FlushWorldBatch();
  R::FlushScreenBatch();
  // Kept in the mesh, not just used here: DrawInstanceForShadow reads this matrix later.
  if (matrix) mesh->worldMatrix = *matrix;
  else MatrixIdentity(&mesh->worldMatrix);
  R::SetObjectMatrix(&mesh->worldMatrix);
  if (!setup) setup = DefaultLightingSetup;
  if (setup) setup->Apply();

  bool lightMapped = false;
  if (mesh->visibleFirst <= mesh->visibleLast) {
    for (int g = 0; g < mesh->groupCount; ++g) {
      MeshGroup* group = &mesh->groups[g];
      bool drawn = false;
      if (perInstance) {
        for (int i = mesh->visibleFirst; i <= mesh->visibleLast; ++i)
          if (TestBit(mesh->visibleSet, i) && !group->IsEmpty(i)) {
            MeshGroup::DrawInstance(group, i, 1, -1, -1, 0);
            drawn = true;
          }
      } else {
        int end = 0;
        // DrawVisibleRuns does not report whether it drew, so the first run is looked up here to
        // learn whether the light-map pass is needed.
        drawn = NextVisibleRun(mesh->visibleSet.data(), group->emptySet.data(), mesh->visibleFirst,
                               mesh->visibleLast, &end) >= 0;
        MeshGroup::DrawVisibleRuns(group, mesh);
      }
      const Material* m = MaterialOf(group);
      if (drawn && m && m->lightMapped) lightMapped = true;
    }
    // Waits until all groups are drawn: the equal depth test needs the final depth, or light would
    // be added to surfaces that a later group covers.
    if (lightMapped) {
      BeginAdditiveBlend();
      for (int i = mesh->visibleFirst; i <= mesh->visibleLast; ++i) {
        if (!TestBit(mesh->visibleSet, i)) continue;
        for (int g = 0; g < mesh->groupCount; ++g) {
          MeshGroup* group = &mesh->groups[g];
          const Material* m = MaterialOf(group);
          if (m && m->lightMapped) MeshGroup::DrawAdditivePass(group, i, m->texture ? 3 : 2);
        }
      }
      RestoreNormalBlend();
    }
  }
  R::SetObjectMatrix(nullptr);
  // The marks last for one draw, so the caller marks again for the next. A return at the top, for
  // lack of a device, keeps them.
  ClearSet(mesh->visibleSet);
  mesh->visibleFirst = mesh->instanceCount;
  mesh->visibleLast = 0;
}

void EngineMesh::DrawShadowed(EngineMesh* mesh, int shadowsInUse, const Matrix4* matrix, LightingSetup* setup) {
  if (!mesh || !mesh->finished || !EngineDevice) return;
  R::FlushWorldBatch();
  R::FlushScreenBatch();
  if (matrix) mesh->worldMatrix = *matrix;
  else MatrixIdentity(&mesh->worldMatrix);
  R::SetObjectMatrix(&mesh->worldMatrix);
  if (!setup) setup = DefaultLightingSetup;
  if (setup) setup->Apply();
  // Three shadows in use give the mask 0b111. The full case stands apart because shifting a 32-bit
  // value by 32 is undefined.
  const uint32_t inUse = shadowsInUse >= MESH_MAX_SHADOWS ? 0xFFFFFFFFu
                         : shadowsInUse <= 0              ? 0u
                                                          : (1u << shadowsInUse) - 1u;

  bool drawn = false, additive = false, outside = false;
  for (int i = mesh->shadowedFirst; i <= mesh->shadowedLast; ++i) {
    if (!TestBit(mesh->shadowedSet, i)) continue;
    const uint32_t mask = mesh->shadowMask[(size_t)i];
    for (int g = 0; g < mesh->groupCount; ++g) {
      MeshGroup* group = &mesh->groups[g];
      group->remainingShadows[(size_t)i] = 0;
      group->additiveKind[(size_t)i] = 0;
      if (group->IsEmpty(i)) continue;
      uint32_t f = mask & inUse;
      // The two lowest shadows go to the main pass. With mask 0b1011 and two in use, f is 0b0011,
      // a is 0, b is 1 and count is 2; bit 3 waits for the last passes.
      const int a = LowestShadow(f), b = LowestShadow(a < 0 ? 0u : f & ~(1u << a));
      const int count = CountShadows(f);
      const int consumed = MeshGroup::DrawInstance(group, i, 1, a, b, count);
      const uint32_t had = f;
      // Drops the lowest bits, as many as were consumed, which are the a and b handed over above.
      for (int n = 0; n < consumed && f; ++n) f &= f - 1;
      group->remainingShadows[(size_t)i] = f | (mask & ~inUse);
      if (mask & ~inUse) outside = true;
      const Material* m = MaterialOf(group);
      uint8_t kind = 0;
      // Kind 1 marks the groups whose main pass left out the ambient light: textured ones in
      // shadow, plain ones with more than two shadows, and shadowed ones when multi-texturing is
      // off.
      if (m && m->lightMapped) kind = m->texture ? 3 : 2;
      else if (m && !m->envMapped && ((m->texture && had) || (!m->texture && count > 2) || (!UseMultiTexture && count > 0)))
        kind = 1;
      group->additiveKind[(size_t)i] = kind;
      if (kind) additive = true;
      drawn = true;
    }
  }
  if (drawn) {
    // The shadows in use must be multiplied in before the additive pass, because they may not
    // darken the ambient light it brings.
    DrawShadowPasses(mesh, inUse, 1);
    if (additive) {
      BeginAdditiveBlend();
      for (int i = mesh->shadowedFirst; i <= mesh->shadowedLast; ++i) {
        if (!TestBit(mesh->shadowedSet, i)) continue;
        for (int g = 0; g < mesh->groupCount; ++g) {
          MeshGroup* group = &mesh->groups[g];
          if (group->additiveKind[(size_t)i]) MeshGroup::DrawAdditivePass(group, i, group->additiveKind[(size_t)i]);
        }
      }
    }
    // Shadows beyond the number in use come after the additive pass and so darken the ambient
    // light too. Doubling is off, since it has been done by now.
    if (outside) DrawShadowPasses(mesh, ~inUse, 0);
    RestoreNormalBlend();
  }
  R::SetObjectMatrix(nullptr);
  ClearSet(mesh->shadowedSet);
  mesh->shadowedFirst = mesh->instanceCount;
  mesh->shadowedLast = 0;
}

// Each round takes one or two shadows from every group instance that has some left, and rounds
// repeat until none within the mask remain: three shadows take two rounds with multi-texturing and
// three without. The blend states stay changed, so the caller must end with RestoreNormalBlend.
int EngineMesh::DrawShadowPasses(EngineMesh* mesh, uint32_t within, int allowDouble) {
  int drawnAny = 0;
  for (;;) {
    bool left = false;
    for (int i = mesh->shadowedFirst; i <= mesh->shadowedLast; ++i) {
      if (!TestBit(mesh->shadowedSet, i)) continue;
      for (int g = 0; g < mesh->groupCount; ++g) {
        MeshGroup* group = &mesh->groups[g];
        uint32_t& remaining = group->remainingShadows[(size_t)i];
        const uint32_t r = remaining & within;
        if (!r || group->IsEmpty(i)) continue;
        const Material* m = MaterialOf(group);
        // The frame is multiplied by the pass's colour.
        CurrentMaterial = DefaultMaterial;
        R::SetRenderState(RS_ALPHATESTENABLE, 0);
        R::SetRenderState(RS_ALPHABLENDENABLE, 1);
        // Zero for the source and source colour for the destination gives frame times pass: white
        // leaves a pixel as it is, and grey of 0.5 halves it.
        R::SetRenderState(RS_SRCBLEND, BLEND_ZERO);
        R::SetRenderState(RS_DESTBLEND, BLEND_SRCCOLOR);
        R::SetRenderState(RS_ZFUNC, CMP_EQUAL);
        if (UseHaze == 1) SetFogMode(4);
        const int first = LowestShadow(r);
        uint32_t drawnBits = 1u << first;
        BindShadowStage(0, first);
        StageColour(0, TOP_MODULATE, TA_TEXTURE, TA_DIFFUSE);
        const int second = LowestShadow(r & ~drawnBits);
        int type = 15;
        if (UseMultiTexture && second >= 0) {
          BindShadowStage(1, second);
          StageColour(1, TOP_MODULATE, TA_CURRENT, TA_TEXTURE);
          StageAlpha(1, TOP_SELECTARG1, TA_CURRENT);
          drawnBits |= 1u << second;
          type = 4;
        } else {
          StageOff(1);
        }
        ShaderFor(group, type);
        // Only shadows within the mask count, so the doubling falls on the last pass of this call
        // even if others remain for a later one.
        const bool last = (r & ~drawnBits) == 0;
        if (allowDouble && last && m && m->modulate2x) {
          // 2 x source x destination: the doubling the main pass left out.
          R::SetRenderState(RS_SRCBLEND, BLEND_DESTCOLOR);
          if (UseHaze == 1) SetFogMode(5);
        }
        DrawSpan(group, i, i + 1);
        R::SetRenderState(RS_SRCBLEND, BLEND_ZERO);
        if (UseHaze == 1) SetFogMode(4);
        remaining &= ~drawnBits;
        if (remaining & within) left = true;
        drawnAny = 1;
      }
    }
    if (!left) break;
  }
  return drawnAny;
}

// Uses the world matrix stored by the last Draw or DrawShadowed. The shader must be chosen
// beforehand, since DrawInstance is called without its set-up.
void EngineMesh::DrawInstanceForShadow(EngineMesh* mesh, const Matrix4* lightMatrix, int instance) {
  if (!mesh || !mesh->finished || !lightMatrix || !EngineDevice) return;
  Matrix4 m;
  MatrixMultiply(&mesh->worldMatrix, &m, lightMatrix);
  // Shares its register with the shadow of stage 0, so a BindShadowStage on that stage before the
  // draw would overwrite the light's matrix.
  SetTransposed(VSC_SHADOW0, m);
  for (int g = 0; g < mesh->groupCount; ++g) {
    R::FlushWorldBatch();
    R::FlushScreenBatch();
    CurrentMaterial = DefaultMaterial;
    R::SetTexture(0, nullptr);
    R::SetRenderState(RS_ALPHATESTENABLE, 0);
    // The wanted cull mode is put back after each group. Culling is off in between, so faces
    // turned away from the light are drawn as well.
    const uint32_t cull = WantedRenderState(RS_CULLMODE);
    R::SetRenderState(RS_CULLMODE, CULL_NONE);
    MeshGroup::DrawInstance(&mesh->groups[g], instance, 0, -1, -1, 0);
    R::SetRenderState(RS_CULLMODE, cull);
  }
}
