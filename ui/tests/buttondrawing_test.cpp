// Drawing the button list on the recording device: boxes before texts, the
// quads in few batches, thumbs, labels, and the states the overlay restores.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>

#include "core/app.h"
#include "core/config.h"
#include "core/messages.h"
#include "core/window.h"
#include "core/colours.h"
#include "graphics/engineinternal.h"
#include "graphics/font.h"
#include "graphics/frameclear.h"
#include "graphics/madetextures.h"
#include "graphics/material.h"
#include "graphics/renderengine.h"
#include "graphics/text.h"
#include "graphics/texture.h"
#include "platform/clock.h"
#include "platform/recordinggraphics.h"
#include "tools/datakit/fontwriter.h"
#include "tools/testing/devicerig.h"
#include "tools/testing/kitfont.h"
#include "tools/testing/pixelcheck.h"
#include "tools/testing/testutil.h"
#include "ui/buttons.h"
#include "ui/messagelines.h"
#include "ui/interfacecolours.h"
#include "ui/pages.h"

namespace {

constexpr int W = 640, H = 480;

struct Vertex {
  float x, y;
  uint32_t colour;
};

class ButtonDrawingTest : public ::testing::Test {
 protected:
  void SetUp() override {
    SysUseFakeClock(true, 1000);
    ASSERT_TRUE(LoadKitFont());
    InitNamedColours();
    UseFreshRecordingGraphics();
    SetConfigDefaults();
    ReadInterfaceColours();
    ResetButtonList();
    ResetMessageLines();
    ASSERT_TRUE(StartWindowlessDevice());
    ASSERT_EQ(CreateSpecialTextures(), 1);
    ResetMessageLines();   // the pictures this fixture leaves out are reported
    RenderWidth = ScreenWidth = W;
    RenderHeight = ScreenHeight = H;
    TextScale = 1.0f;
    page.Init(nullptr, nullptr, Page::DefaultKey, nullptr, 1);
    SysRecordedCalls().clear();
    SysRecordedDraws().clear();
  }
  void TearDown() override {
    MenuPicture = nullptr;
    MenuPictureShades.known = 0;
    CloseRecordingDevice();
    FreeFont();
    SysUseFakeClock(false);
  }
  // Every drawn vertex, draw by draw.
  static std::vector<std::vector<Vertex>> Draws() {
    std::vector<std::vector<Vertex>> out;
    for (const RecordedDraw& d : SysRecordedDraws()) {
      std::vector<Vertex> v;
      for (size_t at = 0; at + 20 <= d.vertices.size(); at += (size_t)d.stride) {
        Vertex x;
        memcpy(&x.x, &d.vertices[at], 4);
        memcpy(&x.y, &d.vertices[at + 4], 4);
        memcpy(&x.colour, &d.vertices[at + 16], 4);
        v.push_back(x);
      }
      out.push_back(v);
    }
    return out;
  }
  static std::vector<Vertex> OfColour(uint32_t colour) {
    std::vector<Vertex> out;
    for (const auto& d : Draws())
      for (const Vertex& v : d)
        if (v.colour == colour) out.push_back(v);
    return out;
  }
  static float Units(float px) { return px / (W / 2) - 1.0f; }
  Page page;
  TempFolder folder;
};

uint32_t Argb(uint32_t alpha, const Colour& c) { return alpha | PackColourXRGB(c.r, c.g, c.b) & 0xFFFFFF; }

// On the menus a text reads by itself where the picture behind it lets it
// and gets its ink's box where not, as opaque as the picture's shades there
// ask: the ink stands out from the box over them by 4.5 : 1 or more.
TEST_F(ButtonDrawingTest, AMenuTextGetsTheBoxThePictureBehindItAsks) {
  // The picture: white on its left half, dark grey on its right.
  constexpr int SIDE = 64, DARK = 40;
  std::vector<uint8_t> rgba((size_t)SIDE * SIDE * 4, 255);
  for (int y = 0; y < SIDE; ++y)
    for (int x = SIDE / 2; x < SIDE; ++x) memset(&rgba[((size_t)y * SIDE + x) * 4], DARK, 3);
  MeasureMenuPictureShades(rgba.data(), SIDE, SIDE, &MenuPictureShades);
  Texture* t = nullptr;
  ASSERT_EQ(LoadBlankTexture("bkg_test.jpg", 4, 4, FMT_X8R8G8B8, &t, 0, 1, 0), 0);
  MenuPicture = CreateMaterial(t, 0, 0, 1, 0, nullptr);
  const InterfaceColoursRecord& ic = InterfaceColours;
  struct Case {
    int type;
    const Colour* ink;
    bool right;             // over the dark half
    const Colour* box;      // null: none
  } cases[] = {
      {BT_LABEL, &ic.TextUnselected, false, nullptr},
      {BT_LABEL, &ic.TextUnselected, true, &ic.ButtonCol},
      {BT_LABEL, &ic.BigText, true, nullptr},
      {BT_LABEL, &ic.BigText, false, &ic.BigCol},
      {BT_TEXT_LINE, &ic.TextUnselected, true, &ic.ButtonCol},
      {BT_LABEL, &ic.TextUnavailable, false, &ic.BigCol},   // the entry that cannot be chosen
      {BT_LABEL, &ic.TextUnavailable, true, &ic.BigCol},
      {BT_TEXT, &ic.TextString, false, &ic.BigCol},
      {BT_TEXT, &ic.TextUnselected, true, &ic.ButtonCol},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "type " << c.type << (c.right ? " right" : " left") << " ink "
                                      << (int)c.ink->r);
    ClearButtons();
    SysRecordedDraws().clear();
    const float x = c.right ? 0.3f : -0.7f;
    AddButton(&page, x, -0.5f, x + 0.4f, -0.4f, 0, "Texts", c.type == BT_TEXT_LINE ? -1 : 0, 0, c.type, c.ink,
              nullptr);
    DrawInterfaceOverlay();
    std::vector<Vertex> box, anyBox;
    for (const auto& d : Draws())
      for (const Vertex& v : d) {
        const uint32_t rgb = v.colour & 0xFFFFFFu;
        if (c.box && rgb == (Argb(0, *c.box) & 0xFFFFFFu)) box.push_back(v);
        if (rgb == (Argb(0, ic.ButtonCol) & 0xFFFFFFu) || rgb == (Argb(0, ic.BigCol) & 0xFFFFFFu)) anyBox.push_back(v);
      }
    if (!c.box) {
      EXPECT_TRUE(anyBox.empty());   // the text alone
      continue;
    }
    ASSERT_EQ(box.size(), 9u * 6u);
    // The box over the picture, channel by channel as the card blends.
    const int alpha = (int)(box[0].colour >> 24), behind = c.right ? DARK : 255;
    auto blend = [&](int shift) { return ((int)(box[0].colour >> shift & 255) * alpha + behind * (255 - alpha)) / 255; };
    const uint32_t seen = (uint32_t)(blend(16) << 16 | blend(8) << 8 | blend(0));
    EXPECT_GE(ContrastRatio(PackColourXRGB(c.ink->r, c.ink->g, c.ink->b) & 0xFFFFFF, seen), 4.5);
  }
  ClearButtons();
}

TEST_F(ButtonDrawingTest, EveryBoxComesBeforeAnyText) {
  AddButton(&page, -0.9f, -0.9f, -0.1f, -0.7f, 0, "First", 0, 0, BT_TEXT, &ColourBlack, nullptr);
  AddButton(&page, 0.1f, -0.9f, 0.9f, -0.7f, 0, "Second", 0, 0, BT_TEXT, &ColourBlack, nullptr);
  DrawInterfaceOverlay();
  // A dark text's box: "Button Col", at least 0.6 opaque.
  const uint32_t box = Argb(std::max(ButtonAlphaWord, 0x99000000u), InterfaceColours.ButtonCol);
  int lastBox = -1, firstText = 1 << 30;
  auto draws = Draws();
  for (int i = 0; i < (int)draws.size(); ++i)
    for (const Vertex& v : draws[i]) {
      if (v.colour == box) lastBox = std::max(lastBox, i);
      if (v.colour == 0xFF000000u) firstText = std::min(firstText, i);
    }
  ASSERT_GE(lastBox, 0);
  ASSERT_LT(firstText, 1 << 30);
  EXPECT_LT(lastBox, firstText);
  EXPECT_EQ(lastBox, 0);   // both boxes in one batch
}

// A text's box takes the opposite of the text's colour, opaque enough that
// no menu picture behind it brings the two together: light texts on the
// dark box, dark ones on the light box; a text button without a text (a
// panel) keeps the configured opacity.
TEST_F(ButtonDrawingTest, ATextsBoxIsTheOppositeOfItsColour) {
  InterfaceColoursRecord& ic = InterfaceColours;
  ic.ButtonOpacity = ic.BigOpacity = 0.2f;
  UpdateInterfaceAlphaWords();
  struct Case {
    const char* text;
    int type;
    const Colour* colour;
    uint32_t box;
  } cases[] = {
      {"man", BT_TEXT, &ic.TextSelected, 0xFF686868u},   // 0.52 of the grey, opaque
      {"Game", BT_TEXT_ARG, &ic.BigText, Argb(0xB3000000u, ic.BigCol)},
      {"[on]", BT_TEXT, nullptr, Argb(0xB3000000u, ic.BigCol)},   // white
      {"woman", BT_TEXT, &ic.TextUnselected, Argb(0x99000000u, ic.ButtonCol)},
      {"", BT_TEXT_ARG, &ColourGrey, Argb(ButtonAlphaWord, ic.ButtonCol)},
  };
  for (const Case& c : cases) {
    ClearButtons();
    SysRecordedDraws().clear();
    AddButton(&page, -0.5f, -0.5f, 0.5f, -0.3f, 0, c.text, 0, 0, c.type, c.colour, nullptr);
    DrawInterfaceOverlay();
    EXPECT_EQ(OfColour(c.box).size(), 9u * 6u) << c.text;   // the nine parts, two triangles each
  }
  ClearButtons();
  ReadInterfaceColours();
}

TEST_F(ButtonDrawingTest, QuadsShareBatchesUntil128OrAMaterialChange) {
  RenderEngine::SetRenderState(RS_ALPHABLENDENABLE, 1);
  for (int i = 0; i < 300; ++i) DrawButtonFrame(0x808080, 0, -0.5f, -0.5f, 0.5f, 0.5f, 0, 0);
  FlushQuads();
  EXPECT_EQ(SysRecordedDraws().size(), 3u);
  // Nothing is lost across the flushes: nine quads, 18 triangles, a box.
  int triangles = 0;
  for (const RecordedDraw& d : SysRecordedDraws()) triangles += d.triangleCount;
  EXPECT_EQ(triangles, 300 * 18);

  SysRecordedDraws().clear();
  DrawButtonFrame(0x808080, 0, -0.5f, -0.5f, 0.5f, 0.5f, 0, 0);   // normal
  DrawButtonFrame(0x808080, 0, -0.5f, -0.5f, -0.45f, 0.5f, 0, 0);  // small
  DrawButtonFrame(0x808080, 0, -0.5f, -0.5f, -0.45f, 0.5f, 0, 0);
  DrawQuad(-0.5f, -0.5f, 0.5f, 0.5f, 0xFF000000u);                 // untextured
  FlushQuads();
  EXPECT_EQ(SysRecordedDraws().size(), 3u);
}

TEST_F(ButtonDrawingTest, QuadsAfterATextBetweenThemAreNotLost) {
  // A screen's own boxes with a text drawn between them: the text flushes
  // the screen batch and leaves its own material.
  DrawQuad(-0.5f, -0.5f, 0.0f, 0.0f, 0xFF102030u);
  DrawText2D("A", 0.2f, 0.2f, 0.05f, 0.1f, 0xFFFFFFFFu, CARET_NONE, 0);
  DrawQuad(0.0f, 0.0f, 0.5f, 0.5f, 0xFF405060u);
  FlushQuads();
  EXPECT_EQ(OfColour(0xFF102030u).size(), 6u);   // two triangles each
  EXPECT_EQ(OfColour(0xFF405060u).size(), 6u);
  // The box before the text is drawn before the font page is bound: never
  // in one draw with the glyphs.
  for (const auto& d : Draws()) {
    bool box = false, glyph = false;
    for (const Vertex& v : d) {
      box = box || v.colour == 0xFF102030u;
      glyph = glyph || v.colour == 0xFFFFFFFFu;
    }
    EXPECT_FALSE(box && glyph);
  }
}

TEST_F(ButtonDrawingTest, TheOverlayRestoresFogAndMipBias) {
  SetFogEnabled(1);
  const float userBias = Config.biasMip;
  float bias = -0.25f;
  uint32_t bits;
  memcpy(&bits, &bias, 4);
  RenderEngine::SetTextureStageState(0, TSS_MIPMAPLODBIAS, bits);
  AddButton(&page, -0.9f, -0.9f, -0.1f, -0.7f, 0, "Text", 0, 0, BT_TEXT, &ColourWhite, nullptr);
  AddMessage("a line", &ColourWhite);
  DrawInterfaceOverlay();
  EXPECT_EQ(FogSwitch, 1);
  EXPECT_EQ(WantedStageState(0, TSS_MIPMAPLODBIAS), bits);
  float minusOne = -1.0f;
  uint32_t minusOneBits;
  memcpy(&minusOneBits, &minusOne, 4);
  bool sharpened = false;
  for (const RecordedCall& c : SysRecordedCalls())
    if (c.op == REC_SET_STAGE_STATE && c.a == 0 && c.b == TSS_MIPMAPLODBIAS && c.c == minusOneBits) sharpened = true;
  EXPECT_TRUE(sharpened);
  EXPECT_FLOAT_EQ(Config.biasMip, userBias);
}

// A screen's own box between its other drawing: the box blends, and what
// the screen draws next is drawn with blending as the screen had set it.
TEST_F(ButtonDrawingTest, ABoxLeavesBlendingAsItFoundIt) {
  for (uint32_t before : {1u, 0u}) {
    SCOPED_TRACE(before);
    RenderEngine::SetRenderState(RS_ALPHABLENDENABLE, before);
    SysRecordedCalls().clear();
    SysRecordedDraws().clear();
    DrawQuad(-0.9f, -0.9f, -0.7f, -0.7f, 0x80405060u);   // waiting when the box comes
    DrawButtonBox(0x808080, 0, -0.5f, -0.5f, 0.5f, 0.5f, 0, 0);
    DrawQuad(0.6f, 0.6f, 0.9f, 0.9f, 0x80102030u);
    FlushQuads();
    // Blending as the device had it at each draw.
    std::vector<uint32_t> blending;
    uint32_t now = before;
    for (const RecordedCall& c : SysRecordedCalls()) {
      if (c.op == REC_SET_RENDER_STATE && c.a == RS_ALPHABLENDENABLE) now = c.b;
      if (c.op == REC_DRAW || c.op == REC_DRAW_INDEXED) blending.push_back(now);
    }
    ASSERT_EQ(blending.size(), 3u);
    EXPECT_EQ(blending[0], before);   // the quad queued before the box
    EXPECT_EQ(blending[1], 1u);       // the box
    EXPECT_EQ(blending[2], before);   // the screen's next quad
    EXPECT_EQ(WantedRenderState(RS_ALPHABLENDENABLE), before);
    EXPECT_EQ(OfColour(0x80102030u).size(), 6u);
  }
}

TEST_F(ButtonDrawingTest, ThumbsOfValuesOutOfRangeStayInside) {
  static float low = -5, high = 20;
  AddButton(&page, 0.0f, -0.5f, 0.5f, -0.3f, &low, 0.0f, 10.0f, nullptr, BT_FLOAT_SLIDER, &ColourWhite, nullptr);
  AddButton(&page, 0.0f, 0.3f, 0.5f, 0.5f, &high, 0.0f, 10.0f, nullptr, BT_FLOAT_SLIDER, &ColourWhite, nullptr);
  DrawInterfaceOverlay();
  std::vector<Vertex> thumbs = OfColour(Argb(0xFF000000u, InterfaceColours.BigText));
  ASSERT_FALSE(thumbs.empty());
  float left[2] = {9, 9}, right[2] = {-9, -9};
  for (const Vertex& v : thumbs) {
    int k = v.y > H / 2 ? 1 : 0;
    left[k] = std::min(left[k], Units(v.x));
    right[k] = std::max(right[k], Units(v.x));
  }
  EXPECT_NEAR((left[0] + right[0]) / 2, 0.01f, 0.004f);
  EXPECT_NEAR((left[1] + right[1]) / 2, 0.49f, 0.004f);
}

TEST_F(ButtonDrawingTest, ALabelWithoutWidthIsDrawnUnscaledAndWithoutABox) {
  PushBackgroundMode(4);   // over the 3D view: label boxes
  const char* text = "A rather long label text";
  AddButton(&page, 0.0f, 0.0f, 0.0f, 0.1f, 0, text, 0, 0, BT_LABEL, &ColourWhite, nullptr);
  DrawInterfaceOverlay();
  // Its text keeps the Button's colour; only labels with a width take the
  // "Big Text" colour over the 3D view.
  const uint32_t bigText = Argb(0xFF000000u, InterfaceColours.BigText);
  std::vector<Vertex> glyphs = OfColour(0xFFFFFFFFu);
  ASSERT_FALSE(glyphs.empty());
  EXPECT_TRUE(OfColour(Argb(BigAlphaWord, InterfaceColours.BigCol)).empty());
  float left = 9, right = -9;
  for (const Vertex& v : glyphs) {
    left = std::min(left, Units(v.x));
    right = std::max(right, Units(v.x));
  }
  float width = TextWidth(text, 0.085f / 2, 0);
  EXPECT_NEAR(left, 0.005f, 0.01f);
  EXPECT_NEAR(right - left, width, 0.02f);

  // With a width the label gets its box, at least 0.7 opaque, and shrinks
  // to fit.
  SysRecordedDraws().clear();
  ClearButtons();
  AddButton(&page, 0.0f, 0.0f, 0.2f, 0.1f, 0, text, 0, 0, BT_LABEL, &ColourWhite, nullptr);
  DrawInterfaceOverlay();
  EXPECT_FALSE(OfColour(Argb(std::max(BigAlphaWord, 0xB3000000u), InterfaceColours.BigCol)).empty());
  right = -9;
  for (const Vertex& v : OfColour(bigText)) right = std::max(right, Units(v.x));
  EXPECT_LE(right, 0.2f);
  PopBackgroundMode();
}

}  // namespace

namespace {

int Clicks = 0;
void Clicked(Page*, int, int) { ++Clicks; }
int SecondClicks = 0;
void Second(Page*, int, int) { ++SecondClicks; }

TEST_F(ButtonDrawingTest, EveryTypeDrawsAndTakesAClick) {
  static char field[16] = "abc";
  static int choice = 1, index = 2;
  static float f = 0.5f;
  static uint8_t byte = 3;
  static uint16_t word = 300;
  static Colour swatch = {10, 20, 30, 0};
  static const char* yes = "Yes";
  static const char* no = "No";
  static const void* table[2] = {&no, &yes};
  static const char code[4] = {65, 66, 67, 0};
  for (int type = 0; type < BUTTON_TYPES; ++type) {
    ButtonWord value = 1, text = "Text", arg1 = 0, arg2 = 0;
    switch (type) {
      case BT_FIELD: case BT_HIDDEN_FIELD: value = field; arg1 = 16; arg2 = "Title"; break;
      case BT_FLOAT_LABEL: case BT_MILLI_LABEL: case BT_ANGLE_LABEL: value = 1.5f; text = "%.2f"; arg1 = 2.5f; arg2 = 2; break;
      case BT_INT_LABEL: case BT_NUMBER: text = "%d"; value = 42; break;
      case BT_TEXT_LINE: arg1 = -5; break;
      case BT_HIDDEN_LINE: arg1 = 1; break;
      case BT_CYCLE: value = &choice; text = table; arg1 = 2; arg2 = Second; break;
      case BT_TOGGLE: value = &choice; text = table; arg1 = 1; arg2 = Second; break;
      case BT_CHOICE: value = &choice; text = &yes; arg1 = 1; arg2 = Second; break;
      case BT_FLOAT_SLIDER: case BT_MILLI_SLIDER: case BT_ANGLE_SLIDER: value = &f; text = 0.0f; arg1 = 1.0f; arg2 = "%.2f"; break;
      case BT_BYTE_SLIDER: value = &byte; text = 0; arg1 = 10; break;
      case BT_SCALED_BYTE_SLIDER: case BT_BYTE_PLUS: case BT_BYTE_MINUS: value = &byte; text = 0.0f; arg1 = 1.0f; arg2 = 5; break;
      case BT_WORD_SLIDER: value = &word; text = 0.0f; arg1 = 1000.0f; arg2 = "%.0f"; break;
      case BT_WORD_PLUS: case BT_WORD_MINUS: value = &word; arg1 = 0; arg2 = 500; break;
      case BT_FLOAT_PLUS: case BT_FLOAT_MINUS: value = &f; arg1 = 0.25f; arg2 = type == BT_FLOAT_PLUS ? 1.0f : 0.0f; break;
      case BT_SCROLL_TRACK: case BT_SCROLL_UP: case BT_SCROLL_DOWN: case BT_SCROLL_WHEEL:
        value = &index; text = index; arg1 = index + 3; arg2 = 10; break;
      case BT_CELL: value = 0xFF102030u; break;
      case BT_TIME_LABEL: case BT_TIME: value = 6543; text = "Lap "; break;
      case BT_VERTICAL_CODE: text = code; break;
      case BT_CAR_SET: text = 0x2A5; arg1 = -6; arg2 = 2; break;
      case BT_GLYPH: text = 40; arg1 = 41; arg2 = 1; break;
      default: break;
    }
    SCOPED_TRACE(type);
    ClearButtons();
    const Colour* colour = type == BT_SWATCH ? &swatch : &ColourWhite;
    AddButton(&page, -0.5f, -0.5f, 0.5f, 0.5f, value, text, arg1, arg2, type, colour, Clicked);
    DrawInterfaceOverlay();
    MouseStateRecord m{};
    m.x = W / 2;
    m.y = H / 2;
    m.press = 1;
    m.left = 1;
    HandleControlEvent(&page, &m);
    m = MouseStateRecord{};
    m.x = W / 2;
    m.y = H / 2;
    m.release = 1;
    HandleControlEvent(&page, &m);
    CancelControlDrag();
  }
  EXPECT_GT(Clicks, 20);
  EXPECT_EQ(SecondClicks, 3);
  EXPECT_GT(SysRecordedDraws().size(), 40u);
}

}  // namespace

namespace {

TEST_F(ButtonDrawingTest, MessageLinesHistoryAboveCurrentHiddenOnesNot) {
  AddMessage("old line", &ColourRed);
  ClearMessageLines();
  AddMessage("/secret", &ColourGrey, -2);
  AddMessage("new line", &ColourGreen);
  const float s = Config.msgTextSize;
  auto rows = [&](uint32_t colour) {
    float top = 9, bottom = -9;
    for (const Vertex& v : OfColour(colour)) {
      top = std::min(top, v.y / (H / 2) - 1.0f);
      bottom = std::max(bottom, v.y / (H / 2) - 1.0f);
    }
    return std::make_pair(top, bottom);
  };
  DrawInterfaceOverlay();
  auto boxes = rows(0x70000000u);
  EXPECT_NEAR(boxes.first, MESSAGE_LINES_TOP, 0.01f);
  // Clear of the screens' title bar (down to -0.83) and of the frame rate
  // (-0.98 to -0.92), which share the top-left corner.
  EXPECT_GE(boxes.first, -0.83f - 0.001f);
  EXPECT_NEAR(boxes.second, MESSAGE_LINES_TOP + s, 0.01f);   // one line: the hidden one is not drawn
  EXPECT_TRUE(OfColour(0xFFFF0000u).empty());

  SysRecordedDraws().clear();
  MessageHistoryShown = 1;
  DrawInterfaceOverlay();
  boxes = rows(0x70000000u);
  EXPECT_NEAR(boxes.second, MESSAGE_LINES_TOP + 2 * s, 0.01f);

  auto red = rows(0xFFFF0000u), green = rows(0xFF00FF00u);
  EXPECT_LT(red.second, green.first + 0.01f);   // the history above
  EXPECT_GE(red.first, MESSAGE_LINES_TOP - 0.01f);
}

}  // namespace
