/*
 * Reads a tree of object nodes from a data file, checks its indices, and builds mesh objects or
 * lit meshes from one level of detail. For each node BindMaterials first marks the surfaces in use
 * and looks up their materials, then BuildWorkGeometry collects vertices, triangles and normals in
 * the static Work area, and GroupIntoMesh sorts them by surface. The recursive builders bind the
 * children themselves; the top node must be bound by the caller. A symmetric child is mirrored in
 * place, built, mirrored back and built again, so MirrorNode has to undo itself exactly.
 */
#include "graphics/objectmodel.h"

#include <strings.h>

#include <cmath>
#include <algorithm>
#include <cstring>
#include <vector>

#include "core/datafile.h"
#include "core/log.h"
#include "graphics/litmesh.h"
#include "graphics/material.h"
#include "graphics/meshobject.h"
#include "graphics/texture.h"
#include "core/messagebox.h"

// Read while a model loads: the first three characters go in front of its prefixed texture names,
// so it must be set before the load. A later change does not rename anything.
char ModelTexturePrefix[4];
// While this is null, BindMaterials still marks surfaces as bound but gives them a null handle.
ModelTextureLookupFunction ModelTextureLookup = nullptr;
// Set to 1 only around the lookup of a prefixed texture in BindMaterials, and back to 0 straight
// after.
int FindTextureUnderLock = 0;

// TextureCoordinates reads a row as a 2x2 matrix followed by an offset. Row 2 gives u = 1 - s and
// v = 1 - t, so (0.25, 0) becomes (0.75, 1). NodeIsSound keeps the row number within 0 to 7.
const int8_t TexCoordOrientations[8][6] = {
    {1, 0, 0, 1, 0, 0},  {0, 1, -1, 0, 0, 1}, {-1, 0, 0, -1, 1, 1}, {0, -1, 1, 0, 1, 0},
    {-1, 0, 0, 1, 1, 0}, {0, 1, 1, 0, 0, 0},  {1, 0, 0, -1, 0, 1},  {0, -1, -1, 0, 1, 1},
};

// Overwrites the pointers without freeing, so a node that owns arrays must go through
// FreeObjectModel first.
void ObjectNode::Clear(ObjectNode* node) { memset((void*)node, 0, sizeof *node); }

// ---------------------------------------------------------------------------
// Reading

namespace {

// The smallest node record: every fixed field and every count zero.
constexpr int NODE_RECORD_MINIMUM = 68;

// Every index a node's data holds must lead into its own arrays; the builders
// then never check again. 0 when something is out of range.
int NodeIsSound(const ObjectNode* node) {
  const StrideArray& table = node->colourSlots;
  // A slot column is a byte, and slots refer to mappings by their low byte.
  if (table.columns > 256) return 0;
  // Row 0 is read for each triangle below and by the builders, so a node with triangles needs at
  // least one row.
  if (node->triangleCount > 0 && table.rows == 0) return 0;
  for (int i = 0; i < node->pointCount; ++i)
    if (node->points[i].part >= MODEL_MAX_PART_FRAMES) return 0;
  for (int i = 0; i < node->triangleCount; ++i) {
    const ModelTriangle& t = node->triangles[i];
    // Only the masked bits are a point number; the corner also carries the CORNER_TWIN bit.
    for (uint16_t corner : t.corners)
      if ((corner & CORNER_POINT_MASK) >= node->pointCount) return 0;
    // Has to come before the next test, which uses the slot as a column of the table.
    if (t.colourSlot >= table.columns) return 0;
    // The mapping comes from row 0 whatever colour row is drawn; AddTriangle and BindMaterials
    // read it there too.
    if ((table.At(0, t.colourSlot)->mapping & 0xFF) >= node->mappings.count) return 0;
  }
  for (uint32_t i = 0; i < node->surfaces.count; ++i) {
    const ModelSurface& s = node->surfaces[i];
    if (s.orientation > 7 || s.material >= node->materials.count) return 0;
  }
  for (uint32_t i = 0; i < node->mappings.count; ++i) {
    const ModelMapping& m = node->mappings[i];
    if (m.projection > 6) return 0;
    if (m.surface < 0 || (uint32_t)m.surface >= node->surfaces.count) return 0;
    if (m.mirrorSurface < 0 || (uint32_t)m.mirrorSurface >= node->surfaces.count) return 0;
  }
  return 1;
}

// Reads one record in file order, then its children. A node's array counts are set together with
// the arrays, so after a failure at any point FreeObjectModel can release what was read so far.
int ReadNode(ObjectNode* node, DataFile* f, int version, int atOrigin, int withPartNames, int depth) {
  // Limits the recursion when a damaged file nests without end.
  if (depth >= MODEL_MAX_DEPTH) return 0;
  f->ReadText(node->name, 16);
  node->flags = (uint16_t)f->ReadWord();
  node->kind = (int16_t)f->ReadWord();
  // The mask keeps the count within 0 to 65535, whatever sign ReadWord gives it.
  int lodCount = f->ReadWord() & 0xFFFF;
  node->groupCount = (uint16_t)f->ReadWord();
  // Checked before the loop, because lodDistances has a fixed size.
  if (lodCount > MODEL_MAX_LODS) return 0;
  node->lodCount = (uint16_t)lodCount;
  for (int i = 0; i < lodCount; ++i) node->lodDistances[i] = f->ReadInt();
  int pointCount = f->ReadWord() & 0xFFFF;
  int triangleCount = f->ReadWord() & 0xFFFF;
  int childCount = f->ReadWord() & 0xFFFF;
  node->hidden = (uint8_t)f->ReadWord();
  node->pitch = (Angle16)f->ReadWord();
  node->roll = (Angle16)f->ReadWord();
  node->heading = (Angle16)f->ReadWord();
  node->reserved = (Angle16)f->ReadWord();
  ReadFixedVector(&node->position, f);
  // Drops the node's own turn, its hidden mark and its twin flag, so that it is built upright,
  // visible and once. The position keeps the value from the file.
  if (atOrigin) {
    node->hidden = 0;
    node->pitch = node->roll = node->heading = 0;
    node->flags &= (uint16_t)~NODE_SYMMETRIC_TWIN;
  }
  if (f->overran || !node->colourSlots.Read(f, version)) return 0;

  // Asks for room for the whole array before allocating, so a damaged count does not lead to a
  // large allocation. A point takes 16 bytes: four single bytes and three 32-bit coordinates.
  if (!StreamHasRoom(f, (uint64_t)pointCount, 16)) return 0;
  if (pointCount > 0) {
    node->points = new ModelPoint[pointCount];
    node->pointCount = (uint16_t)pointCount;
    for (int i = 0; i < pointCount; ++i) {
      ModelPoint* p = &node->points[i];
      p->flags = (uint8_t)f->ReadByte();
      p->part = (uint8_t)f->ReadByte();
      // Two bytes of the record are not used, but they must be read to stay in step with the file.
      f->ReadByte();
      f->ReadByte();
      p->spare[0] = p->spare[1] = 0;
      // Chain heads are build-time marks and do not come from the file; BuildWorkGeometry resets
      // them for each smoothing group.
      p->chainHead = p->mirrorChainHead = NO_VERTEX;
      ReadFixedVector(&p->position, f);
      p->hullVertex = nullptr;
    }
  }
  // A triangle takes 12 bytes: six single bytes and three 16-bit corners.
  if (!StreamHasRoom(f, (uint64_t)triangleCount, 12)) return 0;
  if (triangleCount > 0) {
    node->triangles = new ModelTriangle[triangleCount];
    node->triangleCount = (uint16_t)triangleCount;
    for (int i = 0; i < triangleCount; ++i) {
      ModelTriangle* t = &node->triangles[i];
      t->flags = (uint8_t)f->ReadByte();
      t->part = (uint8_t)f->ReadByte();
      t->colourSlot = (uint8_t)f->ReadByte();
      t->normalWeight = (uint8_t)f->ReadByte();
      t->lod = (int8_t)f->ReadByte();
      t->group = (uint8_t)f->ReadByte();
      for (uint16_t& corner : t->corners) corner = (uint16_t)f->ReadWord();
    }
  }
  if (!StreamHasRoom(f, node->groupCount, 4)) return 0;
  if (node->groupCount > 0) {
    node->groupValues = new int32_t[node->groupCount];
    for (int i = 0; i < node->groupCount; ++i) node->groupValues[i] = f->ReadInt();
  }

  // A negative count turns into a very large unsigned one, which the room test then has to refuse.
  uint32_t n = (uint32_t)f->ReadInt();
  if (f->overran || !StreamHasRoom(f, n, 20)) return 0;
  if (n > 0) {
    node->materials.items = new ModelMaterial[n];
    node->materials.count = n;
    for (uint32_t i = 0; i < n; ++i) {
      ModelMaterial* m = &node->materials[i];
      memset(m, 0, sizeof *m);
      m->flags = (uint8_t)f->ReadByte();
      for (uint8_t& b : m->extra) b = (uint8_t)f->ReadByte();
      // With bit 0 set the name belongs to the model and gets the prefix: with prefix "ABC", the
      // file's "body" becomes "ABC_body".
      if (m->flags & 1) {
        memcpy(m->textureName, ModelTexturePrefix, 3);
        m->textureName[3] = '_';
        f->ReadText(m->textureName + 4, 16);
      } else {
        f->ReadText(m->textureName, 16);
      }
    }
  }
  n = (uint32_t)f->ReadInt();
  if (f->overran || !StreamHasRoom(f, n, 24)) return 0;
  if (n > 0) {
    node->surfaces.items = new ModelSurface[n];
    node->surfaces.count = n;
    for (uint32_t i = 0; i < n; ++i) {
      ModelSurface* s = &node->surfaces[i];
      f->ReadText(s->name, 16);
      s->flags = (uint8_t)f->ReadByte();
      s->orientation = (uint8_t)f->ReadByte();
      s->material = (uint8_t)f->ReadByte();
      s->skyFlag = (uint8_t)f->ReadByte();
      s->uScale = (uint8_t)f->ReadByte();
      s->vScale = (uint8_t)f->ReadByte();
      s->uOffset = (uint8_t)f->ReadByte();
      s->vOffset = (uint8_t)f->ReadByte();
      s->handle = nullptr;
    }
  }
  n = (uint32_t)f->ReadInt();
  // 44 bytes: a name of 16, four single bytes and six 32-bit values.
  if (f->overran || !StreamHasRoom(f, n, 44)) return 0;
  if (n > 0) {
    node->mappings.items = new ModelMapping[n];
    node->mappings.count = n;
    for (uint32_t i = 0; i < n; ++i) {
      ModelMapping* m = &node->mappings[i];
      f->ReadText(m->name, 16);
      m->projection = (uint8_t)f->ReadByte();
      m->reserved = (uint8_t)f->ReadByte();
      f->ReadByte();
      // Not read from the file, whose byte in this place is dropped: GroupIntoMesh sets this mark
      // for the length of one build.
      m->signFold = 0;
      m->rotation = (int8_t)f->ReadByte();
      m->uMin = f->ReadInt();
      m->uMax = f->ReadInt();
      m->vMin = f->ReadInt();
      m->vMax = f->ReadInt();
      m->surface = f->ReadInt();
      m->mirrorSurface = f->ReadInt();
    }
  }
  if (withPartNames) {
    // Files before version 249 hold no part names, so nothing may be read for them; the first part
    // is then called "main" and the others stay empty.
    if (version >= 249) {
      for (auto& name : node->partNames) f->ReadText(name, 8);
    } else {
      memset(node->partNames, 0, sizeof node->partNames);
      memcpy(node->partNames[0], "main", 4);
    }
  }
  // Checked before the children are read; each child checks itself in its own call.
  if (f->overran || !NodeIsSound(node)) return 0;

  if (!StreamHasRoom(f, (uint64_t)childCount, NODE_RECORD_MINIMUM)) return 0;
  if (childCount > 0) {
    node->children = new ObjectNode[childCount];
    node->childCount = (uint16_t)childCount;
    // All cleared first: a damaged child leaves the rest unread and freeable.
    for (int i = 0; i < childCount; ++i) ObjectNode::Clear(&node->children[i]);
    for (int i = 0; i < childCount; ++i)
      if (!ReadNode(&node->children[i], f, version, 0, 0, depth + 1)) return 0;
  }
  return f->overran ? 0 : 1;
}

}  // namespace

// The node must come in cleared or empty: on failure its pointers are freed, including those this
// read did not set. After a failure it is left cleared.
int ReadObjectNode(ObjectNode* node, DataFile* stream, int version, int atOrigin, int withPartNames) {
  if (ReadNode(node, stream, version, atOrigin, withPartNames, 0)) return 1;
  FreeObjectModel(node);
  ObjectNode::Clear(node);
  return 0;
}

int LoadObjectModel(ObjectNode* node, Page* screen, const char* path, int atOrigin) {
  DataFile file;
  int headerByte = 0, version = 0;
  // When the file does not open, the node is untouched and nothing is logged here.
  if (!file.Open(screen, path, "QZEOBJ", &headerByte, &version, MODEL_HIGHEST_VERSION)) return 0;
  int ok = ReadObjectNode(node, &file, version, atOrigin, 1);
  file.Close();
  if (!ok) {
    LogPrintf("Damaged object model : %s", path);
    // Without a screen to draw on, the damage is only logged.
    if (screen) ShowMessageBox2(screen, "Damaged object model :", path);
  }
  return ok;
}

// Frees what the node owns, not the node itself, and accepts null. Pointers and counts are
// cleared, so freeing twice finds nothing the second time. Materials bound to the surfaces are not
// released.
void FreeObjectModel(ObjectNode* node) {
  if (!node) return;
  node->colourSlots.Release();
  delete[] node->points;
  delete[] node->triangles;
  delete[] node->groupValues;
  node->points = nullptr;
  node->triangles = nullptr;
  node->groupValues = nullptr;
  node->pointCount = 0;
  node->triangleCount = 0;
  node->groupCount = 0;
  node->materials.Free();
  node->surfaces.Free();
  node->mappings.Free();
  for (int i = 0; i < node->childCount; ++i) FreeObjectModel(&node->children[i]);
  delete[] node->children;
  node->children = nullptr;
  node->childCount = 0;
}

// ---------------------------------------------------------------------------
// Preparing a model

namespace {

// Textures that must not appear mirrored, even without the model prefix. Case is ignored in the
// comparison.
const char* const SpecialTextureNames[] = {"s_plate", "s_plate_atest", "s_mirr",
                                           "s_clock", "s_clock_white", "s_clock_formula"};

bool IsSpecialTexture(const char* name) {
  for (const char* special : SpecialTextureNames)
    if (strcasecmp(name, special) == 0) return true;
  return false;
}

// The projections whose u is taken from x in TextureCoordinates. Mirroring changes only x, so only
// their u range has to follow; projections 3 and 4 take u from y.
bool ProjectsU(int projection) { return projection == 1 || projection == 2 || projection == 5 || projection == 6; }

}  // namespace

// Adjusts a mapping to geometry mirrored in x, in one of two ways: the picture is mirrored along
// with it, or it stays readable. Either way a second call restores the mapping.
void ObjectModel::MirrorMapping(ModelMapping* m, ObjectNode* node) {
  const ModelMaterial& material = node->materials[node->surfaces[m->surface].material];
  // A mapping name that begins with "U_" also asks for a readable texture.
  bool unmirrored = (m->name[0] == 'U' || m->name[0] == 'u') && m->name[1] == '_';
  if (!(material.flags & 1) && !IsSpecialTexture(material.textureName) && !unmirrored) {
    if (ProjectsU(m->projection)) {
      m->rotation = (int8_t)-m->rotation;
      // The ends are negated but not exchanged, so a mirrored point keeps its old coordinate. With
      // a range of 1 to 3, x = 2 gives 0.5; mirrored, (-2 + 1) / (-3 + 1) is 0.5 again.
      m->uMin = FixedNeg(m->uMin);
      m->uMax = FixedNeg(m->uMax);
    }
    return;
  }
  // The texture must stay readable (a skin, a number plate, a clock face).
  if (ProjectsU(m->projection)) {
    // Negated and exchanged, the range still rises, so the picture is not reversed: 1 to 3 becomes
    // -3 to -1. The old uMin is kept because the next line overwrites it.
    Fixed uMin = m->uMin;
    m->uMin = FixedNeg(m->uMax);
    m->uMax = FixedNeg(uMin);
  } else {
    // Here u does not depend on x, so the sides exchange their surfaces instead.
    int32_t s = m->surface;
    m->surface = m->mirrorSurface;
    m->mirrorSurface = s;
  }
}

// Mirrors the node and its whole subtree in the plane x = 0. Calling it twice restores the node,
// and the builders rely on that.
void ObjectModel::MirrorNode(ObjectNode* node) {
  // Unsigned subtraction wraps at 16 bits: 0x4000 becomes 0xC000. A mirror in x reverses roll and
  // heading, while pitch stays.
  node->roll = (Angle16)(0u - node->roll);
  node->heading = (Angle16)(0u - node->heading);
  node->position.x = FixedNeg(node->position.x);
  for (int i = 0; i < node->pointCount; ++i) node->points[i].position.x = FixedNeg(node->points[i].position.x);
  for (int i = 0; i < node->triangleCount; ++i) {
    uint16_t* c = node->triangles[i].corners;
    // Mirroring reverses the order in which the corners run round the triangle; exchanging two of
    // them keeps it facing outwards.
    uint16_t second = c[1];
    c[1] = c[2];
    c[2] = second;
  }
  for (uint32_t i = 0; i < node->mappings.count; ++i) MirrorMapping(&node->mappings[i], node);
  for (int i = 0; i < node->childCount; ++i) MirrorNode(&node->children[i]);
}

// Moves the tagged triangles to the other side by toggling the twin bit of their corners, and
// mirrors the children of kinds 4 and 10 whole. The stored points do not move, as other triangles
// may use them.
void ObjectModel::FlipTaggedTriangles(ObjectNode* node) {
  bool marked[256] = {};
  for (int i = 0; i < node->triangleCount; ++i) {
    ModelTriangle& t = node->triangles[i];
    // Skips untagged triangles and also those marked MT_MIRRORED, which are built on both sides
    // already.
    if ((t.flags & (MT_MIRROR_TAGGED | MT_MIRRORED)) != MT_MIRROR_TAGGED) continue;
    uint16_t second = t.corners[1];
    t.corners[0] ^= CORNER_TWIN;
    t.corners[1] = (uint16_t)(t.corners[2] ^ CORNER_TWIN);
    t.corners[2] = (uint16_t)(second ^ CORNER_TWIN);
    // Only noted here: several triangles can share a mapping, and mirroring it twice would undo
    // the change.
    marked[node->colourSlots.At(0, t.colourSlot)->mapping & 0xFF] = true;
  }
  for (uint32_t i = 0; i < node->mappings.count && i < 256; ++i)
    if (marked[i]) MirrorMapping(&node->mappings[i], node);
  for (int i = 0; i < node->childCount; ++i) {
    ObjectNode* child = &node->children[i];
    if (child->kind == 4 || child->kind == 10) MirrorNode(child);
  }
}

// Spreads colours by slot name in two steps. Within a row, marker M1 to M9 sets the C, D and E
// slots with the same digit; then the G_, K_ and L_ columns of sourceRow are copied to all rows. A
// marker red of 200 gives C 200, D 120 and E 80.
void LinkMarkerPoints(StrideArray* table, int sourceRow) {
  for (int row = 0; row < table->rows; ++row) {
    for (int m = 0; m < table->columns; ++m) {
      const ColourSlot* marker = table->At(row, m);
      if ((marker->name[0] != 'M' && marker->name[0] != 'm') || marker->name[1] < '1' || marker->name[1] > '9')
        continue;
      for (int c = 0; c < table->columns; ++c) {
        ColourSlot* slot = table->At(row, c);
        if (slot->name[1] != marker->name[1]) continue;
        switch (slot->name[0]) {
          case 'C':
          case 'c':
            slot->colour = marker->colour;
            break;
          case 'D':
          case 'd':
            // Only red, green and blue are scaled; the slot keeps its other colour fields, while a
            // C slot above takes the whole colour.
            slot->colour.r = (uint8_t)(marker->colour.r * 3 / 5);
            slot->colour.g = (uint8_t)(marker->colour.g * 3 / 5);
            slot->colour.b = (uint8_t)(marker->colour.b * 3 / 5);
            break;
          case 'E':
          case 'e':
            slot->colour.r = (uint8_t)(marker->colour.r * 2 / 5);
            slot->colour.g = (uint8_t)(marker->colour.g * 2 / 5);
            slot->colour.b = (uint8_t)(marker->colour.b * 2 / 5);
            break;
        }
      }
    }
  }
  // An invalid row turns off the second step only; the markers have been applied by now.
  if (sourceRow < 0 || sourceRow >= table->rows) return;
  for (int c = 0; c < table->columns; ++c) {
    const ColourSlot* source = table->At(sourceRow, c);
    char first = source->name[0];
    bool shared = (first == 'G' || first == 'g' || first == 'K' || first == 'k' || first == 'L' || first == 'l') &&
                  source->name[1] == '_';
    if (!shared) continue;
    for (int row = 0; row < table->rows; ++row) table->At(row, c)->colour = source->colour;
  }
}

// Finds the surfaces that triangles of the masked parts really use, and looks up a material for
// those alone. Triangles of any level from 0 up count, so one binding serves whichever level is
// built. It must run before GroupIntoMesh, which skips unbound surfaces.
void ObjectModel::BindMaterials(ObjectNode* node, int forLitMesh, int environmentMapped, int plateIndex,
                                uint32_t partMask) {
  const uint32_t surfaceCount = node->surfaces.count;
  if (surfaceCount == 0) return;
  bool columnUsed[256] = {};
  for (int i = 0; i < node->triangleCount; ++i) {
    const ModelTriangle& t = node->triangles[i];
    // The mask has 32 bits, so part numbers wrap: part 33 is tested with bit 1.
    if (t.lod >= 0 && (partMask & (1u << (t.part & 31)))) columnUsed[t.colourSlot] = true;
  }
  bool* surfaceUsed = new bool[surfaceCount]();
  for (int c = 0; c < node->colourSlots.columns; ++c) {
    if (!columnUsed[c]) continue;
    const ModelMapping& m = node->mappings[node->colourSlots.At(0, c)->mapping & 0xFF];
    surfaceUsed[m.surface] = true;
    // The mirror side may lie on another surface, so both are kept.
    surfaceUsed[m.mirrorSurface] = true;
  }
  int kind = forLitMesh ? 0 : (environmentMapped ? 2 : 1);
  for (uint32_t i = 0; i < surfaceCount; ++i) {
    ModelSurface& s = node->surfaces[i];
    // Clears what an earlier binding with another part mask may have left, so the surface gives no
    // group.
    if (!surfaceUsed[i]) {
      s.handle = nullptr;
      s.flags &= (uint8_t)~SURF_BOUND;
      continue;
    }
    const ModelMaterial& material = node->materials[s.material];
    // Keeps only the bit from the file, so that binding again starts afresh.
    s.flags &= SURF_FILE_BIT;
    s.flags |= SURF_BOUND;
    bool prefixed = material.flags & 1;
    if (prefixed) s.flags |= SURF_MODEL_PREFIXED;
    if (kind == 1 && !(s.flags & SURF_FILE_BIT)) s.flags |= SURF_OPAQUE_PLAIN;
    // A model's own textures may be on their way in through the loader.
    if (prefixed) FindTextureUnderLock = 1;
    s.handle = !ModelTextureLookup ? nullptr : ModelTextureLookup(material.textureName, kind, environmentMapped && !(s.flags & SURF_FILE_BIT),
                                  plateIndex, &s.skyFlag);
    FindTextureUnderLock = 0;
  }
  delete[] surfaceUsed;
}

// ---------------------------------------------------------------------------
// Building geometry

namespace {

constexpr int WORK_SIZE = MESH_MAX_VERTICES;

// The one work area every build shares; builds run one at a time on the
// main thread.
struct WorkArea {
  MeshVertex vertices[WORK_SIZE];
  // Texture coordinates are worked out from these, since a vertex's own position may be scaled or
  // moved into a part's space.
  FixedVector modelPositions[WORK_SIZE];   // x already mirrored for twin vertices
  uint16_t next[WORK_SIZE];                // chain links, NO_VERTEX ends a chain
  int64_t normalSums[WORK_SIZE][3];        // 64 bits: weighted sums can be large
  // The vertex's place in the mesh object's array, or -1 until its surface is handled.
  int32_t outIndex[WORK_SIZE];
  MeshTriangle triangles[WORK_SIZE];
  // Set once the triangle is copied or given up.
  uint8_t triangleDone[WORK_SIZE];
  int vertexCount;
  int triangleCount;
};
WorkArea Work;

// The settings of one build. row must be clamped by ClampRow already. partTable is read only when
// partFrames is given, and the two scales only when it is not.
struct BuildRequest {
  ObjectNode* node;
  int lod;
  int row;
  uint32_t partMask;
  uint32_t subsetMask;
  const ModelPartEntry* partTable;
  const FixedFrame* partFrames;
  Fixed scaleX, scaleYZ;
};

// Returns the vertex for a point, side and colour slot, adding one if needed. Each point side has
// a chain with one vertex per slot; the chain shares one normal, summed at its head. There is no
// room check here: BuildWorkGeometry leaves enough before each triangle.
int AddVertex(const BuildRequest& r, int pointIndex, bool mirrorSide, ColourSlot* slot, uint8_t mapping) {
  ModelPoint& point = r.node->points[pointIndex];
  uint16_t& head = mirrorSide ? point.mirrorChainHead : point.chainHead;
  int last = -1;
  for (int v = head; v != NO_VERTEX; v = Work.next[v]) {
    // A slot stands for one colour column and so for one mapping, which is why comparing the slot
    // is enough.
    if (Work.vertices[v].slot == slot) return v;
    last = v;
  }
  int v = Work.vertexCount++;
  FixedVector p = point.position;
  if (mirrorSide) p.x = FixedNeg(p.x);
  Work.modelPositions[v] = p;
  MeshVertex& vertex = Work.vertices[v];
  vertex.part = 0;
  if (r.partFrames) {
    const ModelPartEntry& entry = r.partTable[point.part];
    // With bit 0 of the entry's flags set, the mirror side has the frame after it: frameIndex 4
    // means 4 for the own side and 5 for the mirror side.
    uint32_t frame = entry.frameIndex + ((mirrorSide && (entry.flags & 1)) ? 1 : 0);
    // Stores the position in the part's own space, so that a draw with a part frame carries it
    // back out.
    FixedFrameInverseTransform(r.partFrames[frame], p, &vertex.position);
    vertex.part = (uint8_t)frame;
  } else {
    vertex.position = {FixedMul(p.x, r.scaleX), FixedMul(p.y, r.scaleYZ), FixedMul(p.z, r.scaleYZ)};
  }
  vertex.weighted = 0;
  vertex.mapping = mapping;
  vertex.flags = (uint8_t)((point.flags & MP_SHIFT_MASK) | (mirrorSide ? MV_MIRROR_SIDE : 0));
  vertex.normal = {0, 0, 0};
  vertex.u = vertex.v = 0.0f;
  vertex.slot = slot;
  Work.next[v] = NO_VERTEX;
  Work.normalSums[v][0] = Work.normalSums[v][1] = Work.normalSums[v][2] = 0;
  if (last >= 0) {
    // Added at the end, so the head stays the same vertex: the normal sums collected there would
    // be lost if it changed.
    Work.next[last] = (uint16_t)v;
  } else {
    head = (uint16_t)v;
    // A point on the mirror plane has one chain for both sides.
    if (point.flags & MP_ON_PLANE) point.chainHead = point.mirrorChainHead = (uint16_t)v;
  }
  return v;
}

// A vertex position in metres, in the model's space.
void VertexMetres(const BuildRequest& r, int v, double out[3]) {
  FixedVector p = Work.vertices[v].position;
  // Undoes the part's frame, because the corners of one triangle may belong to different parts and
  // must be measured in one space.
  if (r.partFrames) FixedFrameTransform(r.partFrames[Work.vertices[v].part], p, &p);
  out[0] = p.x / 65536.0;
  out[1] = p.y / 65536.0;
  out[2] = p.z / 65536.0;
}

// Adds a triangle or its mirrored copy, works out its face normal, and adds that normal to the
// head of each corner's chain. FinishChain later turns the sums into vertex normals.
void AddTriangle(const BuildRequest& r, const ModelTriangle& t, bool mirrorCopy, uint16_t subset) {
  ObjectNode* node = r.node;
  ColourSlot* slot = node->colourSlots.At(r.row, t.colourSlot);
  uint8_t mapping = (uint8_t)(node->colourSlots.At(0, t.colourSlot)->mapping & 0xFF);
  static const int forward[3] = {0, 1, 2}, backward[3] = {2, 1, 0};
  // The copy takes its corners in reverse, which makes up for the reversal that mirroring causes.
  const int* order = mirrorCopy ? backward : forward;
  int vertex[3], head[3];
  for (int k = 0; k < 3; ++k) {
    uint16_t corner = t.corners[order[k]];
    int pointIndex = corner & CORNER_POINT_MASK;
    bool mirrorSide = (corner & CORNER_TWIN) || mirrorCopy;
    vertex[k] = AddVertex(r, pointIndex, mirrorSide, slot, mapping);
    const ModelPoint& point = node->points[pointIndex];
    // Read after AddVertex, which may just have started the chain.
    head[k] = mirrorSide ? point.mirrorChainHead : point.chainHead;
  }
  MeshTriangle& out = Work.triangles[Work.triangleCount];
  Work.triangleDone[Work.triangleCount] = 0;
  ++Work.triangleCount;
  // Stored in reverse order; the normal below is worked out from the order before that.
  out.vertex[0] = (uint16_t)vertex[2];
  out.vertex[1] = (uint16_t)vertex[1];
  out.vertex[2] = (uint16_t)vertex[0];
  out.subset = subset;
  out.slot = slot;

  double p[3][3];
  for (int k = 0; k < 3; ++k) VertexMetres(r, vertex[k], p[k]);
  double e[3][3];   // e0 = B - A, e1 = C - B, e2 = A - C
  for (int i = 0; i < 3; ++i) {
    e[0][i] = p[1][i] - p[0][i];
    e[1][i] = p[2][i] - p[1][i];
    e[2][i] = p[0][i] - p[2][i];
  }
  double length[3];
  for (int k = 0; k < 3; ++k) length[k] = sqrt(e[k][0] * e[k][0] + e[k][1] * e[k][1] + e[k][2] * e[k][2]);
  // The cross product of the first two edges. Its length is twice the triangle's area, so larger
  // faces pull harder on the vertex normals.
  double n[3] = {e[0][1] * e[1][2] - e[0][2] * e[1][1], e[0][2] * e[1][0] - e[0][0] * e[1][2],
                 e[0][0] * e[1][1] - e[0][1] * e[1][0]};
  double nLength = sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
  // A triangle with next to no area has no direction; it keeps a zero normal.
  if (nLength < 1e-6) {
    out.normal = {0, 0, 0};
  } else {
    out.normal = {RoundToInt(n[0] / nLength * 65536.0), RoundToInt(n[1] / nLength * 65536.0),
                  RoundToInt(n[2] / nLength * 65536.0)};
    // Limits the share of a huge face, and with it the size of the sums.
    if (nLength > 8192.0)
      for (double& c : n) c *= 8192.0 / nLength;
  }
  // A weight of 0 or 1 leaves the length unchanged; larger weights multiply it.
  if (t.normalWeight > 1)
    for (double& c : n) c *= t.normalWeight;

  // Corner k lies between the edge that arrives (e[k+2]) and the one that
  // leaves (e[k]); its share of the normal grows with its angle.
  for (int k = 0; k < 3; ++k) {
    MeshVertex& h = Work.vertices[head[k]];
    if (t.normalWeight == 0 && h.weighted) continue;
    // The first weighted face throws away what unweighted faces had added, and later unweighted
    // ones are skipped above. For faces of weight 0, 3 and 0 only the middle one counts, whatever
    // their order.
    if (t.normalWeight != 0 && !h.weighted) {
      Work.normalSums[head[k]][0] = Work.normalSums[head[k]][1] = Work.normalSums[head[k]][2] = 0;
      h.weighted = 1;
    }
    const double* in = e[(k + 2) % 3];
    const double* outEdge = e[k];
    double product = length[(k + 2) % 3] * length[k];
    // A corner with an edge of almost no length has no angle; this also avoids dividing by zero.
    if (product < 1e-6) continue;
    double c = (in[0] * outEdge[0] + in[1] * outEdge[1] + in[2] * outEdge[2]) / product;
    // Rounding can push the cosine slightly past 1, where acos has no result.
    if (c < -1.0) c = -1.0;
    if (c > 1.0) c = 1.0;
    // The edges are directions along the outline, so the angle inside the corner is what is left
    // of half a turn. In an equilateral triangle they differ by 120 degrees, which leaves 60.
    double angle = 3.14159265358979323846 - acos(c);
    for (int i = 0; i < 3; ++i) Work.normalSums[head[k]][i] += (int64_t)nearbyint(angle * 65536.0 * n[i]);
  }
}

// Scales the sum at the head to a length of 65536 and gives the result to the whole chain, so the
// surface stays smooth where the colour slot changes.
void FinishChain(const BuildRequest& r, int head) {
  const int64_t* sum = Work.normalSums[head];
  long double lx = (long double)sum[0], ly = (long double)sum[1], lz = (long double)sum[2];
  long double length = nearbyintl(sqrtl(lx * lx + ly * ly + lz * lz));
  FixedVector normal = {0, 0, 0};
  // Too short a sum has no reliable direction, as when opposite faces cancel out; the normal then
  // stays zero.
  if (length >= 16.0L) {
    normal.x = (Fixed)(lx * 65536.0L / length);
    normal.y = (Fixed)(ly * 65536.0L / length);
    normal.z = (Fixed)(lz * 65536.0L / length);
    if (r.partFrames) {
      const FixedMatrix& m = r.partFrames[Work.vertices[head].part].matrix;
      FixedVector turned;
      // Multiplies by the columns of the matrix, which for a rotation is its inverse. The normal
      // thus enters the part's space like the position did in AddVertex.
      turned.x = FixedShiftSum(FixedProduct(m.m[0], normal.x) + FixedProduct(m.m[3], normal.y) + FixedProduct(m.m[6], normal.z));
      turned.y = FixedShiftSum(FixedProduct(m.m[1], normal.x) + FixedProduct(m.m[4], normal.y) + FixedProduct(m.m[7], normal.z));
      turned.z = FixedShiftSum(FixedProduct(m.m[2], normal.x) + FixedProduct(m.m[5], normal.y) + FixedProduct(m.m[8], normal.z));
      normal = turned;
    }
  }
  for (int v = head; v != NO_VERTEX; v = Work.next[v]) Work.vertices[v].normal = normal;
}

// Fills the work area with the node's triangles of one level, group by
// smoothing group.
void BuildWorkGeometry(const BuildRequest& r) {
  ObjectNode* node = r.node;
  Work.vertexCount = 0;
  Work.triangleCount = 0;
  for (int g = 0; g < node->groupCount; ++g) {
    // New chains for each smoothing group: vertices are not shared between groups, which gives a
    // hard edge where two of them meet.
    for (int i = 0; i < node->pointCount; ++i) node->points[i].chainHead = node->points[i].mirrorChainHead = NO_VERTEX;
    for (int i = 0; i < node->triangleCount; ++i) {
      const ModelTriangle& t = node->triangles[i];
      if (t.group != g || t.lod != r.lod || !(r.partMask & (1u << (t.part & 31)))) continue;
      // One mirrored pair always fits below these limits.
      if (Work.triangleCount >= WORK_SIZE - 1 || Work.vertexCount >= WORK_SIZE - 5) continue;
      uint16_t subset = (r.subsetMask & (1u << (t.part & 31))) ? SUBSET_FLAG : 0;
      AddTriangle(r, t, false, subset);
      if (t.flags & MT_MIRRORED) AddTriangle(r, t, true, subset);
    }
    // The normals must be finished before the next group resets the chain heads.
    for (int i = 0; i < node->pointCount; ++i) {
      const ModelPoint& p = node->points[i];
      if (p.chainHead != NO_VERTEX) FinishChain(r, p.chainHead);
      // On the mirror plane both heads are the same chain, which needs finishing only once.
      if (p.mirrorChainHead != NO_VERTEX && p.mirrorChainHead != p.chainHead) FinishChain(r, p.mirrorChainHead);
    }
  }
}

// Zero counts as positive.
int Sign(int64_t v) { return v < 0 ? -1 : 1; }

// Projects a model position onto two axes, folds and turns it if the mapping asks for that, scales
// it to the mapping's range, then applies the surface's orientation. Projection 0 leaves u and v
// at 0.
void TextureCoordinates(const ModelMapping& m, float scale[2], float offset[2], int orientation,
                        const FixedVector& p, float* uOut, float* vOut) {
  Fixed u = 0, v = 0;
  switch (m.projection) {
    case 1: u = FixedNeg(p.x); v = p.z; break;
    case 2: u = p.x; v = p.z; break;
    case 3: u = p.y; v = p.z; break;
    case 4: u = FixedNeg(p.y); v = p.z; break;
    case 5: u = p.x; v = p.y; break;
    case 6: u = FixedNeg(p.x); v = p.y; break;
    default: break;
  }
  // Added in 64 bits, since the sum of two large ends can overflow 32.
  int64_t uCentre = ((int64_t)m.uMin + m.uMax) >> 1;
  int64_t vCentre = ((int64_t)m.vMin + m.vMax) >> 1;
  // Brings a point from the other side of zero over to the range: with a range of 1 to 3 the
  // centre is 2, so -1.5 becomes 1.5.
  if (m.signFold && Sign(u) != Sign(uCentre)) u = FixedNeg(u);
  if (m.rotation != 0) {
    // The cast turns a negative rotation into a table index: -1 becomes 255. The turn is about the
    // centre of the range.
    const FixedCosSin& cs = ByteAngleTable[(uint8_t)m.rotation];
    int64_t du = u - uCentre, dv = v - vCentre;
    u = (Fixed)(uCentre + ((du * cs.cos - dv * cs.sin) >> 16));
    v = (Fixed)(vCentre + ((du * cs.sin + dv * cs.cos) >> 16));
  }
  float s = 0.0f, t = 0.0f;
  // An empty range leaves s at 0 instead of dividing by zero. With a range of 0 to 2 m, a scale of
  // 1 and no offset, 0.5 m gives 0.25.
  if (m.uMax != m.uMin) s = (float)((double)((int64_t)u - m.uMin) * scale[0] / (double)((int64_t)m.uMax - m.uMin)) + offset[0];
  // v runs the other way from the texture's rows: with a scale of 1 and no offset, vMin gives 1
  // and vMax gives 0.
  if (m.vMax != m.vMin) t = 1.0f - ((float)((double)((int64_t)v - m.vMin) * scale[1] / (double)((int64_t)m.vMax - m.vMin)) + offset[1]);
  const int8_t* o = TexCoordOrientations[orientation];
  *uOut = o[0] * s + o[1] * t + o[4];
  *vOut = o[2] * s + o[3] * t + o[5];
}

bool EndsWithNoCase(const char* text, size_t length, const char* suffix) {
  size_t n = strlen(suffix);
  return length >= n && strcasecmp(text + length - n, suffix) == 0;
}

// Sorts the work geometry into one group per bound surface and copies it
// into the mesh object.
void GroupIntoMesh(ObjectNode* node, MeshObject* mesh) {
  if (Work.vertexCount == 0 || Work.triangleCount == 0) return;
  // Sized for the whole work area; a vertex or triangle is copied at most once, so this is enough.
  mesh->vertices = new MeshVertex[Work.vertexCount];
  mesh->triangles = new MeshTriangle[Work.triangleCount];
  for (uint32_t i = 0; i < node->mappings.count; ++i) {
    ModelMapping& m = node->mappings[i];
    // Folding is on only when the u range does not cross zero: 1 to 3 or 0 to 2 folds, -1 to 1
    // does not, because there both signs are part of the range.
    if (ProjectsU(m.projection) && (m.uMin == 0 || m.uMax == 0 || (m.uMin < 0) == (m.uMax < 0))) m.signFold = 1;
  }
  // A mapping's mirror surface is repaired at most once, so the grouping
  // cannot go round for ever.
  bool* repaired = new bool[node->mappings.count]();
  uint32_t outVertices, outTriangles;
restart:
  // After a repair, vertices may belong to another surface, so everything placed so far is thrown
  // away.
  outVertices = outTriangles = 0;
  mesh->groupCount = 0;
  mesh->firstAlphaGroup = 255;
  mesh->alphaTest = 0;
  for (int v = 0; v < Work.vertexCount; ++v) Work.outIndex[v] = -1;
  for (int t = 0; t < Work.triangleCount; ++t) Work.triangleDone[t] = 0;
  for (uint32_t s = 0; s < node->surfaces.count; ++s) {
    const ModelSurface& surface = node->surfaces[s];
    // A used surface without a material (none found, or no graphics) keeps
    // its triangles: they draw with the default material.
    if (!surface.handle && !(surface.flags & SURF_BOUND)) continue;
    const ModelMaterial& material = node->materials[surface.material];
    size_t nameLength = strnlen(material.textureName, sizeof material.textureName);
    uint8_t flags = 0;
    bool alpha = false;
    // The length test asks for at least one character before the ending.
    if (nameLength > 5 && (EndsWithNoCase(material.textureName, nameLength, "ALPHA") ||
                           EndsWithNoCase(material.textureName, nameLength, "ALP15") ||
                           EndsWithNoCase(material.textureName, nameLength, "ALP24"))) {
      flags = SM_ALPHA;
      alpha = true;
    } else if (EndsWithNoCase(material.textureName, nameLength, "ATEST")) {
      mesh->alphaTest = 1;
    }
    if (surface.skyFlag) flags |= SM_SKY;
    flags |= surface.flags & 0xE0;
    // 64 stands for 1.0: a scale byte of 128 repeats the texture twice, and an offset of 32 moves
    // it by half.
    float scale[2] = {surface.uScale / 64.0f, surface.vScale / 64.0f};
    float offset[2] = {surface.uOffset / 64.0f, surface.vOffset / 64.0f};
    uint32_t firstVertex = outVertices, firstTriangle = outTriangles;

    for (int v = 0; v < Work.vertexCount; ++v) {
      MeshVertex& vertex = Work.vertices[v];
      const ModelMapping& m = node->mappings[vertex.mapping];
      // The two sides of a mapping can lie on different surfaces, so the vertex's side decides
      // which one it goes to.
      int32_t on = (vertex.flags & MV_MIRROR_SIDE) ? m.mirrorSurface : m.surface;
      if (on != (int32_t)s || Work.outIndex[v] >= 0) continue;
      Work.outIndex[v] = (int32_t)outVertices;
      TextureCoordinates(m, scale, offset, surface.orientation, Work.modelPositions[v], &vertex.u, &vertex.v);
      mesh->vertices[outVertices++] = vertex;
    }
    for (int t = 0; t < Work.triangleCount; ++t) {
      if (Work.triangleDone[t]) continue;
      const MeshTriangle& triangle = Work.triangles[t];
      int given = 0;
      for (uint16_t v : triangle.vertex) given += Work.outIndex[v] >= 0;
      // No corner on a surface handled so far: the triangle waits for a later one.
      if (given == 0) continue;
      if (given < 3) {
        // A vertex on the mirror plane was shared by both sides of a mapping
        // whose sides lie on different surfaces: the mirror side follows
        // this surface, or, when it already is this one, the own side's.
        uint32_t mi = Work.vertices[triangle.vertex[0]].mapping;
        // One corner's mapping stands for the triangle, as AddTriangle gives all three corners the
        // same slot.
        ModelMapping& m = node->mappings[mi];
        // With own surface 2 and mirror surface 5, handling surface 2 moves the mirror side to 2.
        // With own surface 5 and mirror surface 2, the target is 5. The change stays in the node
        // for later builds.
        int32_t target = m.mirrorSurface != (int32_t)s ? (int32_t)s : m.surface;
        if (!repaired[mi] && target != m.mirrorSurface) {
          repaired[mi] = true;
          m.mirrorSurface = target;
          goto restart;
        }
        Work.triangleDone[t] = 1;   // cannot be mended: left out
        continue;
      }
      MeshTriangle out = triangle;
      for (int k = 0; k < 3; ++k) out.vertex[k] = (uint16_t)Work.outIndex[triangle.vertex[k]];
      mesh->triangles[outTriangles++] = out;
      Work.triangleDone[t] = 1;
    }
    if (outVertices == firstVertex && outTriangles == firstTriangle) continue;
    uint32_t addedVertices = outVertices - firstVertex, addedTriangles = outTriangles - firstTriangle;
    SurfaceMaterial* previous = mesh->groupCount ? &mesh->groups[mesh->groupCount - 1] : nullptr;
    // Only the last group is compared, so that a merged group's triangles stay in one run.
    if (previous && previous->material == surface.handle && previous->flags == flags) {
      previous->vertexCount += addedVertices;
      previous->triangleCount += addedTriangles;
    } else {
      if (alpha && mesh->firstAlphaGroup == 255) mesh->firstAlphaGroup = (uint8_t)mesh->groupCount;
      mesh->groups[mesh->groupCount++] = {flags, surface.handle, addedVertices, addedTriangles};
    }
  }
  delete[] repaired;
  // The mark holds for this build only; the next one sets it again from the ranges as they are
  // then, perhaps mirrored.
  for (uint32_t i = 0; i < node->mappings.count; ++i) node->mappings[i].signFold = 0;
  mesh->vertexCount = outVertices;
  mesh->triangleCount = outTriangles;
  if (outVertices == 0 || outTriangles == 0) {
    delete[] mesh->vertices;
    delete[] mesh->triangles;
    mesh->vertices = nullptr;
    mesh->triangles = nullptr;
    mesh->vertexCount = mesh->triangleCount = 0;
  }
}

// Past the last row the last one is taken, and 0 for a negative row or an empty table. With 4
// rows, 9 gives 3 and -1 gives 0.
int ClampRow(const ObjectNode* node, int row) {
  if (row >= node->colourSlots.rows) row = node->colourSlots.rows - 1;
  return row < 0 ? 0 : row;
}

}  // namespace

// Builds a node into mesh and, when recursive, its children into new mesh objects, and returns the
// bounding radius. The node's materials must be bound already, and mesh should be empty, since its
// pointers are overwritten.
Fixed ObjectModel::BuildMeshObjects(ObjectNode* node, MeshObject* mesh, ObjectNode* parentNode,
                                    int32_t** placementCursor, int lod, int recursive, int colourRow,
                                    const ModelPartEntry* partTable, const FixedFrame* partFrames, Fixed scaleX,
                                    Fixed scaleYZ, uint32_t partMask, uint32_t subsetMask) {
  (void)parentNode;
  // For a symmetric child the plain build comes second, so this ends up pointing to the plain mesh
  // and not the mirrored one.
  node->builtMesh = mesh;
  mesh->kind = node->kind;
  mesh->firstAlphaGroup = 255;
  mesh->alphaTest = 0;
  FixedMatrix rotation;
  FixedRotationFromAngles(&rotation, node->heading, node->pitch, node->roll);
  FixedFrameSet(&mesh->localFrame, rotation, node->position);
  mesh->groups = node->surfaces.count ? new SurfaceMaterial[node->surfaces.count]() : nullptr;
  mesh->groupCount = 0;

  if (placementCursor && *placementCursor) {
    // Six integers per mesh object in build order, with a symmetric child recorded twice, its
    // mirrored placement first. The buffer must have room for them all.
    int32_t* record = *placementCursor;
    record[0] = node->position.x;
    record[1] = node->position.y;
    record[2] = node->position.z;
    record[3] = node->pitch;
    record[4] = node->roll;
    record[5] = node->heading;
    *placementCursor = record + 6;
  }

  // Limited only for reading lodDistances; the test before the build uses the level as given.
  int level = lod < 0 ? 0 : (lod >= MODEL_MAX_LODS ? MODEL_MAX_LODS - 1 : lod);
  // A level begins where the one before ends: with distances 20 and 60, level 1 runs from 20 to
  // 60.
  mesh->lodNear = level > 0 ? node->lodDistances[level - 1] : 0;
  mesh->lodFar = node->lodDistances[level];

  // A hidden node or one without this level still gets its frame and its children, only no
  // geometry of its own.
  if (lod >= 0 && lod < node->lodCount && !node->hidden) {
    BuildRequest r = {node, lod, ClampRow(node, colourRow), partMask, subsetMask, partTable, partFrames, scaleX, scaleYZ};
    BuildWorkGeometry(r);
    GroupIntoMesh(node, mesh);
  }

  if (recursive && node->childCount > 0) {
    uint32_t count = 0;
    for (int i = 0; i < node->childCount; ++i) count += (node->children[i].flags & NODE_SYMMETRIC_TWIN) ? 2 : 1;
    mesh->children = new MeshObject*[count];
    mesh->childCount = count;
    for (uint32_t i = 0; i < count; ++i) mesh->children[i] = new MeshObject;
    uint32_t next = 0;
    for (int i = 0; i < node->childCount; ++i) {
      ObjectNode* child = &node->children[i];
      BindMaterials(child, 0, 0, 0, partMask);
      // A child with fewer levels uses its last: level 3 asked of a child with 2 levels gives
      // level 1.
      int childLevel = lod < child->lodCount - 1 ? lod : child->lodCount - 1;
      if (childLevel < 0) childLevel = 0;
      int childRow = ClampRow(child, colourRow);
      if (child->flags & NODE_SYMMETRIC_TWIN) {
        // The child itself is changed for the length of this build. The second MirrorNode must
        // follow before the plain build uses the same node.
        MirrorNode(child);
        BuildMeshObjects(child, mesh->children[next++], node, placementCursor, childLevel, 1, childRow, partTable,
                         partFrames, scaleX, scaleYZ, partMask, subsetMask);
        MirrorNode(child);
      }
      BuildMeshObjects(child, mesh->children[next++], node, placementCursor, childLevel, 1, childRow, partTable,
                       partFrames, scaleX, scaleYZ, partMask, subsetMask);
    }
  }
  // Comes last because it needs the children's radii, which their own calls have set by now.
  return mesh->ComputeRadius();
}

namespace {

FixedVector Turned(const FixedMatrix& m, const FixedVector& v) {
  FixedVector out;
  FixedMatMulVec(m, v, &out);
  return out;
}

// The node's own geometry of one level as a lit mesh: built like a mesh
// object, then placed and lit.
void BuildOwnLitGeometry(ObjectNode* node, LitMesh* lit, const FixedFrame& frame, const FixedMatrix& matrix, int lod,
                         int row) {
  MeshObject built;
  built.groups = node->surfaces.count ? new SurfaceMaterial[node->surfaces.count]() : nullptr;
  if (!node->hidden) {
    // Every part, no subset, no part frames and a scale of 65536, which is 1.0.
    BuildRequest r = {node, lod, ClampRow(node, row), 0xFFFFFFFFu, 0, nullptr, nullptr, 65536, 65536};
    BuildWorkGeometry(r);
    GroupIntoMesh(node, &built);
  }
  lit->Reset();
  lit->firstAlphaGroup = built.firstAlphaGroup;
  lit->alphaTest = built.alphaTest;
  if (built.vertexCount > 0 && built.groupCount > 0) {
    lit->vertexCount = built.vertexCount;
    lit->triangleCount = built.triangleCount;
    lit->vertices = new LitVertex[built.vertexCount];
    lit->triangles = new LitTriangle[built.triangleCount];
    for (uint32_t i = 0; i < built.vertexCount; ++i) {
      const MeshVertex& v = built.vertices[i];
      LitVertex& out = lit->vertices[i];
      FixedVector p;
      FixedFrameTransform(frame, v.position, &p);
      out.x = p.x;
      out.y = p.y;
      out.z = p.z;
      const Colour& colour = v.slot->colour;
      // Such a colour is lit as if the surface faced straight up, whatever its real direction.
      FixedVector n = (colour.flags & COLOUR_NORMAL_UP) ? FixedVector{0, 0, 65536} : Turned(matrix, v.normal);
      out.nx = (float)n.x / 65536.0f;
      out.ny = (float)n.y / 65536.0f;
      out.nz = (float)n.z / 65536.0f;
      LitVertexFromNormal(&out, colour, n, (v.flags & MP_SHIFT_MASK) >> 6);
      out.u = v.u;
      out.v = v.v;
    }
    for (uint32_t i = 0; i < built.triangleCount; ++i) {
      const MeshTriangle& t = built.triangles[i];
      // Two corners are exchanged, so lit triangles run the other way round from those of mesh
      // objects.
      lit->triangles[i] = {{t.vertex[0], t.vertex[2], t.vertex[1]}, Turned(matrix, t.normal)};
    }
    lit->groupCount = built.groupCount;
    lit->groups = new SurfaceMaterial[built.groupCount];
    for (uint32_t g = 0; g < built.groupCount; ++g) lit->groups[g] = built.groups[g];
  }
  // The destructor frees no arrays, so they must be released here.
  built.FreeArrays();
}

// Moves the merged lists into the lit mesh's arrays.
void StoreLit(LitMesh* lit, const std::vector<LitVertex>& vertices, const std::vector<LitTriangle>& triangles,
              const std::vector<SurfaceMaterial>& groups) {
  // Read before Reset and put back after it, so the merged mesh keeps the alpha values it had.
  uint8_t firstAlpha = lit->firstAlphaGroup, alphaTest = lit->alphaTest;
  lit->Reset();
  lit->firstAlphaGroup = firstAlpha;
  lit->alphaTest = alphaTest;
  if (groups.empty()) return;
  lit->vertexCount = (uint32_t)vertices.size();
  lit->triangleCount = (uint32_t)triangles.size();
  lit->groupCount = (uint32_t)groups.size();
  lit->vertices = vertices.empty() ? nullptr : new LitVertex[vertices.size()];
  lit->triangles = triangles.empty() ? nullptr : new LitTriangle[triangles.size()];
  lit->groups = new SurfaceMaterial[groups.size()];
  std::copy(vertices.begin(), vertices.end(), lit->vertices);
  std::copy(triangles.begin(), triangles.end(), lit->triangles);
  std::copy(groups.begin(), groups.end(), lit->groups);
}

}  // namespace

// Puts the node's own geometry into lit, then merges in the children, which come back here through
// MergeChildLodMesh for their own subtrees. The node's materials must be bound by the caller.
// frame places positions and matrix turns normals.
void ObjectModel::BuildLodMeshes(ObjectNode* node, LitMesh* lit, const FixedFrame& frame, const FixedMatrix& matrix,
                                 int lod, int row) {
  // The children are not visited either, and lit stays as it was.
  if (lod < 0 || lod >= node->lodCount) return;
  BuildOwnLitGeometry(node, lit, frame, matrix, lod, row);
  for (int i = 0; i < node->childCount; ++i) {
    ObjectNode* child = &node->children[i];
    BindMaterials(child, 1, 0, 0, 0xFFFFFFFFu);
    int childLevel = lod < child->lodCount - 1 ? lod : child->lodCount - 1;
    if (childLevel < 0) childLevel = 0;
    int childRow = ClampRow(child, row);
    if (child->flags & NODE_SYMMETRIC_TWIN) {
      MirrorNode(child);
      MergeChildLodMesh(child, lit, frame, matrix, childLevel, childRow);
      MirrorNode(child);
    }
    MergeChildLodMesh(child, lit, frame, matrix, childLevel, childRow);
  }
  // A flat object wants its textures sharper at a glancing view.
  if (node->pointCount > 0) {
    Fixed low = node->points[0].position.z, high = low;
    for (int i = 1; i < node->pointCount; ++i) {
      if (node->points[i].position.z < low) low = node->points[i].position.z;
      if (node->points[i].position.z > high) high = node->points[i].position.z;
    }
    // Flatness is judged by the node's own points, but the bias goes to the groups of the merged
    // mesh and stays on their textures.
    if ((int64_t)high - low <= 64)
      for (uint32_t g = 0; g < lit->groupCount; ++g)
        if (lit->groups[g].material && lit->groups[g].material->texture) lit->groups[g].material->texture->mipBias = -2.0f;
  }
}

// Builds the child's subtree as a separate lit mesh in the parent's target space, then inserts its
// groups into lit. A group joins the existing group with the same material, or is added at the
// end.
void ObjectModel::MergeChildLodMesh(ObjectNode* child, LitMesh* lit, const FixedFrame& frame, const FixedMatrix& matrix,
                                    int lod, int row) {
  FixedMatrix rotation;
  FixedRotationFromAngles(&rotation, child->heading, child->pitch, child->roll);
  FixedFrame own, childFrame;
  FixedFrameSet(&own, rotation, child->position);
  FixedFrameCompose(frame, own, &childFrame);
  FixedMatrix childMatrix;
  FixedMatMul(matrix, rotation, &childMatrix);
  LitMesh part;
  BuildLodMeshes(child, &part, childFrame, childMatrix, lod, row);
  if (part.groupCount == 0) return;

  std::vector<LitVertex> vertices(lit->vertices, lit->vertices + lit->vertexCount);
  std::vector<LitTriangle> triangles(lit->triangles, lit->triangles + lit->triangleCount);
  std::vector<SurfaceMaterial> groups(lit->groups, lit->groups + lit->groupCount);
  // Where each of the part's vertices now lies in the merged lists.
  std::vector<uint32_t> placed(part.vertexCount, 0);
  uint32_t partVertex = 0, partTriangle = 0;
  for (uint32_t g = 0; g < part.groupCount; ++g) {
    const SurfaceMaterial& group = part.groups[g];
    uint32_t vertexEnd = partVertex + group.vertexCount, triangleEnd = partTriangle + group.triangleCount;
    if (vertexEnd > part.vertexCount || triangleEnd > part.triangleCount) break;
    // The size itself stands for no match, and then the group goes to the end of the lists.
    size_t target = groups.size();
    for (size_t i = 0; i < groups.size(); ++i)
      if (groups[i].material == group.material) {
        target = i;
        break;
      }
    size_t vertexAt = vertices.size(), triangleAt = triangles.size();
    if (target < groups.size()) {
      vertexAt = triangleAt = 0;
      // Adds up to the end of the target group: with groups of 10, 20 and 5 vertices and target 1,
      // the new ones go in at 30 and the last 5 move up.
      for (size_t i = 0; i <= target; ++i) {
        vertexAt += groups[i].vertexCount;
        triangleAt += groups[i].triangleCount;
      }
    }
    // Room behind the group: later vertices move up, and every index to them
    // with them.
    const uint32_t added = group.vertexCount;
    // Done before the new triangles go in, as their indices are already final. With 6 vertices
    // added at 30, index 32 becomes 38.
    for (LitTriangle& t : triangles)
      for (uint32_t& v : t.vertex)
        if (v >= vertexAt) v += added;
    // Vertices placed by earlier groups of this part move as well.
    for (uint32_t i = 0; i < partVertex; ++i)
      if (placed[i] >= vertexAt) placed[i] += added;
    vertices.insert(vertices.begin() + (ptrdiff_t)vertexAt, part.vertices + partVertex, part.vertices + vertexEnd);
    for (uint32_t i = partVertex; i < vertexEnd; ++i) placed[i] = (uint32_t)vertexAt + (i - partVertex);
    std::vector<LitTriangle> moved(part.triangles + partTriangle, part.triangles + triangleEnd);
    // Turns the part's own numbering into that of the merged list; an index past the vertices
    // placed so far becomes 0.
    for (LitTriangle& t : moved)
      for (uint32_t& v : t.vertex) v = v < vertexEnd ? placed[v] : 0;
    triangles.insert(triangles.begin() + (ptrdiff_t)triangleAt, moved.begin(), moved.end());
    if (target < groups.size()) {
      groups[target].vertexCount += group.vertexCount;
      groups[target].triangleCount += group.triangleCount;
    } else {
      groups.push_back(group);
    }
    partVertex = vertexEnd;
    partTriangle = triangleEnd;
  }
  StoreLit(lit, vertices, triangles, groups);
}

// Gives the centre of the box around the node's triangle corners, and half the box's diagonal as
// radius, in the node's own space. Points that no triangle uses and child nodes do not count.
// Without triangles both results are zero.
void FindNearestModelPoint(const ObjectNode* node, FixedVector* centreOut, Fixed* radiusOut) {
  *centreOut = {0, 0, 0};
  *radiusOut = 0;
  if (node->triangleCount == 0) return;
  // Starts with the ends reversed, so the first corner sets both.
  Fixed lo[3] = {INT32_MAX, INT32_MAX, INT32_MAX}, hi[3] = {INT32_MIN, INT32_MIN, INT32_MIN};
  auto take = [&](const FixedVector& p, bool twin) {
    Fixed c[3] = {twin ? FixedNeg(p.x) : p.x, p.y, p.z};
    for (int i = 0; i < 3; ++i) {
      if (c[i] < lo[i]) lo[i] = c[i];
      if (c[i] > hi[i]) hi[i] = c[i];
    }
  };
  for (int i = 0; i < node->triangleCount; ++i) {
    const ModelTriangle& t = node->triangles[i];
    for (uint16_t corner : t.corners) {
      const ModelPoint& p = node->points[corner & CORNER_POINT_MASK];
      take(p.position, corner & CORNER_TWIN);
      // The mirrored copy of the triangle reaches to the other side, so its corners count too.
      if (t.flags & MT_MIRRORED) take(p.position, true);
    }
  }
  Fixed d[3];
  // A box of 2 by 4 by 4 metres has a diagonal of 6 and so a radius of 3.
  for (int i = 0; i < 3; ++i) d[i] = FixedSub(hi[i], lo[i]);
  *centreOut = {(Fixed)(((int64_t)lo[0] + hi[0]) / 2), (Fixed)(((int64_t)lo[1] + hi[1]) / 2),
                (Fixed)(((int64_t)lo[2] + hi[2]) / 2)};
  *radiusOut = IntLength3(d[0], d[1], d[2]) / 2;
}
