/*
 * Draws what lies over the race picture (mirror, timing, map, dials, lists and panels) in screen
 * coordinates from -1 to 1 with y downwards. DrawRaceInterface sets blending and depth testing
 * around DrawRaceInterfaceParts, whose steps run in a fixed order because later ones use what
 * earlier ones left: the mirror's frame moves the timing texts, and the screen dials move the
 * pedal bars and the race order. DrawCockpitDials is a pass of its own that renders into the car's
 * clock texture. It shares view->Dials with the screen dials, so each sets the dials again before
 * drawing them. The results and race order are added as Buttons, whose texts must outlast the
 * call.
 */
#include "race/raceinterface.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <strings.h>

#include "core/app.h"
#include "core/config.h"
#include "core/window.h"
#include "graphics/engineinternal.h"
#include "graphics/madetextures.h"
#include "graphics/material.h"
#include "graphics/objectmodel.h"
#include "graphics/renderengine.h"
#include "graphics/text.h"
#include "graphics/texture.h"
#include "graphics/view.h"
#include "net/connection.h"
#include "net/session.h"
#include "net/skindownload.h"
#include "race/cardiagrams.h"
#include "race/customview.h"
#include "state/gamestate.h"
#include "race/pitpanels.h"
#include "state/raceresults.h"
#include "race/racescene.h"
#include "state/racesession.h"
#include "race/racestatus.h"
#include "race/racetime.h"
#include "race/raceview.h"
#include "ui/buttons.h"
#include "ui/inputwidgets.h"
#include "ui/interfacecolours.h"
#include "ui/menutoolkit.h"
#include "ui/messagelines.h"
#include "ui/pages.h"
#include "vehicle/car.h"
#include "vehicle/engine.h"
#include "world/layout.h"
#include "world/path.h"
#include "world/world.h"

Colour YellowFlagColour = {255, 255, 120, 0};
Colour BlueFlagColour = {80, 80, 255, 0};
// At 0 each part may show. Other tabs keep only some: 3 the map and dials, 5 the pedal bars and
// steering dial, 9 the timing panel, map, dials and lists.
int OptionsTabOpen = 0;
// Stays at -1, the screen's top edge, in a frame that draws no map.
float SmallMapBottom = -1.0f;
// Filled afresh by DrawTimingPanel; the lines stay readable after it returns, until its next call.
TimingLine TimingLines[TIMING_LINES];
int TimingLineCount = 0;

namespace {

constexpr float PI_F = 3.14159265358979f;

// The virtual mirror's outer frame as drawn this frame; the texts drawn
// after it keep out of it.
struct ScreenBox {
  int shown;
  float x1, y1, x2, y2;
};
ScreenBox MirrorFrame = {};

// The comparisons are strict, so boxes that only touch do not cross, and a box not shown crosses
// nothing.
bool Crosses(const ScreenBox& b, float x1, float y1, float x2, float y2) {
  return b.shown && x1 < b.x2 && b.x1 < x2 && y1 < b.y2 && b.y1 < y2;
}

uint32_t Pack(const Colour& c) { return PackColourXRGB(c.r, c.g, c.b); }

// Must run before another material is bound: it draws the waiting glyphs with their own font page.
// The page -1 makes the next text bind its page again.
void EndText() {
  if (CurrentFontPage != -1) RenderEngine::FlushScreenBatch();
  CurrentFontPage = -1;
}

// The two triangles share the diagonal from a to d and turn the same way. They only wait in the
// batch, so a flush must come before the material changes.
void Quad(float x1, float y1, float x2, float y2, uint32_t colour) {
  int a = RenderEngine::AddScreenVertex(x1, y1, 0, 0, colour);
  int b = RenderEngine::AddScreenVertex(x1, y2, 0, 0, colour);
  int c = RenderEngine::AddScreenVertex(x2, y1, 0, 0, colour);
  int d = RenderEngine::AddScreenVertex(x2, y2, 0, 0, colour);
  RenderEngine::AddTriangle(a, c, d);
  RenderEngine::AddTriangle(a, d, b);
}

// The texture edges may run backwards: with u1 greater than u2 the picture comes out flipped left
// to right, as the mirror needs.
void TexturedQuad(float x1, float y1, float x2, float y2, float u1, float v1, float u2, float v2, uint32_t colour) {
  int a = RenderEngine::AddScreenVertex(x1, y1, u1, v1, colour);
  int b = RenderEngine::AddScreenVertex(x1, y2, u1, v2, colour);
  int c = RenderEngine::AddScreenVertex(x2, y1, u2, v1, colour);
  int d = RenderEngine::AddScreenVertex(x2, y2, u2, v2, colour);
  RenderEngine::AddTriangle(a, c, d);
  RenderEngine::AddTriangle(a, d, b);
}

// Walks a node's materials first and then its children, overwriting kind at each match, so the
// last clock material in that order decides. Without a match kind keeps the caller's value.
void LastClockMatch(const ObjectNode* node, int* kind) {
  if (!node) return;
  for (uint32_t i = 0; i < node->materials.count; ++i) {
    const char* name = node->materials.items[i].textureName;
    // The name is copied and ended by hand because a name filling all 24 bytes has no closing
    // zero.
    char text[25];
    memcpy(text, name, 24);
    text[24] = 0;
    if (!strcasecmp(text, "s_clock")) *kind = CLOCK_TEXTURE_BLACK;
    else if (!strcasecmp(text, "s_clock_white")) *kind = CLOCK_TEXTURE_WHITE;
    else if (!strcasecmp(text, "s_clock_formula")) *kind = CLOCK_TEXTURE_FORMULA;
  }
  for (int c = 0; c < node->childCount && node->children; ++c) LastClockMatch(&node->children[c], kind);
}

const char* GearName(const Car* car) {
  static const char* const NAMES[8] = {"R", "N", "1", "2", "3", "4", "5", "6"};
  // Gears count from 0 for reverse, so first gear is 2. Values outside the table are held to its
  // ends.
  const int gear = car->gear < 0 ? 0 : car->gear > 7 ? 7 : car->gear;
  const int request = car->controls[CONTROL_GEAR];
  // Neutral while another gear is requested is a shift in progress and shows "-"; a request of 255
  // or 1 leaves the "N".
  if (gear == 1 && request != 255 && request != 1) return "-";
  return NAMES[gear];
}

int HasTurbo(const Car* car) { return (car->engine.flags & ENGINE_TURBO) != 0; }

void SetDial(Dial* d, float x, float y, float rx, float ry, int type) {
  d->x = x;
  d->y = y;
  d->radiusX = rx;
  d->radiusY = ry;
  d->type = (uint8_t)type;
}

// From metres per second to km/h or mph.
float SpeedFactor() { return Config.milesKm ? 3.6f : 2.237f; }

void SetSpeedAndRpm(RaceView* view, Car* car) {
  Dial* speed = &view->Dials[0];
  Dial* rpm = &view->Dials[1];
  int32_t display[3] = {10, 1, 9};
  car->engine.GetRpmDisplay(display);
  rpm->fullScale = display[0];
  rpm->majorStep = 1;
  rpm->redValue = display[2] * 2;
  // Turns radians per second into revolutions per second and then into thousands per minute: 628
  // rad/s is 100 turns a second, shown as 6.0.
  rpm->value = car->engine.engineSpeed * 0.15923566f * 0.06f;
  snprintf(view->GearText, sizeof view->GearText, "%s", GearName(car));
  rpm->label = view->GearText;
  const float k = SpeedFactor();
  // The scale ends at the next multiple of ten above the top speed, so the needle has room at full
  // speed: 252 km/h gives 260, and exactly 250 gives 260 too.
  speed->fullScale = 10 * ((int)(k * car->topSpeed) / 10 + 1);
  speed->majorStep = 10;
  speed->value = k * car->speed;
}

void DrawLamp(float x, float y, float radius, uint32_t colour, int aspect) { DrawDisc(12, x, y, radius, colour, aspect); }

// Callers show no fuel level for such a car. While a multiplayer replay plays this is 0, and
// remote cars are shown like the own one.
int RemoteInLiveSession(const Car* car) { return car->remote && MultiplayerActive && !MultiplayerReplayPlaying; }

// Returns null when the table is full and the line is dropped, so callers must test the result
// before setting a label. A label length of 0 means the whole text is drawn at x.
TimingLine* AddTimingLine(const char* text, float x, float y, float w, float h, uint32_t colour) {
  if (TimingLineCount >= TIMING_LINES) return nullptr;
  TimingLine& l = TimingLines[TimingLineCount++];
  snprintf(l.text, sizeof l.text, "%s", text);
  l.x = x;
  l.y = y;
  l.width = w;
  l.height = h;
  l.colour = colour;
  l.labelLength = 0;
  l.valueX = x;
  return &l;
}

// The translucent dark band behind the timing texts: they read over any
// sky or sunlit scene (white on what the band leaves of full sunlight
// stands at more than 4.5 : 1).
constexpr uint32_t TIMING_BACKING = 0xA0000000u;
constexpr float TIMING_PAD = 0.006f;

}  // namespace

// ---- Lamps and the viewed slot.

int RaceLamps(RaceView* view) {
  Car* car = view ? view->ViewedCar : nullptr;
  if (!car) return 0;
  int lamps = 0;
  // The shift lamp is for the own car with manual gears; another viewed car does not light it.
  if (Config.shiftIndicator != 0 && car == view->OwnCar && !car->autoGears) {
    const int decision = AutoShiftDecision(car);
    // Decision 2 lights the lamp at either setting, decision 1 only when the setting is 2.
    if (decision == 2 || (decision == 1 && Config.shiftIndicator == 2)) lamps |= LAMP_SHIFT;
  }
  if (car->lights[LIGHT_INDICATOR_FIRST].on || car->lights[LIGHT_INDICATOR_SECOND].on) lamps |= LAMP_INDICATOR;
  if (car->handbrake > 0.0f) lamps |= LAMP_HANDBRAKE;
  if (car->pitLimiter) lamps |= LAMP_LIMITER;
  return lamps;
}

// Null when the view, its car or the session is lacking, or when no slot holds the car, so callers
// must test the result.
DriverSlot* ViewedCarSlot(RaceView* view) {
  RaceSession* session = CurrentRaceSession;
  if (!view || !view->ViewedCar || !session) return nullptr;
  for (int i = 0; i < session->slotCount && i < MAX_DRIVER_SLOTS; ++i)
    if (session->slots[i].car == view->ViewedCar) return &session->slots[i];
  return nullptr;
}

// ---- The cockpit.

void InitRaceViewDials(RaceView* view) {
  // The dials sweep 234 degrees from here, except the clock with its full turn and the two small
  // gauges. The scales are starting values that the Set functions write again; dial 6 alone keeps
  // its 100.
  const float a = 2.0f * PI_F / 3.0f;
  view->Dials[0].Init(180, 5, nullptr, -a, -1.3f * PI_F);
  view->Dials[1].Init(10, 1, view->GearText, -a, -1.3f * PI_F);
  view->Dials[2].Init(15, 1, nullptr, -a, -1.3f * PI_F);
  view->Dials[3].Init(12, 1, nullptr, PI_F / 2, -2.0f * PI_F);
  view->Dials[4].Init(1, 1, "TEMP", 0.666f * PI_F, -0.333f * PI_F);
  view->Dials[5].Init(1, 1, "FUEL", 0.666f * PI_F, -0.333f * PI_F);
  view->Dials[6].Init(100, 5, nullptr, -a, -1.3f * PI_F);
  // 45 degrees, until a car's setup gives its own steering lock in the interface's step 10.
  view->SteerDial[2] = PI_F / 4;
}

// -1 without a car or without a clock material on its body model; DrawCockpitDials then draws
// nothing.
int CarClockTexture(const Car* car) {
  int kind = -1;
  if (car) LastClockMatch(car->bodyModel, &kind);
  return kind;
}

// Places are in the clock texture's own -1 to 1 square, so the radii are equal both ways and need
// no correction for the screen's shape.
void SetCockpitDials(RaceView* view, int kind) {
  Car* car = view->ViewedCar;
  if (!car) return;
  SetSpeedAndRpm(view, car);
  Dial* d = view->Dials;
  SetDial(&d[1], -0.52f, -0.5f, 0.34f, 0.34f, 3);
  if (kind == CLOCK_TEXTURE_FORMULA || Config.digitalSpeedo) {
    SetDial(&d[0], 0.6f, -0.8f, 0.25f, 0.4f, 1);
    // The digital speedometer takes the speed in metres per second, replacing the converted value
    // SetSpeedAndRpm has just stored.
    d[0].value = car->speed;
  } else {
    SetDial(&d[0], 0.5f, -0.5f, 0.34f, 0.34f, 2);
  }
  // Boost reads in tenths on the bar setting, else in psi. A maximum of 0.8 makes a scale of 8 or,
  // from 11.76 rounded, 12.
  const float kb = Config.psiBar ? 10.0f : 14.7f;
  if (HasTurbo(car)) {
    d[2].fullScale = (int)lrintf(kb * car->engine.maxBoost);
    d[2].majorStep = 1;
    d[2].value = fmaxf(0.0f, kb * car->engine.boost);
    SetDial(&d[2], 0.75f, 0.24f, 0.175f, 0.175f, Config.psiBar ? 4 : 2);
  } else {
    // A car without a turbo has the frame rate in the boost gauge's place, held to the dial's
    // scale of 100.
    d[6].value = fminf(100.0f, RaceFrameRate);
    SetDial(&d[6], 0.75f, 0.24f, 0.175f, 0.175f, 2);
  }
  SetDial(&d[3], -0.75f, 0.25f, 0.175f, 0.175f, 5);
  d[3].fullScale = 12;
  d[3].majorStep = 1;
  d[3].value = 0.0f;
  SetDial(&d[4], -0.25f, 0.42f, 0.28f, 0.28f, 6);
  d[4].fullScale = 10;
  d[4].majorStep = 1;
  d[4].value = 3.33f;
  SetDial(&d[5], 0.25f, 0.42f, 0.28f, 0.28f, 6);
  d[5].fullScale = 10;
  d[5].majorStep = 1;
  if (RemoteInLiveSession(car)) {
    d[5].value = -1.0f;
  } else {
    // A tenth of the tank is one unit: 30 of 60 reads 5. A car without fuel capacity reads 0
    // instead of dividing by zero.
    d[5].value = car->fuelCapacity > 0.0f ? 10.0f * car->fuel / car->fuelCapacity : 0.0f;
  }
}

// Returns 0 before anything has been changed when the cockpit's own clocks are not in use: looking
// aside, another view, another clock setting or a car without a clock texture.
int DrawCockpitDials(RaceView* view) {
  if (!view || !view->ViewedCar || view->LookMode != 0) return 0;
  const int wanted = (ViewType == VIEW_DRIVER && Config.clocksInternal == 1) ||
                     (ViewType == VIEW_CUSTOM && CustomView.clocks == CUSTOM_CLOCKS_REAL);
  if (!wanted) return 0;
  const int kind = CarClockTexture(view->ViewedCar);
  if (kind < 0) return 0;
  SetCockpitDials(view, kind);

  // The pass borrows settings and globals that other drawing reads. Whatever is changed from here
  // on must be put back before the final return, so an early return added in between would leave
  // them altered.
  uint8_t text[3], needle[3];
  memcpy(text, Config.clockText, 3);
  memcpy(needle, Config.clockNeedle, 3);
  const float textScale = TextScale;
  const int wide = WideView;
  // White and formula faces need dark figures and needles, so the configured colours give way to
  // black for this pass only.
  if (kind != CLOCK_TEXTURE_BLACK) {
    memset(Config.clockText, 0, 3);
    memset(Config.clockNeedle, 0, 3);
  }
  // The texture is neither scaled like the screen's texts nor part of a triple-width picture.
  TextScale = 1.0f;
  WideView = 0;
  // The pass renders into the texture: its size is the render area's, so
  // the dials' numbers stand at least their least height of its pixels.
  const int renderWidth = RenderWidth, renderHeight = RenderHeight;
  if (ClockTextures[kind] && ClockTextures[kind]->width > 0 && ClockTextures[kind]->height > 0) {
    RenderWidth = ClockTextures[kind]->width;
    RenderHeight = ClockTextures[kind]->height;
  }
  const int white = kind == CLOCK_TEXTURE_FORMULA || !Use2xTex ? 255 : 128;
  const uint32_t background = kind == CLOCK_TEXTURE_BLACK ? 0xFF000000u : PackColourXRGB(white, white, white);
  Texture* target = ClockTextures[kind];
  // Remembered so that the scene is opened again after the pass only if it was open before; the
  // pass may run inside or outside a scene.
  const int sceneWasOpen = SceneOpen;
  if (target && EngineDevice) {
    RenderEngine::BeginRenderToTexture(target, 0);
    RenderEngine::Clear(background, 0, 1);
    RenderEngine::BeginScene();
    RenderEngine::SetRenderState(RS_ZENABLE, 0);
  }

  // Lamps, without aspect correction; they and the dials' labels blend.
  RenderEngine::SetRenderState(RS_ALPHABLENDENABLE, 1);
  const int lamps = RaceLamps(view);
  RenderEngine::SetScreenMaterial(DefaultMaterial);
  const uint32_t black = 0xFF000000u;
  if (kind == CLOCK_TEXTURE_BLACK) {
    // On the black face an unlit lamp is left out, as it would not be seen. The other faces draw
    // it in black, so the lamp's place still shows.
    if (lamps & LAMP_SHIFT) DrawLamp(-0.62f, -0.66f, 0.04f, PackColourXRGB(250, 30, 30), 0);
    // Indicator and limiter share one lamp, and the indicator wins when both are on.
    if (lamps & LAMP_INDICATOR) DrawLamp(-0.52f, -0.66f, 0.04f, PackColourXRGB(250, 150, 30), 0);
    else if (lamps & LAMP_LIMITER) DrawLamp(-0.52f, -0.66f, 0.04f, PackColourXRGB(30, 200, 30), 0);
    if (lamps & LAMP_HANDBRAKE) DrawLamp(-0.42f, -0.66f, 0.04f, PackColourXRGB(150, 30, 30), 0);
  } else {
    DrawLamp(-0.62f, -0.66f, 0.04f, (lamps & LAMP_SHIFT) ? PackColourXRGB(250, 30, 30) : black, 0);
    DrawLamp(-0.52f, -0.66f, 0.04f,
             (lamps & LAMP_INDICATOR) ? PackColourXRGB(250, 150, 30)
             : (lamps & LAMP_LIMITER) ? PackColourXRGB(30, 200, 30)
                                      : black,
             0);
    DrawLamp(-0.42f, -0.66f, 0.04f, (lamps & LAMP_HANDBRAKE) ? PackColourXRGB(180, 30, 30) : black, 0);
  }
  RenderEngine::FlushScreenBatch();

  const int half = Use2xTex;
  Dial* d = view->Dials;
  d[1].Draw(2.4f, 1.0f, half);
  d[0].Draw(Config.milesKm ? 1.6f : 2.2f, 1.0f, half);
  if (HasTurbo(view->ViewedCar)) d[2].Draw(1.8f, 2.0f, half);
  else d[6].Draw(1.8f, 2.0f, half);
  d[3].Draw(1.8f, 2.0f, half);
  d[4].Draw(1.8f, 2.0f, half);
  d[5].Draw(1.8f, 2.0f, half);
  RenderEngine::SetRenderState(RS_ALPHABLENDENABLE, 0);
  RenderWidth = renderWidth;
  RenderHeight = renderHeight;

  if (target && EngineDevice) {
    RenderEngine::EndRenderToTexture();
    if (sceneWasOpen) RenderEngine::BeginScene();
  }
  // From here the configuration and text globals are as the caller left them; a missed one would
  // show up in the screen texts drawn afterwards.
  memcpy(Config.clockText, text, 3);
  memcpy(Config.clockNeedle, needle, 3);
  TextScale = textScale;
  WideView = wide;
  return 1;
}

// ---- The screen dials.

int ScreenDialsWanted() {
  // Setting 1 of the driver's view belongs to the clocks in the cockpit and 2 to these, so that
  // view does not show both. The chase view has them whatever the settings.
  switch (ViewType) {
    case VIEW_CHASE: return 1;
    case VIEW_HIGH_CHASE:
    case VIEW_TV: return Config.clocksExternal != 0;
    case VIEW_DRIVER: return Config.clocksInternal == 2;
    case VIEW_CUSTOM: return CustomView.clocks == CUSTOM_CLOCKS_VIRTUAL;
  }
  return 0;
}

// e is the lower edge of the usable picture, 1 or 0.75 with the letterbox, and the dials hang from
// it.
void SetScreenDials(RaceView* view, float e) {
  Car* car = view->ViewedCar;
  if (!car) return;
  SetSpeedAndRpm(view, car);
  // The name list at setting 1 draws the dials inwards: the speed dial goes from 0.8 to 0.28 and
  // the engine speed from -0.8 to -0.28.
  const float s = Config.showNames == 1 ? 0.52f : 0.0f;
  // Width over height makes the dials round: at 1920 by 1080 a radius of 0.1 across is 0.178 down.
  // On a triple-width picture the shape of one screen counts.
  float r = RenderHeight > 0 ? (float)RenderWidth / (float)RenderHeight : 1.0f;
  if (WideView) r /= 3.0f;
  Dial* d = view->Dials;
  if (Config.digitalSpeedo) {
    SetDial(&d[0], 0.8f - s, e - 0.2f, 0.1f, 0.16f, 1);
    d[0].value = car->speed;
  } else {
    SetDial(&d[0], 0.8f - s, e - 0.25f, 0.1f, 0.1f * r, 2);
  }
  SetDial(&d[1], s - 0.8f, e - 0.25f, 0.1f, 0.1f * r, 3);
  const float kb = Config.psiBar ? 10.0f : 14.7f;
  d[2].fullScale = (int)lrintf(kb * car->engine.maxBoost);
  d[2].majorStep = 1;
  d[2].value = fmaxf(0.0f, kb * car->engine.boost);
  // The boost and fuel gauges stand clear of the engine-speed dial's scale
  // (which reaches 1.36 of its radius) and inside the screen's left edge at
  // any shape of screen: the boost gauge to its lower right, the fuel gauge
  // above it, 0.02 apart.
  SetDial(&d[2], s - 0.6f, e - 0.12f, 0.04f, 0.04f * r, Config.psiBar ? 4 : 2);
  // The 0.16 is the sum of the two radii, 0.1 and 0.06, so the scales clear each other at any
  // aspect. At 1920 by 1080 with e at 1 the centre stands at about 0.34.
  SetDial(&d[5], s - 0.9f, e - 0.27f - 1.36f * 0.16f * r, 0.06f, 0.06f * r, 6);
  d[5].fullScale = 10;
  d[5].majorStep = 1;
  d[5].value = RemoteInLiveSession(car) ? -1.0f
               : car->fuelCapacity > 0.0f ? 10.0f * car->fuel / car->fuelCapacity
                                          : 0.0f;
}

// ---- Extent, lists and texts.

int RacePlaceIndex(const RaceView* view) {
  // Counts from 0, so callers add 1 to show it. It is -1 for a car not in the order, and also when
  // the order has fewer than two cars, since a lone car has no place to show.
  RaceSession* session = CurrentRaceSession;
  const Car* car = view ? view->ViewedCar : nullptr;
  if (!car || !session || session->orderCount < 2) return -1;
  for (int i = 0; i < session->orderCount && i < MAX_DRIVER_SLOTS; ++i)
    if (session->order[i] < MAX_DRIVER_SLOTS && session->slots[session->order[i]].car == car) return i;
  return -1;
}

int InterfaceLetterboxed(RaceView* view) {
  // A triple-width picture gets no bars, whatever the intro or the option says.
  if (WideView) return 0;
  return (view && view->IntroMode) || (Config.screenOptions & 4) != 0;
}

void InterfaceExtent(RaceView* view, float* e, float* y0) {
  // The bars cover an eighth of the height at the top and again at the bottom.
  const int boxed = InterfaceLetterboxed(view);
  *e = boxed ? 0.75f : 1.0f;
  *y0 = boxed ? -0.75f : -1.0f;
}

float ResultRowHeight(int results) { return results >= 17 ? 0.64f / (float)results : 0.04f; }

// A row shows a single penalty, the first that matches in this order: with flags 4 and 16 both set
// it shows "[30]".
const char* ResultPenaltyText(int flags) {
  if (flags & 16) return "[30]";
  if (flags & 32) return "[45]";
  if (flags & 4) return "[DT]";
  if (flags & 8) return "[SG]";
  if (flags & 64) return "[PIT]";
  return "";
}

void ResultTotalHeader(char* out, int size, int winnerLaps) {
  if (winnerLaps < 2) snprintf(out, (size_t)size, "TOTAL");
  else snprintf(out, (size_t)size, "%d LAPS", winnerLaps);
}

void ResultPositionText(char* out, int size, int flags, int row, int numbered) {
  // Disqualification goes before the number and shows a symbol instead of a place. A row that may
  // not be numbered yet gets "?".
  if (flags & RESULT_DISQUALIFIED) snprintf(out, (size_t)size, "%c", (char)149);
  else if (numbered) snprintf(out, (size_t)size, "%d", row + 1);
  else snprintf(out, (size_t)size, "?");
}

// Both cars must be on the same lap with the same next point, so their last times were taken at
// the same place on the track. A positive gap means the car passed there after the viewed one.
// When false is returned, gap is left untouched.
bool RaceOrderGap(const Car* viewed, const Car* car, int* gap) {
  if (!viewed || !car || car == viewed || car->lapsDone != viewed->lapsDone ||
      car->nextTimingPoint != viewed->nextTimingPoint || !(car->TimingDisplayActive() || viewed->TimingDisplayActive()))
    return false;
  *gap = car->lastTimingTime - viewed->lastTimingTime;
  return true;
}

// An equal time counts with the cars ahead.
const Colour* RaceOrderGapColour(int gap) { return gap <= 0 ? &ColourPaleYellow : &ColourPaleBlue; }

float RaceOrderBottom(int screenDials, int letterboxed, int connectionListShown, int connections, int optionsTab) {
  // Screen dials take the most room, and digital ones need less than round ones.
  float b = !screenDials ? 0.95f : Config.digitalSpeedo ? 0.75f : 0.5f;
  if (letterboxed) b -= 0.25f;
  if (connectionListShown && connections > 0) {
    // Up to 16 connections take 0.05 each; more share 0.8. With 20 the names need 0.8, so the
    // order must end at 0.05.
    const float u = connections >= 17 ? 0.8f / (float)connections : 0.05f;
    b = fminf(b, 0.85f - u * (float)connections);
  }
  if (optionsTab == 9) b = fminf(b, 0.79f);
  return b;
}

uint32_t FrameRateColour(int letterboxed) {
  // With the letterbox the text lies on the black bar and is dimmed.
  const int g = letterboxed ? 160 : 255;
  return PackColourXRGB(g, g, g);
}

// ---- The timing panel.

int LapCounterText(const Car* car, char* text, int size) {
  RaceSession* session = CurrentRaceSession;
  // Returning 0 leaves the text unwritten. While the next timing point is 1 there is no lap to
  // count, and the total and lap times are held back on the same test.
  if (!car || !session || size <= 0 || car->nextTimingPoint == 1) return 0;
  const int laps = session->LapCount();
  if (LessonState != 0 && laps == 1) return 0;
  // The lap being driven; a finished car of a race of laps stays on the
  // last one (a race of hours has no last lap).
  int lap = car->lapsDone + 1;
  // After ten of ten laps the next would be the eleventh; it is held at 10, so the counter stays
  // "10/10".
  if (laps > 0 && lap > laps && session->raceLengthCode <= 190) lap = laps;
  if (laps > 0) snprintf(text, (size_t)size, "%d/%d", lap, laps);
  else snprintf(text, (size_t)size, "%d", lap);
  return 1;
}

// Works in two passes: the lines are first collected in TimingLines, then the bands are drawn for
// the whole table and the texts over them, so no band covers a neighbour's text.
void DrawTimingPanel(RaceView* view, Car* car, int place, float e) {
  // Emptied before the tests below, so a call that draws nothing leaves no old lines behind.
  TimingLineCount = 0;
  RaceSession* session = CurrentRaceSession;
  if (!view || !car || !session) return;
  const float h = 0.04f, w = 0.015f;
  // Setting 2 puts the frame rate at the top right, so the first line drops from -0.98 to -0.91.
  // Under the letterbox it starts at -0.73, clear of the frame rate.
  float y = (Config.showFps == 2 && e == 1.0f) ? 0.09f - e : 0.02f - e;
  uint32_t colour = Pack(ColourWhite);
  char text[64], value[32];

  // 1. Hot laps.
  if (session->timesHotLaps != 0) {
    snprintf(text, sizeof text, "HLVC :");
    // 0 leaves the word out, 1 reads "OK" and anything else "invalid".
    const int validity[2] = {session->hotLapValidity, session->pendingHotLapValidity};
    const char* const words[2] = {" Lap-", " Next-"};
    for (int k = 0; k < 2; ++k) {
      if (!validity[k]) continue;
      strncat(text, words[k], sizeof text - strlen(text) - 1);
      strncat(text, validity[k] == 1 ? "OK" : "invalid", sizeof text - strlen(text) - 1);
    }
    if (!validity[0] && !validity[1]) strncat(text, " start lap", sizeof text - strlen(text) - 1);
    if (session->hotLapNumber > 0 && session->hotLapSplits > 0) {
      strncat(text, " [", sizeof text - strlen(text) - 1);
      FormatRaceTime(value, sizeof value, "", 0, session->hotLapTimes[session->hotLapSplits - 1]);
      strncat(text, value, sizeof text - strlen(text) - 1);
      snprintf(value, sizeof value, " %s %d]", "lap", session->hotLapNumber);
      strncat(text, value, sizeof text - strlen(text) - 1);
    }
    if (session->timesHotLaps == 2) strncat(text, " [modified]", sizeof text - strlen(text) - 1);
    // The line's width changes with its content, so it is set back from the right edge by its
    // measured width.
    const float tw = TextWidth(text, w, 0);
    AddTimingLine(text, 0.98f - tw, y, w, h, Pack(YellowFlagColour));
    y += 0.05f;
  }
  // The big lap counter starts level with this line, below the hot-lap line when there is one.
  const float firstLine = y;
  float leftmost = 1.0f;
  auto line = [&](const char* label, int hundredths) {
    FormatRaceTime(text, sizeof text, label, 1, hundredths);
    // The times line up at 0.82; a label ends a digit's width before its
    // time (the font's space alone leaves the two all but touching).
    const int labelLength = (int)strlen(label);
    // A text without a label still begins with the separating space, so it starts one space
    // further left and its digits stand at 0.82 like the others.
    const float x = labelLength > 0 ? 0.82f - TextWidth("0", w, 0) - TextWidth(label, w, 0)
                                    : 0.82f - TextWidth(" ", w, 0);
    TimingLine* added = AddTimingLine(text, x, y, w, h, colour);
    if (added && labelLength > 0) {
      added->labelLength = labelLength;
      added->valueX = 0.82f;
    }
    if (x < leftmost) leftmost = x;
    y += 0.05f;
  };

  // 2. Qualifying or the race time.
  const int clock = (int)session->stepClock;
  if (SessionType == 2 && clock > 600) {
    // The session's time runs from step 600: ten minutes show 60000 hundredths at that step and
    // reach zero at 60600.
    int remaining = (int)session->qualifyMinutes * 6000 - clock + 600;
    if (remaining < 0) {
      remaining = 0;
      // The colour is not set back, so the lines after an expired qualifying time turn orange as
      // well, except the penalty.
      colour = PackColourXRGB(255, 150, 20);
    }
    line("qualify", remaining);
  } else if (session->started && car->nextTimingPoint != 1) {
    line("total", car->stepCounter - car->raceStartStep);
  }
  // 3.
  if (car->bestLap != -1) line("best", car->bestLap);
  // 4.
  if (car->lapStartStep > 0 && car->nextTimingPoint != 1 && LessonState == 0) {
    line("lap", car->stepCounter - car->lapStartStep);
    // A hot-lap attempt lists the lap's splits once the car has timed one:
    // all of the last lap's once it has ended (the next line 2), else those
    // passed so far. A first lap before its first split has none to list.
    const int next = car->nextTimingPoint;
    const bool splitRecorded = car->lastTime > 0;
    // Next point 2 means a lap has just ended and its checkpoints are all listed; next point 4
    // means two have been passed. At most four are taken.
    int n = next == 2 ? (CurrentWorld ? CurrentWorld->CheckpointCount() : 0) : next - 2;
    if (n > 4) n = 4;
    if (session->hotLapFlag && splitRecorded && n > 0 && next != 3) {
      for (int k = 0; k < n; ++k)
        line(k == 0 ? "" : "+", k == 0 ? car->splits[0] : car->splits[k] - car->splits[k - 1]);
      // The lines above give each sector: splits of 3000 and 6500 list 30 s and then +35 s, and
      // this one adds the running time, 65 s.
      line("split", car->splits[n - 1]);
    }
  }
  // 5.
  if (car->penaltyTime > 0) {
    // Red is for the penalty alone; the lap counter below still uses the panel's colour.
    const uint32_t saved = colour;
    colour = PackColourXRGB(255, 40, 40);
    line("penalty", car->penaltyTime);
    colour = saved;
  }
  // 6. The lap counter and the place.
  if (LapCounterText(car, text, sizeof text)) {
    // The large texts end 0.04 left of the widest timing line, so a longer label pushes them
    // further left.
    float right = fminf(1.0f, leftmost) - 0.04f, top = firstLine;
    const float cw = TextWidth(text, 0.04f, 0);
    const char* placeText = nullptr;
    char placeBuffer[32];
    // While the car's timing display is active its status text stands where the place would.
    if (car->TimingDisplayActive() && car->statusText[0]) {
      placeText = car->statusText;
    } else if (place != -1) {
      PlaceText(placeBuffer, place + 1);
      placeText = placeBuffer;
    }
    const float pw = placeText ? TextWidth(placeText, 0.04f, 0) : 0.0f;
    // Where the counter and the place would cross the virtual mirror,
    // they go below the timing lines, to the right edge.
    const float left = placeText ? right - cw - 0.04f - pw : right - cw;
    // The test covers the counter and the place together, so the two move as one.
    if (Crosses(MirrorFrame, left, top, right, top + 0.12f)) {
      right = 0.98f;
      top = y;
    }
    AddTimingLine(text, right - cw, top, 0.04f, 0.12f, colour);
    if (placeText) AddTimingLine(placeText, right - cw - 0.04f - pw, top, 0.04f, 0.12f, Pack(YellowFlagColour));
  }

  // Texts a caller left waiting go out with their page first; the panel's
  // first glyph then binds its page after the boxes' material.
  EndText();
  RenderEngine::SetScreenMaterial(DefaultMaterial);
  for (int i = 0; i < TimingLineCount; ++i) {
    const TimingLine& l = TimingLines[i];
    // The extra 1 steps over the space between label and time. The band of a labelled line reaches
    // to the end of its time, wherever that was lined up.
    const float right = l.labelLength > 0 ? l.valueX + TextWidth(l.text + l.labelLength + 1, l.width, 0)
                                          : l.x + TextWidth(l.text, l.width, 0);
    Quad(l.x - TIMING_PAD, l.y, right + TIMING_PAD, l.y + l.height, TIMING_BACKING);
  }
  // The bands go out now, before the first glyph binds a font page in place of their material.
  RenderEngine::FlushScreenBatch();
  for (int i = 0; i < TimingLineCount; ++i) {
    const TimingLine& l = TimingLines[i];
    if (l.labelLength > 0) {
      char label[64];
      snprintf(label, sizeof label, "%.*s", l.labelLength, l.text);
      DrawText2DRaw(label, l.x, l.y, l.width, l.height, l.colour, CARET_NONE, 0);
      DrawText2DRaw(l.text + l.labelLength + 1, l.valueX, l.y, l.width, l.height, l.colour, CARET_NONE, 0);
    } else {
      DrawText2DRaw(l.text, l.x, l.y, l.width, l.height, l.colour, CARET_NONE, 0);
    }
  }
  EndText();
}

// ---- The interface.

// ---- The results table and the race order.

namespace {

// The texts the list Buttons point at live until the frame's Buttons are drawn.
char ResultNames[MAX_DRIVER_SLOTS][25];
char ResultCarCodes[MAX_DRIVER_SLOTS][4];
char ResultPositions[MAX_DRIVER_SLOTS][8];
char ResultHeader[16];
char OrderNames[MAX_DRIVER_SLOTS][25];
const char ViewedMark[2] = {(char)155, 0};

void AddLabel(float x1, float y1, float x2, float y2, ButtonWord value, const char* text, int type,
              const Colour* colour) {
  AddButton(nullptr, x1, y1, x2, y2, value, text, 0, 0, type, colour, nullptr);
}

void AddLabelCodepage0(float x1, float y1, float x2, float y2, const char* text, const Colour* colour) {
  AddButtonCodepage0(nullptr, x1, y1, x2, y2, 0, text, 0, 0, BT_LABEL, colour, nullptr);
}

}  // namespace

void AddResultButtons(RaceView* view, int letterboxed) {
  RaceSession* session = CurrentRaceSession;
  if (!session || session->resultCount <= 0) return;
  const int qualifying = SessionType == 2, hasStart = LayoutHasStart();
  // The table shifts right by the width of the columns it leaves out, so its right edge stays at
  // 1.0: three are missing in qualifying, two on a layout with its own start.
  const float t = qualifying ? 0.2f : hasStart ? 0.1f : 0.0f;
  const int count = session->resultCount < MAX_DRIVER_SLOTS ? session->resultCount : MAX_DRIVER_SLOTS;
  // The height comes from the full result count, though at most MAX_DRIVER_SLOTS rows are added.
  const float rh = ResultRowHeight(session->resultCount);
  const Colour* title = &InterfaceColours.TitleGrey;
  const Colour* plain = &InterfaceColours.TextUnselected;

  float y = letterboxed ? -0.45f : -0.7f;
  AddLabel(t + 0.45f, y, t + 0.65f, y + 0.04f, 0, "DRIVER", BT_LABEL, &ColourWhite);
  AddLabel(t + 0.65f, y, t + 0.7f, y + 0.04f, 0, "CAR", BT_LABEL, &ColourWhite);
  AddLabel(t + 0.7f, y, t + 0.8f, y + 0.04f, 0, "BEST LAP", BT_LABEL, &ColourWhite);
  const RaceResult& winner = session->results[0];
  if (!qualifying) {
    ResultTotalHeader(ResultHeader, sizeof ResultHeader, winner.laps);
    AddLabel(t + 0.8f, y, t + 0.9f, y + 0.04f, 0, ResultHeader, BT_LABEL, &ColourWhite);
    if (!hasStart) {
      AddLabel(t + 0.9f, y, t + 0.95f, y + 0.04f, 0, "PIT", BT_LABEL, &ColourWhite);
      AddLabel(t + 0.95f, y, t + 1.0f, y + 0.04f, 0, "PTY", BT_LABEL, &ColourWhite);
    }
  }
  y += 0.04f;

  // The best lap of the table: the first row's in qualifying.
  int best = winner.bestLap;
  // In a race any row may hold the best lap, so they are all compared. A negative lap is no time;
  // if nobody has one, best stays negative and no lap is shown.
  if (!qualifying)
    for (int k = 0; k < count; ++k)
      if (session->results[k].bestLap >= 0 && (best < 0 || session->results[k].bestLap < best))
        best = session->results[k].bestLap;
  // Left empty when the viewed car has no slot, and then no row is highlighted. Rows are matched
  // by name without regard to case, so drivers of the same name light up together.
  char viewedName[25] = {};
  if (const DriverSlot* slot = ViewedCarSlot(view)) memcpy(viewedName, slot->info.name, 24);

  for (int i = 0; i < count; ++i, y += rh) {
    const RaceResult& r = session->results[i];
    const float y2 = y + rh;
    // In a race on an ordinary layout a row without flag 2 shows "?" instead of its number.
    ResultPositionText(ResultPositions[i], sizeof ResultPositions[i], r.flags, i,
                       (r.flags & 2) || qualifying || hasStart);
    AddLabelCodepage0(t + 0.4f, y, t + 0.45f, y2, ResultPositions[i], &ColourLightGrey);

    memcpy(ResultNames[i], r.name, 24);
    ResultNames[i][24] = 0;
    AddLabelCodepage0(t + 0.45f, y, t + 0.65f, y2, ResultNames[i],
                      viewedName[0] && !strcasecmp(ResultNames[i], viewedName) ? title : plain);
    memcpy(ResultCarCodes[i], r.carCode, 3);
    ResultCarCodes[i][3] = 0;
    AddLabel(t + 0.65f, y, t + 0.7f, y2, 0, ResultCarCodes[i], BT_LABEL, &ColourLightGrey);
    if (r.bestLap >= 0)
      AddLabel(t + 0.7f, y, t + 0.8f, y2, r.bestLap, "", BT_TIME_LABEL, r.bestLap == best ? title : plain);

    // The remaining columns have no heading in qualifying; the loop still moves y on to the next
    // row.
    if (qualifying) continue;
    const Colour* totalColour = i == 0 ? title : &ColourWhite;
    if (r.Disqualified()) {
      AddLabel(t + 0.8f, y, t + 0.9f, y2, 0, "DISQUALIFIED", BT_LABEL, totalColour);
    } else if (r.laps == winner.laps) {
      // The winner's row shows the full time, and others on the same lap their gap, unless the
      // layout has a start or option 0x2000 asks for full times.
      if (i == 0 || hasStart || (Config.screenOptions & 0x2000))
        AddLabel(t + 0.8f, y, t + 0.9f, y2, r.totalTime, "", BT_TIME_LABEL, totalColour);
      else
        AddLabel(t + 0.8f, y, t + 0.9f, y2, r.totalTime - winner.totalTime, "+", BT_TIME_LABEL, totalColour);
    } else if (winner.laps - r.laps == 1) {
      AddLabel(t + 0.8f, y, t + 0.9f, y2, 0, "+1 lap", BT_LABEL, totalColour);
    } else {
      // A winner on 20 laps and a row on 17 give "+3 laps"; one lap down has its own wording
      // above.
      AddLabel(t + 0.8f, y, t + 0.9f, y2, winner.laps - r.laps, "+%d laps", BT_INT_LABEL, totalColour);
    }
    if (!hasStart) {
      AddLabel(t + 0.9f, y, t + 0.95f, y2, (int)r.pitStops, "%d", BT_INT_LABEL, &ColourLightGrey);
      AddLabel(t + 0.95f, y, t + 1.0f, y2, 0, ResultPenaltyText(r.flags), BT_LABEL, &ColourLightGrey);
    }
  }
}

void AddRaceOrderButtons(Car* viewed, float bottom) {
  RaceSession* session = CurrentRaceSession;
  if (!session || session->orderCount < 2) return;
  const int count = session->orderCount;
  const float rh = ResultRowHeight(count);
  // The list is built up from its lower edge: 20 cars get rows of 0.032 and start 0.64 above it.
  float y = bottom - rh * (float)count;
  for (int i = 0; i < count; ++i, y += rh) {
    const int s = session->order[i];
    // An entry that names no slot leaves its row blank, so the rows below keep their places.
    if (s < 0 || s >= MAX_DRIVER_SLOTS) continue;
    DriverSlot* slot = &session->slots[s];
    char* name = OrderNames[i];
    memcpy(name, slot->info.name, 24);
    // Holding Ctrl and Shift in multiplayer shows the connections' user names in place of the
    // driver names.
    if (MultiplayerActive && CtrlHeld && ShiftHeld && slot->info.connectionIndex < MAX_CONNECTIONS)
      memcpy(name, GameConnections[slot->info.connectionIndex].userName, 24);
    name[24] = 0;
    // The slot's car is tested first, or an empty slot would match when no car is viewed.
    const int isViewed = slot->car && slot->car == viewed;
    AddLabelCodepage0(0.8f, y, 0.95f, y + rh, name, isViewed ? &ColourWhite : &ColourLightGrey);
    if (isViewed) {
      AddLabelCodepage0(0.775f, y, 0.8f, y + rh, ViewedMark, &ColourWhite);
    } else if (int gap = 0; RaceOrderGap(viewed, slot->car, &gap)) {
      // The time is shown without a sign; the colour tells who passed first.
      AddLabel(0.7f, y, 0.8f, y + rh, gap < 0 ? -gap : gap, "", BT_TIME_LABEL, RaceOrderGapColour(gap));
    }
  }
}

int ConnectionListShown(RaceView* view) {
  const RaceSession* session = CurrentRaceSession;
  // In multiplayer the list also shows during the first 400 steps of the session or view, even
  // with the names setting off. The view must not be null.
  return session && !view->SuspensionView && OptionsTabOpen == 0 &&
         (Config.showNames == 1 || (MultiplayerActive && (session->stepClock < 400 || view->StepCount < 400)));
}

void BalanceText(char* out, int size, float value, int second) {
  // Values within 0.005 of zero get the neutral mark, as they would read 0.00 or nearly so: 0.004
  // shows "0.00" with no direction. second puts the mark before the number.
  const float a = std::fabs(value);
  if (second) snprintf(out, (size_t)size, "%c %.2f", value >= 0.005f ? 143 : value <= -0.005f ? 144 : 149, (double)a);
  else snprintf(out, (size_t)size, "%.2f %c", (double)a, value >= 0.005f ? 155 : value <= -0.005f ? 139 : 149);
}

void DrawBalanceBox(const Car* car) {
  DrawButtonBox(PackColourXRGB(ColourBlack.r, ColourBlack.g, ColourBlack.b), 0, -0.2f, 0.895f, 0.2f, 0.95f, 0, 0);
  RenderEngine::SetRenderState(RS_ALPHABLENDENABLE, 1);   // the texts blend
  char text[32];
  const uint32_t colour = PackColourXRGB(192, 192, 0);
  BalanceText(text, sizeof text, car->balance[0], 0);
  DrawText2DRightRaw(text, -0.05f, 0.905f, 0.02f, 0.04f, colour, 0);
  BalanceText(text, sizeof text, car->balance[1], 1);
  DrawText2DRaw(text, 0.05f, 0.905f, 0.02f, 0.04f, colour, CARET_NONE, 0);
  EndText();
}

// The live settings or pit instructions panel is drawn this frame (step 11).
static bool CarSettingsPanelShown(RaceView* view, const Car* car) {
  // These tests must stay the same as those of step 11. If they part, either the screen dials and
  // the panel overlap, or the dials give way to a panel that is not drawn.
  if (!car || (InfoPanel != 3 && InfoPanel != 4) || view->MenuReplayMode) return false;
  return ShowInterface && !view->SuspensionView && car->wheelCount == 4 &&
         !(view->HostPage && view->HostPage->Child) && !ConnectionListShown(view) && !car->remote &&
         !view->ReplayPlaying;
}

static void DrawRaceInterfaceParts(RaceView* view);

void DrawRaceInterface(RaceView* view) {
  if (!view) return;
  // The texts, lamps and boxes blend over the scene, which leaves blending
  // off: a glyph drawn unblended is a solid block.
  RenderEngine::SetRenderState(RS_ALPHABLENDENABLE, 1);
  // The interface lies over the scene, never in it: its quads are not
  // tested against the depth the scene left (tree crowns hid the map, the
  // place and lap boxes and the results table where they stood behind).
  const uint32_t depthTest = WantedRenderState(RS_ZENABLE);
  RenderEngine::SetRenderState(RS_ZENABLE, 0);
  DrawRaceInterfaceParts(view);
  // Forgotten after the frame, so timing texts drawn outside it do not dodge a mirror that is no
  // longer there.
  MirrorFrame.shown = 0;
  // What a part left waiting in the batch (the small map's outline and
  // markers) is drawn now, under these states, not with the next flush.
  RenderEngine::FlushScreenBatch();
  // The depth test goes back to what the caller had, while blending is set to off whatever it was
  // before.
  RenderEngine::SetRenderState(RS_ZENABLE, depthTest);
  RenderEngine::SetRenderState(RS_ALPHABLENDENABLE, 0);
}

static void DrawRaceInterfaceParts(RaceView* view) {
  float e, y0;
  InterfaceExtent(view, &e, &y0);
  const int boxed = InterfaceLetterboxed(view);
  // At least 1, so the divisions by width and height below hold even before the render size is
  // known.
  const float W = RenderWidth > 0 ? (float)RenderWidth : 1.0f, H = RenderHeight > 0 ? (float)RenderHeight : 1.0f;
  RaceSession* session = CurrentRaceSession;
  Car* car = view->ViewedCar;

  // 1. Letterbox.
  if (boxed) {
    RenderEngine::SetScreenMaterial(DefaultMaterial);
    // 2 / W is one pixel in these coordinates. The bars reach a pixel past the screen so no line
    // of the scene shows at the edge.
    Quad(-1 - 2 / W, -1 - 2 / H, 1 + 2 / W, -0.75f, 0xFF000000u);
    Quad(-1 - 2 / W, 0.75f, 1 + 2 / W, 1 + 2 / H, 0xFF000000u);
    RenderEngine::FlushScreenBatch();
  }

  // 2. The virtual mirror.
  MirrorFrame.shown = 0;
  if (MirrorPassRan && Config.mirrorMode == 2 && view->LookMode == 0 && MirrorMaterial) {
    float yc, hh;
    if (boxed) {
      yc = -0.65f;
      hh = 0.075f;
    } else {
      const float pitch = ViewType == VIEW_CUSTOM ? CustomView.pitch : CustomView.pitchView;
      // The mirror moves up as the view tilts: from level or positive pitch at -0.8333 to -0.8999
      // at -0.3927 rad, where it stays. Half that angle gives about -0.8666.
      float g = pitch / -0.3926991f;
      g = g < 0 ? 0 : g > 1 ? 1 : g;
      yc = -0.8333f - 0.0666f * g;
      hh = 0.08333f;
    }
    // Half the height of the texture strip, chosen so that the picture is not stretched: at 1920
    // by 1080 it is 0.078, so rows 0.422 to 0.578 are shown.
    const float t = (WideView ? 1.5f : 0.5f) * H * hh / (W * 0.3f);
    RenderEngine::SetScreenMaterial(MirrorMaterial);
    TexturedQuad(-0.3f, yc - hh, 0.3f, yc + hh, 1.0f, 0.5f - t, 0.0f, 0.5f + t, 0xFFFFFFFFu);
    RenderEngine::FlushScreenBatch();
    RenderEngine::SetScreenMaterial(DefaultMaterial);
    const float ox = 0.306f, oy1 = yc - hh - 0.006f, oy2 = yc + hh + 0.006f;
    // Kept for DrawTimingPanel in step 5, which moves the lap counter and place out of this box.
    // The mirror must therefore be drawn before the panel.
    MirrorFrame = {1, -ox, oy1, ox, oy2};
    Quad(-ox, oy1, ox, yc - hh, 0xFF000000u);
    Quad(-ox, yc + hh, ox, oy2, 0xFF000000u);
    Quad(-ox, yc - hh, -0.3f, yc + hh, 0xFF000000u);
    Quad(0.3f, yc - hh, ox, yc + hh, 0xFF000000u);
    RenderEngine::FlushScreenBatch();
  }

  // 3. The suspension view.
  if (view->SuspensionView && car && !car->remote && !(view->HostPage && view->HostPage->Child)) {
    DrawSuspensionView(car, 1, 0.05f, -0.95f, 0.9f, 0.68f);
    DrawSuspensionView(car, 0, 0.05f, 0.27f, 0.9f, 0.68f);
    // Clearing the flag here hides the parts below that depend on it; nothing in this function
    // sets it again.
    ShowInterface = 0;
  }

  // 4. The place index.
  const int place = RacePlaceIndex(view);

  // 5.
  DrawRaceStatusLine(view);
  if (car && (ShowInterface || LessonState != 0) && (OptionsTabOpen == 0 || OptionsTabOpen == 9))
    DrawTimingPanel(view, car, place, e);

  // 6. The virtual start lights.
  int lightsDrawn = 0;
  World* world = CurrentWorld;
  if (session && world && session->stepClock < 800 && session->started && SessionType == 1 &&
      (ShowInterface || LessonState >= 2) && ((Config.editorOptions & 0x100) || LayoutHasStart())) {
    // Counts the light groups that have parts. The rows drawn are the first n, so the groups are
    // taken as filled from the front.
    int n = 0;
    for (int g = 0; g < 4; ++g)
      if (world->startLights[g].parts[0]) ++n;
    if (n > 0) {
      // Keeps the lamp spacing in step with round discs: 1 on a 4:3 picture, 1.33 on 16:9. For a
      // triple-width picture one screen is reckoned.
      const float a = (WideView ? W : W * 3.0f) / (4.0f * H);
      const float height = (0.058f * (float)n + 0.022f) * a;
      const float ys = LessonState >= 2 ? 0.73f - height : boxed ? -0.7f : -0.9f;
      static const float COLUMNS[3][2] = {{-0.9f, -0.85f}, {-0.84f, -0.79f}, {-0.78f, -0.73f}};
      RenderEngine::SetScreenMaterial(DefaultMaterial);
      for (const auto& c : COLUMNS) {
        Quad(c[0], ys, c[1], ys + height, 0x60000000u);
        for (int g = 0; g < n; ++g) {
          // The reds build up with the state: at 2 the first two are lit. State 4 puts the reds
          // out and lights the fourth, green.
          const int lit = g < 3 ? world->startLightState >= g + 1 && world->startLightState < 4
                                : world->startLightState == 4;
          const uint32_t colour = g < 3 ? (lit ? PackColourXRGB(240, 0, 0) : PackColourXRGB(60, 0, 0))
                                        : (lit ? PackColourXRGB(0, 240, 0) : PackColourXRGB(0, 60, 0));
          DrawDisc(12, (c[0] + c[1]) / 2, ys + 0.04f * a + 0.058f * a * (float)g, 0.018f, colour, 1);
        }
      }
      RenderEngine::FlushScreenBatch();
      // The lights stand in the same upper left corner as the small map, which is left out while
      // they show.
      lightsDrawn = 1;
    }
  }

  // 7. Map and screen dials.
  int screenDials = 0;
  SmallMapBottom = -1.0f;
  if (car && ShowInterface && (OptionsTabOpen == 0 || OptionsTabOpen == 3 || OptionsTabOpen == 9)) {
    if (Config.smallMap && !lightsDrawn && world && world->currentPath && world->currentPath->nodeCount > 0) {
      const uint32_t colour =
          (ViewType == VIEW_DRIVER || (ViewType == VIEW_CUSTOM && (view->LookMode == 2 || view->LookMode == 3)))
              ? 0x80FFFFFFu
              : 0x80000000u;
      // Below the frame rate where that stands at the top left.
      const float top = y0 + (ShowInterface && Config.showFps == 1 ? 0.09f : 0.03f);
      DrawTrackMap(world->currentPath, car->orientation.m, -0.97f, top, 0.16f, colour, 4, car, place);
      // The message lines and a menu over the race start below the map.
      const float aspect = ScreenHeight > 0 ? (float)ScreenWidth / (float)ScreenHeight / (WideView ? 3.0f : 1.0f) : 1.0f;
      // The map is 0.32 wide, and its height follows the screen's shape: from -0.97 on a 16:9
      // screen it ends at about -0.40.
      SmallMapBottom = top + 2.0f * 0.16f * aspect;
      // The limit is only moved down, so a lower one set by something else stands.
      if (SmallMapBottom + 0.01f > MessageLinesBelow) MessageLinesBelow = SmallMapBottom + 0.01f;
      // The map turns blending off behind it; the dial labels and the texts
      // below blend.
      RenderEngine::SetRenderState(RS_ALPHABLENDENABLE, 1);
    }
    // The screen dials share the lower right with the live settings and pit
    // instructions panels: while one of those is up, the dials give way.
    if (ScreenDialsWanted() && !CarSettingsPanelShown(view, car)) {
      // Read again below by the race order, the pedal bars and the steering dial, which arrange
      // themselves around the dials.
      screenDials = 1;
      // Set in each frame that draws them, because the cockpit pass uses the same Dials with
      // places of its own.
      SetScreenDials(view, e);
      Dial* d = view->Dials;
      d[0].Draw(Config.milesKm ? 0.6f : 0.8f, 1.0f, 0);
      d[1].Draw(0.8f, 1.0f, 0);
      const int lamps = RaceLamps(view);
      const float xr = d[1].x;
      RenderEngine::SetScreenMaterial(DefaultMaterial);
      if (lamps & LAMP_SHIFT) DrawLamp(xr - 0.03f, e - 0.32f, 0.012f, PackColourXRGB(255, 80, 80), 1);
      if (lamps & LAMP_INDICATOR) DrawLamp(xr, e - 0.32f, 0.012f, PackColourXRGB(255, 200, 80), 1);
      else if (lamps & LAMP_LIMITER) DrawLamp(xr, e - 0.32f, 0.012f, PackColourXRGB(60, 240, 60), 1);
      if (lamps & LAMP_HANDBRAKE) DrawLamp(xr + 0.03f, e - 0.32f, 0.012f, PackColourXRGB(200, 50, 50), 1);
      RenderEngine::FlushScreenBatch();
      if (HasTurbo(car)) d[2].Draw(0.6f, 2.0f, 0);
      d[5].Draw(0.38f, 2.0f, 0);
    }
  }

  // The pedal bars stand in the lower right corner, just inside the
  // screen; beside the screen dials, left of the speed dial's scale.
  const bool pedalBars = car && (OptionsTabOpen == 5 || (ShowInterface && Config.virtualPedals && !IsOutsideView()));
  // 1.36 of the radius is the reach of the dial's scale. With a round speed dial at 0.8 the bars
  // end at 0.604, otherwise at 0.99.
  const float barsRight = screenDials ? view->Dials[0].x - 1.36f * view->Dials[0].radiusX - 0.06f : 0.99f;
  const float barsBottom = e - 0.01f;

  // 8. The results table or the race order: label Buttons of the frame.
  if (ShowInterface && session && (OptionsTabOpen == 0 || OptionsTabOpen == 9)) {
    // The results come first: once there are any and their option is on, the race order is not
    // added. The order also gives way to an open car panel.
    if ((Config.screenOptions & 0x800) && session->resultCount > 0) {
      AddResultButtons(view, boxed);
    } else if ((Config.screenOptions & 0x1000) && session->orderCount >= 2 && InfoPanel == 0) {
      float b = RaceOrderBottom(screenDials, boxed, ConnectionListShown(view), ConnectionCount, OptionsTabOpen);
      // The list stands above the pedal bars, not over them.
      if (pedalBars && barsRight > 0.7f) b = fminf(b, barsBottom - 0.2f - 0.02f);
      AddRaceOrderButtons(car, b);
    }
  }

  // 9. Pedal bars.
  if (pedalBars)
    DrawInputBars(car->handbrake, 1.0f - car->engine.clutchEngagement, car->brake, car->engine.throttle, barsRight,
                  barsBottom);

  // 10. Steering dial.
  if (car && (OptionsTabOpen == 5 ||
              (screenDials && Config.showNames != 1 && (ViewType == VIEW_CHASE || ViewType == VIEW_CUSTOM)))) {
    // The scale ends at the setup's steering lock.
    if (car->currentSetup && car->currentSetup->MaxLock > 0)
      view->SteerDial[2] = (float)car->currentSetup->MaxLock * PI_F / 180.0f;
    SteeringDial dial = {car->steeringAngle, 0.0f, view->SteerDial[2]};
    DrawSteeringDial(&dial, e);
  }

  // 11. Car panels.
  if (view->MenuReplayMode && (InfoPanel == 3 || InfoPanel == 4)) InfoPanel = 0;
  if (car && InfoPanel != 0 && ShowInterface && !view->SuspensionView && car->wheelCount == 4 &&
      !(view->HostPage && view->HostPage->Child)) {
    const int listShown = ConnectionListShown(view);
    if (InfoPanel == 1 || InfoPanel == 2) {
      for (int w = 0; w < 4; ++w)
        if (!listShown && !car->inPitStop) {
          Wheel* wheel = &car->wheels[w];
          const AxlePart* axle = &car->axleParts[wheel->axle == 1 ? 1 : 0];
          if (InfoPanel == 1) DrawWheelTyreInfo(wheel, axle, 0, car->remote);
          else DrawWheelDamage(wheel, axle, 0);
        }
      // Drawn even when the name list or a pit stop keeps the wheel panels away.
      DrawBalanceBox(car);
    } else if (!listShown && !car->remote && !view->ReplayPlaying) {
      // CarSettingsPanelShown repeats these conditions for step 7; a change here must be made
      // there too.
      if (InfoPanel == 3) DrawLiveSettingsPanel(car);
      else DrawPitInstructionsPanel(car);
    }
    // The panels may leave blending off; the frame rate blends.
    RenderEngine::SetRenderState(RS_ALPHABLENDENABLE, 1);
  }

  // 12. The frame rate.
  if (ShowInterface && Config.showFps) {
    char text[64];
    const char *code = nullptr, *skin = nullptr;
    // While a skin is being fetched its name takes the place of the frame rate.
    if (RunningSkinDownload(&code, &skin)) snprintf(text, sizeof text, "Downloading Skin : %s_%s", code, skin);
    else snprintf(text, sizeof text, "%.1f", RaceFrameRate);
    const uint32_t colour = FrameRateColour(boxed);
    if (Config.showFps == 1) DrawText2DRaw(text, -0.98f, -0.98f, 0.03f, 0.06f, colour, CARET_NONE, 0);
    else DrawText2DRightRaw(text, 0.98f, -0.98f, 0.03f, 0.06f, colour, 0);
    EndText();
  }
}

void DrawDedicatedRaceTexts(RaceView* view, const char* frameRate) {
  // This path does not run through DrawRaceInterface, so it turns blending on and off itself.
  // EndText draws the waiting glyphs before it goes off.
  RenderEngine::SetRenderState(RS_ALPHABLENDENABLE, 1);
  DrawText2DRaw(frameRate, -0.98f, -0.98f, 0.03f, 0.06f, FrameRateColour(0), CARET_NONE, 0);
  DrawRaceStatusLine(view);
  EndText();
  RenderEngine::SetRenderState(RS_ALPHABLENDENABLE, 0);
}

void AddShifterRows(Page* host) {
  // The rows are given pointers into ShifterSettings, so they work on the live values and no
  // copying back is needed here.
  SliderRow(host, "Spring %.3f", 0.30f, &ShifterSettings.spring, 0.0f, 2.0f, nullptr, nullptr);
  SliderRow(host, "Damp %.3f", 0.36f, &ShifterSettings.damp, 0.0f, 1.0f, nullptr, nullptr);
  SliderRow(host, "Speed Limit %.3f", 0.42f, &ShifterSettings.speedLimit, 0.0f, 1.0f, nullptr, nullptr);
}

// ---- The skin the download worker fetches.
int RunningSkinDownload(const char** carCode, const char** skinName) {
  // Static because the returned pointers lead into it: they stay valid after the call, but the
  // next call may overwrite the texts. On 0 the caller's pointers are left as they were.
  static SkinRequest current;
  if (!CurrentSkinDownload(&current)) return 0;
  *carCode = current.carCode;
  *skinName = current.skinName;
  return 1;
}
