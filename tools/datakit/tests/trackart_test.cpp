// The tracks' pictures, texture entries, light schemes and templates: they
// repeat byte for byte, load through the program's own readers, and carry
// what the layout editor, the start lights, the pit lane and physics look
// for.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <set>
#include <string>

#include "core/messages.h"
#include "graphics/meshobject.h"
#include "graphics/objectmodel.h"
#include "vehicle/physicshull.h"
#include "graphics/texture.h"
#include "tools/datakit/trackmodels.h"
#include "tools/datakit/trackpictures.h"
#include "tools/datakit/tracklighting.h"
#include "tools/datakit/tracksurfaces.h"
#include "tools/testing/modelexercise.h"
#include "vehicle/griptables.h"
#include "vehicle/physicsobject.h"
#include "world/duplicator.h"
#include "world/placedobject.h"
#include "world/potobject.h"
#include "world/strip.h"
#include "world/tests/worldfixture.h"

namespace {

namespace fs = std::filesystem;

// The name fields are fixed-size character arrays that may be filled to the last byte with no
// terminator, so the length search stops at size.
std::string Field(const char* field, size_t size) { return std::string(field, strnlen(field, size)); }

// Writes the pictures into two folders and compares the files byte by byte, then checks the same
// pictures in memory. The file count ties the two halves together: one file for each picture and a
// second one for each picture with an alpha mask.
TEST(TrackPictures, WrittenTwiceTheSameAndEverySquareFull) {
  TempFolder folder;
  for (const char* sub : {"a", "b"}) fs::create_directories(folder.path() + "/" + sub);
  std::string error;
  ASSERT_EQ(WriteTrackPictures(folder.path() + "/a", &error), 1) << error;
  ASSERT_EQ(WriteTrackPictures(folder.path() + "/b", &error), 1) << error;
  int files = 0;
  for (const auto& entry : fs::directory_iterator(folder.path() + "/a")) {
    const std::string name = entry.path().filename().string();
    EXPECT_EQ(ReadWholeFile(entry.path().string()), ReadWholeFile(folder.path() + "/b/" + name)) << name;
    ++files;
  }
  const std::vector<TrackPicture> pictures = MakeTrackPictures();
  int alphaTested = 0;
  for (const TrackPicture& p : pictures) {
    EXPECT_EQ(p.side, 256) << p.name;
    EXPECT_EQ(p.rgb.size(), 256u * 256u * 3u) << p.name;
    // A picture with a mask is also named with a five-letter suffix, so its own name may have at
    // most 10 characters. Either way the full name stays within 15, which leaves room for the
    // terminator in a 16-byte name field.
    EXPECT_LE(p.name.size() + (p.alpha.empty() ? 0 : 5), 15u) << p.name;
    // A picture is a picture: many colours, not a flat fill.
    std::set<uint32_t> colours;
    // Packs each three-byte texel into one 24-bit number, so that the set counts distinct colours
    // rather than distinct channel values.
    for (size_t i = 0; i < p.rgb.size(); i += 3)
      colours.insert((uint32_t)p.rgb[i] << 16 | (uint32_t)p.rgb[i + 1] << 8 | p.rgb[i + 2]);
    EXPECT_GT(colours.size(), 8u) << p.name;
    if (p.alpha.empty()) continue;
    ++alphaTested;
    ASSERT_EQ(p.alpha.size(), 256u * 256u) << p.name;
    std::set<uint8_t> values(p.alpha.begin(), p.alpha.end());
    // Both values must occur and no others: a mask that is wholly opaque fails just as one with
    // soft edges does.
    EXPECT_EQ(values, (std::set<uint8_t>{0, 255})) << p.name;
  }
  EXPECT_EQ(alphaTested, 2);
  EXPECT_EQ(files, (int)pictures.size() + alphaTested);
}

// Every texture entry and every picture a template or a scheme names is
// there, loads through the texture reader at the 64 texels it needs, and
// averages near the tint the entry gives the view.
TEST(TrackPictures, EveryNamedPictureLoads) {
  WorldFolder folder;
  fs::create_directories(folder.data() + "/pic");
  std::string error;
  ASSERT_EQ(WriteTrackPictures(folder.data() + "/pic", &error), 1) << error;
  for (int id = 0; id < TRACK_TEXTURE_COUNT; ++id) {
    TrackTexture t{};
    FillTrackTexture(&t, id);
    // Copied before the load, because pictureColour is read again afterwards and compared with
    // this tint. Without the copy the check would compare the field with itself.
    const Colour tint = t.pictureColour;
    uint8_t* picture = nullptr;
    int side = 0;
    ASSERT_EQ(t.LoadPicture(&picture, &side), 1) << t.name;
    EXPECT_EQ(side, 64) << t.name;
    // The loader hands the texel block to the caller, who frees it; the checks below need just the
    // entry's colour.
    DeleteBlock(picture);
    EXPECT_NEAR(t.pictureColour.r, tint.r, 24) << t.name;
    EXPECT_NEAR(t.pictureColour.g, tint.g, 24) << t.name;
    EXPECT_NEAR(t.pictureColour.b, tint.b, 24) << t.name;
    t.Free();
  }
  for (int s = 0; s < TRACK_LIGHT_COUNT; ++s) {
    const std::string sky = Field(MakeTrackLightScheme(s).sky, 16);
    // Each scheme needs two files: the sky itself and its environment picture, named with _E at
    // the end. The size is exact, 196608 bytes, so the files hold three bytes a texel and no
    // header.
    for (const std::string& name : {sky, sky + "_E"})
      EXPECT_EQ(fs::file_size(folder.data() + "/pic/" + name + ".raw"), 256u * 256u * 3u) << name;
  }
  for (int id = 0; id < TRACK_TEMPLATE_COUNT; ++id) {
    Duplicator d;
    MakeTrackTemplate(&d, id);
    // A template may be made from a point set instead of a model, and then it has no materials to
    // look up.
    if (!d.model) continue;
    for (uint32_t m = 0; m < d.model->materials.count; ++m) {
      std::string name = Field(d.model->materials[m].textureName, 16);
      if (name.empty()) continue;
      // The suffix marks the alpha-tested use of a picture, while the colour file goes by the bare
      // name. The length test keeps a name that is nothing but the suffix from being cut down to
      // an empty one.
      if (name.size() > 5 && name.substr(name.size() - 5) == "ATEST") name.resize(name.size() - 5);
      EXPECT_TRUE(fs::exists(folder.data() + "/pic/" + name + ".raw")) << name;
    }
  }
  EXPECT_EQ(LastMessage(), "");
}

// Checks chosen entries one by one against a table of expected values, then the whole list once it
// has been put into a world.
TEST(TrackSurfaces, KindsFlagsAndBumps) {
  struct Case {
    // The soft column is compared with the masked flag bit itself, so 1 means that SURFACE_SOFT is
    // set.
    int id, kind, soft, bumpKind;
  } cases[] = {
      {TEX_TARMAC, 0, 0, BUMP_FIELD}, {TEX_PIT_TARMAC, 1, 0, BUMP_FIELD}, {TEX_LINE, 1, 0, BUMP_FIELD},
      {TEX_CHEQUER, 1, 0, BUMP_FIELD}, {TEX_KERB, 7, 0, BUMP_WAVES},      {TEX_CONCRETE, 9, 0, BUMP_FIELD},
      {TEX_GRASS, 3, 1, BUMP_FIELD},  {TEX_GRAVEL, 4, 1, BUMP_FIELD},     {TEX_DIRT, 2, 1, BUMP_FIELD},
      {TEX_WALL, 10, 0, BUMP_NONE},   {TEX_TYRE_WALL, 10, 0, BUMP_NONE},
  };
  for (const Case& c : cases) {
    TrackTexture t{};
    FillTrackTexture(&t, c.id);
    EXPECT_EQ(t.SurfaceKind(), c.kind) << t.name;
    EXPECT_EQ(t.SurfaceFlagBits() & SURFACE_SOFT, c.soft) << t.name;
    EXPECT_EQ(t.bumpKind, c.bumpKind) << t.name;
    EXPECT_EQ(t.bumpAmplitude > 0, c.bumpKind != BUMP_NONE) << t.name;
    // The road kinds take tyre marks and count as road; the rest do not.
    EXPECT_EQ(SurfaceKindTable[c.kind].road != 0, c.kind <= 1 || c.kind == 7) << t.name;
    t.Free();
  }
  World world;
  SetTrackTextures(&world);
  ASSERT_EQ(world.textures.count, TRACK_TEXTURE_COUNT);
  // Must run before the loop below, which reads the palette colours it works out.
  world.textures.ComputePaletteColours();
  for (int i = 0; i < world.textures.count; ++i) {
    const TrackTexture& t = world.textures.entries[i];
    EXPECT_LE(t.SurfaceKind(), 11) << t.name;
    // Both mesh modes draw the picture white.
    EXPECT_EQ(t.paletteColour.r, 255) << t.name;
    EXPECT_EQ(t.paletteColour.g, 255) << t.name;
    EXPECT_EQ(t.paletteColour.b, 255) << t.name;
  }
}

// A world of the table's textures, templates and schemes with one placed
// object of each template, written by the world writer.
void BuildArtWorld(World* world) {
  // The fixture world comes first, as it supplies the configuration and the object array; the art
  // is then set on it and the new objects are appended after those already there.
  BuildStripFixtureWorld(world);
  SetTrackTextures(world);
  SetTrackTemplates(world);
  SetTrackLighting(world, TRACK_LIGHT_COUNT);
  for (int id = 0; id < TRACK_TEMPLATE_COUNT; ++id) {
    // The objects stand in a row 30 m apart, at y = 50 m: template 0 at x = 200 m, template 3 at
    // 290 m.
    PlacedObject* o = new PlacedObject(MetresToFixed(200.0f + 30.0f * (float)id), MetresToFixed(50.0f));
    o->templateIndex = (int16_t)id;
    if (id == TEMPLATE_START_LIGHTS) o->flags = PLACED_START_LIGHT;
    o->AllocateLighting(TRACK_LIGHT_COUNT);
    world->objects[world->objectCount++] = o;
  }
  for (int s = 0; s < TRACK_LIGHT_COUNT; ++s) ASSERT_EQ(world->configs[0].path.lightMapCount, 0);
}

// Triangles of a mesh tree, the lowest vertex of its root (metres; a
// child's lie in its own frame) and whether every vertex has a unit normal
// (no faces cancelling out).
void MeshFacts(const MeshObject& mesh, uint32_t* triangles, float* lowest, bool* unitNormals, bool root = true) {
  *triangles += mesh.triangleCount;
  // The results accumulate over the whole tree: triangles are added, lowest can only fall and
  // unitNormals can only be cleared. The caller must therefore start them at 0, a very large
  // number and true.
  for (uint32_t v = 0; v < mesh.vertexCount; ++v) {
    if (root) *lowest = std::min(*lowest, FixedToMetres(mesh.vertices[v].position.z));
    // Normals are fixed point with 65536 as one. The squares are taken as doubles because 65536
    // squared no longer fits in 32 bits. The tolerance of 16 is about 0.00024 of a unit.
    const FixedVector& n = mesh.vertices[v].normal;
    if (std::fabs(std::sqrt((double)n.x * n.x + (double)n.y * n.y + (double)n.z * n.z) - 65536.0) > 16.0)
      *unitNormals = false;
  }
  for (uint32_t c = 0; c < mesh.childCount; ++c) MeshFacts(*mesh.children[c], triangles, lowest, unitNormals, false);
}

// Returns the first placed object made from the template, or null if there is none. Empty slots
// are skipped, and the type number is tested before the cast, since the array holds objects of
// other types too.
PlacedObject* PlacedWith(World* world, int id) {
  for (int i = 0; i < world->objectCount; ++i) {
    TrackObject* o = world->objects[i];
    if (o && o->TypeId() == 4 && static_cast<PlacedObject*>(o)->templateIndex == id)
      return static_cast<PlacedObject*>(o);
  }
  return nullptr;
}

// Writes the art world to disk, loads it back through the world loader and checks what came out:
// templates, models, bodies, start lights and light schemes. The later checks all work on the
// loaded world, not on the source.
TEST(TrackModels, TemplatesLoadThroughTheWorldLoader) {
  WorldFolder folder;
  World source;
  BuildArtWorld(&source);
  ASSERT_TRUE(WriteWorldFiles(folder.data(), "Ashgrove", source, WORLD_VERSION, 0));
  // Read into memory before the second write, which goes to the same file name.
  const auto first = ReadWholeFile(folder.path("Ashgrove.wld"));
  ASSERT_TRUE(WriteWorldFiles(folder.data(), "Ashgrove", source, WORLD_VERSION, 0));
  EXPECT_EQ(ReadWholeFile(folder.path("Ashgrove.wld")), first);

  World world;
  CurrentWorld = &world;
  ASSERT_EQ(world.Open("Ashgrove", "As", 0, 0, 1, 0, 0), 1);
  ASSERT_GT(LoadAll(&world), 0);
  EXPECT_STREQ(world.statusText, "FINISHED");
  EXPECT_EQ(LastMessage(), "");
  ASSERT_EQ(world.duplicatorCount, TRACK_TEMPLATE_COUNT);

  // The layout editor's templates, by the name its categories read.
  for (int id = 0; id < TRACK_TEMPLATE_COUNT; ++id) {
    const Duplicator& d = world.duplicators[id];
    ASSERT_NE(d.TemplateName(), nullptr) << id;
    const std::string name = Field(d.TemplateName(), 16);
    const bool layout = id == TEMPLATE_CONE || id == TEMPLATE_TYRE || id == TEMPLATE_CHALK;
    EXPECT_EQ(d.flagBytes[2] != 0, layout) << name;
    // The masked value must equal the whole flag for the pit box and be zero for the rest.
    EXPECT_EQ(d.flagBytes[0] & TEMPLATE_PIT_FLAG, id == TEMPLATE_PIT_BOX ? TEMPLATE_PIT_FLAG : 0) << name;
    if (id == TEMPLATE_CONE) EXPECT_EQ(name, "cone");
    if (id == TEMPLATE_TYRE) EXPECT_EQ(name, "tyre");
    if (id == TEMPLATE_CHALK) EXPECT_EQ(name, "chalk");
    // The editor sorts templates by words in their names, so a name that merely contains one of
    // these words would land in a layout category.
    if (!layout) {
      for (const char* word : {"chalk", "cone", "tyre"}) EXPECT_EQ(name.find(word), std::string::npos) << name;
    }
  }
  EXPECT_EQ(world.duplicators[TEMPLATE_CONE].kind, DUPLICATOR_POT);
  EXPECT_EQ(world.duplicators[TEMPLATE_TYRE].kind, DUPLICATOR_POT);
  EXPECT_EQ(world.duplicators[TEMPLATE_CONE].physics, 2);
  EXPECT_EQ(world.duplicators[TEMPLATE_TYRE].physics, 2);
  EXPECT_EQ(world.duplicators[TEMPLATE_CHALK].physics, 0);

  // The models build, stand on the ground and have proper normals.
  ExerciseLookup lookup;
  for (int id = 0; id < TRACK_TEMPLATE_COUNT; ++id) {
    ObjectNode* model = world.duplicators[id].model;
    if (!model) continue;
    SCOPED_TRACE(Field(model->name, 16));
    ASSERT_GE(model->lodCount, 1);
    // Materials are bound before the meshes are built from the model.
    ObjectModel::BindMaterials(model, 0, 0, 0, 0xFFFFFFFFu);
    MeshObject mesh;
    ObjectModel::BuildMeshObjects(model, &mesh, nullptr, nullptr, 0, 1, 0, nullptr, nullptr, 65536, 65536,
                                  0xFFFFFFFFu, 0);
    uint32_t triangles = 0;
    float lowest = 1e9f;
    bool unitNormals = true;
    MeshFacts(mesh, &triangles, &lowest, &unitNormals);
    EXPECT_GT(triangles, 0u);
    // The chalk mark and the pit box lie 5 mm above the ground; the other models start at height
    // zero.
    EXPECT_NEAR(lowest, id == TEMPLATE_CHALK || id == TEMPLATE_PIT_BOX ? 0.005f : 0.0f, 1e-3f);
    EXPECT_TRUE(unitNormals);
    mesh.DestroyTree();
  }
  // The hull builder answers with a text, and this one means success.
  EXPECT_STREQ(BuildPhysicsHull(world.duplicators[TEMPLATE_BARRIER].model, nullptr, 1.0f, 0xFFFFFFFFu), ": OK");

  // Bodies: cones, tyres and barriers get one with mass; the rest none.
  for (int id = 0; id < TRACK_TEMPLATE_COUNT; ++id) {
    PlacedObject* o = PlacedWith(&world, id);
    ASSERT_NE(o, nullptr) << id;
    // Loading may already have given the object a body, so it is released first and BuildBody
    // starts from none.
    o->ReleaseBody();
    o->BuildBody();
    const bool body = id == TEMPLATE_CONE || id == TEMPLATE_TYRE || id == TEMPLATE_BARRIER;
    ASSERT_EQ(o->body != nullptr, body) << id << " " << LastMessage();
    if (body) {
      EXPECT_GT(o->body->mass, 0.0f) << id;
      EXPECT_GT(o->body->pointCount, 0) << id;
    }
    o->ReleaseBody();
  }
  EXPECT_GT(world.duplicators[TEMPLATE_CONE].pot->pointCount, 0);
  EXPECT_EQ(LastMessage(), "");

  // The gantry's lamps are the start lights' parts.
  EXPECT_EQ(world.startLightTemplate, TEMPLATE_START_LIGHTS);
  EXPECT_EQ(world.startLightPartCount, 1);
  for (int light = 0; light < 4; ++light) EXPECT_NE(world.startLights[light].parts[0], nullptr) << light;
  // The fourth light is the one that must show full green.
  EXPECT_EQ(world.startLights[3].on.g, 255);

  ASSERT_EQ(world.lightSchemeCount, 3);
  const char* names[3] = {"Day", "Overcast", "Evening"};
  for (int s = 0; s < 3; ++s) {
    EXPECT_EQ(Field(world.lightSchemes[s].name, 16), names[s]);
    EXPECT_FALSE(Field(world.lightSchemes[s].sky, 16).empty());
    EXPECT_GT(world.lightSchemes[s].viewRange, world.lightSchemes[s].fogRange * 0.5f);
    EXPECT_GT(world.lightSchemes[s].sunElevation, 0.0f);
  }
  EXPECT_EQ(world.lightSchemes[TRACK_LIGHT_OVERCAST].flags & LIGHT_SCHEME_HAZE, LIGHT_SCHEME_HAZE);
  // The world is local to the test, so the global pointer is cleared before the world is
  // destroyed.
  CurrentWorld = nullptr;
}

// A cone's hull: closed under the point-set limits, standing on its base.
TEST(TrackModels, PointSetHullsFitThePhysics) {
  // No world is loaded in this test, so the trigonometry tables are filled here before the hulls
  // are built.
  BuildTrigTables();
  for (int id : {TEMPLATE_CONE, TEMPLATE_TYRE}) {
    Duplicator d;
    MakeTrackTemplate(&d, id);
    ASSERT_NE(d.pot, nullptr);
    PhysicsObject body;
    body.DetachPoints();
    // A null result is the success case.
    EXPECT_EQ(PotObject::BuildHull(d.pot, &body, d.scale), nullptr) << id;
    EXPECT_LE(body.pointCount, 24);
    EXPECT_GT(body.faceCount, 0);
    float lowest = 1e9f;
    for (int i = 0; i < body.pointCount; ++i) lowest = std::min(lowest, body.points[i].local.z);
    EXPECT_NEAR(lowest, 0.0f, 1e-4f) << id;
    body.FreePoints();
  }
}

}  // namespace
