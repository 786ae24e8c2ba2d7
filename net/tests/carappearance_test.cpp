// A car's look: the choice between the chosen and the default skin, the
// download request and its refusal, hostile skin names, plate mapping,
// mirrored render nodes, lamp triangles by side, mesh names and freezing.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "core/app.h"
#include "core/config.h"
#include "graphics/bufferpool.h"
#include "graphics/enginemesh.h"
#include "graphics/material.h"
#include "graphics/meshobject.h"
#include "graphics/renderengine.h"
#include "net/sessionhelpers.h"
#include "net/skindownload.h"
#include "net/transport.h"
#include "platform/graphicsdevice.h"
#include "platform/recordinggraphics.h"
#include "tools/testing/devicerig.h"
#include "tools/testing/testutil.h"
#include "vehicle/tests/carfixture.h"
#include "world/world.h"

namespace {

class CarAppearanceTest : public KitCarTest {
 protected:
  void SetUp() override {
    KitCarTest::SetUp();
    SetConfigDefaults();
    RunMode = 0;
    SessionOnline = 0;
    SkinServerFlags = 0;
    ClearSkinRequests();
    // Downloads need a user of the sockets.
    WinsockUse(WU_SKIN_DOWNLOAD);
    ClearMissingSkins();
    std::filesystem::create_directories("data/skins");
    std::filesystem::create_directories("data/skins_x");
  }
  void TearDown() override {
    SessionOnline = 0;
    WinsockRelease(WU_SKIN_DOWNLOAD);
    if (device_) {
      for (Car* c : cars_) c->Release();
      RenderEngine::FreeAllMeshes();
      RenderEngine::Shutdown();
      CloseRecordingDevice();
    }
    KitCarTest::TearDown();
  }
  // A recording device: without one the render nodes build no vertices.
  void StartDevice() {
    ASSERT_TRUE(OpenRecordingDevice());
    device_ = true;
  }
  bool device_ = false;
  Car* KitCar(int type = 0) { return Read(MakeKitCarDefinition(type)); }
  static void SetSkin(Car* car, const char* name) {
    memset(car->currentColours->name, 0, 16);
    strncpy(car->currentColours->name, name, 16);
  }
  static std::string Code(const Car* car) { return std::string(car->carCode, strnlen(car->carCode, 4)); }
  static std::string DefaultSkin(const Car* car) {
    return std::string(car->colourSchemes[0].name, strnlen(car->colourSchemes[0].name, 16));
  }
  static void Touch(const std::string& path) { WriteWholeFile(path, {0xFF, 0xD8}); }
  static int Count(const char* text) {
    int n = 0;
    for (const MessageLine& line : CurrentLines)
      if (std::string(line.text) == text) ++n;
    return n;
  }

  TempFolder folder_;
};

TEST_F(CarAppearanceTest, TheSixRulesOfTheDefaultSkin) {
  Car* car = KitCar();
  ASSERT_NE(car, nullptr);
  ASSERT_GT(car->colourSchemeCount, 1);
  // The chosen scheme must not be the default one for the file rules.
  car->currentColours = &car->colourSchemes[1];
  const std::string code = Code(car);

  SetSkin(car, "");
  EXPECT_EQ(car->SkinNeedsDefault(), 1) << "empty name";

  // The default skin is never looked up: no file, still 0.
  SetSkin(car, DefaultSkin(car).c_str());
  EXPECT_EQ(car->SkinNeedsDefault(), 0);

  SetSkin(car, "blue");
  EXPECT_EQ(car->SkinNeedsDefault(), 1) << "download missing";
  Touch("data/skins/" + code + "_blue.jpg");
  EXPECT_EQ(car->SkinNeedsDefault(), 0) << "installed";
  std::filesystem::remove("data/skins/" + code + "_blue.jpg");

  Touch("data/skins_x/" + code + "_blue.jpg");
  uint32_t minutes = GetFileMinutes(("data\\skins_x\\" + code + "_blue.jpg").c_str());
  ASSERT_GT(minutes, 0u);
  car->skinTime = minutes;   // equal: used without a request
  EXPECT_EQ(car->SkinNeedsDefault(), 0);

  // An older download.
  car->skinTime = minutes + 10;
  struct Case {
    int autoGet, runMode, online;
    int expected;
  } cases[] = {
      {0, 0, 1, 0},   // Auto Get Skins off: the older download is shown
      {1, 0, 1, 1},   // on, run mode 0, the service allows: fetch the new one
      {1, 0, 0, 0},   // the service does not allow
      {1, 2, 1, 0},   // run mode 2
  };
  for (const Case& c : cases) {
    Config.autoGetSkins = c.autoGet;
    RunMode = c.runMode;
    SessionOnline = c.online;
    EXPECT_EQ(car->SkinNeedsDefault(), c.expected) << c.autoGet << " " << c.runMode << " " << c.online;
  }
  RunMode = 0;
}

TEST_F(CarAppearanceTest, ARefusedRequestIsReportedOncePerLoad) {
  Car* car = KitCar();
  ASSERT_NE(car, nullptr);
  car->currentColours = &car->colourSchemes[1];
  SetSkin(car, "red");
  SessionOnline = 0;   // the request is refused
  ClearMessageLines();
  car->LoadSkin(car->bodyModel);
  const std::string text = "Can't load skin : " + Code(car) + "_red";
  EXPECT_EQ(Count(text.c_str()), 1);
  EXPECT_EQ(SkinRequestCount(), 0);
  car->LoadSkin(car->bodyModel);
  EXPECT_EQ(Count(text.c_str()), 2);   // once for each load
  // Shown with the default skin meanwhile: skinned materials name it.
  for (uint32_t i = 0; i < car->bodyModel->materials.count; ++i)
    if (car->bodyModel->materials[i].flags & 1)
      EXPECT_EQ(std::string(car->bodyModel->materials[i].textureName), Code(car) + "_" + DefaultSkin(car));
}

TEST_F(CarAppearanceTest, HostileSkinNamesShowTheDefaultAndRequestNothing) {
  Car* car = KitCar();
  ASSERT_NE(car, nullptr);
  car->currentColours = &car->colourSchemes[1];
  SessionOnline = 1;   // a sound name would be queued
  for (const char* bad : {"..\\..\\cfg", "a/b", "x:y", "..", "a\\b"}) {
    SetSkin(car, bad);
    ClearSkinRequests();
    ClearMessageLines();
    EXPECT_EQ(car->SkinNeedsDefault(), 1) << bad;
    car->LoadSkin(car->bodyModel);
    EXPECT_EQ(SkinRequestCount(), 0) << bad;
    EXPECT_FALSE(HasMessageLine("Can't load skin")) << bad;
    car->RequestSkinFiles(0);
    EXPECT_EQ(MissingSkinCount, 0) << bad;
    for (uint32_t i = 0; i < car->bodyModel->materials.count; ++i)
      if (car->bodyModel->materials[i].flags & 1)
        EXPECT_EQ(std::string(car->bodyModel->materials[i].textureName), Code(car) + "_" + DefaultSkin(car));
  }
  // A sound name is requested and listed, and so is a helmet.
  SetSkin(car, "green");
  car->LoadSkin(car->bodyModel);
  ASSERT_EQ(SkinRequestCount(), 1);
  EXPECT_STREQ(SkinRequestAt(0)->skinName, "green");
  EXPECT_FALSE(HasMessageLine("Can't load skin"));
  car->SetHelmetName("MyHelmet", 3);
  car->RequestSkinFiles(0);
  ASSERT_EQ(MissingSkinCount, 2);
  EXPECT_EQ(std::string(MissingSkins[0]), Code(car) + "_green");
  EXPECT_EQ(std::string(MissingSkins[1]), "HEL_MyHelmet");
}

TEST_F(CarAppearanceTest, PlateSlotsMapTheirRowOfThePlatePage) {
  Car* car = KitCar();
  ASSERT_NE(car, nullptr);
  ObjectNode* model = car->bodyModel;
  ASSERT_GT(model->surfaces.count, 0u);
  ASSERT_GT(model->materials.count, 0u);
  // Make the first surface's material a plate.
  ModelMaterial saved = model->materials[model->surfaces[0].material];
  ModelSurface savedSurface = model->surfaces[0];
  ModelMaterial& plate = model->materials[model->surfaces[0].material];
  memset(plate.textureName, 0, sizeof plate.textureName);
  strcpy(plate.textureName, "s_plate_atest");
  for (int slot : {0, 5, 7}) {
    car->plateSlot = slot;
    car->MapPlateSurfaces();
    EXPECT_EQ(model->surfaces[0].vOffset, 48 - 16 * (slot % 4)) << slot;
    EXPECT_EQ(model->surfaces[0].uOffset, 0);
    EXPECT_EQ(model->surfaces[0].uScale, 64);
    EXPECT_EQ(model->surfaces[0].vScale, 16);
  }
  EXPECT_EQ(model->surfaces[0].vOffset, 0);   // slot 7
  car->plateSlot = 5;
  car->MapPlateSurfaces();
  EXPECT_EQ(model->surfaces[0].vOffset, 32);
  model->materials[model->surfaces[0].material] = saved;
  model->surfaces[0] = savedSurface;
  car->plateSlot = -1;
}

// The bytes of a model's points and triangles, children included.
void ModelBytes(const ObjectNode* node, std::vector<uint8_t>* out) {
  const uint8_t* p = (const uint8_t*)node->points;
  for (size_t i = 0; i < node->pointCount; ++i) {
    const ModelPoint& point = node->points[i];
    const uint8_t* q = (const uint8_t*)&point.position;
    out->insert(out->end(), q, q + sizeof point.position);
    out->push_back(point.flags);
  }
  (void)p;
  const uint8_t* t = (const uint8_t*)node->triangles;
  out->insert(out->end(), t, t + node->triangleCount * sizeof(ModelTriangle));
  for (int i = 0; i < node->childCount; ++i) ModelBytes(&node->children[i], out);
}

TEST_F(CarAppearanceTest, AMirroredCarLeavesTheSharedModelAsItWas) {
  StartDevice();
  int mirroredCars = 0;
  for (int type = 0; type < 18; ++type) {
    Car* car = KitCar(type);
    ASSERT_NE(car, nullptr) << type;
    // The kit's models tag nothing for mirroring: tag every other triangle
    // of the body, so that the mirrored car's nodes differ.
    int tagged = 0;
    for (int i = 0; i < car->bodyModel->triangleCount; i += 2) {
      ModelTriangle& t = car->bodyModel->triangles[i];
      if (t.flags & MT_MIRRORED) continue;
      t.flags |= MT_MIRROR_TAGGED;
      ++tagged;
    }
    ASSERT_GT(tagged, 0) << type;
    std::vector<uint8_t> before, after;
    ModelBytes(car->bodyModel, &before);
    // The plain car's vertices, then the mirrored car's.
    car->mirrored = 0;
    car->BuildRenderNodes();
    ASSERT_GT(car->renderNodes[0]->vertexCount, 0u) << type;
    std::vector<int32_t> plainX;
    for (uint32_t i = 0; i < car->renderNodes[0]->vertexCount; ++i) plainX.push_back(car->renderNodes[0]->vertices[i].position.x);
    car->mirrored = 1;
    car->BuildRenderNodes();
    ModelBytes(car->bodyModel, &after);
    EXPECT_EQ(before, after) << type;
    // Tagged triangles build on the other side.
    std::vector<int32_t> mirroredX;
    for (uint32_t i = 0; i < car->renderNodes[0]->vertexCount; ++i)
      mirroredX.push_back(car->renderNodes[0]->vertices[i].position.x);
    mirroredCars += plainX != mirroredX;   // a symmetric body may build alike
    car->mirrored = 0;
    car->BuildRenderNodes();
  }
  EXPECT_GT(mirroredCars, 12);
}

TEST_F(CarAppearanceTest, TheUndamagedCopiesPutTheBodyBack) {
  StartDevice();
  Car* car = KitCar(2);
  ASSERT_NE(car, nullptr);
  // The copies are of the nodes as last built: a mirrored rebuild keeps its
  // own vertices through a repair.
  car->mirrored = 1;
  car->BuildRenderNodes();
  MeshObject* body = car->renderNodes[0];
  ASSERT_NE(body, nullptr);
  ASSERT_GT(body->vertexCount, 2u);
  ASSERT_GT(body->triangleCount, 0u);
  std::vector<MeshVertex> built(body->vertices, body->vertices + body->vertexCount);
  const MeshTriangle firstTriangle = body->triangles[0];
  // A dent: moved vertices, a turned normal and a changed triangle.
  for (uint32_t i = 0; i < body->vertexCount; i += 2) body->vertices[i].position.z -= 65536 / 10;
  body->vertices[1].normal = {65536, 0, 0};
  body->triangles[0].vertex[0] = body->triangles[0].vertex[1];
  car->RestoreUndamagedMesh();
  for (uint32_t i = 0; i < body->vertexCount; ++i) {
    EXPECT_EQ(body->vertices[i].position.x, built[i].position.x) << i;
    EXPECT_EQ(body->vertices[i].position.z, built[i].position.z) << i;
    EXPECT_EQ(body->vertices[i].normal.x, built[i].normal.x) << i;
  }
  for (int c = 0; c < 3; ++c) EXPECT_EQ(body->triangles[0].vertex[c], firstTriangle.vertex[c]);
  car->mirrored = 0;
  car->BuildRenderNodes();
}

TEST_F(CarAppearanceTest, IndicatorLampsTakeTheirSideOfTheCar) {
  // A part of four indicator vertices, two left and two right, and two
  // triangles on each side plus one across.
  ColourSlot slots[2] = {};
  strcpy(slots[0].name, "l_rind");
  strcpy(slots[1].name, "m1");
  MeshObject part;
  MeshVertex vertices[7] = {};
  const int xs[7] = {-2, -1, -1, 1, 1, 2, 0};
  for (int i = 0; i < 7; ++i) {
    vertices[i].position = {xs[i] * 65536, i * 65536, 0};
    vertices[i].slot = i == 6 ? &slots[1] : &slots[0];
  }
  MeshTriangle triangles[4] = {};
  const uint16_t corners[4][3] = {{0, 1, 2}, {3, 4, 5}, {2, 3, 4}, {0, 1, 6}};
  for (int t = 0; t < 4; ++t) {
    memcpy(triangles[t].vertex, corners[t], sizeof corners[t]);
    triangles[t].slot = &slots[0];
  }
  part.vertexCount = 7;
  part.vertices = vertices;
  part.triangleCount = 4;
  part.triangles = triangles;
  Material* material = CreateMaterial(nullptr, 0, 0, 1, 0, nullptr);
  ColourSlot* lamp[4] = {&slots[0], nullptr, nullptr, nullptr};
  struct Case {
    int side;
    int vertices, triangles;
  } cases[] = {{1, 3, 1}, {2, 3, 1}, {0, 6, 3}};
  for (const Case& c : cases) {
    EngineMesh* mesh = EngineMesh::Find(("lamp" + std::to_string(c.side)).c_str());
    mesh->BeginGroups(1);
    mesh->SetGroupMaterial(0, material, 14);
    Car::AddLightTriangles(mesh, &part, 0, lamp, 0xFFFFFFFFu, c.side);
    EXPECT_EQ((int)mesh->groups[0].vertices.size(), c.vertices) << c.side;
    EXPECT_EQ((int)mesh->groups[0].indices.size(), c.triangles * 3) << c.side;
    for (const EngineVertex& v : mesh->groups[0].vertices) {
      if (c.side == 1) EXPECT_LT(v.x, 0.0f);
      if (c.side == 2) EXPECT_GT(v.x, 0.0f);
    }
  }
  part.vertices = nullptr;
  part.triangles = nullptr;
  part.vertexCount = part.triangleCount = 0;
  RenderEngine::FreeAllMeshes();
  FreeMaterial(&material);
}

TEST_F(CarAppearanceTest, FreezeAndUnfreezeActOnlyInTheirState) {
  Car* car = KitCar();
  ASSERT_NE(car, nullptr);
  const float zone[2] = {car->axleParts[0].zoneArea, car->axleParts[1].zoneArea};
  const float wall[2] = {car->axleParts[0].sidewallArea, car->axleParts[1].sidewallArea};
  car->Unfreeze();   // not frozen: nothing
  EXPECT_EQ(car->axleParts[0].zoneArea, zone[0]);
  car->pitWorkStage = 3;
  car->Freeze();
  EXPECT_EQ(car->remote, 1);
  EXPECT_EQ(car->frozen, 1);
  EXPECT_EQ(car->pitWorkStage, 0);
  EXPECT_EQ(car->pitLaneState, 4);
  for (int a = 0; a < 2; ++a) {
    EXPECT_FLOAT_EQ(car->axleParts[a].zoneArea, zone[a] * 16);
    EXPECT_FLOAT_EQ(car->axleParts[a].sidewallArea, wall[a] * 16);
  }
  car->Freeze();   // already remote: nothing more
  EXPECT_FLOAT_EQ(car->axleParts[0].zoneArea, zone[0] * 16);
  car->slowFlag = 1;
  car->Unfreeze();
  EXPECT_EQ(car->remote, 0);
  EXPECT_EQ(car->frozen, 0);
  EXPECT_EQ(car->awake, 1);
  EXPECT_EQ(car->pitWorkStage, 1);
  for (int a = 0; a < 2; ++a) {
    EXPECT_FLOAT_EQ(car->axleParts[a].zoneArea, zone[a]);
    EXPECT_FLOAT_EQ(car->axleParts[a].sidewallArea, wall[a]);
  }
  // Classes 4 and 5 wake with the track's lowest speed limit; others keep none.
  auto world = std::make_unique<World>();
  world->speedLimitZoneCount = 2;
  world->lowestSpeedLimit = 72;
  CurrentWorld = world.get();
  for (int carClass : {3, 4, 5}) {
    car->carClass = carClass;
    car->pitLimiter = 50;   // the limiter goes off with the car
    car->Freeze();
    EXPECT_EQ(car->pitLimiter, 0);
    car->Unfreeze();
    EXPECT_EQ(car->pitLimiter, carClass == 3 ? 0 : 72) << carClass;
  }
  CurrentWorld = nullptr;
}

TEST_F(CarAppearanceTest, MeshNamesCountUpWithADevice) {
  ASSERT_TRUE(OpenRecordingDevice());
  Car* car = KitCar(1);
  ASSERT_NE(car, nullptr);
  car->LoadSkin(car->bodyModel);
  ASSERT_NE(car->solidMesh, nullptr);
  int first = -1, second = -1;
  ASSERT_EQ(sscanf(car->solidMesh->name, "Solid%d", &first), 1);
  EXPECT_GT(car->solidMesh->instanceCount, 0);
  car->LoadSkin(car->bodyModel);
  ASSERT_EQ(sscanf(car->solidMesh->name, "Solid%d", &second), 1);
  EXPECT_EQ(second, first + 1);
  if (car->alphaMesh) EXPECT_EQ(std::string(car->alphaMesh->name), "Alpha" + std::to_string(second));
  // Lamp meshes are named by their own counter.
  std::vector<int> lamps;
  for (const CarLight& light : car->lights)
    if (light.mesh) {
      int n = -1;
      ASSERT_EQ(sscanf(light.mesh->name, "Part%d", &n), 1);
      lamps.push_back(n);
    }
  for (size_t i = 1; i < lamps.size(); ++i) EXPECT_EQ(lamps[i], lamps[i - 1] + 1);
  for (Car* c : cars_) c->Release();
  RenderEngine::FreeAllMeshes();
  RenderEngine::Shutdown();
  CloseRecordingDevice();
}

TEST_F(CarAppearanceTest, LampsKeepTheDefinitionsOnColours) {
  StartDevice();
  const CarDefinition definition = MakeKitCarDefinition(1);
  Car* car = Read(definition);
  ASSERT_NE(car, nullptr);
  for (int twoX : {0, 1}) {
    Use2xTex = twoX;
    car->LoadSkin(car->bodyModel);
    // The skin's set-up rebuilds the lamp records: the on colours stay.
    for (int i = 0; i < 8; ++i) {
      EXPECT_EQ(car->lights[i].onColour.r, definition.lightColours[i].r) << i;
      EXPECT_EQ(car->lights[i].onColour.g, definition.lightColours[i].g) << i;
      EXPECT_EQ(car->lights[i].onColour.b, definition.lightColours[i].b) << i;
    }
    // A lamp's own glow is its on colour doubled (kept as it is in the
    // modulate-2x mode): the diffuse colour of its finished vertices.
    int checked = 0;
    for (int i = 0; i < 8; ++i) {
      const CarLight& lamp = car->lights[i];
      if (!lamp.mesh || lamp.type != 0 || lamp.mesh->groupCount < 1) continue;
      MeshGroup& group = lamp.mesh->groups[0];
      if (!group.vertexBuffer || group.vertexCount <= 0) continue;
      const uint32_t fvf = VertexTypeFormat(group.vertexType);
      ASSERT_TRUE(fvf & FVF_DIFFUSE);
      const int stride = VertexTypeStride(group.vertexType);
      const int diffuseAt = 12 + ((fvf & FVF_NORMAL) ? 12 : 0);
      void* data = nullptr;
      ASSERT_EQ(group.vertexBuffer->Lock(0, &data, 0, group.vertexCount), 0);
      auto scaled = [twoX](int c) { return twoX ? c : std::min(255, 2 * c); };
      const uint32_t expected = PackColour(scaled(lamp.onColour.r), scaled(lamp.onColour.g), scaled(lamp.onColour.b));
      for (int v = 0; v < group.vertexCount; ++v) {
        uint32_t diffuse;
        memcpy(&diffuse, (const uint8_t*)data + v * stride + diffuseAt, 4);
        EXPECT_EQ(diffuse, expected) << i;
        ++checked;
      }
      group.vertexBuffer->Unlock();
    }
    EXPECT_GT(checked, 0);
  }
  Use2xTex = 0;
}

}  // namespace
