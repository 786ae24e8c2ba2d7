/*
 * Runs the in-race page on which a free camera moves over the track and layout objects and course
 * markers are placed, moved, deleted, saved and loaded. CreateLayoutEditorPage makes the single
 * instance and takes over FrameHook; after that Frame steps the camera and rebuilds the rows and
 * buttons, Key answers key and mouse events, and DrawScene draws markers and previews. Object
 * edits leave as packets, and LayoutState.mode records that the layout has changed. Handlers that
 * want to leave just call Close; the next Frame sees the closed page and CloseEditor restores the
 * saved hook and deletes it.
 */
#include "race/layouteditor.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <strings.h>

#include "audio/sound.h"
#include "core/app.h"
#include "core/config.h"
#include "core/detmath.h"
#include "core/messages.h"
#include "core/texts.h"
#include "core/window.h"
#include "scene/cardraw.h"
#include "core/colours.h"
#include "graphics/meshobject.h"
#include "graphics/renderengine.h"
#include "graphics/view.h"
#include "net/packetbundle.h"
#include "net/session.h"
#include "net/sessionhelpers.h"
#include "net/votes.h"
#include "platform/files.h"
#include "platform/window.h"
#include "state/gamestate.h"
#include "race/racecontrol.h"
#include "state/racesession.h"
#include "state/racesettings.h"
#include "race/raceservices.h"
#include "race/raceview.h"
#include "ui/messagelines.h"
#include "ui/buttons.h"
#include "ui/fileselector.h"
#include "ui/interfacecolours.h"
#include "ui/menutoolkit.h"
#include "ui/popups.h"
#include "vehicle/car.h"
#include "world/duplicator.h"
#include "world/layout.h"
#include "world/pathfollower.h"
#include "world/placedobject.h"
#include "world/world.h"

// The open editor, or null. CreateLayoutEditorPage refuses a second one while it is set, and
// RequestExit finds its page through it.
LayoutEditor* CurrentLayoutEditor = nullptr;
int LayoutInterfaceShown = 1;

namespace {

using R = RenderEngine;

constexpr double PI = 3.14159265358979323846;
// A full turn is 65536 units: 12 / 360 x 65536 = 2184.5, rounded to 2185.
constexpr Angle16 LOW_VIEW_PITCH = 2185;    // 12 degrees down
constexpr Angle16 HIGH_VIEW_PITCH = 15474;  // 85 degrees down
constexpr float HIGH_VIEW_HEIGHT = 30.0f;
constexpr int LAP_CODE_LIMIT = 190;

// Indexed by marker kind: 0 an ordinary object, 1 the start, 2 the finish, 3 to 5 the checkpoints.
// The same numbering runs through PlaceMarker, DrawMarker and BuildPlacementRecord.
const int MARKER_NAMES[6] = {TX_3A_ACTOBJCT, TX_3A_ACTSTART, TX_3A_ACTFINSH,
                             TX_3A_ACTCHCK1, TX_3A_ACTCHCK2, TX_3A_ACTCHCK3};
const int CATEGORY_NAMES[4] = {TX_3G_OB_CHALK, TX_3G_OB_CONES, TX_3G_OB_TYRES, TX_3G_OB_OTHER};
const TextReference OFF_ON[2] = {&Texts[TX_3A_OFF_BUTT], &Texts[TX_3A_ON_BUTTN]};

// The save entry's tag: 1 the name goes to SaveLayoutAs.
constexpr int SAVE_ENTRY = 1;

// The name the overwrite question is about.
char PendingSaveName[40];

// The type check has to come before the cast, as the world's list holds other kinds of object too.
// An index out of range, including the -1 of an empty selection, gives null, so callers can pass
// selectedObject as it is.
PlacedObject* PlacedAt(World* world, int i) {
  if (!world || i < 0 || i >= world->objectCount || !world->objects[i] || world->objects[i]->TypeId() != 4)
    return nullptr;
  return static_cast<PlacedObject*>(world->objects[i]);
}

// Layout objects stand at the end of the world's list: with 500 objects, 20 of them from the
// layout, the first is number 480.
int FirstLayoutIndex(const World* world) {
  const int first = world->objectCount - world->layoutObjectCount;
  return first < 0 ? 0 : first;
}

int LayoutObjectAt(int index) {
  World* world = CurrentWorld;
  return world && index >= FirstLayoutIndex(world) && index < world->objectCount && PlacedAt(world, index);
}

int ObjectCount() { return CurrentWorld ? CurrentWorld->objectCount : 0; }

// A missing world counts as full, which keeps the add keys from sending anything.
int AtLimits() {
  World* world = CurrentWorld;
  return !world || world->layoutObjectCount >= LAYOUT_MAX_OBJECTS || world->objectCount >= WORLD_MAX_OBJECTS;
}

int InReplay() { return IsReplayPlaying() || MultiplayerReplayPlaying; }

// Gates the placement rows, the click areas, the markers and, through AddRows, the edit keys.
// Editing must be allowed, no replay may be playing and the option must be on.
int PlacingObjects(const LayoutEditor* page) {
  return page->editingAllowed && !InReplay() && (Config.editorOptions & EDITOR_PLACE_OBJECTS);
}

void ErrorSample() { PlaySample(14, 0.5f, 0.5f); }

// The heading slider moved or given a typed value.
void OnHeadingChanged(Page* p, int, int) { static_cast<LayoutEditor*>(p)->headingSet = 1; }

// The direction of travel of the track path at a record's place: 0 when
// the place is off the path.
int PathHeadingAt(const LayoutObjectRecord& r, float* heading) {
  World* world = CurrentWorld;
  if (!world || !world->currentPath || !world->currentPath->nodes) return 0;
  static PathFollower follower;   // too large for the stack
  // Turns record units back into 16.16 fixed point: x and y count sixteenths of a metre (65536 /
  // 16 = 4096) and z counts quarters (65536 / 4 = 16384). An x of 160 is 10 m.
  const FixedVector at = {(Fixed)r.x * 4096, (Fixed)r.y * 4096, (Fixed)r.z * 16384};
  const int node = follower.Locate(at, 0);
  if (node < 0 || node >= world->currentPath->nodeCount) return 0;
  const PathNode& n = world->currentPath->nodes[node];
  *heading = (float)DetAtan2(-n.direction[0], n.direction[1]);
  return 1;
}

// Every edit ends a single-player replay recording and marks the layout
// changed.
void Edited() {
  StopSpReplayRecording();
  // Mode 3 makes AddLabelsAndButtons offer to save the changes and RequestExit ask before leaving.
  LayoutState.mode = 3;
}

// The record follows four header bytes. Callers must have the record ready first; nothing of the
// object itself is read here.
void SendEdit(int subCode, const LayoutObjectRecord& record) {
  uint8_t packet[sizeof(LayoutEditPacket)] = {(uint8_t)PACKET_LAYOUT_EDIT, (uint8_t)subCode, 0, 0};
  EncodeLayoutRecord(record, packet + 4);
  SendGamePacket(packet, sizeof packet);
  Edited();
}

void SendLaps(int code) {
  const uint8_t packet[4] = {52, (uint8_t)code, 0, 0};
  SendGamePacket(packet, 4);
}

uint32_t Packed(const Colour& c) { return PackColourXRGB(c.r, c.g, c.b); }

// ---- drawing in view space

struct Painter {
  uint32_t colour;
  // Vertices are moved into view space here, on the processor, which is why DrawScene clears the
  // renderer's view matrix before any of this is drawn.
  int Vertex(const FixedVector& world) {
    FixedVector v;
    FixedFrameTransform(ViewFrame, world, &v);
    return R::AddWorldVertex((float)v.x / 65536.0f, (float)v.y / 65536.0f, (float)v.z / 65536.0f, 0, 0, colour);
  }
  // A flat quad in the marker's plane: along and across in metres from the
  // base, turned by the heading.
  void Quad(const FixedVector& base, float heading, float a1, float a2, float c1, float c2) {
    const float fx = -std::sin(heading), fy = std::cos(heading);   // forward
    const float sx = fy, sy = -fx;                                 // across, to the right
    auto at = [&](float a, float c) {
      return FixedVector{FixedAdd(base.x, MetresToFixed(fx * a + sx * c)),
                         FixedAdd(base.y, MetresToFixed(fy * a + sy * c)), base.z};
    };
    const int i0 = Vertex(at(a1, c1)), i1 = Vertex(at(a1, c2)), i2 = Vertex(at(a2, c2)), i3 = Vertex(at(a2, c1));
    R::AddTriangle(i0, i1, i2);
    R::AddTriangle(i0, i2, i3);
    R::AddTriangle(i0, i2, i1);   // both faces: seen from above or below
    R::AddTriangle(i0, i3, i2);
  }
  void Triangle(const FixedVector& base, float heading, float a0, float c0, float a1, float c1, float a2, float c2) {
    const float fx = -std::sin(heading), fy = std::cos(heading);
    const float sx = fy, sy = -fx;
    auto at = [&](float a, float c) {
      return FixedVector{FixedAdd(base.x, MetresToFixed(fx * a + sx * c)),
                         FixedAdd(base.y, MetresToFixed(fy * a + sy * c)), base.z};
    };
    const int i0 = Vertex(at(a0, c0)), i1 = Vertex(at(a1, c1)), i2 = Vertex(at(a2, c2));
    R::AddTriangle(i0, i1, i2);
    R::AddTriangle(i0, i2, i1);
  }
};

const Colour& MarkerColour(int kind) {
  switch (kind) {
    case 1: return ColourLeafGreen;
    case 2: return ColourSalmon;
    case 3: return ColourBlue;
    case 4: return ColourPaleBlue;
    default: return ColourCyan;
  }
}

// A marker of the kind at the point (its height already in z), 0.125 m up.
void DrawMarker(int kind, FixedVector at, float heading, float halfWidth) {
  // Kind 0, an ordinary object, has no marker. The point is passed by value, so raising it below
  // does not move the caller's copy.
  if (kind < 1 || kind > 5) return;
  at.z = FixedAdd(at.z, MetresToFixed(0.125f));
  Painter p{Packed(MarkerColour(kind))};
  R::SelectWorldBatch();
  if (kind == 1) {
    p.Quad(at, heading, -2.0f, 0.0f, -0.5f, 0.5f);                      // shaft 1 m x 2 m
    p.Triangle(at, heading, 0.0f, -1.0f, 0.0f, 1.0f, 2.0f, 0.0f);      // head 2 m x 2 m
    return;
  }
  p.Quad(at, heading, 0.0f, 1.0f, -halfWidth, halfWidth);               // the line, 1 m deep
  // The posts lie inside the line's ends: a half width of 6 puts them at -6 to -5 and 5 to 6, on
  // the near side of the line.
  p.Quad(at, heading, -1.0f, 0.0f, -halfWidth, -halfWidth + 1.0f);      // posts behind the ends
  p.Quad(at, heading, -1.0f, 0.0f, halfWidth - 1.0f, halfWidth);
}

// A measure stick: black, 2 m tall, 0.04 m across, with a 0.08 m disc on top.
void DrawStick(const FixedVector& base) {
  const FixedVector top = {base.x, base.y, FixedAdd(base.z, 2 * FIXED_ONE)};
  R::SelectWorldBatch();
  DrawSegmentQuad3D(ViewFrame, base, top, 0.02f);
  FixedVector centre;
  // The disc takes its centre in view space, while the stick is given world points together with
  // the frame, so just the top is transformed here.
  FixedFrameTransform(ViewFrame, top, &centre);
  DrawDisc3D(centre, MetresToFixed(0.08f), 0xFF000000u);
}

// The template's model where a new object of it would go.
void DrawTemplatePreview(int templateIndex, const FixedVector& at, float height, float heading, float pitch,
                         float roll) {
  World* world = CurrentWorld;
  if (!world || templateIndex < 0 || templateIndex >= world->duplicatorCount) return;
  Duplicator& shape = world->duplicators[templateIndex];
  // The model is built the first time a preview needs it; if that fails, nothing is drawn.
  if (!shape.drawable) shape.BuildModel();
  if (!shape.drawable) return;
  // A temporary object on the stack lends its ObjectFrame, so the preview is placed by the same
  // calculation as a PlacedObject in the world.
  PlacedObject preview(at.x, at.y);
  preview.templateIndex = (int16_t)templateIndex;
  preview.height = height;
  preview.heading = heading;
  preview.pitch = pitch;
  preview.roll = roll;
  FixedFrame own;
  preview.ObjectFrame(&own, 1.0f);
  FixedFrame frame;
  FixedMatMul(ViewFrame.matrix, own.matrix, &frame.matrix);
  const FixedVector camera = CurrentView ? CurrentView->position : FixedVector{0, 0, 0};
  // The camera's position is taken off before the rotation, because the view matrix turns about
  // the camera and not about the world's origin.
  FixedMatMulVec(ViewFrame.matrix, FixedVectorSub(own.origin, camera), &frame.origin);
  shape.drawable->Draw(0, frame, 0);
}

// The mouse's ground point snapped as a layout object would be.
int SnappedMousePoint(LayoutEditor* page, FixedVector* out) {
  LayoutObjectRecord r;
  if (!LayoutEditor::BuildPlacementRecord(page, &r, 0)) return 0;
  float height, heading, pitch, roll;
  if (!SnapLayoutObject(r, out, &height, &heading, &pitch, &roll)) return 0;
  out->z = MetresToFixed(height);
  return 1;
}

// ---- the closing

void CloseEditor(LayoutEditor* page) {
  FrameHook = page->savedHook;
  FrameHookArgument = page->savedHookArgument;
  SetViewMode(page, 2);
  LayoutVisibilityStates = nullptr;
  ShowInterface = page->savedInterface;
  delete page->cameraFollower;
  delete page->visibilityFollower;
  LayoutInterfaceShown = 1;
  CursorWanted = 1;
  if (CurrentLayoutEditor == page) CurrentLayoutEditor = nullptr;
  delete page;
}

void OnExitConfirmed(Page* page, intptr_t, intptr_t) { OnLayoutButton(page, 0, 3); }

void OnSaveNameEntered(Page* page, const char* text, int tag) {
  if (tag != SAVE_ENTRY || !text) return;
  if (!text[0]) {
    AddInfoMessage(Texts[TX_3A_NOSVNONM]);
    return;
  }
  // "Load layout" lists the names that begin with the track configuration's
  // code: a name typed without it gets it, so that the course is found again.
  char code[16] = {};
  TrackConfigCode(code);
  char name[sizeof LayoutState.name];
  const size_t prefix = strlen(code);
  // The prefix counts only with its underscore, in either letter case. With the code ABC,
  // "abc_club" is kept as typed and "club" becomes "ABC_club".
  if (strncasecmp(text, code, prefix) == 0 && text[prefix] == '_') {
    snprintf(name, sizeof name, "%s", text);
  } else if (prefix + 1 + strlen(text) < sizeof name) {
    snprintf(name, sizeof name, "%s_%s", code, text);
  } else {
    AddInfoMessage(Texts[TX_3A_NAMELONG]);
    return;
  }
  SaveLayoutAs(static_cast<LayoutEditor*>(page), name, 0);
}

// Offers the current name for saving changes; for a new or unnamed layout it offers the code and
// underscore that OnSaveNameEntered would add anyway.
void OpenSaveEntry(LayoutEditor* page, int withName) {
  char initial[40];
  if (withName && LayoutState.name[0]) {
    snprintf(initial, sizeof initial, "%s", LayoutState.name);
  } else {
    char code[16] = {};
    TrackConfigCode(code);
    snprintf(initial, sizeof initial, "%s_", code);
  }
  ShowTextEntryBox(page, OnSaveNameEntered, Texts[TX_3A_LAYOUTSV], 32, SAVE_ENTRY, initial, 0, 0);
}

void ClearAllButton(Page* page, int, int) {
  ShowYesNoBox(page, OnClearAll, Texts[TX_3A_CLRALL_Q], nullptr, 0, 0);
}

void ObjectClicked(Page* page, int, int index) { SelectLayoutObject(page, 0, index); }

void Label(float x1, float y1, float x2, float y2, const char* text, const Colour* colour) {
  AddButton(nullptr, x1, y1, x2, y2, 0, text, 0, 0, BT_LABEL, colour, nullptr);
}

// ---- the page's rows, buttons and texts (frame step 13)

void AddRows(LayoutEditor* page) {
  CurrentRowLayout = &RowLayouts[7];
  const float h = CurrentRowLayout->RowHeight;
  float y = -0.9f;
  const int mode = LayoutEditorCameraMode;
  // Also the second index of LayoutMoveSpeed: each camera mode keeps one speed for following a car
  // and another for moving freely.
  const int following = (Config.editorOptions & EDITOR_FOLLOW_CAR) ? 1 : 0;
  if (mode == 0) {
    SliderRow(page, Texts[TX_3A_MVSPD_LO], y, &LayoutMoveSpeed[0][following], 1.0f, 80.0f, nullptr, nullptr);
    y += h;
  } else if (mode == 1) {
    SliderRow(page, Texts[TX_3A_MVSPD_HI], y, &LayoutMoveSpeed[1][following], 1.0f, 160.0f, nullptr, nullptr);
    y += h;
  }
  // The follow-car label: the followed car's driver, else the nearest car's.
  Car* car = following ? page->followedCar : FindNearestCar();
  const char* driver = nullptr;
  if (car && CurrentRaceSession)
    for (int i = 0; i < CurrentRaceSession->slotCount && i < MAX_DRIVER_SLOTS; ++i)
      if (CurrentRaceSession->slots[i].car == car) driver = CurrentRaceSession->slots[i].info.name;
  char name[32] = {};
  if (driver) snprintf(name, sizeof name, "%.23s", driver);
  const char* state = Texts[following ? TX_3A_ON_BUTTN : TX_3A_OFF_BUTT];
  if (!driver) snprintf(page->followLabel, sizeof page->followLabel, "%s", Texts[TX_3A_SMALNONE]);
  else if (GamePaused && page->resync) snprintf(page->followLabel, sizeof page->followLabel, "%s ^3(%s^3)", state, name);
  else snprintf(page->followLabel, sizeof page->followLabel, "%s (%s^8)", state, name);
  Label(CurrentRowLayout->LabelX1, y, CurrentRowLayout->LabelX2, y + h, Texts[TX_3A_FLWCAR_C],
        &InterfaceColours.TextUnselected);
  AddButtonCodepage0(page, CurrentRowLayout->ControlX1, y, CurrentRowLayout->ControlX2, y + h,
                     &Config.editorOptions, page->followLabel, EDITOR_FOLLOW_CAR, (void*)nullptr, BT_TEXT,
                     &InterfaceColours.TextUnselected, nullptr);
  // The click toggles the bit and tells the camera.
  ButtonList.Buttons[ButtonList.Count - 1].Callback = [](Page* p, int, int) {
    Config.editorOptions ^= EDITOR_FOLLOW_CAR;
    OnFollowCarToggled(p, 0, 0);
  };
  y += h;
  // The high view may rise to 40 m, the other modes to 2.6 m. LayoutCameraHeight is also what
  // BuildPlacementRecord subtracts to find the ground level.
  SliderRow(page, Texts[TX_3A_HEIGHT_V], y, &LayoutCameraHeight, 0.4f, mode == 1 ? 40.0f : 2.6f, nullptr,
            OnHeightChanged);
  y += h;
  SliderRow(page, Texts[TX_3A_SMOOTH_V], y, &Config.editorSoft, 0.1f, 2.5f, nullptr, nullptr);
  y += h;
  ToggleRow(page, Texts[TX_3A_INVLOK_C], y, &Config.editorOptions, EDITOR_INVERT_LOOK, OFF_ON, nullptr, nullptr);
  y += h;
  SliderRow(page, Texts[TX_3A_FOV_VALU], y, &Config.editorFov, 12.0f, 120.0f, nullptr, nullptr);
  y += h;
  ToggleRow(page, Texts[TX_3A_HD_KEY_C], y, &Config.editorOptions, EDITOR_HIDE_KEYS, OFF_ON, nullptr, nullptr);
  y += h;
  if (page->editingAllowed) {
    ToggleRow(page, Texts[TX_3A_PLCOBS_C], y, &Config.editorOptions, EDITOR_PLACE_OBJECTS, OFF_ON, nullptr,
              nullptr);
    y += h;
  }
  if (PlacingObjects(page)) {
    SliderRow(page, Texts[TX_3A_CHKPTW_V], y, &page->checkpointWidth, 2.0f, 30.0f, nullptr, nullptr);
    y += h;
    AngleSliderRow(page, Texts[TX_3A_HDG_DEGR], y, &page->heading, (float)-PI, (float)PI, nullptr,
                   OnHeadingChanged);
    y += h;
    // Categories, then the templates of the selected one.
    y += 0.5f * h;
    for (int c = 0; c < 4; ++c)
      AddButton(page, -1.0f + 0.2f * (float)c, y, -0.8f + 0.2f * (float)c, y + h, c, Texts[CATEGORY_NAMES[c]], 0, 0,
                BT_TEXT, c == page->category ? &InterfaceColours.TextSelected : &InterfaceColours.TextUnselected,
                SelectCategory);
    y += h;
    World* world = CurrentWorld;
    for (int i = 0; world && i < world->duplicatorCount; ++i) {
      // The button carries the template's index in the world's list, not its row on the screen, so
      // SelectTemplate can store it directly even though other categories are skipped here.
      if (!world->duplicators[i].flagBytes[2] || ObjectCategory(i) != page->category) continue;
      const char* name = world->duplicators[i].TemplateName();
      AddButton(page, -1.0f, y, -0.6f, y + h, i, name ? name : "?", 0, 0, BT_TEXT,
                i == page->selectedTemplate ? &InterfaceColours.TextSelected : &InterfaceColours.TextUnselected,
                SelectTemplate);
      y += h;
    }
    LayoutEditor::EditKeys(page);
  }
  // The message lines start below the rows, which stand where they would
  // (a message such as "Track loaded" came over the first rows); never so
  // low that four lines leave the screen.
  const float below = std::min(y + 0.01f, 1.0f - 4.0f * Config.msgTextSize);
  // Only pushes the messages further down. With a text size of 0.05 the limit is 1 - 4 x 0.05 =
  // 0.8, however many templates are listed.
  if (below > MessageLinesBelow) MessageLinesBelow = below;
}

void AddLabelsAndButtons(LayoutEditor* page) {
  const float x1 = 0.6f, x2 = 1.0f, h = 0.06f;
  float y = -0.9f;
  const Colour* text = &InterfaceColours.TextUnselected;
  World* world = CurrentWorld;
  const int count = world ? world->layoutObjectCount : 0;
  // Without editing rights, or in a replay, a layout that has objects can still be saved, and
  // nothing else is offered. Button 4 asks for a new name, unlike button 1, which starts from the
  // current one.
  if (!page->editingAllowed || InReplay()) {
    if (count > 0) AddButton(page, x1, y, x2, y + h, 4, Texts[TX_3A_SAVELAYO], 0, 0, BT_TEXT, text, OnLayoutButton);
    return;
  }
  Label(x1, y, x2, y + h, LayoutState.name[0] ? LayoutState.name : Texts[TX_3A_UNNM_BRK], text);
  y += h;
  if (count > 0) snprintf(page->objectsLabel, sizeof page->objectsLabel, Texts[TX_3A_OBJS_NUM], count);
  else snprintf(page->objectsLabel, sizeof page->objectsLabel, "%s", Texts[TX_3A_EMTY_BRK]);
  Label(x1, y, x2, y + h, page->objectsLabel, text);
  y += h;
  // Mode 2 offers to make the loaded layout the default and mode 3 offers to save changes; in
  // other modes the row is left out and the later ones move up.
  if (LayoutState.mode == 2 || LayoutState.mode == 3) {
    AddButton(page, x1, y, x2, y + h, 1, Texts[LayoutState.mode == 2 ? TX_3A_SETASDEF : TX_3A_SAVECHAN], 0, 0,
              BT_TEXT, text, OnLayoutButton);
    y += h;
  }
  AddButton(page, x1, y, x2, y + h, 0, Texts[TX_3A_LOADLAYO], 0, 0, BT_TEXT, text, OnLayoutButton);
  y += h;
  AddButton(page, x1, y, x2, y + h, 2, Texts[TX_3A_OPSELECT], 0, 0, BT_TEXT, text, OnLayoutButton);
  y += h;
  if (Config.editorOptions & EDITOR_PLACE_OBJECTS) {
    AddButton(page, x1, y, x2, y + h, 0, Texts[TX_3A_CLEARALL], 0, 0, BT_TEXT, text, ClearAllButton);
    y += h;
  }
  // The lap count is offered for layouts with a start of their own. A count of 0 is shown as the
  // error text.
  if (LayoutHasStart()) {
    const int laps = SettingsLapCount();
    if (laps) snprintf(page->lapsLabel, sizeof page->lapsLabel, Texts[TX_3A_LAPS_NUM], laps);
    else snprintf(page->lapsLabel, sizeof page->lapsLabel, "%s", Texts[TX_3A_ERRORSML]);
    AddButton(page, x1, y, x1 + 0.08f, y + h, 0, "<", 0, 0, BT_TEXT, text, OnLapsButton);
    Label(x1 + 0.08f, y, x2 - 0.08f, y + h, page->lapsLabel, text);
    AddButton(page, x2 - 0.08f, y, x2, y + h, 1, ">", 0, 0, BT_TEXT, text, OnLapsButton);
  }
}

void AddKeyHelp(LayoutEditor* page) {
  const float x1 = 0.6f, x2 = 1.0f, h = 0.05f;
  float y = 0.05f;
  const Colour* heading = &InterfaceColours.TitleGrey;
  const Colour* line = &ColourLightGrey;
  if (PlacingObjects(page)) {
    // Listed only while PlacingObjects holds, so the help shows the edit keys just when EditKeys
    // can run.
    static const int EDIT[] = {TX_3A_O_OBJECT, TX_3A_S_STARTP, TX_3A_F_FINISH, TX_3A_CP_1_2_3, TX_3A_L_R_ROTA,
                               TX_3A_W_E_WDTH, TX_3A_DEL_DELE, TX_3A_M_MV_MOD, TX_3A_C_CLRSEL};
    Label(x1, y, x2, y + h, Texts[TX_3A_EDITKEYS], heading);
    y += h;
    for (int t : EDIT) {
      Label(x1, y, x2, y + h, Texts[t], line);
      y += h;
    }
  }
  static const int KEYS[] = {TX_3A_ESC_EXIT, TX_3A_SPC_HDSH, TX_3A_ARROW_MV, TX_3A_C_AR_HGT,
                             TX_3A_LMB_MOVE, TX_3A_RMB_ROTA, TX_3A_V_CHVIEW};
  Label(x1, y, x2, y + h, Texts[TX_3A_KEYS_TXT], heading);
  y += h;
  for (int t : KEYS) {
    Label(x1, y, x2, y + h, Texts[t], line);
    y += h;
  }
}

// Passes a key to the race view's own handler.
int PassToRaceView(int kind, void* data) {
  if (!CurrentRaceView) return 0;
  return RaceView::Key(CurrentRaceView, kind, data);
}

}  // namespace

// ---- creation

void PlaceLayoutEditorCamera(const FixedVector& position, int heading) {
  LayoutEditorHeading = heading;
  View* view = CurrentView;
  if (!view) return;
  view->position = position;
  view->position.z = FixedAdd(position.z, MetresToFixed(LayoutCameraHeight));
  view->heading = (Angle16)heading;
}

Page* CreateLayoutEditorPage(Page* owner) {
  // Only one editor at a time.
  if (CurrentLayoutEditor || !CurrentView) return nullptr;
  View* view = CurrentView;
  // 1.
  auto* page = new LayoutEditor();
  page->Init(owner, LayoutEditor::Frame, LayoutEditor::Key, nullptr, 0);
  CurrentLayoutEditor = page;
  // The old hook and its argument are kept before they are replaced, so that CloseEditor can hand
  // drawing back to whatever had it.
  page->savedHook = FrameHook;
  page->savedHookArgument = FrameHookArgument;
  FrameHook = LayoutEditor::DrawScene;
  FrameHookArgument = page;
  // 6 (the heights and pitches the camera steps below read).
  page->selectedTemplate = page->selectedObject = -1;
  page->checkpointWidth = 12.0f;
  page->modeHeight[0] = LayoutCameraHeight;
  page->modeHeight[1] = HIGH_VIEW_HEIGHT;
  page->modePitch[0] = LOW_VIEW_PITCH;
  page->modePitch[1] = HIGH_VIEW_PITCH;
  view->pitch = LOW_VIEW_PITCH;
  // 2.
  page->cameraFollower = new PathFollower();
  page->visibilityFollower = new PathFollower();
  SetViewDirectionFromAngles();
  LayoutEditorCameraMode = 0;
  LayoutEditor::ResyncCamera(page);
  // 3.
  LocateEditorFollowers(page);
  // 4. The layout objects, those loaded with the track and those added
  // later, start out visible (LocateEditorFollowers has marked them).
  // 5.
  page->editingAllowed = !MultiplayerReplayPlaying && !IsMultiplayerGuest();
  // 7.
  page->savedInterface = ShowInterface;
  // The race's own interface makes way for the editor's, after its state was saved. If the editor
  // starts with its interface hidden, the race's is left as it was.
  if (!(Config.editorOptions & EDITOR_HIDE_INTERFACE)) ShowInterface = 0;
  // 8.
  page->fovEase.value = page->fovEase.target = page->fovEase.startValue = Config.editorFov;
  // Value, start and target are equal, so the camera begins at rest and does not glide in from
  // zero.
  page->heightEase.value = page->heightEase.target = page->heightEase.startValue = LayoutCameraHeight;
  // The first vote cancel may go at once.
  page->voteKeepAlive = TotalTimeMs - 1000;
  // 9.
  if (Config.editorOptions & EDITOR_FOLLOW_CAR) {
    page->followedCar = GetViewedCar();
    StoreCarReference(page);
  } else {
    page->cameraMoved = 1;
  }
  if (Config.editorOptions & EDITOR_HIDE_INTERFACE) LayoutInterfaceShown = 0;
  ClearLookOverride();
  SetInputFocus(page);
  return page;
}

// The first match in the name decides: 0 chalk, 1 cone, 2 tyre, and 3 for the rest, including a
// bad index or a missing name. The numbers index CATEGORY_NAMES.
int ObjectCategory(int templateIndex) {
  World* world = CurrentWorld;
  if (!world || templateIndex < 0 || templateIndex >= world->duplicatorCount) return 3;
  const char* name = world->duplicators[templateIndex].TemplateName();
  if (!name) return 3;
  if (strstr(name, "chalk")) return 0;
  if (strstr(name, "cone")) return 1;
  if (strstr(name, "tyre")) return 2;
  return 3;
}

// ---- the frame

Page* LayoutEditor::Frame(Page* p) {
  auto* page = static_cast<LayoutEditor*>(p);
  // Deletion waits until here, so a key or button handler that called Close can go on using the
  // page until it returns.
  if (!page->IsOpen) {
    CloseEditor(page);
    return nullptr;
  }
  // 1.
  if (page->cameraFollower->lost || page->visibilityFollower->lost || (GameState == GAME_MENUS && !page->Child)) {
    page->Close();
    CloseEditor(page);
    return nullptr;
  }
  // 2.
  KeyMove(page);
  // 3. The host keeps cancelling a race vote while the editor is open.
  if (IsMultiplayerHost() && RaceVoteState == 1 && TotalTimeMs - page->voteKeepAlive >= 1000) {
    const uint8_t cancel[4] = {17, 8, 0, 0};
    SendGamePacket(cancel, 4);
    page->voteKeepAlive = TotalTimeMs;
  }
  // 4. The ground rectangle.
  if (page->dragging) {
    if (MouseState.right) {
      View* view = CurrentView;
      FixedVector q;
      const Fixed level = LayoutEditorCameraMode == 2 || !view
                              ? 0
                              : FixedSub(view->position.z, MetresToFixed(LayoutCameraHeight));
      if (PickGroundPointAt(&q, level)) {
        page->dragCurrent = q;
        // The corners run round the rectangle, with two opposite ones at the drag's start and at
        // the mouse. From (0, 0) to (4, 3) they are (0, 0), (4, 0), (4, 3), (0, 3).
        page->dragCorners[0] = page->dragStart;
        page->dragCorners[1] = {q.x, page->dragStart.y, q.z};
        page->dragCorners[2] = q;
        page->dragCorners[3] = {page->dragStart.x, q.y, q.z};
      }
    } else {
      page->dragging = 0;
    }
  }
  // 5.
  CameraStepsBToF(page);
  // 6. Layout chunks go out one at a time, as every connection answers.
  page->StepChild();
  if (LayoutState.objectsToSend > 0 && AllConnectionsLoadedTrack()) {
    // The flags are cleared before the chunk goes out, so the next chunk has to wait for fresh
    // answers from all connections.
    ClearTrackLoadedFlags();
    SendLayoutChunk();
  }
  // The pointer shows while there is something to point at: the rows,
  // buttons and the ground under the mouse, or a popup; with the interface
  // hidden the mouse only turns and moves the camera.
  CursorWanted = page->Child || !(Config.editorOptions & EDITOR_HIDE_INTERFACE);
  // 7. A key held while a popup closes does not act.
  if (page->Child) {
    memset(page->keyEdges, 1, sizeof page->keyEdges);
    page->keyTaps = 0;
    return page;
  }
  // 8.
  if (LayoutState.objectsToSend > 0) {
    Label(-0.2f, -0.05f, 0.2f, 0.05f, "Loading", &ColourLightGrey);
    page->keyTaps = 0;
    return page;
  }
  // 9.
  CameraStepsGH(page);
  // 10.
  if (Config.editorOptions & EDITOR_HIDE_INTERFACE) {
    LayoutInterfaceShown = 0;
    page->keyTaps = 0;
    return page;
  }
  LayoutInterfaceShown = 1;
  // 11. Heading and width keys.
  const float t = (float)FrameRealMs * 0.001f;
  // The heading turns by one radian a second. Limiting the step to pi means that a long frame ends
  // at most 2 pi from zero, so the single correction below brings the heading back into range.
  const float turn = std::min(t, (float)PI);
  if (KeyStates[VK_OEM_COMMA]) page->heading += turn;
  if (KeyStates[VK_OEM_PERIOD]) page->heading -= turn;
  if (KeyStates[VK_OEM_COMMA] || KeyStates[VK_OEM_PERIOD]) page->headingSet = 1;
  if (page->heading > (float)PI) page->heading -= 2.0f * (float)PI;
  if (page->heading < (float)-PI) page->heading += 2.0f * (float)PI;
  // Four metres a second and at most one a frame, held between 2 and 30 like the slider in
  // AddRows.
  const float widen = std::min(4.0f * t, 1.0f);
  if (KeyStates['E']) page->checkpointWidth = std::min(page->checkpointWidth + widen, 30.0f);
  if (KeyStates['W']) page->checkpointWidth = std::max(page->checkpointWidth - widen, 2.0f);
  // 12. Click areas on the layout objects.
  World* world = CurrentWorld;
  if (PlacingObjects(page) && world) {
    // Each object gets a small square around its place on the screen. The button's number is the
    // object's index in the world's list, which ObjectClicked passes on as the selection.
    for (int i = FirstLayoutIndex(world); i < world->objectCount; ++i) {
      PlacedObject* o = PlacedAt(world, i);
      if (!o) continue;
      const FixedVector at = {o->x, o->y, MetresToFixed(o->height)};
      float sx, sy;
      if (!WorldToScreen(at, &sx, &sy)) continue;
      AddButton(page, sx - 0.01f, sy - 0.01f, sx + 0.01f, sy + 0.01f, i, "", 0, 0, BT_BOX,
                i == page->selectedObject ? &InterfaceColours.TextSelected : nullptr, ObjectClicked);
    }
  }
  // 13.
  AddRows(page);
  page->keyTaps = 0;   // taken by the edit keys, when they ran
  AddLabelsAndButtons(page);
  if (page->measureState == 2) {
    static char distance[32];
    // The height difference counts too. Offsets of 3, 4 and 0 metres show "D : 5.00 m".
    const double dx = (double)FixedSub(page->measureSecond.x, page->measureFirst.x) / 65536.0;
    const double dy = (double)FixedSub(page->measureSecond.y, page->measureFirst.y) / 65536.0;
    const double dz = (double)FixedSub(page->measureSecond.z, page->measureFirst.z) / 65536.0;
    snprintf(distance, sizeof distance, "D : %.2f m", std::sqrt(dx * dx + dy * dy + dz * dz));
    Label(-0.2f, 0.85f, 0.2f, 0.91f, distance, &ColourLightGrey);
  }
  if (!(Config.editorOptions & EDITOR_HIDE_KEYS)) AddKeyHelp(page);
  return page;
}

// ---- keys

int LayoutEditor::Key(Page* p, int kind, void* data) {
  auto* page = static_cast<LayoutEditor*>(p);
  if (kind == PAGE_EVENT_MOUSE) {
    auto* mouse = static_cast<MouseStateRecord*>(data);
    if (HandleControlEvent(page, mouse)) return 1;
    CameraMouse(page, mouse);
    return 1;
  }
  if (kind != PAGE_EVENT_KEY || !data) return 0;
  int key = *static_cast<const int32_t*>(data);
  if (key >= 'a' && key <= 'z') key -= 'a' - 'A';
  static const int EDGE_CODES[EDGE_KEYS] = {'M', 'O', KEY_DELETE, 'S', 'F', '1', '2', '3'};
  // Notes keys that may go down and up again between two frames, when KeyStates would miss them.
  // Bit k matches entry k of KEYS in EditKeys, so the two tables must keep the same order. A key
  // that EditKeys already saw held is not noted again.
  for (int k = 0; k < EDGE_KEYS; ++k)
    if (key == EDGE_CODES[k] && !page->keyEdges[k] && !(key == 'F' && ShiftHeld)) page->keyTaps |= (uint8_t)(1 << k);
  switch (key) {
    case 9:
    case 'V':
      // Switches between views 0 and 1; from view 2 it goes to (2 + 1) % 2 = 1.
      SetViewMode(page, (LayoutEditorCameraMode + 1) % 2);
      page->cameraMoved = page->resync = 1;
      return 1;
    case 27:
    case 'X':
      RequestExit();
      return 1;
    case ' ':
      if (ShiftHeld) {
        page->category = (page->category + 1) % 4;
      } else {
        Config.editorOptions ^= EDITOR_HIDE_INTERFACE;
        // The two interfaces alternate: hiding the editor's brings back the race's as it was
        // saved, and showing the editor's turns the race's off.
        ShowInterface = (Config.editorOptions & EDITOR_HIDE_INTERFACE) ? page->savedInterface : 0;
      }
      return 1;
    case 'C':
      page->selectedTemplate = page->selectedObject = -1;
      return 1;
    case 'D':
      // The first press fixes one end of the measure and the next press ends it. DrawScene
      // supplies the other end from the mouse.
      if (page->measureState) {
        page->measureState = 0;
      } else if (SnappedMousePoint(page, &page->measureFirst)) {
        page->measureState = 1;
      } else {
        ErrorSample();
      }
      return 1;
    case 'F':
      if (ShiftHeld) {
        if (Config.editorOptions & EDITOR_HIDE_INTERFACE) {
          PassToRaceView(kind, data);
          // The race view may have changed the flag just now, so it is saved again; otherwise
          // closing the editor would undo the choice.
          page->savedInterface = ShowInterface;
        }
        return 1;
      }
      // Plain F places the finish while editing, so it is swallowed here and acted on by EditKeys.
      // When editing is not allowed or the interface is hidden, it goes to the race view instead.
      if (page->editingAllowed && !(Config.editorOptions & EDITOR_HIDE_INTERFACE)) return 1;
      return PassToRaceView(kind, data);
    case 'H':
    case 'P':
    case 'R':
    case KEY_F1_CODE + 1:
    case KEY_F1_CODE + 2:
      return PassToRaceView(kind, data);
    case 'T':
      AskTextLine(page, nullptr);
      // Taking raw keys the page gets the key-down; its character follows.
      if (page->WantsRawKeys) DropOpeningChar('t');
      return 1;
    case '/':
    case 191:
      AskTextLine(page, "/");
      if (key == 191) DropOpeningChar('/');
      return 1;
    // Keys that are read elsewhere by their held state or as taps. Taking them here keeps the
    // error sound of the default case from playing.
    case ',': case 188:
    case '.': case 190:
    case '1': case '2': case '3': case '4': case '5': case '6': case '7':
    case 'A': case 'E': case 'M': case 'O': case 'S': case 'W': case 'Z':
    case KEY_UP: case KEY_UP + 1: case KEY_UP + 2: case KEY_UP + 3:
    case KEY_DELETE:
      return 1;
    default:
      if (key == VK_PRIOR || key == VK_NEXT) return 1;
      ErrorSample();
      return 1;
  }
}

// Leaving is refused while a layout is still being sent, and needs a yes when the layout is
// changed or not the default. A page without editing rights closes at once.
void LayoutEditor::RequestExit() {
  LayoutEditor* page = CurrentLayoutEditor;
  if (!page) return;
  if (page->editingAllowed) {
    if (LayoutState.objectsToSend > 0) {
      AddInfoMessage("Can't exit while loading");
      return;
    }
    if (LayoutState.mode == 2 || LayoutState.mode == 3) {
      ShowYesNoBox(page, OnExitConfirmed, Texts[LayoutState.mode == 2 ? TX_3A_NOTSTDEF : TX_3A_CHGNOTSV],
                   Texts[TX_3A_EXANYWAY], 0, 0);
      return;
    }
  }
  page->Close();
}

// Fills a record for the ground point under the mouse: kind 0 takes the selected template, 1 is a
// start position, and 2 to 5 are the finish and checkpoints. Returns 0 without a view, a ground
// point or a place the record can hold, and in those cases out is left untouched.
int LayoutEditor::BuildPlacementRecord(LayoutEditor* page, LayoutObjectRecord* out, int kind) {
  View* view = CurrentView;
  if (!view) return 0;
  const Fixed level =
      LayoutEditorCameraMode == 2 ? 0 : FixedSub(view->position.z, MetresToFixed(LayoutCameraHeight));
  FixedVector p;
  if (!PickGroundPointAt(&p, level)) return 0;
  // Sixteenths of a metre across and quarters in height, rounded down: 10 m is 655360 >> 12 = 160
  // and a height of 2 m is 131072 >> 14 = 8. This allows -2048 m to just under 2048 m across and
  // -32 m to 31.75 m in height.
  const int32_t x = p.x >> 12, y = p.y >> 12, z = p.z >> 14;
  // A place the 8-byte record cannot hold is no place.
  if (x < -32768 || x > 32767 || y < -32768 || y > 32767 || z < -128 || z > 127) return 0;
  out->x = (int16_t)x;
  out->y = (int16_t)y;
  out->z = (int8_t)z;
  if (kind == 0) {
    out->flags = 0;
    // No selected template becomes 0, because SnappedMousePoint builds a record just for the
    // position.
    out->templateIndex = (uint8_t)(page->selectedTemplate < 0 ? 0 : page->selectedTemplate);
  } else if (kind == 1) {
    out->flags = 0x80;
    out->templateIndex = 0;
  } else {
    const int half = RoundToInt((double)page->checkpointWidth / 2.0);
    // The top bit marks a course marker, the low two bits hold the finish or checkpoint number and
    // the four above them hold half the width. A finish 12 m wide is 128 + 4 x 6 + 0 = 152. The
    // widest line, 30 m, gives 15, which just fits the four bits.
    out->flags = (uint8_t)(0x80 + 4 * (half & 15) + (kind - 2));
    out->templateIndex = 0;
  }
  out->heading = LayoutHeadingByte(page->heading);
  return 1;
}

void LayoutEditor::EditKeys(LayoutEditor* page) {
  static const int KEYS[EDGE_KEYS] = {'M', 'O', VK_DELETE, 'S', 'F', '1', '2', '3'};
  int pressed[EDGE_KEYS];
  for (int k = 0; k < EDGE_KEYS; ++k) {
    const int down = KeyStates[KEYS[k]] != 0;
    // A key counts once when it goes down, either seen held now and not at the last call, or noted
    // as a tap by Key. Storing the state afterwards stops a held key from repeating.
    pressed[k] = (down && !page->keyEdges[k]) || (page->keyTaps >> k & 1);
    page->keyEdges[k] = (uint8_t)down;
  }
  page->keyTaps = 0;
  World* world = CurrentWorld;
  if (pressed[EDGE_MOVE]) {
    const int index = page->selectedObject;
    // The selection is checked again at each use, since the list may have changed since the object
    // was picked.
    if (index < 0 || index >= ObjectCount() || !LayoutObjectAt(index)) {
      AddInfoMessage(Texts[TX_3A_NOOBSELM]);
      page->selectedObject = -1;
    } else {
      PlacedObject* o = PlacedAt(world, index);
      LayoutObjectRecord old;
      // A move is a delete followed by an add, so the object's record and kind are read before the
      // delete is sent.
      PackLayoutObject(&old, o);
      const int kind = LayoutMarkerKind(o);
      SendEdit(LAYOUT_EDIT_DELETE, old);
      LayoutObjectRecord moved;
      if (BuildPlacementRecord(page, &moved, kind)) {
        // The built record carries the template selected on the page, which need not be the moved
        // object's, so the object's own is put back.
        if (kind == 0) moved.templateIndex = old.templateIndex;
        SendEdit(LAYOUT_EDIT_ADD, moved);
        page->selectedObject = world->objectCount - 1;
      } else {
        ErrorSample();
        page->selectedObject = -1;
      }
    }
  }
  if (pressed[EDGE_ADD]) {
    if (page->selectedTemplate < 0) {
      AddInfoMessage(Texts[TX_3A_NOOBTYPE]);
    } else if (AtLimits()) {
      AddInfoMessage(Texts[TX_3A_NOADDMOR]);
    } else {
      LayoutObjectRecord r;
      if (BuildPlacementRecord(page, &r, 0)) {
        SendEdit(LAYOUT_EDIT_ADD, r);
        page->selectedObject = ObjectCount();
      } else {
        ErrorSample();
        page->selectedObject = -1;
      }
    }
  }
  if (pressed[EDGE_DELETE]) {
    const int index = page->selectedObject;
    if (index < 0 || index >= ObjectCount() || !LayoutObjectAt(index)) {
      AddInfoMessage(Texts[TX_3A_NOOBSELD]);
    } else {
      LayoutObjectRecord r;
      PackLayoutObject(&r, PlacedAt(world, index));
      SendEdit(LAYOUT_EDIT_DELETE, r);
    }
    page->selectedObject = -1;
  }
  static const int MARKER_KEYS[5] = {EDGE_START, EDGE_FINISH, EDGE_CHECK1, EDGE_CHECK2, EDGE_CHECK3};
  // The keys are listed in the order of the marker kinds, so entry m places kind m + 1.
  for (int m = 0; m < 5; ++m)
    if (pressed[MARKER_KEYS[m]]) PlaceMarker(page, m + 1);
}

// A course has at most one marker of each kind, so an existing one has to be moved or deleted
// first. The template selection is dropped in every case, which ends the object preview.
void PlaceMarker(LayoutEditor* page, int kind) {
  if (LayoutMarkerExists(kind)) {
    char line[96];
    snprintf(line, sizeof line, Texts[TX_3A_XALREADY], Texts[MARKER_NAMES[kind]]);
    AddInfoMessage(line);
  } else if (AtLimits()) {
    AddInfoMessage(Texts[TX_3A_NOADDMOR]);
  } else {
    LayoutObjectRecord r;
    if (LayoutEditor::BuildPlacementRecord(page, &r, kind)) {
      // A start position takes the heading the driver set; until one is
      // set it faces along the track where it is placed, and the slider
      // starts from there.
      float along;
      if (kind == 1 && !page->headingSet && PathHeadingAt(r, &along)) {
        // The record was built with the old heading, so both the page and the record take the new
        // one. headingSet stays clear, and the next start position will follow the track again.
        page->heading = along;
        r.heading = LayoutHeadingByte(along);
      }
      SendEdit(LAYOUT_EDIT_ADD, r);
      page->selectedObject = ObjectCount();
      // A course is set to one lap.
      SendLaps(1);
    } else {
      ErrorSample();
    }
  }
  page->selectedTemplate = -1;
}

// ---- selections

void SelectTemplate(Page* p, int, int index) {
  auto* page = static_cast<LayoutEditor*>(p);
  // Choosing the selected template again clears it. The object selection goes as well, so the
  // preview shows a new object and not a marker being moved.
  page->selectedTemplate = page->selectedTemplate == index ? -1 : index;
  page->selectedObject = -1;
}

void SelectCategory(Page* p, int, int index) {
  auto* page = static_cast<LayoutEditor*>(p);
  // The mask keeps the category within the four names. The template is cleared because the new
  // list would not show it.
  page->category = index & 3;
  page->selectedTemplate = -1;
}

// A second click on the same object deselects it. Otherwise the page takes over the object's
// template, heading and width, so that a move or a further copy starts from the same settings.
void SelectLayoutObject(Page* p, int, int index) {
  auto* page = static_cast<LayoutEditor*>(p);
  if (page->selectedObject == index) {
    page->selectedObject = -1;
    return;
  }
  PlacedObject* o = PlacedAt(CurrentWorld, index);
  if (!o) return;
  page->selectedObject = index;
  page->selectedTemplate = o->templateIndex;
  page->heading = o->heading;
  page->headingSet = 1;
  // A marker stores half its width: a markerSize of 6 sets the slider to 12. Start positions have
  // no width to take over, and ordinary objects switch the list to their category instead.
  const int kind = LayoutMarkerKind(o);
  if (kind == 0) page->category = ObjectCategory(o->templateIndex);
  else if (kind >= 2) page->checkpointWidth = 2.0f * (float)o->markerSize;
}

// ---- buttons

void OnLapsButton(Page*, int, int up) {
  // Steps from the current code and sends the result; RaceLaps itself is not written here. Going
  // down stops at 1 and going up stops at LAP_CODE_LIMIT.
  int code = RaceLaps;
  if (up) {
    if (code < LAP_CODE_LIMIT) ++code;
  } else if (code >= 2) {
    --code;
  }
  if (code > LAP_CODE_LIMIT) code = LAP_CODE_LIMIT;
  SendLaps(code);
  LayoutState.mode = 3;
}

void OnLayoutFileChosen(Page* page, const char* name, int flag) {
  // The race may have ended while the file selector was open, so the state is tested when the
  // choice arrives.
  if (GameState == GAME_MENUS) {
    AddInfoMessage(Texts[TX_3A_NOLODENT]);
    return;
  }
  StopSpReplayRecording();
  // The selector's flag clear: the track's default layout.
  if (LoadLayout(name, flag == 0, page) && LayoutState.objectsToSend > 0) SendLayoutChunk();
}

namespace {
// The selector's flag for a chosen layout: set when another listed layout was
// written later. The track's default layout is the one saved last ("Set as
// default" saves the loaded one again); an older one loads as not the default.
FileSelector* LayoutSelector = nullptr;   // the one "Load layout" opened

int OlderThanAnotherLayout(Page* owner, int index) {
  // The stored pointer may be out of date, so it is followed only when it is still the owner's
  // child; otherwise the layout counts as not older.
  FileSelector* selector = owner && owner->Child == LayoutSelector ? LayoutSelector : nullptr;
  if (!selector || index < 0 || index >= selector->List.count) return 0;
  const uint64_t chosen = selector->List.entries[index].writeTime;
  for (int i = 0; i < selector->List.count; ++i)
    if (selector->List.entries[i].writeTime > chosen) return 1;
  return 0;
}
}  // namespace

void OnLayoutButton(Page* p, int, int button) {
  auto* page = static_cast<LayoutEditor*>(p);
  switch (button) {
    case 0: {
      char pattern[64];
      MakeLayoutListPattern(pattern, sizeof pattern);
      FileSelector* selector = OpenFileSelector(page, [](Page* o, const char* n, int i) {
                                                  OnLayoutFileChosen(o, n, OlderThanAnotherLayout(o, i));
                                                },
                                                pattern, Texts[TX_3A_TIT_LDLY], 32, LayoutState.name, nullptr,
                                                nullptr, nullptr, 0, nullptr, 0);
      LayoutSelector = selector;
      page->SetChild(selector);
      break;
    }
    case 1:
      // Saving the loaded layout again under its own name is meant to replace the file, so the
      // overwrite question is skipped.
      if (LayoutState.mode == 2) SaveLayoutAs(page, LayoutState.name, 1);
      else OpenSaveEntry(page, 1);
      break;
    case 2:
      page->SetChild(OpenNamedPage("options", page));
      break;
    case 3:
      page->Close();
      break;
    case 4:
      OpenSaveEntry(page, 0);
      break;
    default:
      break;
  }
}

void SaveLayoutAs(LayoutEditor* page, const char* name, int overwrite) {
  if (GameState == GAME_MENUS) {
    AddInfoMessage(Texts[TX_3A_NOSAVENT]);
    return;
  }
  if (!overwrite) {
    char path[96];
    snprintf(path, sizeof path, "data\\layout\\%s.lyt", name);
    if (!SysFindFiles(path).empty()) {
      // The answer to the question brings no name with it, so the name waits here for
      // OnOverwriteConfirmed.
      snprintf(PendingSaveName, sizeof PendingSaveName, "%s", name);
      ShowYesNoBox(page, OnOverwriteConfirmed, Texts[TX_3A_OVERWREX], nullptr, 0, 0);
      return;
    }
  }
  SaveLayout(name, page);
}

void OnOverwriteConfirmed(Page* page, intptr_t, intptr_t) {
  // Tested again because the race can end while the question is open.
  if (GameState == GAME_MENUS) {
    AddInfoMessage(Texts[TX_3A_NOSAVENT]);
    return;
  }
  SaveLayout(PendingSaveName, page);
}

void OnClearAll(Page* p, intptr_t, intptr_t) {
  auto* page = static_cast<LayoutEditor*>(p);
  SendLayoutClear();
  StopSpReplayRecording();
  LayoutState.mode = 3;
  // Both selections are dropped, as an index kept from before the clear would no longer stand for
  // the same object.
  page->selectedTemplate = page->selectedObject = -1;
}

// ---- the scene

void LayoutEditor::DrawScene(void* argument) {
  auto* page = static_cast<LayoutEditor*>(argument);
  if (!page || !CurrentView) return;
  R::SetViewMatrix(nullptr);
  // 1. The distance measure.
  if (page->measureState) {
    // Worked out anew each frame: 2 while the mouse is on usable ground, else 1. Frame prints the
    // distance at 2, so it disappears when the mouse leaves the ground.
    page->measureState = SnappedMousePoint(page, &page->measureSecond) ? 2 : 1;
    DrawStick(page->measureFirst);
    if (page->measureState == 2) DrawStick(page->measureSecond);
  }
  World* world = CurrentWorld;
  if (world && PlacingObjects(page) && !(Config.editorOptions & EDITOR_HIDE_INTERFACE)) {
    // 2. The markers.
    for (int i = FirstLayoutIndex(world); i < world->objectCount; ++i) {
      PlacedObject* o = PlacedAt(world, i);
      if (!o) continue;
      const int kind = LayoutMarkerKind(o);
      if (kind) DrawMarker(kind, {o->x, o->y, MetresToFixed(o->height)}, o->heading, (float)o->markerSize);
    }
    // 3. The placement preview.
    LayoutObjectRecord r;
    FixedVector at;
    float height, heading, pitch, roll;
    PlacedObject* selected = PlacedAt(world, page->selectedObject);
    // A selected template takes precedence; without one, a selected marker is previewed where the
    // move key would put it. An ordinary object that is selected without a template gets no
    // preview.
    if (page->selectedTemplate >= 0) {
      if (BuildPlacementRecord(page, &r, 0) && SnapLayoutObject(r, &at, &height, &heading, &pitch, &roll))
        DrawTemplatePreview(page->selectedTemplate, at, height, heading, pitch, roll);
    } else if (selected && LayoutMarkerKind(selected)) {
      const int kind = LayoutMarkerKind(selected);
      if (BuildPlacementRecord(page, &r, kind) && SnapLayoutObject(r, &at, &height, &heading, &pitch, &roll)) {
        at.z = MetresToFixed(height);
        DrawMarker(kind, at, page->heading, page->checkpointWidth * 0.5f);
      }
    }
  }
  // The batch holds view-space vertices, so it has to be drawn before the camera matrix is put
  // back, or they would be transformed twice.
  R::FlushWorldBatch();
  R::SetViewMatrix(&CameraMatrix);
}
