// Drawing the button list: every box first, in as few batches as the
// materials allow, then every text over them; then the message lines.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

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
#include "ui/buttons.h"
#include "ui/interfacecolours.h"
#include "ui/menuoverscene.h"
#include "ui/messagelines.h"

TimeTextFunction ButtonTimeText = nullptr;
int (*LessonStage)() = nullptr;
int (*MenuOverScene)() = nullptr;

namespace {

constexpr int QUADS_PER_BATCH = 128;
constexpr float SMALL_BOX = 0.099f;
constexpr uint32_t LABEL_BOX_LEAST_ALPHA = 0xB3000000u;   // 0.7
constexpr uint32_t TEXT_BOX_LEAST_ALPHA = 0x99000000u;    // 0.6
// The luminance above which white stands out from a colour less than black
// does: a text of that colour or lighter is a light text.
constexpr float INK_LIGHT = 0.18f;
// The chosen entry's box: "Button Col" at this share (percent), against
// which white stands out 5.5 : 1 with the default grey.
constexpr uint32_t CHOSEN_BOX_SHADE = 52;
constexpr float DEGREES_PER_RADIAN = 57.29578f;
// The contrast a text needs against what lies behind it; a box is made for
// a little more, since the picture's shades are measured as greys.
constexpr float READABLE_CONTRAST = 4.5f;
constexpr float BOX_CONTRAST = 4.7f;

// The material the quads are drawn with, by kind.
enum { QUADS_NONE, QUADS_SMALL, QUADS_NORMAL, QUADS_FLAT };
// While a menu page is drawn over a live 3D view: what lies behind its boxes
// may be any shade and moves (sky, track, the dials' needles), so every box
// of the list is opaque.
bool OpaqueBoxes = false;

int QuadMaterial = QUADS_NONE;
int QuadCount = 0;

uint32_t Bits(float f) {
  uint32_t u;
  memcpy(&u, &f, 4);
  return u;
}

// The frame pictures are made with the special textures; without them
// (no device yet) the boxes draw untextured.
Material* FrameMaterial(int kind) {
  if (kind == QUADS_FLAT) return nullptr;
  return kind == QUADS_SMALL ? SmallBallMaterial : ButtMaterial;
}

void Frame(bool small, uint32_t rgb, int pressed, float x1, float y1, float x2, float y2, uint32_t alpha);

// Texts leave a font page bound in the screen batch: draw them before the
// quads change the material.
void EndText() {
  if (CurrentFontPage != -1) RenderEngine::FlushScreenBatch();
  CurrentFontPage = -1;
}

void SelectQuads(int kind) {
  // The quads go on in their batch only while it is still selected with
  // their material: drawing between them (a text, a picture) may have
  // flushed it or changed the material.
  Material* material = FrameMaterial(kind);
  if (kind == QuadMaterial && CurrentBatch == BATCH_SCREEN &&
      CurrentMaterial == (material ? material : DefaultMaterial))
    return;
  EndText();
  if (QuadMaterial != QUADS_NONE) RenderEngine::FlushScreenBatch();
  QuadCount = 0;
  RenderEngine::SetScreenMaterial(material);
  QuadMaterial = kind;
}

void CountQuad() {
  if (++QuadCount >= QUADS_PER_BATCH) {
    // A flush leaves no batch selected; the next quads go on in the screen batch.
    RenderEngine::FlushScreenBatch();
    RenderEngine::SelectScreenBatch();
    QuadCount = 0;
  }
}

void Quad(float x1, float y1, float x2, float y2, float u1, float v1, float u2, float v2, uint32_t colour) {
  int a = RenderEngine::AddScreenVertex(x1, y1, u1, v1, colour);
  int b = RenderEngine::AddScreenVertex(x1, y2, u1, v2, colour);
  int c = RenderEngine::AddScreenVertex(x2, y1, u2, v1, colour);
  int d = RenderEngine::AddScreenVertex(x2, y2, u2, v2, colour);
  // Clockwise on the screen, as the cull mode keeps them.
  RenderEngine::AddTriangle(a, c, d);
  RenderEngine::AddTriangle(a, d, b);
}

int Lower(int channel, int pressed) { return pressed ? (channel - 24 < 0 ? 0 : channel - 24) : channel; }

uint32_t ColourWord(const Colour* colour) {
  return colour ? PackColourXRGB(colour->r, colour->g, colour->b) : 0xFFFFFFFFu;
}

uint32_t Pressed(uint32_t argb, int pressed) {
  if (!pressed) return argb;
  int r = Lower((int)(argb >> 16) & 255, 1), g = Lower((int)(argb >> 8) & 255, 1), b = Lower((int)argb & 255, 1);
  return (argb & 0xFF000000u) | ((uint32_t)r << 16) | ((uint32_t)g << 8) | (uint32_t)b;
}

uint32_t ColourRGB(const Colour& c) { return ((uint32_t)c.r << 16) | ((uint32_t)c.g << 8) | c.b; }

float PointerX() {
  float half = (float)RenderWidth * 0.5f;
  float x = half > 0 ? ((float)MouseState.x - half) / half : 0.0f;
  return WideView ? x * 3.0f : x;
}
float PointerY() {
  float half = (float)RenderHeight * 0.5f;
  return half > 0 ? ((float)MouseState.y - half) / half : 0.0f;
}

bool Inside(const Button& b, float x, float y) { return b.X1 <= x && x <= b.X2 && b.Y1 <= y && y <= b.Y2; }

bool IsPressed(const Button& b) {
  const ButtonListRecord& l = ButtonList;
  return l.PressKind != 0 && b.Owner && Inside(b, l.PressX, l.PressY) && Inside(b, PointerX(), PointerY());
}

float Aspect() {
  float w = (float)RenderWidth, h = (float)RenderHeight;
  float a = h > 0 ? w / h : 1.0f;
  return WideView ? a / 3.0f : a;
}

// The value of a slider and its range, in the Button's own units.
void SliderPlace(const Button& b, float* v, float* low, float* high) {
  switch (b.Type) {
    case BT_BYTE_SLIDER:
      *v = *b.Value.As<uint8_t>();
      *low = (float)b.Text.Int();
      *high = (float)b.Arg1.Int();
      break;
    case BT_SCALED_BYTE_SLIDER:
      *v = *b.Value.As<uint8_t>();
      *low = b.Sub2;
      *high = b.Sub3;
      break;
    case BT_WORD_SLIDER:
      *v = *b.Value.As<uint16_t>();
      *low = b.Sub1 ? 0.0f : b.Text.Float();
      *high = b.Sub1 ? 65534.0f : b.Arg1.Float();
      break;
    default:
      *v = *b.Value.As<float>();
      *low = b.Text.Float();
      *high = b.Arg1.Float();
      break;
  }
}

float Limit(float v, float low, float high) { return v < low ? low : v > high ? high : v; }

uint32_t CellShade(int index) {
  switch (index) {
    case -6: return 0xFF504040u;
    case -5: return 0xFF705050u;
    case -4: return 0xFF404050u;
    case -3: return 0xFF505070u;
    default: return 0;
  }
}

void DrawTitleTab(const Button& b) {
  float h = 0.6f * (b.Y2 - b.Y1);
  float s = 0.125f * h;
  float w = TextWidth(b.Text.Text() ? b.Text.Text() : "", h / 2, b.Codepage) + s;
  if (w > b.X2 - b.X1) w = b.X2 - b.X1;
  const float right = -1.0f + w + 0.01f + 4.0f / 3.0f * s;
  if (OpaqueBoxes) DrawQuad(-1.0f, b.Y1, right, b.Y2, 0xFF000000u);
  Frame(true, 0x000000, 0, -1.0f, b.Y1, right, b.Y2, 0xFF000000u);
}

// A text Button in one of the answer colours (OK, yes, go; back, no,
// cancel; the lesson's other choice): the colour fills its box and the text
// is black, as on the big back and OK buttons, since green, red or yellow
// letters on the grey box are too faint to read.
bool AnswerButton(const Button& b) {
  const InterfaceColoursRecord& ic = InterfaceColours;
  return (b.Type == BT_TEXT || b.Type == BT_TEXT_ARG) &&
         (b.Colour == &ic.ButtonGreen || b.Colour == &ic.ButtonRed || b.Colour == &ic.ButtonAlt);
}

// Relative luminance of a colour 0xRRGGBB, 0 for black to 1 for white.
float Luminance(uint32_t rgb) { return RelativeLuminance((int)(rgb >> 16) & 255, (int)(rgb >> 8) & 255, (int)rgb & 255); }

float Contrast(float a, float b) { return a > b ? (a + 0.05f) / (b + 0.05f) : (b + 0.05f) / (a + 0.05f); }

// The least contrast of an ink against any shade between two luminances.
float LeastContrast(float ink, float darkest, float lightest) {
  if (darkest <= ink && ink <= lightest) return 1.0f;
  return std::min(Contrast(ink, darkest), Contrast(ink, lightest));
}

// The relative luminance of a box of this colour and opacity (0 to 255)
// blended over a grey of the given luminance, channel by channel as the
// card blends.
float BlendedLuminance(uint32_t box, int alpha, float behind) {
  const int grey = GreyOfLuminance(behind);
  auto mix = [&](int shift) { return (((int)(box >> shift) & 255) * alpha + grey * (255 - alpha) + 127) / 255; };
  return RelativeLuminance(mix(16), mix(8), mix(0));
}

// The opacity a text's box needs over the menu picture: at least the given
// one (an alpha word), raised in steps until the ink stands out from the box
// over the darkest and the lightest shade behind it; the given one where
// what lies behind is not known.
uint32_t ReadableAlpha(const Button& b, uint32_t ink, uint32_t box, uint32_t least) {
  if (OpaqueBoxes) return 0xFF000000u;
  float darkest, lightest;
  if (!MenuBackdropShades(b.X1, b.Y1, b.X2, b.Y2, &darkest, &lightest)) return least;
  const float l = Luminance(ink);
  int alpha = (int)(least >> 24);
  for (;; alpha = std::min(255, alpha + 13)) {
    const float low = BlendedLuminance(box, alpha, darkest), high = BlendedLuminance(box, alpha, lightest);
    if (alpha == 255 || LeastContrast(l, std::min(low, high), std::max(low, high)) >= BOX_CONTRAST) break;
  }
  return (uint32_t)alpha << 24;
}

// A text of this ink stands out from the menu picture behind the Button by
// itself; false where what lies behind is not known.
bool ReadsOnBackdrop(const Button& b, uint32_t ink) {
  float darkest, lightest;
  if (!MenuBackdropShades(b.X1, b.Y1, b.X2, b.Y2, &darkest, &lightest)) return false;
  return LeastContrast(Luminance(ink), darkest, lightest) >= READABLE_CONTRAST;
}

// A box with a text of its own on it, in the text's colour (white where the
// Button has none). The box takes the colour's opposite: the chosen entry
// in "Text Selected" stands on "Button Col" darkened to 0.52, opaque (a
// grey box still, a darker one); another light text (the tabs and rows in
// "Big Text", the light blue of "Text String") on the dark "Big Col" box at
// least 0.7 opaque; a dark text on the "Button Col" box at least 0.6
// opaque. At the configured opacities alone a mid-toned menu picture shows
// through the box, and neither white nor black text stands out from it
// (4.5 : 1 at the least); over a picture lighter or darker still, the box
// is made as much more opaque as the picture's shades behind it ask.
void DrawTextBox(const Button& b, int pressed) {
  const InterfaceColoursRecord& ic = InterfaceColours;
  const uint32_t ink = b.Colour ? ColourRGB(*b.Colour) : 0xFFFFFF;
  if (b.Colour == &ic.TextSelected) {
    const uint32_t grey = ColourRGB(ic.ButtonCol);
    auto dim = [&](int shift) { return (uint32_t)((((grey >> shift) & 255) * CHOSEN_BOX_SHADE) / 100) << shift; };
    DrawButtonFrame(dim(16) | dim(8) | dim(0), pressed, b.X1, b.Y1, b.X2, b.Y2, 2, 0);
    return;
  }
  const bool light = Luminance(ink) >= INK_LIGHT;
  const uint32_t box = ColourRGB(light ? ic.BigCol : ic.ButtonCol);
  const uint32_t least = light ? std::max(BigAlphaWord, LABEL_BOX_LEAST_ALPHA)
                               : std::max(ButtonAlphaWord, TEXT_BOX_LEAST_ALPHA);
  const bool small = b.X2 - b.X1 < SMALL_BOX || b.Y2 - b.Y1 < SMALL_BOX;
  if (OpaqueBoxes) DrawQuad(b.X1, b.Y1, b.X2, b.Y2, 0xFF000000u);
  Frame(small, box, pressed, b.X1, b.Y1, b.X2, b.Y2, ReadableAlpha(b, ink, box, least));
}

// The menus show, over their picture or black.
bool MenuShown() {
  const int mode = TopBackgroundMode();
  return mode == BACKGROUND_MENU || mode == BACKGROUND_MENU_PICTURE;
}

// First pass: the box of one Button.
void DrawBox(const Button& b, bool labelBoxes) {
  const InterfaceColoursRecord& ic = InterfaceColours;
  const int pressed = IsPressed(b) ? 1 : 0;
  const bool bigBox = b.Colour == &ic.BigText;
  const uint32_t boxColour = ColourRGB(bigBox ? ic.BigCol : ic.ButtonCol);
  const uint32_t own = b.Colour ? ColourRGB(*b.Colour) : 0xFFFFFF;
  if (AnswerButton(b)) {
    DrawButtonFrame(own, pressed, b.X1, b.Y1, b.X2, b.Y2, 3, 0);
    return;
  }
  // An editable text in the light "Text String" colour is written on the
  // dark "Big Col" box, opaque: on the light grey box it cannot be read.
  if (b.Colour == &ic.TextString && (b.Type == BT_FIELD || b.Type == BT_HIDDEN_FIELD)) {
    DrawButtonFrame(ColourRGB(ic.BigCol), pressed, b.X1, b.Y1, b.X2, b.Y2, 2, 0);
    return;
  }
  // A text button without a text is a panel for other Buttons' texts.
  const bool panel = (b.Type == BT_TEXT || b.Type == BT_TEXT_ARG) && !(b.Text.Text() && b.Text.Text()[0]);
  switch (b.Type) {
    case BT_TEXT: case BT_TEXT_ARG: case BT_FIELD: case BT_TIME: case BT_HIDDEN_FIELD: case BT_CYCLE:
    case BT_TOGGLE: case BT_CHOICE: case BT_HELP: case BT_NUMBER:
      if (panel) DrawButtonFrame(boxColour, pressed, b.X1, b.Y1, b.X2, b.Y2, 0, bigBox);
      else DrawTextBox(b, pressed);
      break;
    case BT_BYTE_PLUS: case BT_BYTE_MINUS: case BT_WORD_PLUS: case BT_WORD_MINUS: case BT_FLOAT_PLUS:
    case BT_FLOAT_MINUS:
      DrawButtonFrame(boxColour, pressed, b.X1, b.Y1, b.X2, b.Y2, 0, bigBox);
      break;
    case BT_SCROLL_UP: case BT_SCROLL_DOWN: case BT_GLYPH:
      DrawButtonFrame(boxColour, pressed, b.X1, b.Y1, b.X2, b.Y2, 0, 0);
      break;
    case BT_BOX: case BT_SWATCH:
      DrawButtonFrame(own, pressed, b.X1, b.Y1, b.X2, b.Y2, 2, 0);
      break;
    case BT_BIG:
      DrawButtonFrame(own, pressed, b.X1, b.Y1, b.X2, b.Y2, 3, 0);
      break;
    case BT_LABEL: case BT_LABEL_CARET: case BT_LABEL_RIGHT: case BT_FLOAT_LABEL: case BT_MILLI_LABEL:
    case BT_ANGLE_LABEL: case BT_INT_LABEL: case BT_TIME_LABEL:
      // Over the 3D view the box is at least 0.7 opaque, so that its light
      // text reads over bright sky or gravel too. On a menu a label whose
      // ink does not stand out from the picture behind it gets the box its
      // ink asks for, as a text button's.
      if (b.X1 == b.X2) break;
      if (labelBoxes) DrawButtonFrame(ColourRGB(ic.BigCol), pressed, b.X1, b.Y1, b.X2, b.Y2, 0, 2);
      else if (MenuShown() && !ReadsOnBackdrop(b, own)) DrawTextBox(b, pressed);
      break;
    case BT_TITLE:
      DrawTitleTab(b);
      break;
    case BT_TEXT_LINE:
      if (uint32_t shade = CellShade(b.Arg1.Int())) DrawQuad(b.X1, b.Y1, b.X2, b.Y2, shade);
      else if (b.X1 != b.X2 && b.Text.Text() && b.Text.Text()[0] && MenuShown() && !ReadsOnBackdrop(b, own))
        DrawTextBox(b, pressed);
      break;
    case BT_CELL:
      DrawQuad(b.X1, b.Y1, b.X2, b.Y2, (uint32_t)b.Value.integer);
      break;
    case BT_CAR_SET: {
      int first = b.Arg1.Int();
      if (first != -6 && first != -4) break;
      // The first cell takes the partner of the pair's shade.
      uint32_t shades[2] = {CellShade(first + 1), CellShade(first)};
      float w = (b.X2 - b.X1) / 18.0f;
      for (int i = 0; i < 18; ++i) DrawQuad(b.X1 + w * (float)i, b.Y1, b.X1 + w * (float)(i + 1), b.Y2, shades[i & 1]);
      break;
    }
    case BT_FLOAT_SLIDER: case BT_MILLI_SLIDER: case BT_ANGLE_SLIDER: case BT_BYTE_SLIDER:
    case BT_SCALED_BYTE_SLIDER: case BT_WORD_SLIDER: {
      DrawButtonFrame(boxColour, pressed, b.X1, b.Y1, b.X2, b.Y2, 0, bigBox);
      if (!b.Value.pointer) break;
      float v, low, high;
      SliderPlace(b, &v, &low, &high);
      float p = high != low ? b.X1 + (v - low) / (high - low) * (b.X2 - b.X1) : b.X1;
      p = Limit(p, b.X1 + 0.01f, b.X2 - 0.01f);
      DrawButtonFrame(ColourRGB(ic.BigText), 0, p - 0.005f, b.Y1 + 0.01f, p + 0.005f, b.Y2 - 0.01f, 3, 0);
      break;
    }
    case BT_SCROLL_TRACK: {
      DrawButtonFrame(boxColour, pressed, b.X1, b.Y1, b.X2, b.Y2, 0, 0);
      int total = b.Arg2.Int();
      if (total <= 0) break;
      float h = b.Y2 - b.Y1;
      float top = Limit(b.Y1 + h * (float)b.Text.Int() / (float)total, b.Y1 + 0.01f, b.Y2 - 0.01f);
      float bottom = Limit(b.Y1 + h * (float)b.Arg1.Int() / (float)total, b.Y1 + 0.01f, b.Y2 - 0.01f);
      DrawButtonFrame(ColourRGB(ic.TextUnselected), 0, b.X1 + 0.01f, top, b.X2 - 0.01f, bottom, 3, 0);
      break;
    }
    default:
      break;
  }
}

// The text of a label type, formatted.
const char* LabelText(const Button& b, char* out, int size) {
  const char* format = b.Text.Text() ? b.Text.Text() : "";
  switch (b.Type) {
    case BT_FLOAT_LABEL:
      if (b.Arg2.Int() == 2) snprintf(out, (size_t)size, format, (double)b.Value.Float(), (double)b.Arg1.Float());
      else snprintf(out, (size_t)size, format, (double)b.Value.Float());
      return out;
    case BT_MILLI_LABEL:
      snprintf(out, (size_t)size, format, (double)(b.Value.Float() * 0.001f));
      return out;
    case BT_ANGLE_LABEL:
      snprintf(out, (size_t)size, format, (double)(b.Value.Float() * DEGREES_PER_RADIAN));
      return out;
    case BT_INT_LABEL:
      snprintf(out, (size_t)size, format, b.Value.Int());
      return out;
    case BT_TIME_LABEL:
      if (ButtonTimeText) ButtonTimeText(out, size, format, 0, b.Value.Int());
      else out[0] = 0;
      return out;
    default:
      return format;
  }
}

void DrawLabelText(const Button& b, bool labelBoxes) {
  char formatted[160];
  const char* text = LabelText(b, formatted, sizeof formatted);
  const bool title = b.Type == BT_TITLE;
  float h = (title ? 0.6f : 0.85f) * (b.Y2 - b.Y1);
  float slant = title ? 0.125f * h : 0.0f;
  float width = TextWidth(text, h / 2, b.Codepage) + slant;
  if (b.X1 != b.X2) {
    float room = b.X2 - b.X1 - 0.01f;
    if (room < 0) room = 0;
    if (width > room && width > 0) {
      float f = room / width;
      h *= f;
      slant *= f;
      width = room;
    }
  }
  float x = b.Type == BT_LABEL_RIGHT ? b.X2 - 0.005f - width : b.X1 + 0.005f;
  float y = (b.Y1 + b.Y2) * 0.5f - h / 2;
  uint32_t colour = ColourWord(b.Colour);
  if (labelBoxes && b.Arg2.Int() != 1 && b.X1 != b.X2 && b.Colour != &InterfaceColours.TitleGrey)
    colour = ColourWord(&InterfaceColours.BigText);
  colour = Pressed(colour, IsPressed(b));
  TextSlant = slant;
  DrawText2DRaw(text, x, y, h / 2, h, colour, b.Type == BT_LABEL_CARET ? b.Arg1.Int() : CARET_NONE, b.Codepage);
  TextSlant = 0.0f;
}

// Bullets in place of each character of a hidden text.
const char* Bullets(const char* text, char* out, int size) {
  int n = text ? (int)strlen(text) : 0;
  if (n > size - 1) n = size - 1;
  memset(out, 0x95, (size_t)n);
  out[n] = 0;
  return out;
}

// A text reference: a pointer to the text pointer (so a new language shows).
const char* Referenced(const void* reference) {
  const char* const* r = (const char* const*)reference;
  return r && *r ? *r : "";
}

const char* BoxText(const Button& b, char* out, int size) {
  static const char glyphCodes[8] = {(char)0x9B, (char)0x8B, (char)0x9B, (char)0x8B,
                                     (char)0x9B, (char)0x8B, (char)0x8F, (char)0x90};
  switch (b.Type) {
    case BT_FIELD: return b.Value.Text() ? b.Value.Text() : "";
    case BT_HIDDEN_FIELD: return Bullets(b.Value.Text(), out, size);
    case BT_HIDDEN_LINE: return Bullets(b.Text.Text(), out, size);
    case BT_CYCLE: {
      const int* value = b.Value.As<int>();
      const void* const* table = b.Text.As<const void* const>();
      if (!value || !table || *value < 0 || *value >= b.Arg1.Int()) return "";
      return Referenced(table[*value]);
    }
    case BT_TOGGLE: {
      const int* value = b.Value.As<int>();
      const void* const* table = b.Text.As<const void* const>();
      if (!table) return "";
      return Referenced(table[value && (*value & b.Arg1.Int()) ? 1 : 0]);
    }
    case BT_CHOICE: return Referenced(b.Text.pointer);
    case BT_HELP: return "?";
    case BT_NUMBER:
      snprintf(out, (size_t)size, b.Text.Text() ? b.Text.Text() : "%d", b.Value.Int());
      return out;
    case BT_TIME:
      if (ButtonTimeText) ButtonTimeText(out, size, b.Text.Text(), 0, b.Value.Int());
      else out[0] = 0;
      return out;
    default:
      if (b.Type >= BT_BYTE_PLUS && b.Type <= BT_SCROLL_DOWN) {
        out[0] = glyphCodes[b.Type - BT_BYTE_PLUS];
        out[1] = 0;
        return out;
      }
      return b.Text.Text() ? b.Text.Text() : "";
  }
}

bool BoxedText(int type) {
  switch (type) {
    case BT_TEXT: case BT_BIG: case BT_TEXT_ARG: case BT_FIELD: case BT_HIDDEN_FIELD: case BT_TEXT_LINE:
    case BT_HIDDEN_LINE: case BT_CYCLE: case BT_TOGGLE: case BT_CHOICE: case BT_HELP: case BT_NUMBER: case BT_TIME:
      return true;
    default:
      return type >= BT_BYTE_PLUS && type <= BT_SCROLL_DOWN;
  }
}

void DrawBoxText(const Button& b) {
  char buffer[160];
  const char* text = BoxText(b, buffer, sizeof buffer);
  float height = b.Y2 - b.Y1;
  float h = height * (b.Type == BT_BIG ? 0.6f : height >= SMALL_BOX ? 0.7f : 0.85f);
  float size = h / 2;
  float width = TextWidth(text, size, b.Codepage);
  float room = b.X2 - b.X1 - 0.02f;
  if (width > room && width > 0) {
    float f = room > 0 ? room / width : 0.0f;
    size *= f;
    width *= f;
  }
  uint32_t colour = b.Type == BT_BIG || AnswerButton(b) ? PackColourXRGB(0, 0, 0) : ColourWord(b.Colour);
  colour = Pressed(colour, IsPressed(b));
  int caret = b.Type == BT_TEXT_LINE || b.Type == BT_HIDDEN_LINE ? b.Arg1.Int() : CARET_NONE;
  if (caret < 0) caret = CARET_NONE;  // a cell shade, or none
  DrawText2DRaw(text, (b.X1 + b.X2) * 0.5f - width / 2, (b.Y1 + b.Y2) * 0.5f - h / 2, size, h, colour, caret,
                b.Codepage);
}

bool ValidGlyph(int n) { return n >= 0 && n < FONT_GLYPHS; }

void DrawCentredGlyph(int n, float cx, float top, float height, uint32_t colour) {
  if (!ValidGlyph(n)) return;
  const Glyph* g = &Glyphs[n];
  float size = height / 2;
  float w = size * TextScale * g->advance / GLYPH_FULL_WIDTH;
  DrawGlyph2D(g, cx - w / 2, top, size * TextScale, height, colour);
}

// The mark of a car in a car set: the bullet of the code-page table.
int MarkGlyph() {
  if (!CodepageTables || CodepageCount <= 0) return -1;
  return CodepageTables[0].entries[0x95 - 32].glyph;
}

void DrawGlyphText(const Button& b) {
  uint32_t colour = Pressed(ColourWord(b.Colour), IsPressed(b));
  float cx = (b.X1 + b.X2) * 0.5f, cy = (b.Y1 + b.Y2) * 0.5f, height = b.Y2 - b.Y1;
  if (b.Type == BT_VERTICAL_CODE) {
    const unsigned char* code = (const unsigned char*)b.Text.Text();
    if (!code) return;
    float g = height / 4;
    for (int i = 0; i < 3 && code[i]; ++i) DrawCentredGlyph(code[i], cx, cy - 1.5f * g + g * (float)i, g, colour);
  } else if (b.Type == BT_CAR_SET) {
    static const int order[18] = {8, 0, 1, 2, 3, 4, 5, 6, 9, 10, 7, 12, 13, 11, 14, 15, 16, 17};
    uint32_t mask = (uint32_t)b.Text.integer;
    float w = (b.X2 - b.X1) / 18.0f, g = height * 0.75f;
    for (int i = 0; i < 18; ++i) {
      int car = b.Arg2.Int() == 2 ? order[i] : i;
      if (mask & (1u << car)) DrawCentredGlyph(MarkGlyph(), b.X1 + w * ((float)i + 0.5f), cy - g / 2, g, colour);
    }
  } else {
    DrawCentredGlyph(b.Text.Int(), cx, b.Y1, height, colour);
    if (ValidGlyph(b.Arg1.Int()))
      DrawCentredGlyph(b.Arg1.Int(), cx, b.Y1 - (b.Arg2.Int() ? 0.15f * height : 0.0f), height, colour);
  }
}

void DrawButtonList() {
  const bool labelBoxes = TopBackgroundMode() != 0 && TopBackgroundMode() != 1 && (!LessonStage || LessonStage() < 2);
  OpaqueBoxes = labelBoxes && MenuOverScene && MenuOverScene();
  RenderEngine::SetRenderState(RS_ALPHABLENDENABLE, 1);
  EndText();
  for (int i = 0; i < ButtonList.Count; ++i) DrawBox(ButtonList.Buttons[i], labelBoxes);
  FlushQuads();
  for (int i = 0; i < ButtonList.Count; ++i) {
    const Button& b = ButtonList.Buttons[i];
    switch (b.Type) {
      case BT_TITLE: case BT_LABEL: case BT_LABEL_CARET: case BT_LABEL_RIGHT: case BT_FLOAT_LABEL:
      case BT_MILLI_LABEL: case BT_ANGLE_LABEL: case BT_INT_LABEL: case BT_TIME_LABEL:
        DrawLabelText(b, labelBoxes);
        break;
      case BT_VERTICAL_CODE: case BT_CAR_SET: case BT_GLYPH:
        DrawGlyphText(b);
        break;
      default:
        if (BoxedText(b.Type)) DrawBoxText(b);
        break;
    }
  }
  EndText();
  OpaqueBoxes = false;
}

}  // namespace

void DrawButtonFrame(uint32_t rgb, int pressed, float x1, float y1, float x2, float y2, int mode, int bigOpacity) {
  const bool small = x2 - x1 < SMALL_BOX || y2 - y1 < SMALL_BOX;
  uint32_t alpha = mode >= 2 ? 0xFF000000u : bigOpacity == 1 || bigOpacity == 2 ? BigAlphaWord : ButtonAlphaWord;
  if (mode < 2 && bigOpacity == 2 && alpha < LABEL_BOX_LEAST_ALPHA) alpha = LABEL_BOX_LEAST_ALPHA;
  if (mode < 2 && bigOpacity == 3 && alpha < TEXT_BOX_LEAST_ALPHA) alpha = TEXT_BOX_LEAST_ALPHA;
  // Over a live view every box is opaque to its edges: the seams between
  // boxes that stand edge to edge (a colour's three sliders) and the soft
  // edges and rounded corners of a box are filled, so nothing of the view
  // moves inside a box.
  if (OpaqueBoxes) {
    alpha = 0xFF000000u;
    DrawQuad(x1, y1, x2, y2, 0xFF000000u);
  }
  Frame(small, rgb, pressed, x1, y1, x2, y2, alpha);
}

namespace {
void Frame(bool small, uint32_t rgb, int pressed, float x1, float y1, float x2, float y2, uint32_t alpha) {
  SelectQuads(small ? QUADS_SMALL : QUADS_NORMAL);
  int r = Lower((int)(rgb >> 16) & 255, pressed), g = Lower((int)(rgb >> 8) & 255, pressed),
      b = Lower((int)rgb & 255, pressed);
  uint32_t colour = alpha | ((uint32_t)r << 16) | ((uint32_t)g << 8) | (uint32_t)b;

  float side = small ? 0.006f : 0.012f;
  float across = side * Aspect();
  float left = x1 == -1.0f ? 0.0f : side, right = x2 == 1.0f ? 0.0f : side;
  float top = y1 == -1.0f ? 0.0f : across, bottom = y2 == 1.0f ? 0.0f : across;
  if (x2 - x1 < 2 * side + 0.001f || y2 - y1 < 2 * across + 0.001f) left = right = top = bottom = 0.0f;

  // Columns and rows of the nine parts with their texture coordinates; a
  // missing border leaves its strip empty.
  const float xs[4] = {x1, x1 + left, x2 - right, x2}, ys[4] = {y1, y1 + top, y2 - bottom, y2};
  const float us[4] = {0.0f, 0.49f, 0.51f, 1.0f};
  for (int row = 0; row < 3; ++row)
    for (int column = 0; column < 3; ++column) {
      if (xs[column + 1] <= xs[column] || ys[row + 1] <= ys[row]) continue;
      Quad(xs[column], ys[row], xs[column + 1], ys[row + 1], us[column], us[row], us[column + 1], us[row + 1], colour);
    }
  CountQuad();
}
}  // namespace

void DrawButtonBox(uint32_t rgb, int pressed, float x1, float y1, float x2, float y2, int mode, int bigOpacity) {
  // The box blends; what the caller draws next finds blending as it was.
  // Texts and quads the caller left waiting go out first, under its state.
  EndText();
  FlushQuads();
  const uint32_t blending = WantedRenderState(RS_ALPHABLENDENABLE);
  RenderEngine::SetRenderState(RS_ALPHABLENDENABLE, 1);
  DrawButtonFrame(rgb, pressed, x1, y1, x2, y2, mode, bigOpacity);
  FlushQuads();
  RenderEngine::SetRenderState(RS_ALPHABLENDENABLE, blending);
}

void DrawQuad(float x1, float y1, float x2, float y2, uint32_t argb) {
  SelectQuads(QUADS_FLAT);
  Quad(x1, y1, x2, y2, 0.0f, 0.0f, 1.0f, 1.0f, argb);
  CountQuad();
}

void FlushQuads() {
  if (QuadMaterial != QUADS_NONE) RenderEngine::FlushScreenBatch();
  QuadMaterial = QUADS_NONE;
  QuadCount = 0;
}

void DrawInterfaceOverlay() {
  const int fog = FogSwitch;
  if (fog) SetFogEnabled(0);
  // The interface's pictures are drawn a little sharper.
  const uint32_t bias = WantedStageState(0, TSS_MIPMAPLODBIAS);
  const float userBias = Config.biasMip;
  Config.biasMip = -1.0f;
  RenderEngine::SetTextureStageState(0, TSS_MIPMAPLODBIAS, Bits(-1.0f));
  // Over whatever the page drew, a race's scene included: never behind it.
  const uint32_t depthTest = WantedRenderState(RS_ZENABLE);
  RenderEngine::SetRenderState(RS_ZENABLE, 0);

  DrawButtonList();
  ExpireMessageLines();
  DrawMessageLines();

  EndText();
  FlushQuads();
  RenderEngine::FlushScreenBatch();
  RenderEngine::SetRenderState(RS_ZENABLE, depthTest);
  RenderEngine::SetRenderState(RS_ALPHABLENDENABLE, 0);
  Config.biasMip = userBias;
  RenderEngine::SetTextureStageState(0, TSS_MIPMAPLODBIAS, bias);
  if (fog) SetFogEnabled(1);
}
