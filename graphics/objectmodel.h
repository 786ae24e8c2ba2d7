// Object models: every 3D model of the program is a tree of ObjectNodes read
// from a QZEOBJ file (or from a stream that embeds the same node records).
// The model is source data: points, triangles, colour slots, materials,
// surfaces and texture mappings as stored. Drawable geometry is made from it
// on demand for one level of detail, part mask and colour row at a time.
#pragma once
#include <cstdint>

#include "core/fixedmath.h"
#include "graphics/containers.h"

struct DataFile;
struct Page;
struct Material;
class MeshObject;
class LitMesh;
struct HullVertex;

constexpr int MODEL_MAX_LODS = 4;
constexpr int MODEL_MAX_PARTS = 32;
constexpr int MODEL_HIGHEST_VERSION = 250;
// Nodes nest at most this deep; deeper trees are refused as damaged.
constexpr int MODEL_MAX_DEPTH = 32;
// A point's part frame is one of at most this many (the draw's part frames).
constexpr int MODEL_MAX_PART_FRAMES = 64;

// ModelPoint flags.
constexpr uint8_t MP_MIRRORED = 0x01;     // has a twin at (-x, y, z)
constexpr uint8_t MP_ON_PLANE = 0x02;     // the point and its twin share one vertex chain
constexpr uint8_t MP_SHIFT_MASK = 0xC0;   // colour shift 0-3 of its vertices
// ModelTriangle flags.
constexpr uint8_t MT_MIRRORED = 0x01;     // also built mirrored from the twins
constexpr uint8_t MT_MIRROR_TAGGED = 0x10;  // moved across by FlipTaggedTriangles
// A triangle corner: bits 0-13 the point, bit 15 the point's twin.
constexpr uint16_t CORNER_POINT_MASK = 0x3FFF;
constexpr uint16_t CORNER_TWIN = 0x8000;
// ObjectNode flags.
constexpr uint16_t NODE_SYMMETRIC_TWIN = 0x0001;
// Triangles of the caller's subset carry this flag in the built meshes.
constexpr uint16_t SUBSET_FLAG = 0x2000;
// End of a vertex chain and "no chain".
constexpr uint16_t NO_VERTEX = 0xFFFF;

struct ModelPoint {
  uint8_t flags;
  uint8_t part;               // part body (bone) that moves the point; 0 otherwise
  uint8_t spare[2];           // cleared at load
  uint16_t chainHead;         // build time: first vertex of the point's chain
  uint16_t mirrorChainHead;   // build time: first vertex of its twin's chain
  FixedVector position;
  HullVertex* hullVertex;     // build time: the point's first hull vertex
};

// 12 bytes, identical in the file and in memory.
struct ModelTriangle {
  uint8_t flags;
  uint8_t part;               // bits 0-4: the part tested against a part mask
  uint8_t colourSlot;         // column of the colour-slot table
  uint8_t normalWeight;
  int8_t lod;                 // level of detail; negative never builds
  uint8_t group;              // smoothing group
  uint16_t corners[3];
};
static_assert(sizeof(ModelTriangle) == 12);

struct ModelMaterial {
  uint8_t flags;              // bit 0: model-prefixed texture
  uint8_t extra[3];
  // Without bit 0 the 16 file characters and zeros; with it the three
  // characters of ModelTexturePrefix, "_" and the 16 file characters.
  char textureName[24];
};

// Surface flags after binding.
constexpr uint8_t SURF_FILE_BIT = 0x01;
// Set by BindMaterials on every surface the build uses, whether or not a
// material was found for it: the geometry of a model never depends on its
// textures (a host without graphics finds none, yet its cars must weigh what
// they weigh on a drawing machine).
constexpr uint8_t SURF_BOUND = 0x02;
constexpr uint8_t SURF_OPAQUE_PLAIN = 0x40;   // opaque and not environment-mapped
constexpr uint8_t SURF_MODEL_PREFIXED = 0x80;

struct ModelSurface {
  char name[16];
  uint8_t flags;
  uint8_t orientation;        // row of TexCoordOrientations, 0-7
  uint8_t material;           // index into the node's materials
  uint8_t skyFlag;
  uint8_t uScale, vScale, uOffset, vOffset;   // 1/64 units
  Material* handle;           // bound engine material; null while unused
};

// 44 bytes, stored raw.
struct ModelMapping {
  char name[16];              // "U_" or "u_" keeps the texture unmirrored
  uint8_t projection;         // 0-6
  uint8_t reserved;
  uint8_t signFold;           // build time
  int8_t rotation;            // whole degrees
  Fixed uMin, uMax, vMin, vMax;
  int32_t surface;            // surface on the model's own side
  int32_t mirrorSurface;      // surface on the mirror side
};
static_assert(sizeof(ModelMapping) == 44);

// One draw group of a built mesh: its vertices and triangles are contiguous
// in the built arrays, groups in order.
constexpr uint8_t SM_SKY = 0x01;
constexpr uint8_t SM_ALPHA = 0x20;
struct SurfaceMaterial {
  uint8_t flags;
  Material* material;
  uint32_t vertexCount;
  uint32_t triangleCount;
};

// u' = a u + b v + e, v' = c u + d v + f.
extern const int8_t TexCoordOrientations[8][6];

struct ObjectNode {
  char name[16];              // not necessarily terminated
  int16_t kind;
  uint16_t lodCount;          // at most 4
  uint16_t flags;
  uint16_t pointCount;
  uint16_t triangleCount;
  uint16_t childCount;
  uint16_t groupCount;
  uint8_t hidden;             // no geometry of its own
  int32_t lodDistances[MODEL_MAX_LODS];   // far limit of each level
  Angle16 pitch, roll, heading, reserved;
  FixedVector position;       // origin in the parent's space
  StrideArray colourSlots;
  ModelPoint* points;
  ModelTriangle* triangles;
  int32_t* groupValues;
  CountedArray<ModelMaterial> materials;
  CountedArray<ModelSurface> surfaces;
  CountedArray<ModelMapping> mappings;
  ObjectNode* children;       // childCount nodes, owned
  MeshObject* builtMesh;      // last mesh object built from the node; not owned
  char partNames[MODEL_MAX_PARTS][8];   // root only

  static void Clear(ObjectNode* node);
};

// Set by the car definition reader before a car's embedded model is read;
// its first three characters prefix model-specific texture names.
extern char ModelTexturePrefix[4];

// Reads an object-model file (magic "QZEOBJ", versions up to 250) into the
// node, which the caller has cleared. 0 when the file cannot be opened (the
// data-file stream reports it on the page) or is damaged (logged); the node
// then holds nothing.
int LoadObjectModel(ObjectNode* node, Page* screen, const char* path, int atOrigin);
// Reads one node record and its children from the stream; 1 on success. A
// damaged record leaves the node cleared and returns 0.
int ReadObjectNode(ObjectNode* node, DataFile* stream, int version, int atOrigin, int withPartNames);
// Frees the node's arrays and its children (not the node record).
void FreeObjectModel(ObjectNode* node);

// What a driver figure's skeleton gives the builder for one part: bit 0 of
// flags marks a paired part (its mirror twin's frame follows), frameIndex its
// first frame.
struct ModelPartEntry {
  uint32_t flags;
  uint32_t frameIndex;
};

// The texture lookup the binder uses (set by the world, whose track textures
// it finds; none while null); tests put a fake in its place.
typedef Material* (*ModelTextureLookupFunction)(const char* name, int kind, int environmentMapped,
                                                int plateIndex, uint8_t* skyFlag);
extern ModelTextureLookupFunction ModelTextureLookup;
// Set by a caller around one lookup that must run under the texture
// loader's lock (a model-specific texture that the loader may be reading).
extern int FindTextureUnderLock;

namespace ObjectModel {
// Mirrors the mirror-tagged geometry of a node, for a vehicle whose driver
// sits on the other side; applying it twice restores the node.
void FlipTaggedTriangles(ObjectNode* node);
// Mirrors a node and its subtree in the plane x = 0, in place.
void MirrorNode(ObjectNode* node);
void MirrorMapping(ModelMapping* mapping, ObjectNode* node);
// Finds the engine material of every surface the node's selected triangles use.
void BindMaterials(ObjectNode* node, int forLitMesh, int environmentMapped, int plateIndex,
                   uint32_t partMask);
// Fills a reset mesh object from the node (and, when recursive, its children
// into new child mesh objects); returns the mesh object's bounding radius.
Fixed BuildMeshObjects(ObjectNode* node, MeshObject* meshObject, ObjectNode* parentNode,
                       int32_t** placementCursor, int lod, int recursive, int colourRow,
                       const ModelPartEntry* partTable, const FixedFrame* partFrames, Fixed scaleX,
                       Fixed scaleYZ, uint32_t partMask, uint32_t subsetMask);
// Builds one level of detail of the node and all its children into a lit
// mesh (what it held is freed), positions through frame and normals through
// matrix, one group per material (static world objects).
void BuildLodMeshes(ObjectNode* node, LitMesh* litMesh, const FixedFrame& frame, const FixedMatrix& matrix, int lod,
                    int colourRow);
// Builds a child (placed by its own frame within frame) into a lit mesh of
// its own and merges that into litMesh, group by material.
void MergeChildLodMesh(ObjectNode* child, LitMesh* litMesh, const FixedFrame& frame, const FixedMatrix& matrix,
                       int lod, int colourRow);
}  // namespace ObjectModel

// Derives colour slots from marker slots ("M1".."M9"): "C" copies, "D" and
// "E" darken; then copies the "G_", "K_" and "L_" slots of sourceRow into
// every row.
void LinkMarkerPoints(StrideArray* table, int sourceRow);

// Bounding sphere of the points the node's triangles use, twins included:
// centre of their box and half its diagonal. No triangles: zero and 0.
void FindNearestModelPoint(const ObjectNode* node, FixedVector* centreOut, Fixed* radiusOut);
