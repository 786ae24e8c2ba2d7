/*
 * Stores a World as a binary .wld file, with an optional .lgh file for the paths and mesh
 * lighting, and builds small worlds with known contents to store or load. WriteWorldFiles drives
 * the static writers, which emit untagged values in a fixed order, with counts and flags ahead of
 * the data they govern and some fields depending on the version. Objects refer to each other by
 * their index in the world's object array, so that order is part of the format. The fixture
 * builders share helpers for paths, textures, sections and strips, and they too rely on the order
 * in which objects are appended.
 */
#include "tools/datakit/worldwriter.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <initializer_list>

#include "core/datafile.h"
#include "graphics/meshbuilder.h"
#include "graphics/objectmodel.h"
#include "tools/datakit/datakit.h"
#include "tools/datakit/objectmodelwriter.h"
#include "world/attachment.h"
#include "world/decoration.h"
#include "world/duplicator.h"
#include "world/lodmeshobject.h"
#include "world/placedobject.h"
#include "world/potobject.h"
#include "world/softbody.h"
#include "world/speedlimitzone.h"
#include "world/startgrid.h"
#include "world/strip.h"
#include "world/trackcamera.h"
#include "world/trees.h"
#include "world/windmodel.h"
#include "world/world.h"

namespace {

void WriteZeros(DataFile* f, int n) {
  for (int i = 0; i < n; ++i) f->WriteByte(0);
}

// Each item takes a word and two bytes. Below version 228 a list with an odd count is followed by
// an extra zero word: three items at version 227 get one, while the same list at version 228, or a
// list of two, does not.
void WriteKeyList(DataFile* f, const KeyList& list, int version) {
  f->WriteInt((int32_t)list.count);
  for (uint32_t i = 0; i < list.count; ++i) {
    f->WriteWord(list.items[i].key);
    f->WriteByte(list.items[i].value);
    f->WriteByte(list.items[i].flags);
  }
  if (version < 228 && (list.count & 1)) f->WriteWord(0);
}

// The path's flags go out first because they tell whether each node carries its 128-byte block.
// The nodes follow with their change lists, then the initial key lists, and the light maps come
// last.
void WritePath(DataFile* f, const TrackPath& path, int version) {
  f->WriteInt(path.flags);
  f->WriteBytes(path.spare, 4);
  f->WriteInt(path.nodeCount);
  for (int i = 0; i < path.nodeCount; ++i) {
    const PathNode& n = path.nodes[i];
    f->WriteByte(n.flags);
    // Fills the flag byte up to four bytes ahead of the integers.
    WriteZeros(f, 3);
    f->WriteInt(n.position.x);
    f->WriteInt(n.position.y);
    f->WriteInt(n.position.z);
    for (float d : n.direction) f->WriteFloat(d);
    f->WriteFloat(n.leftLimit);
    f->WriteFloat(n.rightLimit);
    f->WriteFloat(n.leftEdge);
    f->WriteFloat(n.rightEdge);
    if (path.flags & PATH_NODE_BLOCKS) f->WriteBytes(n.block, 128);
    f->WriteInt(n.camera);
    for (const KeyList& list : n.changes) WriteKeyList(f, list, version);
  }
  for (const KeyList& list : path.initial) WriteKeyList(f, list, version);
  f->WriteInt(path.lightMapCount);
  for (int i = 0; i < path.lightMapCount; ++i) {
    const GridTable& map = path.lightMaps[i];
    f->WriteInt(map.width);
    f->WriteInt(map.height);
    // A map has one integer and eight bytes for each cell, all integers first. A map of 2 by 3
    // thus gives 6 integers and then 48 bytes; a map with a zero side leaves only its two sizes in
    // the file.
    int cells = map.width * map.height;
    for (int k = 0; k < cells; ++k) f->WriteInt((int32_t)map.values[k]);
    if (cells) f->WriteBytes(map.cells, cells * 8);
  }
}

// The palette and the breakpoints each follow their own count, which must match the arrays held in
// memory. Changing the order here changes the file format.
void WriteTexture(DataFile* f, const TrackTexture& t) {
  f->WriteBytes(t.surface, 16);
  f->WriteBytes(t.name, 16);
  WriteColour(&t.pictureColour, f);
  f->WriteInt(t.paletteRows);
  f->WriteInt(t.spare);
  f->WriteBytes(t.rectangle, 4);
  f->WriteInt(t.paletteCount);
  for (int i = 0; i < t.paletteCount; ++i) WriteColour(&t.palette[i], f);
  f->WriteInt(t.breakpointCount);
  for (int i = 0; i < t.breakpointCount; ++i) f->WriteInt(t.breakpoints[i]);
  // The cells have no count of their own: their size follows from the palette rows and breakpoints
  // written above. One row with two breakpoints means 8 bytes, and the array must hold at least
  // that many.
  f->WriteBytes(t.cells, t.paletteRows * t.breakpointCount * 4);
  f->WriteInt(t.parameterIndex);
  f->WriteInt(t.orientation);
  f->WriteInt(t.flags);
  f->WriteInt(t.bumpKind);
  f->WriteInt(t.bumpAmplitude);
  f->WriteInt(t.bumpScale);
  f->WriteInt(t.bumpSpare);
}

// Shared by strips and pots. The file puts texture and solid ahead of the two curve or point
// numbers, whereas the structure's initialisers list those numbers first. The mesh values exist
// only from version 139 on.
void WriteSurface(DataFile* f, const StripSurface& s, int version) {
  f->WriteWord(s.texture);
  f->WriteWord(s.solid);
  if (version >= 139) {
    f->WriteWord(s.meshValues[0]);
    f->WriteWord(s.meshValues[1]);
  }
  f->WriteInt(s.first);
  f->WriteInt(s.second);
}

// A common head is followed by the model or the pot, chosen by kind. If the pointer that belongs
// to the kind is null, the head is all that is written.
void WriteDuplicator(DataFile* f, const Duplicator& d, int version) {
  f->WriteByte(d.kind);
  f->WriteBytes(d.kindBytes, 3);
  f->WriteFloat(d.scale);
  f->WriteFloat(d.stiffness);
  f->WriteFloat(d.friction);
  f->WriteFloat(d.damping);
  f->WriteFloat(d.density);
  uint8_t bytes[4];
  memcpy(bytes, d.flagBytes, 4);
  // The physics value is kept in a field of its own but travels as the second flag byte, so it
  // replaces whatever flagBytes[1] holds. The change is made in a copy because the duplicator is
  // const.
  bytes[1] = d.physics;
  f->WriteBytes(bytes, 4);
  if (d.kind == DUPLICATOR_MODEL && d.model) {
    WriteObjectNode(f, *d.model, version, 0);
  } else if (d.kind == DUPLICATOR_POT && d.pot) {
    const PotObject& p = *d.pot;
    f->WriteBytes(p.name, 16);
    f->WriteInt(p.segments);
    f->WriteFloat(p.switchDistance);
    f->WriteInt(p.pointCount);
    for (int i = 0; i < p.pointCount; ++i) {
      f->WriteFloat(p.points[i].radius);
      f->WriteFloat(p.points[i].height);
    }
    f->WriteInt(p.surfaceCount);
    for (int i = 0; i < p.surfaceCount; ++i) WriteSurface(f, p.surfaces[i], version);
  }
}

// The three names are fixed fields of 16 bytes, written in full whatever their length. The seven
// floats go out in the order of the list in the loop, so that list must not be rearranged.
void WriteScheme(DataFile* f, const LightScheme& s) {
  f->WriteBytes(s.name, 16);
  f->WriteBytes(s.sky, 16);
  f->WriteBytes(s.third, 16);
  for (const Colour& c : s.colours) WriteColour(&c, f);
  for (float v : {s.sunIntensity, s.ambientIntensity, s.viewRange, s.sunHeading, s.sunElevation, s.skyHeading,
                  s.fogRange})
    f->WriteFloat(v);
  f->WriteInt(s.flags);
  WriteColour(&s.hazeColour, f);
}

// Every object starts with its type, flags and configuration mask, and then the body its type
// calls for. The casts in the switch trust TypeId, so the number a class returns and its case must
// agree. A type without a case gets the common part only.
void WriteObject(DataFile* f, TrackObject* o, int version) {
  int type = o->TypeId();
  // Only the two low direction bits are stored, and the top bit announces a probe reach. A
  // direction mask of 1 with a reach of 40 gives 0x81, then the byte 40 and three zeros; with a
  // reach of 0 the flags are 1 and those four bytes are absent.
  int flags = o->directionMask & 3;
  if (o->probeReach) flags |= 0x80;
  f->WriteByte(type);
  f->WriteByte(flags);
  f->WriteWord(o->configMask);
  if (flags & 0x80) {
    f->WriteByte(o->probeReach);
    WriteZeros(f, 3);
  }
  // A strip has no position of its own in the file: it is placed by the two end objects named in
  // its body.
  if (type != 9) {
    f->WriteInt(o->x);
    f->WriteInt(o->y);
  }
  switch (type) {
    case 4: {
      PlacedObject* p = static_cast<PlacedObject*>(o);
      f->WriteFloat(p->heading);
      f->WriteFloat(p->pitch);
      f->WriteFloat(p->roll);
      f->WriteFloat(p->height);
      f->WriteInt((int32_t)p->flags);
      f->WriteWord(p->templateIndex);
      f->WriteByte(p->markerIndex);
      f->WriteByte(p->markerSize);
      break;
    }
    case 5: {
      WindModelObject* w = static_cast<WindModelObject*>(o);
      f->WriteFloat(w->height);
      f->WriteInt(w->spareValue);
      f->WriteInt(w->templateIndex);
      break;
    }
    case 6: {
      DecorationObject* d = static_cast<DecorationObject*>(o);
      f->WriteInt(d->spareValue);
      f->WriteFloat(d->heading);
      f->WriteFloat(d->height);
      break;
    }
    case 7: {
      SpeedLimitZone* z = static_cast<SpeedLimitZone*>(o);
      f->WriteInt(z->flags);
      f->WriteByte(z->speedLimit);
      f->WriteBytes(z->bytes, 3);
      f->WriteFloat(z->heading);
      f->WriteFloat(z->value);
      f->WriteFloat(z->halfWidth);
      f->WriteFloat(z->halfLength);
      // Bit 0 of the zone's flags decides whether these 16 bytes of reference data are present, so
      // the flags have to be written before them.
      if (z->flags & 1) {
        f->WriteInt(z->reference.x);
        f->WriteInt(z->reference.y);
        f->WriteInt(z->reference.z);
        f->WriteFloat(z->referenceValue);
      }
      break;
    }
    case 8: {
      AttachmentObject* a = static_cast<AttachmentObject*>(o);
      f->WriteWord(a->flags);
      f->WriteWord(a->texture);
      // The flag is stored as it is, so the place of the float must be filled; its value is not
      // kept in the object and goes out as zero.
      if (a->flags & ATTACH_EXTRA_FLOAT) f->WriteFloat(0.0f);
      f->WriteFloat(a->heading);
      f->WriteByte(a->pointCount);
      f->WriteByte(a->triangleCount);
      f->WriteByte(a->match[0]);
      f->WriteByte(a->match[1]);
      // Only a joined cross-section names the two objects whose points it takes; the numbers are
      // indices into the world's object array.
      if (a->flags & ATTACH_JOINED) {
        f->WriteWord(a->sources[0]);
        f->WriteWord(a->sources[1]);
      }
      for (int i = 0; i < a->pointCount; ++i) {
        const AttachmentPoint& p = a->points[i];
        f->WriteInt(p.height);
        f->WriteInt(p.offset);
        f->WriteFloat(p.slope);
        f->WriteFloat(p.angle);
        f->WriteByte(p.snap);
        f->WriteBytes(p.reserved, 3);
      }
      for (int i = 0; i < a->triangleCount; ++i) {
        f->WriteBytes(a->triangles[i].points, 3);
        f->WriteByte(a->triangles[i].facing);
      }
      break;
    }
    case 9: {
      StripObject* s = static_cast<StripObject*>(o);
      f->WriteInt((int32_t)s->flags);
      // Sides and end indices alternate, one pair for each end. The indices are written rather
      // than the end pointers, so they must be right even when the pointers are set.
      f->WriteInt(s->sides[0]);
      f->WriteInt(s->endIndices[0]);
      f->WriteInt(s->sides[1]);
      f->WriteInt(s->endIndices[1]);
      f->WriteFloat(s->segmentLength);
      f->WriteFloat(s->textureRepeat);
      f->WriteInt(s->curveCount);
      for (int i = 0; i < s->curveCount; ++i) {
        const StripCurve& c = s->curves[i];
        f->WriteInt(c.points[0]);
        f->WriteInt(c.points[1]);
        f->WriteByte(c.kind);
        f->WriteByte(c.flags);
        // Brings the kind and flag bytes up to four.
        WriteZeros(f, 2);
        f->WriteFloat(c.slopes[0]);
        f->WriteFloat(c.angles[0]);
        f->WriteFloat(c.slopes[1]);
        f->WriteFloat(c.angles[1]);
      }
      f->WriteInt(s->surfaceCount);
      for (int i = 0; i < s->surfaceCount; ++i) WriteSurface(f, s->surfaces[i], version);
      f->WriteByte(s->timingLine);
      f->WriteByte(s->timingDirections);
      f->WriteWord(s->timingConfigs);
      f->WriteInt(s->spareValue);
      f->WriteFloat(s->levelDistance);
      break;
    }
    case 10: {
      TrackCamera* k = static_cast<TrackCamera*>(o);
      f->WriteInt(k->mode);
      f->WriteFloat(k->height);
      f->WriteFloat(k->heading);
      f->WriteFloat(k->pitch);
      f->WriteFloat(k->farFov);
      // The far distance and the near pair exist in the file only for cameras with this mode bit;
      // the far field of view above is written for all.
      if (k->mode & CAMERA_AIMED_ZOOM) {
        f->WriteFloat(k->farDistance);
        f->WriteFloat(k->nearFov);
        f->WriteFloat(k->nearDistance);
      }
      break;
    }
    case 11: {
      TreeObject* t = static_cast<TreeObject*>(o);
      // Version 193 adds the leaf texture and version 194 the leaf ring, while versions up to 144
      // carry one more float further down. Version 144 thus has neither integer but the extra
      // zero, version 193 has the texture alone, and version 194 has both integers.
      if (version > 192) f->WriteInt(t->leafTexture);
      if (version > 193) f->WriteInt(t->leafRing);
      f->WriteFloat(t->trunkLength);
      f->WriteFloat(t->trunkHalfWidth);
      f->WriteFloat(t->lengthFactor);
      if (version <= 144) f->WriteFloat(0.0f);
      f->WriteInt(t->spread);
      f->WriteInt(t->seed);
      f->WriteInt(t->branchCount);
      f->WriteFloat(t->leafLength);
      f->WriteFloat(t->leafWidth);
      f->WriteFloat(t->baseHeight);
      f->WriteFloat(t->detailDistance);
      f->WriteInt(t->treeFlags);
      WriteColour(&t->trunkColour, f);
      WriteColour(&t->leafColour, f);
      break;
    }
    case 13: {
      DecorationRow* r = static_cast<DecorationRow*>(o);
      f->WriteInt(r->spareValue);
      f->WriteInt(r->poseKind);
      f->WriteFloat(r->heading);
      f->WriteFloat(r->length);
      f->WriteFloat(r->startHeight);
      f->WriteFloat(r->endHeight);
      f->WriteFloat(r->startLevel);
      f->WriteFloat(r->endLevel);
      break;
    }
    case 14: {
      SoftBodyObject* s = static_cast<SoftBodyObject*>(o);
      f->WriteInt(s->options);
      f->WriteFloat(s->top);
      f->WriteFloat(s->width);
      f->WriteFloat(s->height);
      f->WriteWord(s->texture);
      // Completes the four bytes begun by the texture word.
      f->WriteWord(0);
      break;
    }
    case 15: {
      StartGridObject* g = static_cast<StartGridObject*>(o);
      f->WriteInt(g->flags);
      f->WriteByte(g->columns);
      f->WriteByte(g->rows);
      f->WriteByte(g->curveRow);
      f->WriteByte(g->spare);
      f->WriteFloat(g->heading);
      f->WriteFloat(g->height);
      f->WriteFloat(g->width);
      f->WriteFloat(g->rowSpacing);
      f->WriteFloat(g->stagger);
      // The end point and heading are stored only for grids whose flags contain 2.
      if (g->flags & 2) {
        f->WriteInt(g->endX);
        f->WriteInt(g->endY);
        f->WriteFloat(g->endHeading);
      }
      break;
    }
    default: break;
  }
}

// An entry without data shrinks to its flags and its value. With data, levels must point to
// LOD_LEVELS elements, as all of them are written, and each count must match its array.
void WriteLighting(DataFile* f, const LightingEntry& e) {
  // Bits outside LIGHTING_HAS_DATA stay in memory and do not reach the file.
  int32_t flags = e.flags & LIGHTING_HAS_DATA;
  f->WriteInt(flags);
  if (flags) {
    for (int l = 0; l < LOD_LEVELS; ++l) {
      const LightingLevel& level = e.levels[l];
      f->WriteInt(level.countA);
      for (int i = 0; i < level.countA; ++i) f->WriteInt((int32_t)level.valuesA[i]);
      f->WriteInt(level.countB);
      for (int i = 0; i < level.countB; ++i) f->WriteInt((int32_t)level.valuesB[i]);
      f->WriteInt(level.countC);
      // The single value C0 goes out only when list C has entries, and it is not counted: a count
      // of 2 is followed by three integers, C0 and the two of the list. A count of 0 is followed
      // by none.
      if (level.countC) {
        f->WriteInt((int32_t)level.valueC0);
        for (int i = 0; i < level.countC; ++i) f->WriteInt((int32_t)level.valuesC[i]);
      }
    }
  }
  f->WriteFloat(e.value);
}

// Goes through all objects for the first scheme, then all for the next. The entries bear no object
// number, so a reader can pair them with objects only by walking the same object order with the
// same test for LOD meshes.
void WriteMeshLighting(DataFile* f, const World& world) {
  for (int s = 0; s < world.lightSchemeCount; ++s) {
    for (int i = 0; i < world.objectCount; ++i) {
      if (!world.objects[i]->IsLodMesh()) continue;
      LodMeshObject* lod = static_cast<LodMeshObject*>(world.objects[i]);
      if (s < lod->lightingCount) {
        WriteLighting(f, lod->lighting[s]);
      } else {
        // An object with fewer lightings than there are schemes still takes its turn with a
        // default entry. Skipping it would shift the entries of all later objects.
        LightingEntry empty;
        WriteLighting(f, empty);
      }
    }
  }
}

}  // namespace

// Returns 0 as soon as a file cannot be created, otherwise the joined result of closing. With
// lighting, the paths and the mesh lighting go to the .lgh file and the rest to the .wld file;
// without it, everything goes to the .wld file.
int WriteWorldFiles(const std::string& dataFolder, const char* trackName, const World& world, int version,
                    int withLighting) {
  std::string wld = dataFolder + "/wld/" + trackName + ".wld";
  // The light file takes at most the first two characters of the track name, so a track called abc
  // writes wld/abc.wld and wld/ab.lgh. Tracks that share those characters share one light file,
  // and the later write replaces the earlier.
  std::string lgh = dataFolder + "/wld/" + std::string(trackName, strnlen(trackName, 2)) + ".lgh";
  DataFile light;
  if (withLighting) {
    // The light file is opened first, so a failure here returns before the world file is touched.
    if (!light.Create(nullptr, lgh.c_str(), "QZLGHT", 0, version)) return 0;
  }
  DataFile f;
  if (!f.Create(nullptr, wld.c_str(), "QZWORL", 0, version)) return 0;
  for (int i = 0; i < 12; ++i) f.WriteFloat(world.textureParameters[i]);
  f.WriteWord(world.configCount);
  // This word records whether the paths and mesh lighting were put in the separate file.
  f.WriteWord(withLighting ? 1 : 0);
  for (int c = 0; c < world.configCount; ++c) {
    f.WriteBytes(world.configs[c].name, 16);
    // Only the path changes streams; the name before it and the light map sizes after it stay in
    // the world file.
    WritePath(withLighting ? &light : &f, world.configs[c].path, version);
    f.WriteWord(world.configs[c].lightMapWidth);
    f.WriteWord(world.configs[c].lightMapHeight);
  }
  f.WriteInt(world.fileValue);
  f.WriteInt(world.textures.count);
  for (int i = 0; i < world.textures.count; ++i) WriteTexture(&f, world.textures.entries[i]);
  f.WriteFloat(world.domeRadius);
  f.WriteFloat(world.domeHeight);
  f.WriteInt(world.duplicatorCount);
  for (int i = 0; i < world.duplicatorCount; ++i) WriteDuplicator(&f, world.duplicators[i], version);
  f.WriteInt(0);
  f.WriteInt(world.lightSchemeCount);
  for (int i = 0; i < world.lightSchemeCount; ++i) WriteScheme(&f, world.lightSchemes[i]);
  // The order of the array must be kept, as strip ends and joined sections refer to objects by
  // index.
  f.WriteInt(world.objectCount);
  for (int i = 0; i < world.objectCount; ++i) WriteObject(&f, world.objects[i], version);
  f.WriteInt(world.cameraPointCount);
  for (int i = 0; i < world.cameraPointCount; ++i) {
    f.WriteInt(world.cameraPoints[i].x);
    f.WriteInt(world.cameraPoints[i].y);
  }
  f.WriteInt(world.cameraTriangleCount);
  for (int i = 0; i < world.cameraTriangleCount; ++i) {
    const CameraAreaTriangle& t = world.cameraTriangles[i];
    for (int32_t p : t.points) f.WriteInt(p);
    f.WriteInt(t.camera);
    f.WriteFloat(t.height);
  }
  for (const StartLight& s : world.startLights) WriteColour(&s.on, &f);
  f.WriteInt(world.startLightDelay);
  f.WriteInt(world.startLightInterval);
  f.WriteFloat(world.decorationDensity);
  // The lighting closes either file. In the light file it follows the paths of all configurations,
  // which the loop above has already written.
  WriteMeshLighting(withLighting ? &light : &f, world);
  // The light file is closed even if closing the world file failed, and a failure of either shows
  // in the result.
  int ok = f.Close();
  if (withLighting) ok &= light.Close();
  return ok;
}

namespace {

// Lays the nodes evenly on a circle round the origin, run counterclockwise, with each direction
// along the tangent. With 6 nodes and radius 100, node 0 lies at (100, 0) facing (0, 1) and node 3
// at (-100, 0) facing (0, -1). The path is freed and its flags are set afresh, so further flags
// and light maps have to be added afterwards.
void FillPath(TrackPath* path, int nodes, float radius, int seed) {
  path->Free();
  path->flags = PATH_CLOSED | PATH_TIMING | PATH_REVERSIBLE;
  path->nodes = new PathNode[nodes];
  path->nodeCount = nodes;
  for (int i = 0; i < nodes; ++i) {
    PathNode& n = path->nodes[i];
    double a = 6.283185307179586 * i / nodes;
    n.position = {MetresToFixed((float)(radius * std::cos(a))), MetresToFixed((float)(radius * std::sin(a))), 0};
    n.direction[0] = (float)-std::sin(a);
    n.direction[1] = (float)std::cos(a);
    n.direction[2] = 0.0f;
    // Limits and edges are signed distances, negative to the left and positive to the right.
    n.leftLimit = -8.0f;
    n.rightLimit = 8.0f;
    n.leftEdge = -5.0f;
    n.rightEdge = 5.0f;
    n.camera = -1;
    n.flags = (uint8_t)(i & 3);
  }
  path->nodes[0].changes[0].Add((uint16_t)(seed % 3));
  path->initial[1].Add(2);
  path->lightMapCount = 0;
}

// Gives the path one map of 2 by 3 cells for each scheme. It replaces the pointer without freeing,
// so it is meant for a path that FillPath has just emptied.
void AddLightMaps(TrackPath* path, int schemes) {
  path->lightMaps = new GridTable[schemes];
  path->lightMapCount = schemes;
  for (int s = 0; s < schemes; ++s) {
    GridTable& m = path->lightMaps[s];
    m.width = 2;
    m.height = 3;
    m.values = new uint32_t[6];
    m.cells = new uint8_t[6][8];
    for (int k = 0; k < 6; ++k) {
      // Every value and byte tells where it belongs: cell 2 of scheme 1 holds 0xff000012, as 1 *
      // 16 + 2 is 18, and its bytes run from 16 to 23.
      m.values[k] = 0xff000000u + (uint32_t)(s * 16 + k);
      for (int b = 0; b < 8; ++b) m.cells[k][b] = (uint8_t)(k * 8 + b);
    }
  }
}

// Resets the entry without freeing it, so it must not own arrays yet. SetBumps and any change to
// the cells have to come after this call, which gives all of them values.
void SetTexture(TrackTexture* t, const char* name, int kind) {
  *t = TrackTexture();
  t->surface[0] = (uint8_t)kind;
  // strncpy fills the rest of the field with zeros; a name of 16 characters would have no
  // terminating zero.
  strncpy(t->name, name, 16);
  t->pictureColour = {128, 128, 128, 0};
  t->paletteRows = 1;
  t->spare = 8;
  t->rectangle[0] = 64;
  t->rectangle[1] = 64;
  t->paletteCount = 2;
  t->palette = new Colour[2]{{200, 100, 50, 0}, {20, 40, 60, 1}};
  t->breakpointCount = 2;
  t->breakpoints = new int32_t[2]{32768, 65536};
  // One palette row times two breakpoints times four makes these 8 bytes, the size WriteTexture
  // computes.
  t->cells = new uint8_t[8]{0, 255, 255, 255, 1, 0, 255, 255};
  t->parameterIndex = 1;
  t->orientation = kind & 7;
  t->bumpKind = 1;
  t->bumpAmplitude = 2;
  t->bumpScale = 3;
}

// Each scheme gets its own value, 0.5 for the first and 1.5 for the second. With withValues set,
// level 0 also receives its three lists while the other levels keep their defaults; without it an
// entry is just the value.
void GiveLighting(LodMeshObject* lod, int schemes, int withValues) {
  lod->AllocateLighting(schemes);
  for (int s = 0; s < schemes; ++s) {
    LightingEntry& e = lod->lighting[s];
    e.value = 0.5f + s;
    if (!withValues) continue;
    e.flags = LIGHTING_HAS_DATA | LIGHTING_HAS_VALUES;
    e.levels = new LightingLevel[LOD_LEVELS];
    LightingLevel& l = e.levels[0];
    l.countA = 2;
    l.valuesA = new uint32_t[2]{1, 2};
    l.countB = 1;
    l.valuesB = new uint32_t[1]{3};
    l.countC = 2;
    l.valueC0 = 9;
    l.valuesC = new uint32_t[2]{4, 5};
  }
}

// A section 10 m wide, from -5 to 5, whose second point alone has a height, slope and angle. The
// height is given directly in fixed-point units, the offsets in metres.
AttachmentObject* MakeAttachment(Fixed x, Fixed y, float heading) {
  AttachmentObject* a = new AttachmentObject(x, y);
  a->heading = heading;
  a->pointCount = 2;
  a->points = new AttachmentPoint[2]();
  a->points[0].offset = MetresToFixed(-5.0f);
  a->points[0].snap = 1;
  a->points[1].offset = MetresToFixed(5.0f);
  a->points[1].snap = 2;
  a->points[1].height = 1234;
  a->points[1].angle = 0.25f;
  a->points[1].slope = -0.5f;
  a->triangles = new AttachmentTriangle[1]();
  return a;
}

// Joins two sections by their object indices; the end pointers are not set here. Curve 0 runs from
// point 0 to point 0 and curve 1 from point 1 to point 1, and the single surface lies between the
// two curves.
StripObject* MakeStrip(int end0, int end1, int texture) {
  StripObject* s = new StripObject;
  s->flags = STRIP_SURFACE;
  s->endIndices[0] = end0;
  s->endIndices[1] = end1;
  s->segmentLength = 4.0f;
  s->textureRepeat = 1.5f;
  s->curveCount = 2;
  s->curves = new StripCurve[2]();
  s->curves[0].points[0] = 0;
  s->curves[0].points[1] = 0;
  s->curves[0].kind = 2;
  s->curves[1].points[0] = 1;
  s->curves[1].points[1] = 1;
  s->curves[1].kind = 2;
  s->curves[1].flags = 1;
  s->curves[1].slopes[0] = 0.125f;
  s->curves[1].angles[1] = -0.25f;
  s->surfaceCount = 1;
  s->surfaces = new StripSurface[1]();
  s->surfaces[0] = {0, 1, (int16_t)texture, 1, {7, 8}};
  s->timingLine = 1;
  s->timingDirections = 3;
  s->timingConfigs = 6;
  s->levelDistance = 150.0f;
  return s;
}


// A point of a fixture cross-section, metres.
struct SectionPoint {
  float offset, height;
  uint8_t snap;
  float slope = 0.0f, angle = 0.0f;
};

// A plain cross-section at (x, y) with heading 0: its line runs along +x.
AttachmentObject* MakeSection(float x, float y, std::initializer_list<SectionPoint> list) {
  AttachmentObject* a = new AttachmentObject(MetresToFixed(x), MetresToFixed(y));
  // The count is a single byte, so a section can have at most 255 points. Their order in the list
  // gives the numbers by which curves and surfaces refer to them.
  a->pointCount = (uint8_t)list.size();
  a->points = new AttachmentPoint[list.size()]();
  int i = 0;
  for (const SectionPoint& p : list) {
    AttachmentPoint& q = a->points[i++];
    q.offset = MetresToFixed(p.offset);
    q.height = MetresToFixed(p.height);
    q.snap = p.snap;
    q.slope = p.slope;
    q.angle = p.angle;
  }
  a->triangles = new AttachmentTriangle[1]();
  return a;
}

struct FixtureSurface {
  // left and right are curve numbers, which equal the point numbers at the strip's first end.
  int left, right, texture, solid;
};

// A strip from end0 (as it faces) to end1 (turned about, so that its points
// pair with end0's in the same order): curve c joins point c of both.
StripObject* MakeFixtureStrip(int end0, int end1, int points, std::initializer_list<FixtureSurface> list,
                              uint8_t smoothCurve = 255) {
  StripObject* s = new StripObject;
  s->flags = STRIP_SURFACE;
  s->sides[0] = 1;
  s->sides[1] = 0;
  s->endIndices[0] = end0;
  s->endIndices[1] = end1;
  s->segmentLength = 5.0f;
  s->textureRepeat = 10.0f;
  s->levelDistance = 100.0f;
  s->curveCount = points;
  s->curves = new StripCurve[points]();
  for (int c = 0; c < points; ++c) {
    s->curves[c].points[0] = c;
    // The second section is turned about, so its points are counted from the other side. In a
    // strip of five points, curve 1 takes point 1 at end0 and point 3 at end1, and curve 2 takes
    // point 2 at both.
    s->curves[c].points[1] = points - 1 - c;
    s->curves[c].kind = CURVE_FREE;
    // The default of 255 matches no curve in strips this small, which leaves them all without the
    // flag.
    if (c == smoothCurve) s->curves[c].flags = CURVE_SMOOTH;
  }
  s->surfaceCount = (int32_t)list.size();
  s->surfaces = new StripSurface[list.size()]();
  int i = 0;
  for (const FixtureSurface& f : list)
    s->surfaces[i++] = {f.left, f.right, (int16_t)f.texture, (int16_t)f.solid, {LANE_TWO_TRIANGLES, 0}};
  s->timingDirections = 3;
  s->timingConfigs = 0xFFFE;
  return s;
}

void SetBumps(TrackTexture* t, int kind, int amplitude, int scale) {
  t->bumpKind = (uint8_t)kind;
  t->bumpAmplitude = (uint8_t)amplitude;
  t->bumpScale = (uint8_t)scale;
}

}  // namespace

// Builds a set of separate road pieces, each a few sections and the strip that joins them. The
// strips name their sections by literal object numbers, which the comments count along, so an
// object inserted in the middle shifts every later number and the literals must follow. The end
// pointers are filled in once all objects exist.
void BuildStripFixtureWorld(World* world) {
  world->Release();
  world->configCount = 1;
  world->configs = new TrackConfig[1];
  snprintf(world->configs[0].name, 16, "Strips");
  world->textures.Free();
  world->textures.count = 5;
  world->textures.entries = new TrackTexture[5]();
  TrackTexture* t = world->textures.entries;
  SetTexture(&t[0], "road", 0);
  SetBumps(&t[0], 1, 2, 16);
  SetTexture(&t[1], "kerb", 1);
  SetBumps(&t[1], 2, 1, 16);
  SetTexture(&t[2], "wall", 6);
  SetBumps(&t[2], 1, 0, 16);
  SetTexture(&t[3], "grass", 4);
  SetBumps(&t[3], 3, 1, 12);
  SetTexture(&t[4], "line", 0);
  SetBumps(&t[4], 1, 2, 16);
  // Unlit white over the picture, two triangles a cell in both columns.
  for (int i = 0; i < 5; ++i) {
    t[i].orientation = 0;
    t[i].palette[0] = {255, 255, 255, COLOUR_UNLIT};
    const uint8_t cells[8] = {0, 0, 255, 255, 0, 0, 255, 255};
    // Exactly the 8 bytes SetTexture allocated for two breakpoints; another number of breakpoints
    // would need another size.
    memcpy(t[i].cells, cells, sizeof cells);
  }
  world->lightSchemeCount = 1;
  world->lightSchemes = new LightScheme[1]();
  snprintf(world->lightSchemes[0].name, 16, "Day");

  // Room for the largest allowed number of objects is taken at once, so the array never has to
  // grow while objects are appended.
  world->objects = new TrackObject*[WORLD_MAX_OBJECTS]();
  TrackObject** o = world->objects;
  int n = 0;
  // Each strip gets one lighting entry, matching the single light scheme above.
  auto strip = [&](StripObject* s) {
    s->AllocateLighting(1);
    o[n++] = s;
  };
  // Flat: 0, 1, 2.
  o[n++] = MakeSection(10, 10, {{-5, 1, SNAP_LOW}, {5, 1, SNAP_HIGH}});
  o[n++] = MakeSection(10, 30, {{-5, 1, SNAP_LOW}, {5, 1, SNAP_HIGH}});
  strip(MakeFixtureStrip(0, 1, 2, {{0, 1, 0, 1}}));
  // Banked, rising 2 m over its 10 m toward +x: 3, 4, 5.
  o[n++] = MakeSection(40, 10, {{-5, 0.5f, SNAP_LOW}, {5, 2.5f, SNAP_HIGH}});
  o[n++] = MakeSection(40, 30, {{-5, 0.5f, SNAP_LOW}, {5, 2.5f, SNAP_HIGH}});
  strip(MakeFixtureStrip(3, 4, 2, {{0, 1, 0, 1}}));
  // Crowned with kerbs: a free crown curve 0.15 m above the edges, kerbs
  // of a metre outside them: 6, 7, 8.
  for (float y : {10.0f, 30.0f})
    o[n++] = MakeSection(70, y, {{-6, 1.05f, SNAP_LOW}, {-5, 1, 3}, {0, 1.15f, SNAP_FREE}, {5, 1, 3},
                                 {6, 1.05f, SNAP_HIGH}});
  // The outer surfaces, 0 to 1 and 3 to 4, take the kerb texture and the two between them the road
  // texture. The last argument makes curve 2, the crown in the middle, the smooth one.
  strip(MakeFixtureStrip(6, 7, 5, {{0, 1, 1, 1}, {1, 2, 0, 1}, {2, 3, 0, 1}, {3, 4, 1, 1}}, 2));
  // A road with a 1 m wall standing at its right edge: 9, 10, 11.
  for (float y : {10.0f, 30.0f})
    o[n++] = MakeSection(100, y, {{-5, 1, SNAP_LOW}, {5, 1, 3}, {5, 2, SNAP_HIGH}});
  // Points 1 and 2 share the offset 5 at heights 1 and 2, so the second surface stands upright and
  // forms the wall.
  strip(MakeFixtureStrip(9, 10, 3, {{0, 1, 0, 1}, {1, 2, 2, 1}}));
  // A gap: the road from a cross-section at y 10 to a joined one at y 30
  // that spans the ends of two others (x 120 and x 140): 12-16.
  o[n++] = MakeSection(125, 30, {{-5, 1, 5}, {0, 3, SNAP_FREE}});
  o[n++] = MakeSection(135, 30, {{0, 3, SNAP_FREE}, {5, 1, 6}});
  o[n++] = MakeSection(130, 10, {{-10, 1, SNAP_LOW}, {10, 1, SNAP_HIGH}});
  AttachmentObject* joined = MakeSection(130, 30, {{0, 0, 3}, {0, 0, 3}});
  joined->flags = ATTACH_JOINED;
  // The match numbers pick the point with snap 5 in object 12 and the one with snap 6 in object
  // 13. Those lie at x 125 - 5 = 120 and 135 + 5 = 140, the same width as object 14, which spans
  // 130 - 10 to 130 + 10.
  joined->match[0] = 5;
  joined->match[1] = 6;
  joined->sources[0] = 12;
  joined->sources[1] = 13;
  o[n++] = joined;
  strip(MakeFixtureStrip(14, 15, 2, {{0, 1, 3, 1}}));
  // A timing line 0.5 m deep and 5 mm proud across the flat road at y 20:
  // 17, 18, 19.
  o[n++] = MakeSection(10, 20, {{-5, 1.005f, SNAP_LOW}, {5, 1.005f, SNAP_HIGH}});
  o[n++] = MakeSection(10, 20.5f, {{-5, 1.005f, SNAP_LOW}, {5, 1.005f, SNAP_HIGH}});
  StripObject* line = MakeFixtureStrip(17, 18, 2, {{0, 1, 4, 1}});
  line->timingLine = 1;
  strip(line);
  world->objectCount = n;
  // Type 9 is a strip. Its end indices must name sections already in the array, since the cast to
  // AttachmentObject does not check them.
  for (int i = 0; i < n; ++i)
    if (o[i]->TypeId() == 9) {
      StripObject* s = static_cast<StripObject*>(o[i]);
      for (int e = 0; e < 2; ++e) s->ends[e] = static_cast<AttachmentObject*>(o[s->endIndices[e]]);
    }
}

// Fills a world with two configurations, three textures, both kinds of duplicator and at least one
// object of each type that WriteObject has a case for. extraObjects appends further cones and
// strips behind these twelve.
void BuildFixtureWorld(World* world, int extraObjects) {
  world->Release();
  for (int i = 0; i < 12; ++i) world->textureParameters[i] = 0.25f * i;
  // One number governs the light maps of the paths, the light schemes and the lightings of the
  // objects, which keeps the three in step.
  const int schemes = 2;
  world->configCount = 2;
  world->configs = new TrackConfig[2];
  for (int c = 0; c < 2; ++c) {
    snprintf(world->configs[c].name, 16, "%s", c == 0 ? "Club" : "National");
    // The first configuration is a circle of 6 nodes with radius 100 m, the second one of 7 nodes
    // with radius 120 m.
    FillPath(&world->configs[c].path, 6 + c, 100.0f + 20.0f * c, c);
    AddLightMaps(&world->configs[c].path, schemes);
    world->configs[c].lightMapWidth = 1;
    world->configs[c].lightMapHeight = 2;
  }
  // Added after FillPath, which assigns the flags anew. The flag holds for the whole path, so all
  // seven nodes write a block, though only node 2 gets the bytes 0 to 127.
  world->configs[1].path.flags |= PATH_NODE_BLOCKS;
  for (int i = 0; i < 128; ++i) world->configs[1].path.nodes[2].block[i] = (uint8_t)i;
  world->fileValue = 77;
  world->textures.Free();
  world->textures.count = 3;
  world->textures.entries = new TrackTexture[3]();
  SetTexture(&world->textures.entries[0], "road", 0);
  SetTexture(&world->textures.entries[1], "grassALPHA", 4);
  SetTexture(&world->textures.entries[2], "s_sky", 2);
  world->domeRadius = 1000.0f;
  world->domeHeight = 500.0f;

  world->duplicatorCount = 2;
  world->duplicators = new Duplicator[2];
  Duplicator& model = world->duplicators[0];
  model.kind = DUPLICATOR_MODEL;
  model.scale = 1.0f;
  model.stiffness = 50000.0f;
  model.friction = 0.7f;
  model.damping = 300.0f;
  model.density = 5.0f;
  // WriteDuplicator sends this 2 as the second flag byte, and the 9 below as the fourth.
  model.physics = 2;
  model.flagBytes[3] = 9;
  model.model = MakeBodyModel(0);
  Duplicator& pot = world->duplicators[1];
  pot.kind = DUPLICATOR_POT;
  pot.scale = 0.5f;
  pot.physics = 1;
  pot.kindBytes[2] = 4;
  pot.pot = new PotObject;
  pot.pot->pointCount = 2;
  // Equal radii at heights 1 and 0 make a plain cylinder, whose one surface runs between the two
  // points.
  pot.pot->points = new PotPoint[2]{{0.5f, 1.0f}, {0.5f, 0.0f}};   // top down: faces outward
  pot.pot->surfaceCount = 1;
  pot.pot->surfaces = new StripSurface[1]{{0, 1, 0, 1, {2, 3}}};
  pot.pot->segments = 12;

  world->lightSchemeCount = schemes;
  world->lightSchemes = new LightScheme[schemes]();
  // Scheme 0 is the day and scheme 1 the evening: the ambient light falls from 0.9 to 0.7, the
  // view range from 1000 to 800 and the sun's elevation from 0.9 to 0.3.
  for (int s = 0; s < schemes; ++s) {
    LightScheme& l = world->lightSchemes[s];
    snprintf(l.name, 16, "%s", s ? "Evening" : "Day");
    snprintf(l.sky, 16, "%s", s ? "skyeve" : "skyday");
    snprintf(l.third, 16, "third%d", s);
    for (int k = 0; k < 3; ++k) l.colours[k] = {(uint8_t)(50 * k), (uint8_t)(10 + s), 200, 0};
    l.sunIntensity = 1.0f;
    l.ambientIntensity = 0.9f - 0.2f * s;
    l.viewRange = 1000.0f - 200.0f * s;
    l.sunHeading = 0.5f + 2.0f * s;
    l.sunElevation = 0.9f - 0.6f * s;
    l.skyHeading = 0.25f * s;
    l.fogRange = 800.0f;
    l.flags = s;   // the evening has haze
    l.hazeColour = {180, 150, 140, 0};
  }

  world->objects = new TrackObject*[WORLD_MAX_OBJECTS]();
  int n = 0;
  TrackObject** o = world->objects;
  // The two sections must stay objects 0 and 1, as this strip and the extra ones below name them
  // by these numbers.
  o[n++] = MakeAttachment(0, 0, 0.0f);                                 // 0
  o[n++] = MakeAttachment(0, MetresToFixed(20.0f), 0.0f);              // 1
  StripObject* strip = MakeStrip(0, 1, 0);                             // 2
  GiveLighting(strip, schemes, 1);
  o[n++] = strip;
  PlacedObject* placed = new PlacedObject(MetresToFixed(8.0f), MetresToFixed(3.0f));  // 3
  placed->heading = 1.5f;
  placed->pitch = 0.1f;
  placed->roll = -0.1f;
  placed->height = 0.25f;
  placed->flags = 0x20;
  placed->templateIndex = 1;
  placed->markerIndex = 3;
  placed->markerSize = 4;
  placed->probeReach = 40;
  GiveLighting(placed, schemes, 0);
  o[n++] = placed;
  WindModelObject* wind = new WindModelObject(MetresToFixed(30.0f), 0);  // 4
  wind->height = 2.0f;
  wind->templateIndex = 0;
  o[n++] = wind;
  DecorationObject* figure = new DecorationObject(MetresToFixed(-10.0f), 0);  // 5
  figure->heading = 0.5f;
  figure->height = 0.1f;
  o[n++] = figure;
  SpeedLimitZone* zone = new SpeedLimitZone(0, MetresToFixed(-30.0f));  // 6
  // Without this bit WriteObject would leave out the reference set below. The camera's mode and
  // the grid's flags further on likewise bring in their optional fields.
  zone->flags = 1;
  zone->speedLimit = 60;
  zone->reference = {1, 2, 3};
  zone->referenceValue = 0.75f;
  zone->halfWidth = 4.0f;
  o[n++] = zone;
  TrackCamera* camera = new TrackCamera(MetresToFixed(50.0f), MetresToFixed(50.0f));  // 7
  camera->mode = CAMERA_AIMED_ZOOM;
  camera->height = 6.0f;
  camera->farFov = 0.3f;
  camera->farDistance = 120.0f;
  camera->nearFov = 1.1f;
  camera->nearDistance = 15.0f;
  o[n++] = camera;
  TreeObject* tree = new TreeObject(MetresToFixed(-20.0f), MetresToFixed(5.0f));  // 8
  tree->leafTexture = 2;
  tree->seed = 17;
  tree->branchCount = 16;
  tree->directionMask = 1;
  tree->configMask = 2;
  o[n++] = tree;
  DecorationRow* row = new DecorationRow(MetresToFixed(-5.0f), MetresToFixed(-5.0f));  // 9
  row->poseKind = 3;
  row->length = 12.0f;
  row->endHeight = 1.0f;
  o[n++] = row;
  SoftBodyObject* flag = new SoftBodyObject(MetresToFixed(12.0f), MetresToFixed(-12.0f));  // 10
  flag->width = 1.8f;
  flag->height = 0.9f;
  flag->texture = 1;
  o[n++] = flag;
  StartGridObject* grid = new StartGridObject(MetresToFixed(2.0f), MetresToFixed(2.0f));  // 11
  grid->flags = 2;
  grid->endX = 100;
  grid->endY = 200;
  grid->endHeading = 0.5f;
  o[n++] = grid;
  // Every third extra object is a strip between sections 0 and 1; the others are cones a metre
  // apart in rows of 200. Object k = 205 is a cone at x 5 m and y 1 m, and being odd it uses
  // template 1 and has full lighting lists.
  for (int k = 0; k < extraObjects; ++k) {
    if (k % 3 == 2) {
      StripObject* more = MakeStrip(0, 1, k % 2);
      GiveLighting(more, schemes, 1);
      o[n++] = more;
    } else {
      PlacedObject* cone = new PlacedObject(MetresToFixed((float)(k % 200)), MetresToFixed((float)(k / 200)));
      cone->templateIndex = (int16_t)(k & 1);
      cone->heading = 0.01f * k;
      GiveLighting(cone, schemes, k & 1);
      o[n++] = cone;
    }
    // Tested after each append, so the loop ends with the array exactly full, however many extras
    // were asked for.
    if (n >= WORLD_MAX_OBJECTS) break;
  }
  world->objectCount = n;

  world->cameraPointCount = 3;
  world->cameraPoints[0] = {MetresToFixed(-100.0f), MetresToFixed(-100.0f)};
  world->cameraPoints[1] = {MetresToFixed(100.0f), MetresToFixed(-100.0f)};
  world->cameraPoints[2] = {0, MetresToFixed(100.0f)};
  world->cameraTriangleCount = 1;
  // The triangle joins the three points above; its camera number 7 is also the index of the camera
  // in the object list.
  world->cameraTriangles[0] = {{0, 1, 2}, 7, -5.0f};
  world->startLights[1].on = {1, 2, 3, 1};
  world->decorationDensity = 0.3f;
}

namespace {

// A box centred on the mirror plane: its +x corners have twins at -x, and
// the -x face is the mirror of the +x face.
void CentredBox(ModelMaker* m, int slot, float halfX, float y0, float y1, float z0, float z1) {
  // The bits of the corner number choose the side: bit 0 the right or left twin, bit 1 y1 over y0,
  // bit 2 z1 over z0. Corner 5 is therefore on the right at y0 and z1. The face table below relies
  // on this numbering.
  Corner corner[8];
  for (int i = 0; i < 8; ++i) {
    const int p = m->Point({halfX, (i & 2) ? y1 : y0, (i & 4) ? z1 : z0});
    corner[i] = (i & 1) ? R(p) : L(p);
  }
  const ModelVec inside = {0, (y0 + y1) / 2, (z0 + z1) / 2};
  const int faces[6][4] = {{1, 3, 7, 5}, {0, 4, 6, 2}, {2, 6, 7, 3}, {0, 1, 5, 4}, {4, 5, 7, 6}, {0, 2, 3, 1}};
  for (int f = 0; f < 6; ++f) {
    // Face 1 consists of the even corners only, all on the left, and so is the mirrored twin of
    // face 0.
    if (f == 1) continue;
    m->Quad(0, slot, corner[faces[f][0]], corner[faces[f][1]], corner[faces[f][2]], corner[faces[f][3]], inside);
  }
}

// Builds the chain a coloured part needs, each step taking the number the one before returned:
// material, surface, mapping, slot. The mapping is given the same surface twice, and the slot
// number is what Quad is called with.
int PlainSlot(ModelMaker* m, const char* name, int r, int g, int b) {
  const int material = m->AddMaterial(0, "");
  const int surface = m->AddSurface(material);
  const int mapping = m->AddMapping("plain", 0, 0, 0, 0, 0, surface, surface);
  return m->AddSlot(name, r, g, b, mapping);
}

}  // namespace

ObjectNode* MakeWindsockModel() {
  ModelMaker sock("sock", 0);
  sock.SetLods({200.0f});
  // The height of 3 m is the top of the pole's box below; the two have to change together.
  sock.SetPosition({0, 0, 3.0f});
  const int orange = PlainSlot(&sock, "sock", 240, 120, 20);
  // The sock streams out along +y from the top of the pole.
  CentredBox(&sock, orange, 0.15f, 0.0f, 1.2f, -0.15f, 0.15f);
  ModelMaker pole("windsock", 0);
  pole.SetLods({200.0f});
  const int grey = PlainSlot(&pole, "pole", 160, 160, 160);
  CentredBox(&pole, grey, 0.04f, -0.04f, 0.04f, 0.0f, 3.0f);
  // The sock is finished first and its node handed to the pole, which returns the two as one tree.
  pole.AddChild(sock.Finish());
  return pole.Finish();
}

// Extends the fixture world with a windsock template, five trees, two wind objects, a decoration
// row and a figure, for 21 objects in all. It depends on BuildFixtureWorld having left two
// duplicators and an object array with spare room.
void BuildTrackSideFixtureWorld(World* world) {
  BuildFixtureWorld(world, 0);
  // The existing array holds just two duplicators, so a third needs a new array and the first two
  // are moved across field by field.
  Duplicator* templates = new Duplicator[3];
  for (int i = 0; i < 2; ++i) {
    Duplicator& to = templates[i];
    Duplicator& from = world->duplicators[i];
    to.kind = from.kind;
    memcpy(to.kindBytes, from.kindBytes, sizeof to.kindBytes);
    to.scale = from.scale;
    to.stiffness = from.stiffness;
    to.friction = from.friction;
    to.damping = from.damping;
    to.density = from.density;
    memcpy(to.flagBytes, from.flagBytes, sizeof to.flagBytes);
    to.physics = from.physics;
    to.model = from.model;
    to.pot = from.pot;
    // The model and the pot now belong to the new array. Clearing the old pointers keeps the
    // delete[] below from touching them.
    from.model = nullptr;
    from.pot = nullptr;
  }
  templates[2].kind = DUPLICATOR_MODEL;
  templates[2].scale = 1.5f;
  templates[2].model = MakeWindsockModel();
  delete[] world->duplicators;
  world->duplicators = templates;
  world->duplicatorCount = 3;

  TrackObject** o = world->objects;
  // Appending starts behind the twelve existing objects, in the array already allocated at full
  // capacity.
  int n = world->objectCount;
  struct TreeKind {
    int flags, branches, spread;
  } kinds[] = {{0, 32, 3}, {TREE_LEAF_RING, 32, 3}, {TREE_RANDOM_LENGTHS, 16, 4}, {0, 20, 3}, {0, 8, 0}};
  for (size_t k = 0; k < sizeof kinds / sizeof kinds[0]; ++k) {
    // The five trees stand 10 m apart from x -40 to x 0 along y 40, with seeds 11 to 15. The leaf
    // texture runs 0, 1, 2, 3 and starts again at 0 for the last.
    TreeObject* tree = new TreeObject(MetresToFixed(-40.0f + 10.0f * (float)k), MetresToFixed(40.0f));
    tree->treeFlags = kinds[k].flags;
    tree->leafRing = 3;
    tree->leafTexture = (int)k % 4;
    tree->branchCount = kinds[k].branches;
    tree->spread = kinds[k].spread;
    tree->seed = 11 + (int)k;
    o[n++] = tree;
  }
  WindModelObject* windsock = new WindModelObject(MetresToFixed(40.0f), MetresToFixed(-20.0f));
  // Template 2 is the windsock built above; the wind object after it uses template 1, the pot.
  windsock->templateIndex = 2;
  o[n++] = windsock;
  WindModelObject* onPoints = new WindModelObject(MetresToFixed(45.0f), MetresToFixed(-20.0f));
  onPoints->templateIndex = 1;
  o[n++] = onPoints;
  DecorationRow* row = new DecorationRow(MetresToFixed(20.0f), MetresToFixed(20.0f));
  row->poseKind = 0;
  row->heading = 0.3f;
  row->length = 5.0f;
  row->startLevel = 0.2f;
  row->endLevel = 0.8f;
  o[n++] = row;
  DecorationObject* figure = new DecorationObject(MetresToFixed(25.0f), MetresToFixed(15.0f));
  figure->heading = -1.0f;
  o[n++] = figure;
  world->objectCount = n;
}

// Only the lowest bit of seed counts: 5 makes the first configuration reversible, 4 does not. The
// flags are replaced outright because FillPath has already set the reversible one; the second
// configuration keeps it either way.
void BuildDefaultTrack(World* world, int seed) {
  BuildFixtureWorld(world, 0);
  world->configs[0].path.flags = PATH_CLOSED | PATH_TIMING | (seed & 1 ? PATH_REVERSIBLE : 0);
}
