// Helmets: the skin a name resolves to (installed, downloaded, requested or
// the default), names from other players that must not become paths, the
// helmet's engine mesh and mesh objects by level, and the skin lookup.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "core/app.h"
#include "core/config.h"
#include "core/datafile.h"
#include "core/messages.h"
#include "core/texts.h"
#include "graphics/enginemesh.h"
#include "scene/helmet.h"
#include "graphics/madetextures.h"
#include "graphics/meshobject.h"
#include "graphics/renderengine.h"
#include "graphics/texture.h"
#include "graphics/tests/modelfixtures.h"
#include "net/skindownload.h"
#include "net/transport.h"
#include "tools/datakit/datakit.h"
#include "world/tracktextures.h"

namespace {

struct Lookup {
  std::string name;
  int kind, environment, underLock;
};
std::vector<Lookup>& Lookups() {
  static std::vector<Lookup> lookups;
  return lookups;
}
// The texture lookup as the world gives it: environment-mapped materials are
// noted for the model being bound.
Material* NotingLookup(const char* name, int kind, int environmentMapped, int plateIndex, uint8_t* skyFlag) {
  Lookups().push_back({name, kind, environmentMapped, FindTextureUnderLock});
  Material* m = FakeMaterial(std::string(name) + (environmentMapped ? "/env" : ""));
  if (environmentMapped) NoteModelMaterial(m);
  return m;
}

class HelmetTest : public ModelTest {
 protected:
  void SetUp() override {
    ModelTest::SetUp();
    SetConfigDefaults();
    ResetTranslations();
    Config.autoGetSkins = 1;
    RunMode = RUN_NORMAL;
    SessionOnline = 0;
    SkinServerFlags = 0;
    ClearSkinRequests();
    // Downloads need a user of the sockets.
    WinsockUse(WU_SKIN_DOWNLOAD);
    ClearMessageLines();
    ModelTextureLookup = NotingLookup;
    Lookups().clear();
    std::filesystem::create_directories("data/skins");
    std::filesystem::create_directories("data/skins_x");
    std::filesystem::create_directories("data/hmn");
  }
  void TearDown() override {
    FreeHelmetModel();
    WinsockRelease(WU_SKIN_DOWNLOAD);
    RenderEngine::FreeAllMeshes();
    HelmetMeshCounter = 0;
  }
  static void Touch(const std::string& path, int minutesAgo) {
    WriteWholeFile(path, {1, 2, 3});
    std::filesystem::last_write_time(path, std::filesystem::file_time_type::clock::now() -
                                               std::chrono::minutes(minutesAgo));
  }
  static std::string Find(const char* name, uint32_t stamp = 0) {
    char out[HELMET_NAME_BYTES];
    FindHelmetSkin(name, stamp, out);
    return out;
  }
  static std::string LastLine() {
    for (int i = MESSAGE_LINES - 1; i >= 0; --i)
      if (CurrentLines[i].text[0]) return CurrentLines[i].text;
    return "";
  }
};

TEST_F(HelmetTest, DefaultInAnyCaseNeverRequests) {
  SessionOnline = 1;
  for (const char* name : {"default", "Default", "DEFAULT", "dEfAuLt"}) {
    EXPECT_EQ(Find(name), "DEFAULT") << name;
    EXPECT_EQ(CarSkinFileExists(name), 0u) << name;
  }
  EXPECT_EQ(SkinRequestCount(), 0);
  EXPECT_EQ(LastLine(), "");
}

TEST_F(HelmetTest, InstalledDownloadedRequestedOrRefused) {
  Touch("data/skins/HEL_blue.jpg", 5);
  EXPECT_EQ(Find("blue", 0xFFFFFFFFu), "blue");
  uint32_t minutes = CarSkinFileExists("blue");
  EXPECT_NE(minutes, 0u);
  EXPECT_EQ(minutes, GetFileMinutes("data\\skins\\HEL_blue.jpg"));
  EXPECT_EQ(CarSkinFileExists("green"), 0u);

  // A downloaded copy older than the other player's: used while the session
  // is not listed, or downloads are off or forbidden, or on a host.
  Touch("data/skins_x/HEL_red.jpg", 120);
  const uint32_t newer = GetFileMinutes("data\\skins_x\\HEL_red.jpg") + 60;
  EXPECT_EQ(Find("red", newer), "red");
  SessionOnline = 1;
  EXPECT_EQ(Find("red", newer - 60), "red");   // as new as the stamp
  Config.autoGetSkins = 0;
  EXPECT_EQ(Find("red", newer), "red");
  Config.autoGetSkins = 1;
  SkinServerFlags = 1;
  EXPECT_EQ(Find("red", newer), "red");
  SkinServerFlags = 0;
  RunMode = RUN_HOST_GRAPHICS;
  EXPECT_EQ(Find("red", newer), "red");
  RunMode = RUN_NORMAL;
  EXPECT_EQ(SkinRequestCount(), 0);

  // Listed and older: the default while the newer copy is fetched.
  EXPECT_EQ(Find("red", newer), "DEFAULT");
  ASSERT_EQ(SkinRequestCount(), 1);
  EXPECT_STREQ(SkinRequestAt(0)->carCode, "HEL");
  EXPECT_STREQ(SkinRequestAt(0)->skinName, "red");
  EXPECT_EQ(LastLine(), "");

  // Nowhere and not listed: the request is refused and said so.
  SessionOnline = 0;
  EXPECT_EQ(Find("gold"), "DEFAULT");
  EXPECT_EQ(SkinRequestCount(), 1);
  EXPECT_EQ(LastLine(), "Can't load skin : HEL_gold");
  int line = 0;
  while (line + 1 < MESSAGE_LINES && CurrentLines[line + 1].text[0]) ++line;
  EXPECT_EQ(CurrentLines[line].colour, &ColourLightGrey);
}

TEST_F(HelmetTest, HostileNamesResolveToDefaultWithoutRequest) {
  SessionOnline = 1;
  Touch("data/HEL_x.jpg", 5);
  Touch("data/skins/HEL_a.jpg", 5);
  for (const char* name : {"../x", "..\\x", "a/b", "sub\\a", "c:a", "a*", "?", "", "\x01x", "aaaaaaaaaaaaaaaaaaaa"}) {
    EXPECT_EQ(Find(name), "DEFAULT") << name;
    EXPECT_EQ(CarSkinFileExists(name), 0u) << name;
  }
  EXPECT_EQ(SkinRequestCount(), 0);
  EXPECT_EQ(RequestSkinDownload("HEL", "../x", 0), 0);
}

TEST_F(HelmetTest, MeshesByLevelAndNewNameAfterEachReset) {
  std::string error;
  ASSERT_EQ(WriteHelmetModel("data/hmn/helmet.qze", &error), 1) << error;
  LoadHelmetModel();
  ASSERT_NE(HelmetModel, nullptr);
  ASSERT_EQ(HelmetModel->lodCount, 3);
  ASSERT_NE(HelmetEngineMesh, nullptr);
  EXPECT_STREQ(HelmetEngineMesh->name, "Helmet0");
  EXPECT_EQ(HelmetEngineMesh->instanceCount, 3);
  for (int i = 0; i < 3; ++i) {
    ASSERT_NE(HelmetMeshes[i], nullptr) << i;
    EXPECT_GT(HelmetMeshes[i]->triangleCount, 0u) << i;
  }
  EXPECT_EQ(HelmetMeshes[3], nullptr);
  // The level meshes shrink with the level.
  EXPECT_GT(HelmetMeshes[0]->triangleCount, HelmetMeshes[2]->triangleCount);
  // The skin material is environment mapped and noted; every engine group
  // has its material.
  ASSERT_GE(HelmetMaterialCount, 1);
  EXPECT_EQ(HelmetMaterials[0], FakeMaterial("HEL_DEFAULT/env"));
  for (int g = 0; g < HelmetEngineMesh->groupCount; ++g) EXPECT_NE(HelmetEngineMesh->groups[g].material, nullptr);
  // The mesh objects are bound without the environment map.
  EXPECT_EQ(HelmetMeshes[0]->groups[0].material, FakeMaterial("HEL_DEFAULT"));

  // A device reset releases the engine's meshes; each rebuild takes a new name.
  for (int reset = 0; reset < 2; ++reset) {
    RenderEngine::FreeAllMeshes();
    RebuildHelmetMeshes();
  }
  EXPECT_STREQ(HelmetEngineMesh->name, "Helmet2");
  EXPECT_EQ(HelmetEngineMesh->instanceCount, 3);
  FreeHelmetModel();
  EXPECT_EQ(HelmetModel, nullptr);
  EXPECT_EQ(HelmetMeshes[0], nullptr);
}

TEST_F(HelmetTest, SkinNameGreyMarkersAndSkinLookup) {
  std::string error;
  ASSERT_EQ(WriteHelmetModel("data/hmn/helmet.qze", &error), 1) << error;
  LoadHelmetModel();
  ASSERT_NE(HelmetModel, nullptr);
  SetHelmetSkinName("stripes");
  int prefixed = 0;
  for (uint32_t i = 0; i < HelmetModel->materials.count; ++i)
    if (HelmetModel->materials[i].flags & 1) {
      EXPECT_STREQ(HelmetModel->materials[i].textureName, "HEL_stripes");
      ++prefixed;
    }
  EXPECT_GE(prefixed, 1);
  for (int c = 0; c < HelmetModel->colourSlots.columns; ++c) {
    const ColourSlot* slot = HelmetModel->colourSlots.At(0, c);
    if (slot->name[0] == 'M') EXPECT_EQ(slot->colour.r + slot->colour.g + slot->colour.b, 540) << slot->name;
  }

  Touch("data/skins/HEL_stripes.jpg", 5);
  Lookups().clear();
  HelmetSkin skin;
  HelmetSkin::Load(&skin, "stripes", 0);
  ASSERT_EQ(Lookups().size(), 2u);
  EXPECT_EQ(Lookups()[0].name, "HEL_stripes");
  EXPECT_EQ(Lookups()[0].kind, 2);
  EXPECT_EQ(Lookups()[0].environment, 1);
  EXPECT_EQ(Lookups()[1].kind, 1);
  EXPECT_EQ(Lookups()[1].environment, 0);
  EXPECT_EQ(Lookups()[0].underLock + Lookups()[1].underLock, 2);
  EXPECT_EQ(FindTextureUnderLock, 0);
  EXPECT_EQ(skin.environmentMaterial, FakeMaterial("HEL_stripes/env"));
  EXPECT_EQ(skin.plainMaterial, FakeMaterial("HEL_stripes"));
  HelmetSkin::Load(&skin, "nowhere", 0);
  EXPECT_EQ(skin.plainMaterial, FakeMaterial("HEL_DEFAULT"));

  // No helmet model, or a host: no skin.
  RunMode = RUN_HOST_GRAPHICS;
  HelmetSkin::Load(&skin, "stripes", 0);
  EXPECT_EQ(skin.plainMaterial, nullptr);
  RunMode = RUN_NORMAL;
  FreeHelmetModel();
  HelmetSkin::Load(&skin, "stripes", 0);
  EXPECT_EQ(skin.environmentMaterial, nullptr);
}

// The environment map reaches the helmet's materials and a car's skin; the
// material set keeps finding them by value.
TEST_F(HelmetTest, EnvironmentMapReachesHelmetMaterials) {
  Texture before = {}, after = {};
  Texture* environment = GetEnvironmentMap();
  ASSERT_NE(environment, &before);
  Material* shared = CreateMaterial(&after, 0, 1, 0, 1, &before);
  Material* other = CreateMaterial(&before, 0, 1, 0, 1, &before);
  // An equal material of the new map already exists for the second one.
  Material* existing = CreateMaterial(&before, 0, 1, 0, 1, environment);
  HelmetMaterials[0] = shared;
  HelmetMaterials[1] = other;
  HelmetMaterialCount = 2;
  const int count = MaterialCount();
  UpdateHelmetEnvironment();
  EXPECT_EQ(HelmetMaterials[0], shared);
  EXPECT_EQ(shared->secondTexture, environment);
  EXPECT_EQ(CreateMaterial(&after, 0, 1, 0, 1, environment), shared);
  EXPECT_EQ(HelmetMaterials[1], existing);
  EXPECT_EQ(MaterialCount(), count);
  HelmetSkin skin;
  skin.environmentMaterial = other;
  HelmetSkin::UpdateEnvironment(&skin);
  EXPECT_EQ(skin.environmentMaterial, existing);
  HelmetMaterialCount = 0;
  RenderEngine::FreeAllMaterials(0);
}

TEST_F(HelmetTest, NoHelmetFileNoHelmet) {
  LoadHelmetModel();
  EXPECT_EQ(HelmetModel, nullptr);
  EXPECT_EQ(HelmetEngineMesh, nullptr);
  EXPECT_EQ(HelmetMeshes[0], nullptr);
}

}  // namespace
