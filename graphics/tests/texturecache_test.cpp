// The texture cache and texture files on the recording graphics backend:
// .raw images and their alpha companions, the compressed copies in data\dds,
// JPEG and DDS files, images in memory, release and restore around a reset,
// and what the device's capabilities allow.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "core/config.h"
#include "core/log.h"
#include "core/remotename.h"
#include "graphics/devicecaps.h"
#include "graphics/ddsfile.h"
#include "graphics/renderengine.h"
#include "graphics/texture.h"
#include "platform/recordinggraphics.h"
#include "tools/datakit/datakit.h"
#include "tools/testing/devicerig.h"
#include "tools/testing/testutil.h"

namespace {

// Writes small picture files into a temporary folder, loads them through the texture cache on a
// recording graphics backend, and checks the records, texels and log lines that result. A load
// normally goes through GetTexture; ResolveTexturePath and LoadRawImage are called where the
// result code matters. Texels locks a loaded texture and turns its format into plain RGBA bytes,
// which ExpectTexel compares with a tolerance suited to the compression. The cache and its
// settings are globals shared by all of this, so a test sets them before loading and frees the
// cached textures when the same name must be read from disk again.
class TextureTest : public ::testing::Test {
 protected:
  // The backend and the configuration are reset before the device starts, so the device comes up
  // on default settings. A fatal failure in StartDevice keeps the test body from running.
  void SetUp() override {
    UseFreshRecordingGraphics();
    SetConfigDefaults();
    StartDevice();
    std::filesystem::create_directories("data/pic");
    std::filesystem::create_directories("data/dds");
    std::filesystem::create_directories("data/skins");
  }
  void TearDown() override {
    CloseRecordingDevice();
  }
  // Separate from SetUp because some tests reset the engine's globals and start a second device. A
  // failed ASSERT returns from this helper only, not from the test that called it.
  void StartDevice() {
    ASSERT_TRUE(StartWindowlessDevice());
  }
  // Level 0 (face 0 unless given) of a loaded texture as red, green, blue,
  // alpha texels, whatever its format.
  std::vector<uint8_t> Texels(Texture* t, int face = 0) {
    // The read-only lock lasts until the UnlockRect at the end; nothing in between returns early,
    // so lock and unlock stay paired.
    void* bits = nullptr;
    int pitch = 0;
    EXPECT_EQ(t->texture->LockRect(face, 0, &bits, &pitch, LOCK_READONLY), GFX_OK);
    GfxSurfaceDesc d = t->texture->LevelDesc(0);
    const uint8_t* b = (const uint8_t*)bits;
    std::vector<uint8_t> out;
    bool blocks = d.format == FMT_DXT1 || d.format == FMT_DXT3;
    // Compressed formats are decoded in one call, and the loop below is then skipped by its
    // !blocks condition. A format that is neither compressed, four bytes wide nor A4R4G4B4 adds a
    // failure per texel and leaves the result empty.
    if (blocks) out = DecodeDxt(b, d.width, d.height, d.format == FMT_DXT3);
    for (int i = 0; !blocks && i < d.width * d.height; ++i) {
      if (GfxFormatBytes(d.format) == 4) {
        // A 32-bit texel lies in memory as blue, green, red, alpha, so the bytes are picked in the
        // order 2, 1, 0, 3.
        out.insert(out.end(), {b[i * 4 + 2], b[i * 4 + 1], b[i * 4], b[i * 4 + 3]});
        continue;
      }
      // Two bytes make one value, low byte first. Each 4-bit channel is multiplied by 17 to span 0
      // to 255: 15 becomes 255 and 8 becomes 136.
      unsigned v = b[i * 2] | b[i * 2 + 1] << 8;
      if (d.format == FMT_A4R4G4B4)
        out.insert(out.end(), {(uint8_t)(((v >> 8) & 15) * 17), (uint8_t)(((v >> 4) & 15) * 17), (uint8_t)((v & 15) * 17),
                               (uint8_t)((v >> 12) * 17)});
      else
        ADD_FAILURE() << "format " << d.format;
    }
    t->texture->UnlockRect(face, 0);
    return out;
  }
  // Built before SetUp and destroyed after TearDown, so the picture files exist for as long as the
  // device does.
  TempFolder folder;
};

void ExpectTexel(const std::vector<uint8_t>& texels, int index, int r, int g, int b, int tolerance) {
  // Index counts texels, not bytes. The ASSERT leaves this function before a vector that is too
  // short, such as the empty one Texels returns for an unknown format, is read past its end. Alpha
  // is not compared here.
  ASSERT_GE(texels.size(), (size_t)index * 4 + 4);
  EXPECT_NEAR(texels[(size_t)index * 4], r, tolerance) << "texel " << index;
  EXPECT_NEAR(texels[(size_t)index * 4 + 1], g, tolerance) << "texel " << index;
  EXPECT_NEAR(texels[(size_t)index * 4 + 2], b, tolerance) << "texel " << index;
}

TEST_F(TextureTest, RawImagesTheirSizesAndAlphaCompanions) {
  // 196608 is 256 * 256 * 3, so the side of 256 follows from the file's size alone. One byte more
  // is no square RGB picture, and the lookup gives the shared fallback record without leaving one
  // under the name "bad".
  WriteWholeFile("data/pic/wall.raw", std::vector<unsigned char>(196608, 0x40));
  WriteWholeFile("data/pic/bad.raw", std::vector<unsigned char>(196609, 0x40));
  TextureUseDdsFolder = 0;
  Texture* wall = GetTexture("WALL", FMT_UNKNOWN);
  EXPECT_EQ(wall->width, 256);
  EXPECT_EQ(FindCachedTexture("wall"), wall);  // names without case
  EXPECT_EQ(GetTexture("bad", FMT_UNKNOWN), FindCachedTexture(""));
  EXPECT_EQ(FindCachedTexture("bad"), nullptr);
  // A name longer than a record holds still finds the one record it made.
  const char* longName = "a_name_longer_than_a_record_holds";
  // Three bytes are a whole picture of 1 x 1. The unchanged TextureCount below shows that the
  // second request matched the stored name instead of adding another record.
  WriteWholeFile(std::string("data/pic/") + longName + ".raw", std::vector<unsigned char>(3, 0x40));
  Texture* first = GetTexture(longName, FMT_UNKNOWN);
  int count = TextureCount();
  EXPECT_EQ(GetTexture(longName, FMT_UNKNOWN), first);
  EXPECT_EQ(TextureCount(), count);

  // Both pictures are 4 x 4: three bytes per texel for the colour, one for the alpha. Only texel 0
  // is opaque.
  std::vector<unsigned char> colour(16 * 3, 200), alpha(16, 0);
  alpha[0] = 255;
  WriteWholeFile("data/pic/leaf.raw", colour);
  WriteWholeFile("data/pic/leafATEST.raw", alpha);
  WriteWholeFile("data/pic/glassALPHA.raw", alpha);
  // The name asked for is the alpha file's; the colour comes from leaf.raw, the same name without
  // its suffix. The average of 200 shows that the colour file was read, as a missing one would
  // give 255.
  Texture* leaf = GetTexture("leafATEST", FMT_UNKNOWN);
  EXPECT_EQ(leaf->format, (uint32_t)FMT_A1R5G5B5);
  EXPECT_EQ(leaf->alphaRef, 128);
  EXPECT_EQ(leaf->average[0], 200);
  // No colour file: white, with the alpha file's alpha.
  Texture* glass = GetTexture("glassALPHA", FMT_UNKNOWN);
  EXPECT_EQ(glass->format, (uint32_t)FMT_A4R4G4B4);
  EXPECT_EQ(glass->alphaRef, 0);
  EXPECT_EQ(glass->average[0], 255);
  std::vector<uint8_t> texels = Texels(glass);
  // White survives the 4-bit format exactly, 15 * 17 being 255, so no tolerance is needed. Bytes 3
  // and 7 are the alpha of texels 0 and 1.
  ExpectTexel(texels, 0, 255, 255, 255, 0);
  EXPECT_EQ(texels[3], 255);
  EXPECT_EQ(texels[7], 0);

  // Suffixes match in either case, and the expected flags differ for each of the four. A name that
  // consists of nothing but the suffix counts as a plain picture.
  struct Suffix {
    const char* name;
    int bits, tested, single;
  } suffixes[] = {{"xATEST.raw", 1, 1, 0}, {"xalp15.RAW", 1, 0, 0}, {"xALP24.raw", 8, 0, 1}, {"xALPHA.raw", 4, 0, 0},
                  {"x.raw", 0, 0, 0},      {"ATEST.raw", 0, 0, 0},  {"ALPHA.raw", 0, 0, 0}};
  for (const Suffix& s : suffixes) {
    int bits, tested, single;
    RawSuffixFlags(s.name, &bits, &tested, &single);
    EXPECT_EQ(bits, s.bits) << s.name;
    EXPECT_EQ(tested, s.tested) << s.name;
    EXPECT_EQ(single, s.single) << s.name;
  }
}

TEST_F(TextureTest, AnImageInMemoryIsHalvedUntilItFits) {
  const int side = 8192;
  // The picture takes 8192 * 8192 * 4 bytes, 256 MB. No x.raw is written, so a successful load can
  // only have taken its pixels from MemoryImage.
  std::vector<uint8_t> big((size_t)side * side * 4, 0);
  for (size_t i = 0; i < big.size(); i += 4) big[i] = 0x60;
  MemoryImageSide = side;
  MemoryImage = big.data();
  uint8_t* image = nullptr;
  int got = 0, bits, tested, single;
  uint8_t average[4];
  ASSERT_EQ(LoadRawImage(&image, "x.raw", &got, &bits, &tested, &single, 1024, 0, average), 0);
  // 8192 becomes 4096, 2048 and then 1024, the limit passed in. Averaging equal texels changes
  // nothing, so the first byte is still 0x60.
  EXPECT_EQ(got, 1024);  // three halvings
  EXPECT_EQ(image[0], 0x60);
  // The loaded image belongs to the caller. MemoryImage is cleared as well because it points into
  // a local vector that is gone when the test returns.
  DeleteBlock(image);
  MemoryImageSide = 0;
  MemoryImage = nullptr;
}

TEST_F(TextureTest, AlphaWeightedHalvingKeepsTheColourOfOpaqueTexels) {
  // One opaque red texel and three transparent blue ones. Weighted by alpha, the blue counts for
  // nothing and red stays 255; a plain average would give red 63 and blue 191. Alpha itself is
  // averaged plainly: 255 / 4 is 63. The result is written over the start of the same array.
  uint8_t image[16] = {255, 0, 0, 255, 0, 0, 255, 0, 0, 0, 255, 0, 0, 0, 255, 0};
  EXPECT_EQ(HalveImage(image, 2, 1), 1);
  EXPECT_EQ(image[0], 255);
  EXPECT_EQ(image[2], 0);
  EXPECT_EQ(image[3], 63);
}

TEST_F(TextureTest, ARawImageIsConvertedOnceAndLoadedCompressedAtHalfSize) {
  // Left half one colour, right half another, in blocks of four.
  std::vector<unsigned char> raw;
  // The colours meet at column 32, a multiple of four, so no 4 x 4 DXT block holds both. What
  // difference remains comes from rounding the block's colours, which the tolerance of 8 below
  // allows for.
  for (int i = 0; i < 64 * 64; ++i) {
    bool left = i % 64 < 32;
    raw.insert(raw.end(), {left ? (unsigned char)0xF8 : (unsigned char)0x20, 0x80, left ? (unsigned char)0x10 : (unsigned char)0xE0});
  }
  WriteWholeFile("data/pic/road.raw", raw);
  TextureCompress = 1;
  Texture* road = GetTexture("road", FMT_UNKNOWN);
  ASSERT_TRUE(std::filesystem::exists("data/dds/road.dds"));
  EXPECT_EQ(road->format, (uint32_t)FMT_DXT1);
  std::vector<uint8_t> texels = Texels(road);
  ExpectTexel(texels, 0, 0xF8, 0x80, 0x10, 8);
  ExpectTexel(texels, 63, 0x20, 0x80, 0xE0, 8);

  // The cache is emptied and the .raw file removed, so the second load can only come from
  // data/dds/road.dds. With halfTexRes on, its side of 64 becomes 32, and texels 0 and 31 are the
  // two ends of the first row.
  ResetRenderEngineGlobals();
  StartDevice();
  std::filesystem::remove("data/pic/road.raw");
  Config.halfTexRes = 1;
  road = GetTexture("road", FMT_UNKNOWN);
  EXPECT_EQ(road->width, 32);
  EXPECT_EQ(road->format, (uint32_t)FMT_DXT1);
  texels = Texels(road);
  ExpectTexel(texels, 0, 0xF8, 0x80, 0x10, 8);
  ExpectTexel(texels, 31, 0x20, 0x80, 0xE0, 8);
  EXPECT_GT(road->texture->LevelCount(), 1);  // mips built here

  // A copy of side 16 keeps its size under "Half Tex Res".
  std::vector<uint8_t> small(16 * 16 * 4, 255);
  ASSERT_EQ(WriteDdsPicture("data/dds/tiny.dds", 16, small.data(), 0, FMT_DXT1, 1), 1);
  EXPECT_EQ(GetTexture("tiny", FMT_UNKNOWN)->width, 16);
}

TEST_F(TextureTest, DdsFilesMadeByTheKitLoadAsCubeTextures) {
  // Six faces of one colour each; the plain picture is the first face alone.
  const uint8_t colours[6][3] = {{255, 0, 0}, {0, 255, 0}, {0, 0, 255}, {255, 255, 0}, {0, 255, 255}, {255, 0, 255}};
  std::vector<uint8_t> faces;
  for (auto& c : colours)
    for (int i = 0; i < 16 * 16; ++i) faces.insert(faces.end(), {c[0], c[1], c[2], 255});
  ASSERT_EQ(WriteDdsPicture("data/pic/plain.dds", 16, faces.data(), 0, FMT_A8R8G8B8, 0), 1);
  ASSERT_EQ(WriteDdsPicture("data/pic/sky_E.dds", 16, faces.data(), 1, FMT_DXT3, 1), 1);

  // A plain DDS picture is held as a cube texture too: only the first face was written, yet face 5
  // shows its red. Five levels are the sides 16, 8, 4, 2 and 1.
  Texture* plain = GetTexture("plain.dds", FMT_UNKNOWN);
  ASSERT_NE(plain->texture, nullptr);
  EXPECT_EQ(plain->cube, 1);
  EXPECT_EQ(plain->texture->IsCube(), 1);
  EXPECT_EQ(plain->texture->LevelCount(), 5);
  ExpectTexel(Texels(plain, 5), 0, 255, 0, 0, 0);

  Texture* cube = GetTexture("SKY_E.DDS", FMT_UNKNOWN);
  ASSERT_NE(cube->texture, nullptr);
  EXPECT_EQ(cube->format, (uint32_t)FMT_DXT3);
  EXPECT_EQ(cube->texture->LevelCount(), 1);
  // Texel 17 is row 1, column 1 of a face 16 wide. The channels are all 0 or 255, which DXT
  // colours hold exactly, so the tolerance is 0 even for DXT3.
  for (int f = 0; f < 6; ++f) ExpectTexel(Texels(cube, f), 17, colours[f][0], colours[f][1], colours[f][2], 0);

  // The signature is right but the file ends long before a DDS header does. The call reports -3
  // and still hands out the fallback record, so the caller gets a record either way.
  WriteWholeFile("data/pic/broken.dds", {'D', 'D', 'S', ' ', 1, 2, 3});
  Texture* broken = nullptr;
  EXPECT_EQ(ResolveTexturePath("broken.dds", FMT_UNKNOWN, &broken), -3);
  EXPECT_EQ(broken, FindCachedTexture(""));
}

// The same picture with the dds folder off (the given format) and on (DXT1).
TEST_F(TextureTest, JpegFilesMadeByTheStandardToolLoadWithTheirTexels) {
  // A 16 x 16 picture of four 8 x 8 quadrants, as a PPM compressed by cjpeg
  // without chroma subsampling.
  const uint8_t quadrant[4][3] = {{0xC8, 0x40, 0x20}, {0x20, 0xC8, 0x40}, {0x40, 0x20, 0xC8}, {0xF0, 0xF0, 0xF0}};
  std::string ppm = "P6\n16 16\n255\n";
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x < 16; ++x) ppm.append((const char*)quadrant[(y / 8) * 2 + x / 8], 3);
  WriteWholeFile("in.ppm", std::vector<unsigned char>(ppm.begin(), ppm.end()));
  // Needs cjpeg on the path. Each quadrant fills exactly one 8 x 8 JPEG block, so no block mixes
  // colours and the uncompressed load can be held to a tolerance of 2.
  ASSERT_EQ(system("cjpeg -quality 100 -sample 1x1 in.ppm > data/pic/sky.jpg"), 0);
  struct Mode {
    int ddsFolder;
    uint32_t format;
    int tolerance;
  } modes[] = {{0, FMT_A8R8G8B8, 2}, {1, FMT_DXT1, 10}};
  for (const Mode& m : modes) {
    SCOPED_TRACE(m.ddsFolder);
    // Without this the second pass would get the record cached under sky.jpg by the first and
    // never use the dds folder.
    RenderEngine::FreeAllTextures(1);
    TextureUseDdsFolder = m.ddsFolder;
    TextureCompress = 1;
    Texture* sky = GetTexture("sky.jpg", FMT_A8R8G8B8);
    ASSERT_EQ(sky->width, 16);
    EXPECT_EQ(sky->format, m.format);
    std::vector<uint8_t> texels = Texels(sky);
    for (int q = 0; q < 4; ++q) {
      // The texel near the middle of quadrant q, away from the edges. For q = 3 it is row 12,
      // column 12: 12 * 16 + 12 = 204.
      int at = (q / 2 * 8 + 4) * 16 + q % 2 * 8 + 4;
      ExpectTexel(texels, at, quadrant[q][0], quadrant[q][1], quadrant[q][2], m.tolerance);
    }
  }
}

TEST_F(TextureTest, AJpegTooLargeForTheDeviceIsDecodedAtAScaleThatFits) {
  std::vector<unsigned char> rgb((size_t)256 * 64 * 3, 0x80);
  ASSERT_EQ(WriteJpeg("data/pic/wide.jpg", 256, 64, rgb.data(), 90), 1);
  TextureUseDdsFolder = 0;
  // 256 x 64 has to shrink to a quarter to fit a side of 64, which gives 64 x 16 and keeps the
  // proportions.
  MaxTextureSize = 64;
  Texture* wide = GetTexture("wide.jpg", FMT_UNKNOWN);
  EXPECT_EQ(wide->width, 64);
  EXPECT_EQ(wide->height, 16);
  RenderEngine::FreeAllTextures(1);
  MaxTextureSize = 16;  // an eighth is 32 wide: refused
  EXPECT_EQ(GetTexture("wide.jpg", FMT_UNKNOWN), FindCachedTexture(""));
}

// A JPEG's sides in its frame header (baseline or progressive) set to w x h.
void ClaimJpegSize(std::vector<unsigned char>* bytes, int w, int h) {
  // The height comes before the width, each high byte first, starting five bytes after the marker:
  // 30000 is stored as 0x75, 0x30. The loop's bound keeps i + 8 inside the file. Only the first
  // frame header is changed; the picture data stays that of the small image.
  for (size_t i = 0; i + 9 < bytes->size(); ++i)
    if ((*bytes)[i] == 0xFF && ((*bytes)[i + 1] == 0xC0 || (*bytes)[i + 1] == 0xC2)) {
      (*bytes)[i + 5] = (unsigned char)(h >> 8), (*bytes)[i + 6] = (unsigned char)h;
      (*bytes)[i + 7] = (unsigned char)(w >> 8), (*bytes)[i + 8] = (unsigned char)w;
      return;
    }
  ADD_FAILURE() << "no frame header";
}

// A file of a few hundred bytes that claims 30000 x 30000 is refused from its
// header, whole or cut, baseline or progressive: the loader's result and its
// line in deb.log, before libjpeg is asked for the picture.
TEST_F(TextureTest, AJpegClaimingMoreThanATextureCanBeIsRefusedFromItsHeader) {
  std::vector<unsigned char> rgb((size_t)16 * 16 * 3, 0x60);
  ASSERT_EQ(WriteJpeg("small.jpg", 16, 16, rgb.data(), 90), 1);
  ASSERT_EQ(system("jpegtran -progressive small.jpg > progressive.jpg"), 0);
  TextureUseDdsFolder = 0;
  for (const char* source : {"small.jpg", "progressive.jpg"}) {
    std::vector<unsigned char> huge = ReadWholeFile(source);
    ASSERT_LT(huge.size(), 1024u);
    ClaimJpegSize(&huge, 30000, 30000);
    // Cut a few bytes into the picture's data, its headers whole.
    size_t scan = 0;
    // Finds the start-of-scan marker. Zero can mean "not found" because a JPEG begins with a
    // different marker. A scan header for three components takes 14 bytes, so keeping 16 leaves
    // two bytes of picture data.
    for (size_t i = 0; i + 1 < huge.size() && !scan; ++i)
      if (huge[i] == 0xFF && huge[i + 1] == 0xDA) scan = i;
    ASSERT_GT(scan, 0u);
    std::vector<unsigned char> cut(huge.begin(), huge.begin() + (long)scan + 16);
    for (const auto& file : {huge, cut}) {
      SCOPED_TRACE(std::string(source) + (file.size() == huge.size() ? " whole" : " cut"));
      // Log and cache are both cleared for each file; otherwise a line or a record left by the
      // previous round could satisfy the checks.
      DeleteLog();
      WriteWholeFile("data/pic/huge.jpg", file);
      RenderEngine::FreeAllTextures(1);
      Texture* out = nullptr;
      EXPECT_EQ(ResolveTexturePath("huge.jpg", FMT_UNKNOWN, &out), -3);
      EXPECT_EQ(out, FindCachedTexture(""));
      EXPECT_NE(ReadTextFile("deb.log").find("JPEG : data\\pic\\huge.jpg : 30000 x 30000 is larger than a texture can be"),
                std::string::npos)
          << ReadTextFile("deb.log");
    }
  }
  // One side too large is enough.
  std::vector<unsigned char> wide = ReadWholeFile("small.jpg");
  // The height stays at 16, so only the width can cause the refusal.
  ClaimJpegSize(&wide, 4097, 16);
  WriteWholeFile("data/pic/wide.jpg", wide);
  EXPECT_EQ(GetTexture("wide.jpg", FMT_UNKNOWN), FindCachedTexture(""));
}

// A cut file within the limits loads what it holds; libjpeg's warning goes to
// deb.log.
TEST_F(TextureTest, ACutJpegLoadsWithLibjpegsWarningInTheLog) {
  std::vector<unsigned char> rgb((size_t)64 * 64 * 3);
  // A varied pattern keeps the compressed data long, so that cutting the file in half falls in the
  // picture and not in its headers. The width is therefore still read as 64.
  for (size_t i = 0; i < rgb.size(); ++i) rgb[i] = (unsigned char)(i * 7);
  ASSERT_EQ(WriteJpeg("whole.jpg", 64, 64, rgb.data(), 90), 1);
  std::vector<unsigned char> bytes = ReadWholeFile("whole.jpg");
  bytes.resize(bytes.size() / 2);
  WriteWholeFile("data/pic/cut.jpg", bytes);
  TextureUseDdsFolder = 0;
  DeleteLog();
  Texture* cut = GetTexture("cut.jpg", FMT_UNKNOWN);
  EXPECT_EQ(cut->width, 64);
  EXPECT_NE(ReadTextFile("deb.log").find("JPEG : data\\pic\\cut.jpg : Premature end of JPEG file"), std::string::npos)
      << ReadTextFile("deb.log");
}

TEST_F(TextureTest, RenderTargetsAreMadeAgainAfterAResetAndAFailedRestoreKeepsTheRecord) {
  Texture* target = nullptr;
  Texture* blank = nullptr;
  ASSERT_EQ(LoadBlankTexture("MIRROR", 64, 64, FMT_R5G6B5, &target, 1, 1, 0), 0);
  ASSERT_EQ(LoadBlankTexture("PAGE", 8, 8, FMT_A8R8G8B8, &blank, 0, 1, 0), 0);
  // The two textures behave differently in a reset: the render target is created again, while the
  // ordinary one must keep the very same GfxTexture.
  GfxTexture* managed = blank->texture;
  RenderEngine::ResetDevice();
  EXPECT_EQ(target->released, 0);
  ASSERT_NE(target->texture, nullptr);
  EXPECT_EQ(blank->texture, managed);

  // The device no longer takes the format: the restore fails, and the record
  // stays in the cache for its owner.
  target->format = FMT_D16;
  // Release and restore are called one by one here so that each result can be checked. After the
  // failed restore the record is still found by name, but its texture is null.
  ASSERT_EQ(RenderEngine::ReleaseTexturesForReset(), 0);
  EXPECT_EQ(RenderEngine::RestoreTexturesAfterReset(), -1);
  EXPECT_EQ(FindCachedTexture("mirror"), target);
  EXPECT_EQ(target->texture, nullptr);
  // A record made by the failed call itself is discarded.
  EXPECT_EQ(LoadBlankTexture("NEW", 8, 8, FMT_D16, &target, 1, 1, 0), -1);
  EXPECT_EQ(FindCachedTexture("NEW"), nullptr);
}

TEST_F(TextureTest, TheDeviceDecidesCompressionAndTheLargestSide) {
  struct Case {
    int maxSide;
    bool dxt3;
    int compress, halfTexRes, maxTexture;
    const char* logged;
  } cases[] = {{8192, true, 1, 0, 4096, "can use compressed tex"}, {2048, false, 0, 1, 2048, "can't use compressed tex"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.maxSide);
    ResetRenderEngineGlobals();
    SysResetRecordingGraphics();
    SetConfigDefaults();
    DeleteLog();
    // Both values start out different from what one of the cases expects, so the probe has to
    // change them. 8192 leaves the limit at 4096, while 2048 lowers it; the log names the device's
    // own figure in both cases.
    MaxTextureSize = 4096;
    TextureCompress = 0;
    RecordingAdapter& a = SysRecordingSetup().adapters[0];
    a.caps.maxTextureWidth = a.caps.maxTextureHeight = c.maxSide;
    // Takes the last entry off the adapter's format list, so this case relies on DXT3 being last
    // there. The adapter is altered before StartDevice, so the device starts with these
    // capabilities.
    if (!c.dxt3) a.textureFormats.pop_back();
    StartDevice();
    ProbeCardCaps();
    EXPECT_EQ(TextureCompress, c.compress);
    EXPECT_EQ(Config.halfTexRes, c.halfTexRes);
    EXPECT_EQ(MaxTextureSize, c.maxTexture);
    std::string log = ReadTextFile("deb.log");
    EXPECT_NE(log.find("max texture size " + std::to_string(c.maxSide)), std::string::npos) << log;
    EXPECT_NE(log.find(c.logged), std::string::npos) << log;
  }
}

TEST_F(TextureTest, HostileSkinNamesAreRefusedBeforeAnyPathIsBuilt) {
  // Empty names, path separators, colons, a double dot and control characters including 0x7F are
  // refused. Spaces, underscores and a single dot inside a name are allowed.
  for (const char* bad : {"", "../x", "a/b", "a\\b", "c:x", "a\x01", "..", "x\x7f"})
    EXPECT_EQ(IsSafeRemoteName(bad), 0) << bad;
  EXPECT_EQ(IsSafeRemoteName("QRT_My Skin"), 1);
  EXPECT_EQ(IsSafeRemoteName("a.b"), 1);

  // A picture one folder up would load if the name reached the path.
  std::vector<unsigned char> rgb(16 * 16 * 3, 0x80);
  ASSERT_EQ(WriteJpeg("data/x.jpg", 16, 16, rgb.data(), 90), 1);
  ASSERT_EQ(WriteJpeg("data/skins/QRT_ok.jpg", 16, 16, rgb.data(), 90), 1);
  // In this mode a bare name is looked up in data/skins as a .jpg, as the QRT_ok load shows. The
  // mode is a global, so it is set back to 0 at the end.
  TexturePathMode = 1;
  TextureUseDdsFolder = 0;
  EXPECT_EQ(GetTexture("..\\x", FMT_UNKNOWN), FindCachedTexture(""));
  EXPECT_EQ(GetTexture("../x", FMT_UNKNOWN), FindCachedTexture(""));
  EXPECT_EQ(GetTexture("QRT_ok", FMT_UNKNOWN)->width, 16);
  TexturePathMode = 0;
}

}  // namespace
