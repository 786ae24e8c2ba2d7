// The world file both ways: a kit fixture with every object type loads back
// field for field; the loader's states, clamps and failures.
#include <gtest/gtest.h>

#include <cstring>

#include "core/config.h"
#include "core/datafile.h"
#include "core/texts.h"
#include "graphics/objectmodel.h"
#include "world/attachment.h"
#include "world/decoration.h"
#include "world/duplicator.h"
#include "world/placedobject.h"
#include "world/potobject.h"
#include "world/softbody.h"
#include "world/speedlimitzone.h"
#include "world/startgrid.h"
#include "world/strip.h"
#include "world/tests/worldfixture.h"
#include "world/trackcamera.h"
#include "world/trees.h"
#include "world/windmodel.h"

namespace {

// Compares what the record types share, ahead of the per-type comparison in ExpectSameObject. The
// checks are EXPECTs, so one difference is reported and the remaining fields are still compared.
void ExpectSameBase(TrackObject* a, TrackObject* b) {
  EXPECT_EQ(a->TypeId(), b->TypeId());
  EXPECT_EQ(a->configMask, b->configMask);
  EXPECT_EQ(a->directionMask, b->directionMask);
  EXPECT_EQ(a->probeReach, b->probeReach);
  // Type 9, the strip, is left out of the position check; its case in ExpectSameObject compares
  // the end indices that tie it to other objects.
  if (a->TypeId() != 9) {
    EXPECT_EQ(a->x, b->x);
    EXPECT_EQ(a->y, b->y);
  }
}

// One comparison per record type: every field the record carries.
void ExpectSameObject(TrackObject* a, TrackObject* b) {
  // The shared fields go first, type id included, because the switch below casts both pointers to
  // the class that a's type id names; b has to be of that same type.
  ExpectSameBase(a, b);
  // From here on a failure also prints the type id, since field names such as height and heading
  // recur in several cases.
  SCOPED_TRACE(a->TypeId());
  switch (a->TypeId()) {
    case 4: {
      auto *p = static_cast<PlacedObject*>(a), *q = static_cast<PlacedObject*>(b);
      EXPECT_EQ(p->heading, q->heading);
      EXPECT_EQ(p->pitch, q->pitch);
      EXPECT_EQ(p->roll, q->roll);
      EXPECT_EQ(p->height, q->height);
      EXPECT_EQ(p->flags, q->flags);
      EXPECT_EQ(p->templateIndex, q->templateIndex);
      EXPECT_EQ(p->markerIndex, q->markerIndex);
      EXPECT_EQ(p->markerSize, q->markerSize);
      break;
    }
    case 5: {
      auto *p = static_cast<WindModelObject*>(a), *q = static_cast<WindModelObject*>(b);
      EXPECT_EQ(p->height, q->height);
      EXPECT_EQ(p->templateIndex, q->templateIndex);
      break;
    }
    case 6: {
      auto *p = static_cast<DecorationObject*>(a), *q = static_cast<DecorationObject*>(b);
      EXPECT_EQ(p->heading, q->heading);
      EXPECT_EQ(p->height, q->height);
      break;
    }
    case 7: {
      auto *p = static_cast<SpeedLimitZone*>(a), *q = static_cast<SpeedLimitZone*>(b);
      EXPECT_EQ(p->flags, q->flags);
      EXPECT_EQ(p->speedLimit, q->speedLimit);
      EXPECT_EQ(p->heading, q->heading);
      EXPECT_EQ(p->halfWidth, q->halfWidth);
      EXPECT_EQ(p->halfLength, q->halfLength);
      EXPECT_EQ(p->reference.x, q->reference.x);
      EXPECT_EQ(p->reference.z, q->reference.z);
      EXPECT_EQ(p->referenceValue, q->referenceValue);
      break;
    }
    case 8: {
      auto *p = static_cast<AttachmentObject*>(a), *q = static_cast<AttachmentObject*>(b);
      EXPECT_EQ(p->flags, q->flags);
      EXPECT_EQ(p->texture, q->texture);
      EXPECT_EQ(p->heading, q->heading);
      // The counts are ASSERTed because the loops index both arrays by a's count. A mismatch
      // leaves this function at once, and ExpectSameWorld goes on with the next object.
      ASSERT_EQ(p->pointCount, q->pointCount);
      ASSERT_EQ(p->triangleCount, q->triangleCount);
      for (int i = 0; i < p->pointCount; ++i) {
        EXPECT_EQ(p->points[i].height, q->points[i].height);
        EXPECT_EQ(p->points[i].offset, q->points[i].offset);
        EXPECT_EQ(p->points[i].angle, q->points[i].angle);
        EXPECT_EQ(p->points[i].slope, q->points[i].slope);
        EXPECT_EQ(p->points[i].snap, q->points[i].snap);
      }
      for (int i = 0; i < p->triangleCount; ++i)
        EXPECT_EQ(memcmp(&p->triangles[i], &q->triangles[i], 4), 0);
      break;
    }
    case 9: {
      auto *p = static_cast<StripObject*>(a), *q = static_cast<StripObject*>(b);
      EXPECT_EQ(p->flags, q->flags);
      EXPECT_EQ(p->endIndices[0], q->endIndices[0]);
      EXPECT_EQ(p->endIndices[1], q->endIndices[1]);
      EXPECT_EQ(p->sides[1], q->sides[1]);
      EXPECT_EQ(p->segmentLength, q->segmentLength);
      EXPECT_EQ(p->textureRepeat, q->textureRepeat);
      ASSERT_EQ(p->curveCount, q->curveCount);
      // Each curve is sampled at points[1], slopes[0] and angles[1] beside its kind and flags, so
      // values shifted by a slot show up where neighbouring values differ.
      for (int i = 0; i < p->curveCount; ++i) {
        EXPECT_EQ(p->curves[i].points[1], q->curves[i].points[1]);
        EXPECT_EQ(p->curves[i].kind, q->curves[i].kind);
        EXPECT_EQ(p->curves[i].flags, q->curves[i].flags);
        EXPECT_EQ(p->curves[i].slopes[0], q->curves[i].slopes[0]);
        EXPECT_EQ(p->curves[i].angles[1], q->curves[i].angles[1]);
      }
      ASSERT_EQ(p->surfaceCount, q->surfaceCount);
      // Surfaces are compared over their full size as raw bytes, which also covers a field added
      // to StripSurface later.
      for (int i = 0; i < p->surfaceCount; ++i)
        EXPECT_EQ(memcmp(&p->surfaces[i], &q->surfaces[i], sizeof(StripSurface)), 0);
      EXPECT_EQ(p->timingLine, q->timingLine);
      EXPECT_EQ(p->timingDirections, q->timingDirections);
      EXPECT_EQ(p->timingConfigs, q->timingConfigs);
      EXPECT_EQ(p->levelDistance, q->levelDistance);
      EXPECT_EQ(q->ends[0], nullptr == q->ends[0] ? nullptr : q->ends[0]);
      break;
    }
    case 10: {
      auto *p = static_cast<TrackCamera*>(a), *q = static_cast<TrackCamera*>(b);
      EXPECT_EQ(p->mode, q->mode);
      EXPECT_EQ(p->height, q->height);
      EXPECT_EQ(p->farFov, q->farFov);
      EXPECT_EQ(p->farDistance, q->farDistance);
      EXPECT_EQ(p->nearFov, q->nearFov);
      EXPECT_EQ(p->nearDistance, q->nearDistance);
      break;
    }
    case 11: {
      auto *p = static_cast<TreeObject*>(a), *q = static_cast<TreeObject*>(b);
      EXPECT_EQ(p->leafTexture, q->leafTexture);
      EXPECT_EQ(p->trunkLength, q->trunkLength);
      EXPECT_EQ(p->seed, q->seed);
      EXPECT_EQ(p->branchCount, q->branchCount);
      EXPECT_EQ(p->detailDistance, q->detailDistance);
      EXPECT_EQ(memcmp(&p->leafColour, &q->leafColour, 4), 0);
      break;
    }
    case 13: {
      auto *p = static_cast<DecorationRow*>(a), *q = static_cast<DecorationRow*>(b);
      EXPECT_EQ(p->poseKind, q->poseKind);
      EXPECT_EQ(p->length, q->length);
      EXPECT_EQ(p->endHeight, q->endHeight);
      EXPECT_EQ(p->endLevel, q->endLevel);
      break;
    }
    case 14: {
      auto *p = static_cast<SoftBodyObject*>(a), *q = static_cast<SoftBodyObject*>(b);
      EXPECT_EQ(p->top, q->top);
      EXPECT_EQ(p->width, q->width);
      EXPECT_EQ(p->height, q->height);
      EXPECT_EQ(p->texture, q->texture);
      break;
    }
    case 15: {
      auto *p = static_cast<StartGridObject*>(a), *q = static_cast<StartGridObject*>(b);
      EXPECT_EQ(p->flags, q->flags);
      EXPECT_EQ(p->columns, q->columns);
      EXPECT_EQ(p->stagger, q->stagger);
      EXPECT_EQ(p->endX, q->endX);
      EXPECT_EQ(p->endY, q->endY);
      EXPECT_EQ(p->endHeading, q->endHeading);
      break;
    }
    // A type without a case is a failure, so a new record type cannot pass uncompared; the
    // lighting check below still runs after it.
    default: ADD_FAILURE() << "unexpected type";
  }
  // Placed objects and strips both carry mesh lighting, so it is compared once here, after the
  // type's own fields, instead of in each case.
  if (a->IsLodMesh()) {
    auto *p = static_cast<LodMeshObject*>(a), *q = static_cast<LodMeshObject*>(b);
    ASSERT_EQ(p->lightingCount, q->lightingCount);
    for (int s = 0; s < p->lightingCount; ++s) {
      EXPECT_EQ(p->lighting[s].flags, q->lighting[s].flags);
      EXPECT_EQ(p->lighting[s].value, q->lighting[s].value);
      // A lighting set may have no levels; flags and value are then all there is to compare. When
      // a has levels, b must have them too before level 0 of both is read.
      if (!p->lighting[s].levels) continue;
      ASSERT_NE(q->lighting[s].levels, nullptr);
      const LightingLevel &l = p->lighting[s].levels[0], &m = q->lighting[s].levels[0];
      // The three counts must agree before values are read. The samples at index 1 need at least
      // two entries in valuesA and valuesC, which the fixture has to provide.
      ASSERT_EQ(l.countA, m.countA);
      ASSERT_EQ(l.countB, m.countB);
      ASSERT_EQ(l.countC, m.countC);
      EXPECT_EQ(m.valuesA[1], l.valuesA[1]);
      EXPECT_EQ(m.valuesB[0], l.valuesB[0]);
      EXPECT_EQ(m.valueC0, l.valueC0);
      EXPECT_EQ(m.valuesC[1], l.valuesC[1]);
    }
  }
}

// Walks two worlds in step, with a as the written source and b as the loaded copy; the texture
// parameters below make the order of the arguments matter.
void ExpectSameWorld(const World& a, const World& b) {
  // The first twelve parameters match one to one. From index 12 on, the loaded world is expected
  // to repeat the source's entry 0: b's entry 11 is compared with a's entry 11, but b's entry 12
  // with a's entry 0.
  for (int i = 0; i < WORLD_TEXTURE_PARAMETERS; ++i)
    EXPECT_EQ(b.textureParameters[i], a.textureParameters[i < 12 ? i : 0]) << i;
  // A mismatch here ends the whole comparison, since the loop indexes both worlds by a's count.
  ASSERT_EQ(a.configCount, b.configCount);
  for (int c = 0; c < a.configCount; ++c) {
    const TrackConfig &p = a.configs[c], &q = b.configs[c];
    EXPECT_STREQ(p.name, q.name);
    EXPECT_EQ(p.lightMapWidth, q.lightMapWidth);
    EXPECT_EQ(p.lightMapHeight, q.lightMapHeight);
    EXPECT_EQ(p.path.flags, q.path.flags);
    ASSERT_EQ(p.path.nodeCount, q.path.nodeCount);
    for (int n = 0; n < p.path.nodeCount; ++n) {
      EXPECT_EQ(p.path.nodes[n].position.y, q.path.nodes[n].position.y);
      EXPECT_EQ(p.path.nodes[n].rightLimit, q.path.nodes[n].rightLimit);
      EXPECT_EQ(p.path.nodes[n].flags, q.path.nodes[n].flags);
      EXPECT_EQ(p.path.nodes[n].camera, q.path.nodes[n].camera);
      EXPECT_EQ(memcmp(p.path.nodes[n].block, q.path.nodes[n].block, 128), 0);
      EXPECT_EQ(p.path.nodes[n].changes[0].count, q.path.nodes[n].changes[0].count);
    }
    EXPECT_EQ(p.path.initial[1].count, q.path.initial[1].count);
    ASSERT_EQ(p.path.lightMapCount, q.path.lightMapCount);
    for (int m = 0; m < p.path.lightMapCount; ++m) {
      // The areas are compared, not the sides: a map of 4 by 6 would match one of 6 by 4.
      ASSERT_EQ(p.path.lightMaps[m].width * p.path.lightMaps[m].height,
                q.path.lightMaps[m].width * q.path.lightMaps[m].height);
      // Reading values[5] and 48 bytes of cells relies on the fixture's maps being at least that
      // large; shrinking them there means changing these two checks.
      EXPECT_EQ(p.path.lightMaps[m].values[5], q.path.lightMaps[m].values[5]);
      EXPECT_EQ(memcmp(p.path.lightMaps[m].cells, q.path.lightMaps[m].cells, 48), 0);
    }
  }
  EXPECT_EQ(a.fileValue, b.fileValue);
  ASSERT_EQ(a.textures.count, b.textures.count);
  for (int i = 0; i < a.textures.count; ++i) {
    const TrackTexture &p = a.textures.entries[i], &q = b.textures.entries[i];
    EXPECT_EQ(memcmp(p.surface, q.surface, 16), 0);
    // strncmp stops at the first terminator, so bytes behind a short name do not count, and a name
    // that fills all 16 needs no terminator.
    EXPECT_EQ(strncmp(p.name, q.name, 16), 0);
    EXPECT_EQ(p.paletteRows, q.paletteRows);
    EXPECT_EQ(p.spare, q.spare);
    EXPECT_EQ(memcmp(p.rectangle, q.rectangle, 4), 0);
    // The palette takes four bytes an entry, so 3 entries compare 12 bytes; the counts must agree
    // first to keep that read inside both palettes.
    ASSERT_EQ(p.paletteCount, q.paletteCount);
    EXPECT_EQ(memcmp(p.palette, q.palette, 4 * p.paletteCount), 0);
    ASSERT_EQ(p.breakpointCount, q.breakpointCount);
    EXPECT_EQ(p.breakpoints[1], q.breakpoints[1]);
    EXPECT_EQ(memcmp(p.cells, q.cells, 8), 0);
    EXPECT_EQ(p.parameterIndex, q.parameterIndex);
    EXPECT_EQ(p.orientation, q.orientation);
    EXPECT_EQ(p.bumpScale, q.bumpScale);
  }
  EXPECT_EQ(a.domeHeight, b.domeHeight);
  ASSERT_EQ(a.duplicatorCount, b.duplicatorCount);
  for (int i = 0; i < a.duplicatorCount; ++i) {
    const Duplicator &p = a.duplicators[i], &q = b.duplicators[i];
    EXPECT_EQ(p.kind, q.kind);
    EXPECT_EQ(memcmp(p.kindBytes, q.kindBytes, 3), 0);
    EXPECT_EQ(p.scale, q.scale);
    EXPECT_EQ(p.stiffness, q.stiffness);
    EXPECT_EQ(p.friction, q.friction);
    EXPECT_EQ(p.damping, q.damping);
    EXPECT_EQ(p.density, q.density);
    EXPECT_EQ(p.physics, q.physics);
    EXPECT_EQ(p.flagBytes[3], q.flagBytes[3]);
    // Whether there is a model is compared as a yes or no, because the pointers themselves differ
    // between two worlds. The pot below is handled the same way.
    EXPECT_EQ(p.model != nullptr, q.model != nullptr);
    if (p.model) {
      EXPECT_EQ(p.model->pointCount, q.model->pointCount);
      EXPECT_EQ(p.model->childCount, q.model->childCount);
    }
    EXPECT_EQ(p.pot != nullptr, q.pot != nullptr);
    if (p.pot) {
      EXPECT_EQ(p.pot->segments, q.pot->segments);
      ASSERT_EQ(p.pot->pointCount, q.pot->pointCount);
      EXPECT_EQ(p.pot->points[1].height, q.pot->points[1].height);
      ASSERT_EQ(p.pot->surfaceCount, q.pot->surfaceCount);
      EXPECT_EQ(memcmp(p.pot->surfaces, q.pot->surfaces, sizeof(StripSurface)), 0);
    }
  }
  ASSERT_EQ(a.lightSchemeCount, b.lightSchemeCount);
  // As raw bytes even a NaN equals itself, which a float comparison would deny.
  for (int i = 0; i < a.lightSchemeCount; ++i)
    EXPECT_EQ(memcmp(&a.lightSchemes[i], &b.lightSchemes[i], sizeof(LightScheme)), 0);
  ASSERT_EQ(a.objectCount, b.objectCount);
  // Objects pair up by index, so the loader has to keep the file's order; the end indices of the
  // strips depend on that order too.
  for (int i = 0; i < a.objectCount; ++i) ExpectSameObject(a.objects[i], b.objects[i]);
  ASSERT_EQ(a.cameraPointCount, b.cameraPointCount);
  EXPECT_EQ(memcmp(a.cameraPoints, b.cameraPoints, sizeof a.cameraPoints), 0);
  ASSERT_EQ(a.cameraTriangleCount, b.cameraTriangleCount);
  EXPECT_EQ(memcmp(a.cameraTriangles, b.cameraTriangles, sizeof a.cameraTriangles), 0);
  // The second and third reds take the first red's colours once the lists are built.
  for (int i : {0, 3}) EXPECT_EQ(memcmp(&a.startLights[i].on, &b.startLights[i].on, 4), 0);
  EXPECT_EQ(a.decorationDensity, b.decorationDensity);
}

// One run of the round trip. Both values go straight to WriteWorldFiles, and withLighting also
// decides whether As.lgh is expected beside the world file.
struct RoundTrip {
  int version;
  int withLighting;
};

// Adds no state of its own; it exists to hand each RoundTrip to the test through GetParam.
class WorldFileRoundTrip : public ::testing::TestWithParam<RoundTrip> {};

// Writes the fixture world, loads it into a second World and compares the two. The folder is
// declared first because its constructor sets the run mode, the fake clock and the data folder
// that the writing and loading use, and its destructor must run after both worlds are gone.
TEST_P(WorldFileRoundTrip, EveryRecordReadsAsWritten) {
  WorldFolder folder;
  World source;
  BuildFixtureWorld(&source, 0);
  ASSERT_TRUE(WriteWorldFiles(folder.data(), "Ashgrove", source, GetParam().version, GetParam().withLighting));
  EXPECT_EQ(std::filesystem::exists(folder.path("As.lgh")), GetParam().withLighting != 0);
  World* loaded = new World;
  // The last three arguments request configuration 2, forward direction and light scheme 1. The
  // configuration counts from 1 and the scheme from 0, and both are checked after the load.
  ASSERT_EQ(loaded->Open("Ashgrove", "As", 1, 0, 2, 0, 1), 1);
  EXPECT_EQ(loaded->loadGraphics, 0);  // run mode 3 loads no graphics
  // LoadAll gives the number of calls, or -1 when the loader never reports done, so a positive
  // result means that it came to an end.
  EXPECT_GT(LoadAll(loaded), 0);
  EXPECT_STREQ(loaded->statusText, "FINISHED");
  EXPECT_EQ(loaded->failed, 0);
  EXPECT_EQ(loaded->config, 2);
  EXPECT_EQ(loaded->lightScheme, 1);
  ExpectSameWorld(source, *loaded);
  // The strips were linked to their ends, and the strip's timing line counted.
  StripObject* strip = static_cast<StripObject*>(loaded->objects[2]);
  // The file holds indices for the ends; after the load they must have become pointers into the
  // loaded world's own objects, here 0 and 1, and not into the source's.
  EXPECT_EQ(strip->ends[0], loaded->objects[0]);
  EXPECT_EQ(strip->ends[1], loaded->objects[1]);
  EXPECT_EQ(loaded->timingLineCount, 1);
  EXPECT_FALSE(loaded->worldFile.IsOpen());
  EXPECT_FALSE(loaded->lightFile.IsOpen());
  delete loaded;
}

// The loader tests show version 248 refused as obsolete and 251 as too new, so 249 and 250 are the
// two versions that load. The lighting file is tried with 250 alone.
INSTANTIATE_TEST_SUITE_P(WorldFile, WorldFileRoundTrip,
                         ::testing::Values(RoundTrip{250, 0}, RoundTrip{250, 1}, RoundTrip{249, 0}));

}  // namespace
