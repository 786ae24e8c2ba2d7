// Made textures on the recording backend: plate slots, the plate pictures
// as the software filler draws them, menu pictures, and the kit's effect
// pictures found without a complaint.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "core/app.h"
#include "core/config.h"
#include "core/messages.h"
#include "core/colours.h"
#include "graphics/font.h"
#include "graphics/madetextures.h"
#include "graphics/material.h"
#include "graphics/renderengine.h"
#include "graphics/text.h"
#include "graphics/texture.h"
#include "platform/recordinggraphics.h"
#include "state/gamestate.h"
#include "tools/datakit/datakit.h"
#include "tools/datakit/fontwriter.h"
#include "tools/testing/devicerig.h"
#include "tools/testing/kitfont.h"
#include "tools/testing/testutil.h"

namespace {

// Each fixture test begins with fresh recording graphics, default settings, the kit font and no
// message lines, and calls CreateSpecialTextures before it looks up a plate, picture or material.
// Results are read back from shared globals such as PlateSlots, PlateMaterials and MenuPicture.
// Complaints are checked by counting the non-empty entries of CurrentLines that contain a given
// text, so counts add up until ClearMessageLines is called. Plate pictures are checked by drawing
// the same surface into memory and comparing its texels with the recorded texture.
int LinesWith(const char* text) {
  int n = 0;
  for (const MessageLine& line : CurrentLines)
    if (line.text[0] && strstr(line.text, text)) ++n;
  return n;
}

class MadeTexturesTest : public ::testing::Test {
 protected:
  // The scale set here is the one the wide-plate test returns to after measuring. The state must
  // be GAME_MENUS because background pictures are refused while racing. Messages are cleared last
  // so that lines left by device start do not enter a test's counts.
  void SetUp() override {
    std::filesystem::create_directories("data/pic");
    ASSERT_TRUE(LoadKitFont());
    InitNamedColours();
    UseFreshRecordingGraphics();
    SetConfigDefaults();
    TextScale = 0.95f;
    ASSERT_TRUE(StartWindowlessDevice());
    GameState = GAME_MENUS;
    ClearMessageLines();
  }
  void TearDown() override {
    CloseRecordingDevice();
    FreeFont();
  }
  // As a member it is constructed before SetUp creates data/pic and destroyed only after TearDown
  // has run.
  TempFolder folder;
};

TEST_F(MadeTexturesTest, OnePlateTextIsSharedAndTheTwentyFifthTakesSlotZero) {
  ASSERT_EQ(CreateSpecialTextures(), 1);
  EXPECT_EQ(GetPlateHandle("ZVR 0001"), 0);
  EXPECT_EQ(GetPlateHandle("ZVR 0001"), 0);
  EXPECT_EQ(PlateSlots[0].references, 2);
  // A release lowers the count from 2 to 1 but leaves the text in its slot, since another holder
  // still uses it.
  ReleasePlateHandle(0);
  EXPECT_EQ(PlateSlots[0].references, 1);
  EXPECT_EQ(memcmp(PlateSlots[0].text, "ZVR 0001", 8), 0);
  ASSERT_NE(PlateMaterials[0], nullptr);
  EXPECT_EQ(FindSpecialTexture("s_plate"), PlateMaterials[0]);

  // A text of 8 characters is taken whole, without a terminating zero.
  char nine[] = "ABCDEFGHX";
  EXPECT_EQ(GetPlateHandle(nine), 1);
  EXPECT_EQ(GetPlateHandle("ABCDEFGH"), 1);

  for (int i = 2; i < 24; ++i) {
    char text[16];
    // One letter and seven padded digits give exactly 8 characters, such as P0000002, so each text
    // differs within the compared length and takes a new slot. Slots 0 and 1 are already in use,
    // so the loop fills 2 to 23.
    snprintf(text, sizeof text, "P%07d", i);
    EXPECT_EQ(GetPlateHandle(text), i);
  }
  EXPECT_EQ(PlateMaterials[5] != nullptr, true);
  EXPECT_EQ(LinesWith("GetPlateHandle failed"), 0);
  // All 24 slots are held, so the new text falls back to slot 0 with one complaint. That slot
  // still gains a reference, going from 1 to 2, which keeps a later release of the returned handle
  // balanced.
  EXPECT_EQ(GetPlateHandle("ONE MORE"), 0);
  EXPECT_EQ(LinesWith("GetPlateHandle failed"), 1);
  EXPECT_EQ(PlateSlots[0].references, 2);

  // Releasing outside the table or below zero changes nothing.
  for (int slot : {-1, 24, 1000}) ReleasePlateHandle(slot);
  EXPECT_EQ(LinesWith("ReleasePlateHandle failed"), 3);
  // The count is forced to zero to reach the refusal for a slot that is in range but unheld. The
  // message total then goes from 3 to 4, because lines are not cleared in between.
  PlateSlots[3].references = 0;
  ReleasePlateHandle(3);
  EXPECT_EQ(PlateSlots[3].references, 0);
  EXPECT_EQ(LinesWith("ReleasePlateHandle failed"), 4);
}

// Columns of the band of plate k that hold any dark pixel.
void DarkColumns(const std::vector<uint16_t>& surface, int k, int* first, int* last) {
  *first = 512;
  *last = -1;
  // Each plate owns 128 rows of the 512, so plate 1 is scanned from row 128 to 254; the band's
  // last row is left out. Any texel that is not pure white counts as dark. An all-white band
  // leaves first at 512 and last at -1.
  for (int y = 128 * k; y < 128 * k + 127; ++y)
    for (int x = 0; x < 512; ++x)
      if (surface[(size_t)y * 512 + x] != PackColour16(255, 255, 255)) {
        if (x < *first) *first = x;
        if (x > *last) *last = x;
      }
}

TEST_F(MadeTexturesTest, AWidePlateIsShrunkTo19Units) {
  ASSERT_EQ(CreateSpecialTextures(), 1);
  GetPlateHandle("WWWWWWWW");
  GetPlateHandle("1");
  // The width is measured at scale 1 to prove that the text really exceeds 1.9 units; otherwise
  // the shrinking would not be exercised. The scale is put back before drawing.
  TextScale = 1.0f;
  ASSERT_GT(TextWidth("WWWWWWWW", 0.453125f, 0), 1.9f);
  TextScale = 0.95f;
  std::vector<uint16_t> surface(512 * 512);
  DrawPlateSurface(0, surface.data());
  int first, last;
  DarkColumns(surface, 0, &first, &last);
  // 1.9 units of the 2 across are 486 pixels, centred.
  EXPECT_NEAR(last + 1 - first, 486, 8);
  // The middle comes from the outer dark columns: 13 to 498 would be 486 wide with its centre at
  // (13 + 498 + 1) / 2 = 256.
  EXPECT_NEAR((first + last + 1) / 2, 256, 3);
  DarkColumns(surface, 1, &first, &last);
  // The single character shares the surface with the wide text yet stays narrow, so the fitting is
  // done per plate.
  EXPECT_LT(last - first, 80);
  EXPECT_NEAR((first + last + 1) / 2, 256, 6);
}

TEST_F(MadeTexturesTest, PlateColoursFollowTheEscapesTexelForTexel) {
  ASSERT_EQ(CreateSpecialTextures(), 1);
  ASSERT_EQ(GetPlateHandle("^1AB^8CD"), 0);
  // Taking a handle for a new text only marks the picture as pending. RenderPendingNumberPlates
  // draws it and clears the mark, so the texture may be compared only after that call.
  EXPECT_EQ(PlateRebuild[0], 1);
  RenderPendingNumberPlates();
  EXPECT_EQ(PlateRebuild[0], 0);

  // The surface as the filler draws it, unpacked and halved twice.
  std::vector<uint16_t> surface(512 * 512);
  DrawPlateSurface(0, surface.data());
  std::vector<uint8_t> rgba(512 * 512 * 4);
  int red = 0, black = 0;
  for (int i = 0; i < 512 * 512; ++i) {
    int r, g, b;
    UnpackColour565(surface[(size_t)i], &r, &g, &b);
    rgba[4 * (size_t)i] = (uint8_t)r;
    rgba[4 * (size_t)i + 1] = (uint8_t)g;
    rgba[4 * (size_t)i + 2] = (uint8_t)b;
    rgba[4 * (size_t)i + 3] = 255;
    int x = i % 512;
    // Green and blue must be exactly zero, so texels blended with the white ground are not
    // counted. Two letters stand on each side of the centre, which puts red in the left half and
    // black in the right, with 6 columns of tolerance for black.
    if (r > 200 && g == 0 && b == 0) {
      ++red;
      EXPECT_LT(x, 256) << "red only before ^8";
    }
    if (r == 0 && g == 0 && b == 0) {
      ++black;
      EXPECT_GE(x, 250) << "black only after ^8";
    }
  }
  // The floors keep the position checks above from passing merely because no coloured texel was
  // found.
  EXPECT_GT(red, 500);
  EXPECT_GT(black, 500);
  // HalveImage works in place and returns the new side: 512 becomes 256, then 128, the size of the
  // plate texture. Halving is done on 8-bit channels and packing to 16 bits comes last; rounding
  // in another order could break the exact match.
  int side = HalveImage(rgba.data(), 512, 0);
  side = HalveImage(rgba.data(), side, 0);
  ASSERT_EQ(side, 128);

  Texture* plate = PlateMaterials[0]->texture;
  ASSERT_NE(plate, nullptr);
  ASSERT_EQ(plate->width, 128);
  ASSERT_EQ(plate->format, (uint32_t)FMT_R5G6B5);
  void* bits;
  int pitch;
  ASSERT_EQ(plate->texture->LockRect(0, 0, &bits, &pitch, LOCK_READONLY), GFX_OK);
  int differ = 0;
  for (int y = 0; y < 128; ++y)
    for (int x = 0; x < 128; ++x) {
      // The pitch is in bytes, so the row is found with a byte pointer before the cast to 16-bit
      // texels.
      uint16_t got = ((const uint16_t*)((const uint8_t*)bits + (size_t)y * pitch))[x];
      const uint8_t* p = &rgba[((size_t)y * 128 + x) * 4];
      if (got != PackColour565(p[0], p[1], p[2])) ++differ;
    }
  plate->texture->UnlockRect(0, 0);
  EXPECT_EQ(differ, 0);

  // The alpha picture: opaque where the plate has no red.
  Texture* alpha = PlateAlphaMaterials[0]->texture;
  EXPECT_EQ(alpha->format, (uint32_t)FMT_A1R5G5B5);
  EXPECT_EQ(alpha->alphaRef, 128);
}

TEST_F(MadeTexturesTest, MenuPicturesAreKeptByNameWithoutCase) {
  std::vector<unsigned char> rgb(64 * 48 * 3, 128);
  ASSERT_EQ(WriteJpeg("data/pic/bkg_entry.jpg", 64, 48, rgb.data(), 90), 1);
  ASSERT_EQ(CreateSpecialTextures(), 1);
  SetBackgroundPicture("entry");
  ASSERT_NE(MenuPicture, nullptr);
  Material* first = MenuPicture;
  // The count is taken after the first load, so an unchanged count proves that the second spelling
  // reused the kept picture and created no texture.
  int textures = SysCountRecorded(REC_CREATE_TEXTURE);
  SetBackgroundPicture("ENTRY");
  EXPECT_EQ(MenuPicture, first);
  EXPECT_EQ(SysCountRecorded(REC_CREATE_TEXTURE), textures);
  // A picture that is not there leaves none.
  SetBackgroundPicture("nowhere");
  EXPECT_EQ(MenuPicture, nullptr);
  SetBackgroundPicture("entry");
  EXPECT_NE(MenuPicture, nullptr);
  SetBackgroundPicture(nullptr);
  EXPECT_EQ(MenuPicture, nullptr);
  // Only in the menus.
  GameState = GAME_RACING;
  // The file exists and loaded a moment ago, so only the game state can explain the missing
  // picture.
  SetBackgroundPicture("entry");
  EXPECT_EQ(MenuPicture, nullptr);
}

TEST_F(MadeTexturesTest, TheKitsPicturesAreAllFound) {
  // The result is not asserted because the pictures do not exist yet. The second call below, once
  // they are written, must find them all, so a failed first attempt may not stick.
  CreateSpecialTextures();
  EXPECT_GT(LinesWith("Can't open :"), 0);  // an empty data folder

  ClearMessageLines();
  std::string error;
  ASSERT_EQ(WriteDefaultPictures("data/pic", &error), 1) << error;
  ASSERT_EQ(CreateSpecialTextures(), 1);
  EXPECT_EQ(LinesWith("Can't open :"), 0);
  for (Material* m : {PlainWhiteMaterial, PlainBlackMaterial, RaceLineMaterial, TyreMaterial, DustMaterial,
                      ButtMaterial, SmallBallMaterial, LogoMaterial, SharedLightMaterial, DefaultSkyMaterial,
                      MirrorMaterial, ClockMaterials[0], ClockMaterials[1], ClockMaterials[2]}) {
    ASSERT_NE(m, nullptr);
    ASSERT_NE(m->texture, nullptr);
    EXPECT_NE(m->texture->texture, nullptr);
  }
  for (Material* leaf : LeafMaterials) EXPECT_EQ(leaf->texture->alphaRef, 128);
  EXPECT_EQ(LogoMaterial->texture->format, (uint32_t)FMT_A8R8G8B8);
  EXPECT_EQ(LogoMaterial->texture->levels, 1);
  ASSERT_NE(DefaultEnvironmentMap, nullptr);
  EXPECT_EQ(ShineMaterial->secondTexture, DefaultEnvironmentMap);
  EXPECT_EQ(FindSpecialTexture("s_mirr"), MirrorMaterial);
  EXPECT_EQ(FindSpecialTexture("S_CLOCK_WHITE"), ClockMaterials[1]);
  EXPECT_EQ(FindSpecialTexture("s_clock_formula"), ClockMaterials[2]);
  EXPECT_EQ(MirrorTexture->width, 256);
  EXPECT_EQ(MirrorTexture->renderTarget, 1);
}

TEST(ModelMaterialListTest, NotesEightAtMost) {
  // This test has no fixture, so it resets the globals itself to start with an empty list.
  ResetMadeTextureGlobals();
  Material m[10] = {};
  for (int i = 0; i < 8; ++i) EXPECT_EQ(NoteModelMaterial(&m[i]), i);
  EXPECT_EQ(NoteModelMaterial(&m[8]), 0);
  EXPECT_EQ(ModelMaterialCount, 8);
  // Shortening the count makes only the first two entries live. m[1] is then found at 1 without
  // being added again, while m[9] is appended at 2.
  ModelMaterialCount = 2;
  EXPECT_EQ(NoteModelMaterial(&m[1]), 1);
  EXPECT_EQ(NoteModelMaterial(&m[9]), 2);
}

}  // namespace

// A skin that cannot become a texture is named with its cause: a picture
// whose header claims 65000 x 65000 texels is too large (refused before any
// texel is decoded), one that is no JPEG is damaged; only a missing one is
// "Can't open :".
TEST_F(MadeTexturesTest, ASkinThatCannotLoadIsReportedWithItsCause) {
  std::filesystem::create_directories("data/skins");
  std::vector<unsigned char> rgb(16 * 16 * 3, 200);
  ASSERT_EQ(WriteJpeg("data/skins/HEL_DEFAULT.jpg", 16, 16, rgb.data(), 90), 1);
  std::vector<unsigned char> huge = ReadWholeFile("data/skins/HEL_DEFAULT.jpg");
  size_t frame = 0;
  while (frame + 9 < huge.size() && !(huge[frame] == 0xFF && huge[frame + 1] == 0xC0)) ++frame;
  ASSERT_LT(frame + 9, huge.size());
  // In a JPEG the bytes FF C0 open the baseline frame header, followed by two length bytes and one
  // precision byte, so height starts at offset 5 and width at 7. Both are big-endian: 65000 is
  // stored as 253, 232.
  for (size_t at : {frame + 5, frame + 7}) {   // height, then width
    huge[at] = 65000 >> 8;
    huge[at + 1] = 65000 & 0xFF;
  }
  struct Case {
    const char* name;
    std::vector<unsigned char> file;   // empty: no file
    const char* line;
  };
  const Case cases[] = {
      {"HEL_DEFAULT", huge, "HEL_DEFAULT : 65000 x 65000 is larger than a texture can be"},
      {"GTL_DEFAULT", {'n', 'o', 't', ' ', 'a', ' ', 'J', 'P', 'E', 'G'}, "GTL_DEFAULT : damaged picture"},
      {"HAT_DEFAULT", {}, "Can't open : HAT_DEFAULT"},
  };
  ASSERT_EQ(CreateSpecialTextures(), 1);
  const int pathMode = TexturePathMode;
  // The mode is global, so the old value is saved above and restored after the loop.
  TexturePathMode = 1;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = std::string("data/skins/") + c.name + ".jpg";
    // Removing a file that was never written is harmless here: std::filesystem::remove just
    // returns false.
    if (c.file.empty()) std::filesystem::remove(path);
    else WriteWholeFile(path, c.file);
    ClearMessageLines();
    FindSpecialTexture(c.name);
    EXPECT_EQ(LinesWith(c.line), 1);
    // A file that exists but fails to load must not also be reported as missing.
    EXPECT_EQ(LinesWith("Can't open :"), c.file.empty() ? 1 : 0);
    // Looked up again (as for each car that wears it): a damaged file is
    // not reported twice.
    if (!c.file.empty()) {
      FindSpecialTexture(c.name);
      EXPECT_EQ(LinesWith(c.line), 1);
    }
  }
  TexturePathMode = pathMode;
}
