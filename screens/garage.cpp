/*
 * Shows the selected car as a live preview and lets its setup, colours and pit strategy be chosen
 * and edited. The page holds one working setup and one working colour record; choosing a list row
 * loads them and reloads the preview, while an edit changes them in place, points the car at them
 * and raises a changed flag. Personal choices have index -1 in Config plus a name, built-in ones
 * an index from 0. File paths come from SelectedCar and that name, so pending edits must be saved
 * before either changes. GarageStep notices a new car, runs delayed reloads, draws everything and
 * finally deletes the page.
 */
#include "screens/garage.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <strings.h>

#include "audio/sound.h"
#include "core/app.h"
#include "core/cartables.h"
#include "core/config.h"
#include "core/log.h"
#include "core/messagebox.h"
#include "core/messages.h"
#include "core/profile.h"
#include "core/texts.h"
#include "core/window.h"
#include "scene/cardraw.h"
#include "graphics/frameclear.h"
#include "graphics/madetextures.h"
#include "graphics/meshobject.h"
#include "graphics/renderengine.h"
#include "graphics/view.h"
#include "input/controllers.h"
#include "net/admission.h"
#include "net/packetbundle.h"
#include "net/session.h"
#include "net/votes.h"
#include "platform/files.h"
#include "race/cardiagrams.h"
#include "state/gamestate.h"
#include "race/previews.h"
#include "state/racesession.h"
#include "race/racestatus.h"
#include "screens/carselect.h"
#include "screens/garagesetup.h"
#include "ui/buttons.h"
#include "ui/fileselector.h"
#include "ui/interfacecolours.h"
#include "ui/menutoolkit.h"
#include "ui/popups.h"
#include "vehicle/car.h"
#include "vehicle/carloader.h"
#include "vehicle/setupranges.h"
#include "world/world.h"

// The page opened last, set by OpenGarageScreen and cleared when that page is torn down. Callbacks
// that arrive without a page fall back to it through Of, so it can be null there too.
GaragePage* Garage = nullptr;

namespace {

constexpr uint16_t START_HEADING = 0xC000;
constexpr uint16_t START_PITCH = 0xC38E;
// Frames between a colour edit and the reload of the car's appearance, so that a run of edits
// shares one reload.
constexpr int COUNTDOWN_FRAMES = 8;

const char LEFT_ARROW[2] = {(char)0x8B, 0};
const char RIGHT_ARROW[2] = {(char)0x9B, 0};

const Colour* Text() { return &InterfaceColours.TextUnselected; }
const Colour* Selected() { return &InterfaceColours.TextSelected; }
const Colour* Title() { return &InterfaceColours.TitleGrey; }

// The world is no home of the preview car while it loads.
struct DetachedWorld {
  // This initialiser runs before the constructor's body sets CurrentWorld to null, which is why
  // the old pointer is kept. The destructor puts it back on each way out of the scope.
  World* saved = CurrentWorld;
  DetachedWorld() { CurrentWorld = nullptr; }
  ~DetachedWorld() { CurrentWorld = saved; }
};

// Without a preview car both counts are 0, so row 0 of a list is then the first personal file.
// Code that turns a row index into a file index has to take the count from here.
int BuiltInSetups(const GaragePage* g) { return g->car ? g->car->builtInSetupCount : 0; }
int BuiltInSchemes(const GaragePage* g) { return g->car ? g->car->colourSchemeCount : 0; }

// The two body colours a scheme's swatch pair shows: its paint. A body
// colour at the top of the range on every channel leaves the skin as painted
// (it tints nothing), so it says nothing of the scheme and is passed over
// while the scheme has tinting colours to show.
void SchemeSwatchColours(const CarColours& scheme, const Colour* shown[2]) {
  int n = 0;
  for (int i = 0; i < 4 && n < 2; ++i) {
    const Colour& c = scheme.body[i];
    if (c.r < CAR_COLOUR_HIGHEST || c.g < CAR_COLOUR_HIGHEST || c.b < CAR_COLOUR_HIGHEST) shown[n++] = &c;
  }
  // Fills what the first pass left open, without showing one entry twice. If only body[1] tints,
  // shown[0] is body[1] and this adds body[0]; if none tints, it takes body[0] and body[1]. At
  // most one entry is skipped, so i stays below 2 and the loop needs no bound of its own.
  for (int i = 0; n < 2; ++i)
    if (n == 0 || shown[0] != &scheme.body[i]) shown[n++] = &scheme.body[i];
}

void SetName(char* field, const char* name) {
  // The 16-byte fields are padded with zeros, and a name of 16 characters has no terminator. That
  // is why code here that needs a C string copies such a field into a zeroed buffer of 17 bytes.
  memset(field, 0, 16);
  memcpy(field, name, strnlen(name, 16));
}

// The list's names without the "<car>_" prefix.
void StripNames(const FileList& list, char (*names)[17]) {
  // The prefix is the car's name plus the underscore: for a car "ABC" it is 4 long, and "ABC_wet"
  // becomes "wet". Names are cut to 16 characters, and entry i here belongs to entry i of the file
  // list.
  const size_t prefix = strlen(SelectedCar) + 1;
  for (int i = 0; i < list.count && i < GARAGE_FILE_LIMIT; ++i) {
    const char* full = list.entries[i].name;
    snprintf(names[i], 17, "%s", strlen(full) >= prefix ? full + prefix : full);
  }
}

void ScanLists(GaragePage* g) {
  // The patterns contain the car's name, so the lists must be scanned again after a change of car,
  // and also after a file is written or deleted.
  char pattern[96];
  snprintf(pattern, sizeof pattern, "data\\settings\\%s_*.set", SelectedCar);
  g->setups.Scan(pattern, FILE_ORDER_NEWEST, 64, nullptr, 0);
  StripNames(g->setups, g->setupNames);
  snprintf(pattern, sizeof pattern, "data\\settings\\%s_*.col", SelectedCar);
  g->colourFiles.Scan(pattern, FILE_ORDER_NEWEST, 64, nullptr, 0);
  StripNames(g->colourFiles, g->colourNames);
}

void FreePreview(GaragePage* g) {
  if (!g->car) return;
  g->car->Release();
  delete g->car;
  // The null pointer matters: many callbacks and the drawing test g->car to learn whether there is
  // a preview.
  g->car = nullptr;
}

// The first file version whose setups hold every value this program keeps:
// older files lack the differentials' and the caster's settings.
int SetupFileVersion(const char* path) {
  FILE* f = SysOpenFile(path, "rb");
  if (!f) return -1;
  uint8_t header[8] = {};
  const size_t n = fread(header, 1, sizeof header, f);
  fclose(f);
  // The version is the header's eighth byte. A file too short to hold it gives -1, like one that
  // cannot be opened, and UpdateOldSetupFile then leaves the setup as it is.
  return n == sizeof header ? header[7] : -1;
}

// A personal setup of an older file takes the values it lacks from the
// car's first built-in setup and is saved again.
void UpdateOldSetupFile(GaragePage* g) {
  if (Config.setupIndex != -1 || !g->car || g->car->builtInSetupCount < 1 || !g->car->builtInSetups) return;
  char name[17] = {};
  memcpy(name, Config.setupName, 16);
  char path[128];
  GaragePersonalPath(path, sizeof path, name, "set");
  const int version = SetupFileVersion(path);
  if (version < 0 || version >= SETUP_FILE_VERSION) return;
  const CarSetup& first = g->car->builtInSetups[0].Setup;
  g->setup.CentreDiff = first.CentreDiff;
  g->setup.CentreViscous = first.CentreViscous;
  for (int a = 0; a < 2; ++a) {
    g->setup.Axle[a].DiffType = first.Axle[a].DiffType;
    g->setup.Axle[a].ViscousTorque = first.Axle[a].ViscousTorque;
    g->setup.Axle[a].LockingPower = first.Axle[a].LockingPower;
    g->setup.Axle[a].LockingCoast = first.Axle[a].LockingCoast;
    g->setup.Axle[a].Caster = first.Axle[a].Caster;
  }
  // Runs once the borrowed values are in, before the record is saved and used.
  g->setup.Validate();
  if (g->setup.Save(path)) {
    AddMessage(Texts[TX_3A_SAVEUPDT], nullptr, -1);
    ScanLists(g);
  }
  // Outside the condition: the record has changed whether or not the file could be written, so the
  // car has to be built again from it.
  g->car->Build(1);
}

// Loads the preview for the selected car with the chosen setup and colours;
// 1 when it loaded.
int LoadPreview(GaragePage* g) {
  FreePreview(g);
  // Noted before anything can fail. GarageStep compares this with SelectedCar, so a car that does
  // not load is tried once and not again on each frame.
  snprintf(g->loadedCar, sizeof g->loadedCar, "%s", SelectedCar);
  char path[96];
  snprintf(path, sizeof path, "data\\veh\\%s.veh", SelectedCar);
  LogLine(path);
  if (FindCarByName(SelectedCar) < 0) return 0;
  Car* car = new Car;
  const int figure = g->driverShown ? PlayerProfile.driverFigure : -1;
  int ok;
  {
    DetachedWorld detached;
    ok = LoadCar(car, SelectedCar, 0, figure, Config.setupIndex, &g->setup, Config.coloursIndex, &g->colours, 0,
                 LocalPlayer.plate, 0, PlayerProfile.helmetName, 0);
  }
  if (!ok) {
    // Even a car that failed to load is released before it is deleted.
    car->Release();
    delete car;
    return 0;
  }
  g->car = car;
  // Config follows the index the car ended up with.
  Config.setupIndex = car->setupIndex;
  // When the car uses a record of its own, its values are copied into the page's record, so the
  // setup pages show what the car drives with. The pointer test skips the copy when both are the
  // same record; the colours below follow the same rule.
  if (car->currentSetup && car->currentSetup != &g->setup) g->setup = *car->currentSetup;
  if (car->currentColours && car->currentColours != &g->colours) g->colours = *car->currentColours;
  // fuelStart is a percentage of the tank: with a capacity of 60 and a setting of 50 the car
  // stands with 60 x 50 x 0.01 = 30.
  car->fuel = g->fuelShown ? car->fuelCapacity * (float)Config.fuelStart * 0.01f : 0.0f;
  Car::FindColourMaterials(car);
  UpdateOldSetupFile(g);
  return 1;
}

// Reloads the preview for the current choice; a car that does not load
// opens the car selection.
void ReloadPreview(GaragePage* g) {
  if (LoadPreview(g)) return;
  // Falls back to the first built-in setup and blank records before another car is asked for. The
  // read-only form opens no car selection and stays without a preview.
  Config.setupIndex = 0;
  memset(&g->setup, 0, sizeof g->setup);
  memset(&g->colours, 0, sizeof g->colours);
  if (!g->readOnly) g->SetChild(OpenCarSelectScreen(g));
}

void RecordColourChoice() {
  // Keeps the colour choice per car, so that it returns when the car is selected again. The name
  // is stored only for a personal choice; for a built-in scheme the field is left zeroed. Both
  // indexes in Config must be set before this is called.
  if (CarColourChoice* record = SelectedCarColourRecord()) {
    record->colourIndex = Config.coloursIndex;
    memset(record->colourSetName, 0, sizeof record->colourSetName);
    if (Config.coloursIndex == -1) memcpy(record->colourSetName, Config.coloursName, 16);
  }
}

void SaveSetupIfChanged(GaragePage* g) {
  if (!g->setupChanged) return;
  g->setupChanged = 0;
  // Only a named personal setup has a file to write. The path is built from SelectedCar and
  // Config.setupName, so callers run this before they change either; otherwise the edits would
  // land in another setup's file.
  if (Config.setupIndex != -1 || !Config.setupName[0]) return;
  char name[17] = {};
  memcpy(name, Config.setupName, 16);
  char path[128];
  GaragePersonalPath(path, sizeof path, name, "set");
  if (g->setup.Save(path)) AddMessage(Texts[TX_3A_SAVEDSET], nullptr, -1);
}

void SaveColoursIfChanged(GaragePage* g) {
  if (!g->coloursChanged) return;
  g->coloursChanged = 0;
  // The same order holds as for setups: call this while Config.coloursName still names the scheme
  // that was edited.
  if (Config.coloursIndex != -1 || !Config.coloursName[0]) return;
  char name[17] = {};
  memcpy(name, Config.coloursName, 16);
  char path[128];
  GaragePersonalPath(path, sizeof path, name, "col");
  if (WriteCarColoursFile(&g->colours, path)) AddMessage(Texts[TX_3A_SAVEDCOL], nullptr, -1);
  else ShowMessageBox2(g, Texts[TX_3A_NOCRTFIL], path);
}

// The setup the car used, back into the edited record.
void PutBackSetup(GaragePage* g) {
  // The rows write into g->setup before their callback runs, so a refused edit is already in the
  // record. A car on a built-in setup still points at its own copy, and that restores the values.
  if (g->car && g->car->currentSetup && g->car->currentSetup != &g->setup) g->setup = *g->car->currentSetup;
}
void PutBackColours(GaragePage* g) {
  if (g->car && g->car->currentColours && g->car->currentColours != &g->colours) g->colours = *g->car->currentColours;
}

// 1 when the personal choice may be edited; else the refusal is shown and
// the record put back.
int SetupEditAllowed(GaragePage* g) {
  if (Config.setupIndex == -1) return 1;
  // The message depends on whether there are personal setups to pick: one text when the list is
  // empty, another when it has entries.
  ShowMessageBox(g, Texts[g->setups.count == 0 ? TX_3A_NEWBTSET : TX_3A_SELPLSET]);
  PutBackSetup(g);
  return 0;
}

int ColoursEditAllowed(GaragePage* g) {
  if (Config.coloursIndex == -1) return 1;
  ShowMessageBox(g, Texts[g->colourFiles.count == 0 ? TX_3A_NEWBTCOL : TX_3A_SELPLCOL]);
  PutBackColours(g);
  return 0;
}

void SetupChanged(GaragePage* g) {
  g->setupChanged = 1;
  if (g->car) {
    // From here on the car reads the page's record, so later edits need only another Build to take
    // effect.
    g->car->currentSetup = &g->setup;
    g->car->Build(1);
  }
}

GaragePage* Of(Page* page) { return page ? static_cast<GaragePage*>(page) : Garage; }

// ---- Button callbacks

void SetupRowButton(Page* page, int, int index) { GarageChooseSetup(Of(page), index); }
void ColourRowButton(Page* page, int, int index) { GarageChooseColours(Of(page), index); }
void NewSetupButton(Page* page, int, int) { GarageNewSetup(Of(page)); }
void DeleteSetupButton(Page* page, int, int) { GarageDeleteSetup(Of(page)); }
void UndoSetupButton(Page* page, int, int) { GarageUndoSetup(Of(page)); }
void NewColoursButton(Page* page, int, int) { GarageNewColours(Of(page)); }
void DeleteColoursButton(Page* page, int, int) { GarageDeleteColours(Of(page)); }
void UndoColoursButton(Page* page, int, int) { GarageUndoColours(Of(page)); }

void NewSetupAnswer(Page* page, const char* text, int) { GarageCreateSetup(Of(page), text); }
void NewColoursAnswer(Page* page, const char* text, int) { GarageCreateColours(Of(page), text); }
void DeleteSetupAnswer(Page* page, intptr_t, intptr_t) { GarageDeleteSetupConfirmed(Of(page)); }
void DeleteColoursAnswer(Page* page, intptr_t, intptr_t) { GarageDeleteColoursConfirmed(Of(page)); }

void PreviewOption(Page* page, int, int value) {
  GaragePage* g = Of(page);
  switch (value) {
    case 0: case 1:
      if (g->driverShown != value) {
        // The driver's figure is handed to LoadCar, so putting the driver in or out loads the car
        // again. Fuel, by contrast, is just a field of the loaded car.
        g->driverShown = value;
        LoadPreview(g);
      }
      break;
    case 2: case 3:
      g->fuelShown = value - 2;
      if (g->car) g->car->fuel = g->fuelShown ? g->car->fuelCapacity * (float)Config.fuelStart * 0.01f : 0.0f;
      break;
    case 4: case 5: CarOverlayMode = value - 4; break;
    case 6: case 7:
      g->suspensionView = value - 6;
      // The zoom is 16.16 fixed point, so this is 6.0. Zero switches the orthographic views off,
      // which DrawOrthographicViews tests first.
      OrthoZoom = g->suspensionView ? 6 * 65536 : 0;
      break;
    case 8:
      if (g->car) g->car->ResetAtPosition(0.0f, 1, 0);
      break;
    default: break;
  }
}

void StrategyEdited(Page* page, int, int) {
  GaragePage* g = Of(page);
  // Strategy fields need no personal setup, so there is no permission check. The flag makes
  // GarageLeave send the pit settings.
  if (g) g->pitSettingsChanged = 1;
}

void TyreArrow(Page* page, int, int value) {
  GaragePage* g = Of(page);
  if (!g || !g->car || !SetupEditAllowed(g)) return;
  int low, high;
  TyreTypeRange(g->car, &low, &high);
  // Bit 1 of the value picks the axle and bit 0 the direction: 3 means axle 1, next type; 0 means
  // axle 0, previous type.
  AxleSetup& a = g->setup.Axle[(value / 2) & 1];
  // Worked out as an int so that stepping down from 0 gives -1, which the test below sees and
  // wraps to the highest type. In the byte field it would be 255.
  int t = a.TyreType + (value & 1 ? 1 : -1);
  if (t > high) t = low;
  if (t < low) t = high;
  a.TyreType = (uint8_t)t;
  SetupChanged(g);
}

void DiffArrow(Page* page, int, int value) {
  GaragePage* g = Of(page);
  if (!g || !g->car || !SetupEditAllowed(g)) return;
  AxleSetup& a = g->setup.Axle[(value / 2) & 1];
  const int open = (g->car->definitionFlags & DEFINITION_OPEN_DIFFS) != 0;
  // With open differentials there is a single choice, so the remainder is 0 whatever arrow is
  // pressed. Otherwise the four types wrap: back from 0 is (0 + 3) % 4 = 3.
  const int count = open ? 1 : 4;
  a.DiffType = (uint8_t)((a.DiffType + (value & 1 ? 1 : count - 1)) % count);
  SetupChanged(g);
}

void CentreDiffArrow(Page* page, int, int) {
  GaragePage* g = Of(page);
  if (!g || !SetupEditAllowed(g)) return;
  g->setup.CentreDiff = g->setup.CentreDiff ? 0 : 1;
  SetupChanged(g);
}

void ConfigArrow(Page* page, int, int value) {
  GaragePage* g = Of(page);
  if (!g || !g->car || g->car->namedOptionCount < 2 || !SetupEditAllowed(g)) return;
  const int n = g->car->namedOptionCount;
  // Adding n - 1 steps back without going negative: with three options, back from 0 is (0 + 2) % 3
  // = 2.
  g->setup.ConfigOption = (uint8_t)((g->setup.ConfigOption + (value ? 1 : n - 1)) % n);
  SetupChanged(g);
  // An option change also rebuilds the render nodes, which the other setup edits here do not do.
  g->car->BuildRenderNodes();
}

void SymmetryButton(Page* page, int, int value) {
  GaragePage* g = Of(page);
  if (!g || !SetupEditAllowed(g)) return;
  if (value) {
    g->setup.Flags &= (uint8_t)~SETUP_SYMMETRIC;
  } else {
    g->setup.Flags |= SETUP_SYMMETRIC;
    // Symmetry takes hold at once when switched on; after that GarageSetupEdited repeats it at
    // each edit while the flag is set.
    g->setup.MakeSymmetric();
  }
  SetupChanged(g);
}

void PassengerButton(Page* page, int, int value) {
  GaragePage* g = Of(page);
  if (!g || !SetupEditAllowed(g)) return;
  // Each seat has two bits in Passengers, and the value is 4 x seat + code. For 9 the seat is 2
  // and the code 1: bits 4 and 5 are cleared, then 1 << 4 = 16 is put in.
  const int seat = (value / 4) & 3, code = value & 3;
  g->setup.Passengers = (uint8_t)((g->setup.Passengers & ~(3 << (2 * seat))) | (code << (2 * seat)));
  SetupChanged(g);
}

void SkinChosen(Page* page, const char* name, int) {
  GaragePage* g = Of(page);
  if (!g || !name) return;
  // The file name holds "<code>_"; the scheme keeps the part after it.
  const char* skin = strlen(name) > 4 && name[3] == '_' ? name + 4 : name;
  // Fifteen characters leave room for a terminator in the 16-byte field.
  if (strlen(skin) > 15) {
    ShowMessageBox(g, Texts[TX_3A_NAMELONG]);
    return;
  }
  SetName(g->colours.name, skin);
  g->coloursChanged = 1;
  // A count of 1 reloads the skin at the first garage frame that gets past the child check,
  // without the wait used for colour edits.
  g->skinCountdown = 1;
}

void SkinButton(Page* page, int, int) {
  GaragePage* g = Of(page);
  if (!g) return;
  const int type = FindCarByName(SelectedCar);
  if (type < 0) {
    ShowMessageBox(g, Texts[TX_3A_CARNINVL]);
    return;
  }
  // Checked before the selector opens, so SkinChosen can write to the colour record without asking
  // again.
  if (!ColoursEditAllowed(g)) return;
  char pattern[64];
  snprintf(pattern, sizeof pattern, "data\\skins\\%s_*.jpg", CarCodes[type]);
  char current[24];
  // The selector is given the current skin as a file name, code included, the reverse of what
  // SkinChosen strips.
  snprintf(current, sizeof current, "%s_%.15s", CarCodes[type], g->colours.name);
  g->SetChild(OpenFileSelector(g, SkinChosen, pattern, Texts[TX_3A_SEL_SKIN], 20, current, nullptr, nullptr, nullptr,
                               0, nullptr, 0));
}

// ---- the columns

void ColoursColumn(GaragePage* g) {
  const float x1 = -0.98f, x2 = -0.7f;
  float y = -0.72f;
  AddButton(nullptr, x1, y, x2, y + 0.06f, 0, Texts[TX_3A_COLS_HDR], 0, 0, BT_LABEL, Title(), nullptr);
  y += 0.06f;
  const int schemes = BuiltInSchemes(g);
  const float w = (x2 - x1) / 3.0f;
  // Each scheme: its two colours on a box that chooses it, the chosen one's
  // box light around them. A click passes the swatches by and reaches the box.
  const float inset = 0.008f;
  for (int i = 0; i < schemes && i < GARAGE_SCHEME_SWATCHES; ++i) {
    const float x = x1 + w * (float)(i % 3), top = y + 0.06f * (float)(i / 3);
    const float right = x + w - 0.01f, middle = (x + right) / 2.0f;
    const Colour* shown[2];
    SchemeSwatchColours(g->car->colourSchemes[i], shown);
    Colour* swatch = g->schemeSwatches[i];
    // The swatch buttons are given pointers to their colours. These copies belong to the page and
    // outlive the preview car, which a click on a scheme replaces.
    swatch[0] = *shown[0];
    swatch[1] = *shown[1];
    const int chosen = Config.coloursIndex == i;
    AddButton(g, x, top, right, top + 0.06f, i, "", 0, 0, BT_BOX, chosen ? Selected() : &ColourDarkGrey,
              ColourRowButton);
    AddButton(nullptr, x + inset, top + inset, middle, top + 0.06f - inset, 0, "", 0, 0, BT_SWATCH, &swatch[0],
              nullptr);
    AddButton(nullptr, middle, top + inset, right - inset, top + 0.06f - inset, 0, "", 0, 0, BT_SWATCH, &swatch[1],
              nullptr);
  }
  // Three swatches to a row, rounded up: 7 schemes take (7 + 2) / 3 = 3 rows.
  y += 0.06f * (float)((schemes + 2) / 3);
  const int rows = 6;
  const int total = g->colourFiles.count;
  if (total > rows) {
    // A shorter list after a deletion or a change of car may leave the scroll position past the
    // end. With 10 files and 6 rows the first row shown can be 0 to 4.
    g->colourFirst = std::clamp(g->colourFirst, 0, total - rows);
    ScrollBar(g, x1, x2 - 0.03f, y, x2, y + 0.06f * rows, &g->colourFirst, rows, total);
  } else {
    g->colourFirst = 0;
  }
  for (int r = 0; r < rows && g->colourFirst + r < total; ++r) {
    const int i = g->colourFirst + r;
    const int chosen = Config.coloursIndex == -1 && strncasecmp(Config.coloursName, g->colourNames[i], 16) == 0;
    // The value carries on from the built-in schemes, the numbering GarageChooseColours takes
    // apart: with 5 schemes, file 2 is row 7.
    AddButtonInputCodepage(g, x1, y, total > rows ? x2 - 0.035f : x2, y + 0.06f, schemes + i, g->colourNames[i], 0, 0,
                           BT_TEXT, chosen ? Selected() : Text(), ColourRowButton);
    y += 0.06f;
  }
  if (total > rows) y = y - 0.06f * (float)std::min(rows, total - g->colourFirst) + 0.06f * rows;
  if (g->readOnly) return;
  // Both flags are 0 or 1, so they also count the buttons that share the 0.2 of width: New alone
  // gets 0.2, New with Delete 0.1 each.
  const int del = Config.coloursIndex == -1, undo = g->coloursChanged;
  const int buttons = 1 + del + undo;
  const float bw = 0.2f / (float)buttons;
  float x = x1;
  AddButton(g, x, y, x + bw, y + 0.06f, 0, Texts[buttons > 1 ? TX_3A_NEW_BUTT : TX_3A_NEW_COLB], 0, 0, BT_TEXT,
            Text(), NewColoursButton);
  x += bw;
  if (del) {
    AddButton(g, x, y, x + bw, y + 0.06f, 0, Texts[TX_3A_DEL_BUTT], 0, 0, BT_TEXT, Text(), DeleteColoursButton);
    x += bw;
  }
  if (undo) AddButton(g, x, y, x + bw, y + 0.06f, 0, Texts[TX_3A_UNDO_BTN], 0, 0, BT_TEXT, Text(), UndoColoursButton);
}

void SetupsColumn(GaragePage* g) {
  const float x1 = 0.7f, x2 = 0.98f;
  float y = -0.72f;
  AddButton(nullptr, x1, y, x2, y + 0.06f, 0, Texts[TX_3A_SETS_HDR], 0, 0, BT_LABEL, Title(), nullptr);
  y += 0.06f;
  const int builtIn = BuiltInSetups(g);
  const int total = builtIn + g->setups.count;
  const int scrolls = total > GARAGE_SETUP_ROWS;
  if (scrolls) {
    g->setupFirst = std::clamp(g->setupFirst, 0, total - GARAGE_SETUP_ROWS);
    ScrollBar(g, x1, x2 - 0.03f, y, x2, y + 0.06f * GARAGE_SETUP_ROWS, &g->setupFirst, GARAGE_SETUP_ROWS, total);
  } else {
    g->setupFirst = 0;
  }
  const int shown = std::min(total - g->setupFirst, GARAGE_SETUP_ROWS);
  for (int r = 0; r < shown; ++r) {
    const int i = g->setupFirst + r;
    int chosen;
    const char* name;
    // Static, so the texts are still there after this function returns. The copy is limited to 16
    // characters because a built-in name may fill its field with no terminator.
    static char builtInNames[64][17];
    if (i < builtIn) {
      snprintf(builtInNames[i % 64], 17, "%.16s", g->car->builtInSetups[i].Name);
      name = builtInNames[i % 64];
      chosen = Config.setupIndex == i;
    } else {
      name = g->setupNames[i - builtIn];
      chosen = Config.setupIndex == -1 && strncasecmp(Config.setupName, name, 16) == 0;
    }
    AddButtonInputCodepage(g, x1, y, scrolls ? x2 - 0.035f : x2, y + 0.06f, i, name, 0, 0, BT_TEXT,
                           chosen ? Selected() : Text(), SetupRowButton);
    y += 0.06f;
  }
  // Keeps the buttons below the list at a fixed height while the list scrolls.
  if (scrolls) y += 0.06f * (float)(GARAGE_SETUP_ROWS - shown);
  if (g->readOnly) return;
  const int del = Config.setupIndex == -1, undo = g->setupChanged;
  const int buttons = 1 + del + undo;
  const float bw = 0.2f / (float)buttons;
  float x = x1;
  AddButton(g, x, y, x + bw, y + 0.06f, 0, Texts[buttons > 1 ? TX_3A_NEW_BUTT : TX_3A_NEW_SETB], 0, 0, BT_TEXT,
            Text(), NewSetupButton);
  x += bw;
  if (del) {
    AddButton(g, x, y, x + bw, y + 0.06f, 0, Texts[TX_3A_DEL_BUTT], 0, 0, BT_TEXT, Text(), DeleteSetupButton);
    x += bw;
  }
  if (undo) AddButton(g, x, y, x + bw, y + 0.06f, 0, Texts[TX_3A_UNDO_BTN], 0, 0, BT_TEXT, Text(), UndoSetupButton);
}

void OptionPair(GaragePage* g, float y, int header, int off, int on, int value, int state) {
  AddButton(nullptr, -0.68f, y, -0.53f, y + 0.06f, 0, Texts[header], 0, 0, BT_LABEL, Text(), nullptr);
  // The off button sends the given value and the on button the next one, so the pairs start at 0,
  // 2, 4 and 6 to match the cases of PreviewOption.
  AddButton(g, -0.52f, y, -0.42f, y + 0.06f, value, Texts[off], 0, 0, BT_TEXT, state ? Text() : Selected(),
            PreviewOption);
  AddButton(g, -0.41f, y, -0.31f, y + 0.06f, value + 1, Texts[on], 0, 0, BT_TEXT, state ? Selected() : Text(),
            PreviewOption);
}

void PreviewOptions(GaragePage* g) {
  float y = -0.72f;
  OptionPair(g, y, TX_3A_DRVR_HDR, TX_3A_OUT_BUTT, TX_3A_IN_BUTTN, 0, g->driverShown);
  y += 0.06f;
  OptionPair(g, y, TX_3G_FUEL_HDR, TX_3A_OUT_BUTT, TX_3A_IN_BUTTN, 2, g->fuelShown);
  y += 0.06f;
  OptionPair(g, y, TX_3A_FRCE_HDR, TX_3A_OFF_BUTT, TX_3A_ON_BUTTN, 4, CarOverlayMode != 0);
  y += 0.06f;
  OptionPair(g, y, TX_3G_SUSP_HDR, TX_3A_OFF_BUTT, TX_3A_ON_BUTTN, 6, g->suspensionView);
  y += 0.06f;
  // A turning car shows Stop in place of the two arrows. These buttons go to GarageLeave, which
  // handles turning as choices 2 to 4, and not to PreviewOption.
  if (g->rotation) {
    AddButton(g, -0.52f, y, -0.31f, y + 0.06f, 4, Texts[TX_3A_STOP_BTN], 0, 0, BT_TEXT, Text(), GarageLeave);
  } else {
    AddButton(g, -0.52f, y, -0.42f, y + 0.06f, 2, LEFT_ARROW, 0, 0, BT_TEXT, Text(), GarageLeave);
    AddButton(g, -0.41f, y, -0.31f, y + 0.06f, 3, RIGHT_ARROW, 0, 0, BT_TEXT, Text(), GarageLeave);
  }
  y += 0.06f;
  AddButton(g, -0.52f, y, -0.31f, y + 0.06f, 8, Texts[TX_3A_DROP_BTN], 0, 0, BT_TEXT, Text(), PreviewOption);
}

const SetupPageHandlers& Handlers() {
  // Filled by position, so the order must match the fields of SetupPageHandlers. Both colour slots
  // share one callback.
  static const SetupPageHandlers handlers = {
      GarageSetupEdited, GarageColoursEdited, GarageColoursEdited, TyreArrow,   CentreDiffArrow, ConfigArrow,
      DiffArrow,         SymmetryButton,      SkinButton,          StrategyEdited, PassengerButton};
  return handlers;
}

// The car's drawn extent in its own frame: the body's nodes and the tyres.
struct CarBox {
  // Starts inside out, so the first point added sets both ends, and Empty can tell a box without
  // points by low lying above high.
  Vec3 low = {1e9f, 1e9f, 1e9f}, high = {-1e9f, -1e9f, -1e9f};
  void Add(Vec3 p) {
    low = {std::min(low.x, p.x), std::min(low.y, p.y), std::min(low.z, p.z)};
    high = {std::max(high.x, p.x), std::max(high.y, p.y), std::max(high.z, p.z)};
  }
  bool Empty() const { return low.x > high.x; }
};

Vec3 Metres(const FixedVector& v) { return {FixedToMetres(v.x), FixedToMetres(v.y), FixedToMetres(v.z)}; }

void AddNode(const MeshObject* node, const FixedFrame& parent, CarBox* box) {
  if (!node) return;
  FixedFrame frame;
  // Each node's frame is relative to its parent, so the frames are composed on the way down and
  // the points come out in the car's own frame.
  FixedFrameCompose(parent, node->localFrame, &frame);
  for (uint32_t i = 0; i < node->vertexCount; ++i) {
    FixedVector p;
    FixedFrameTransform(frame, node->vertices[i].position, &p);
    box->Add(Metres(p));
  }
  for (uint32_t i = 0; i < node->childCount; ++i) AddNode(node->children[i], frame, box);
}

CarBox CarExtent(const Car* car) {
  CarBox box;
  AddNode(car->renderNodes[0], IdentityFrame, &box);
  for (int i = 0; i < car->wheelCount; ++i) {
    const AxlePart& axle = car->axleParts[car->wheels[i].axle == 1 ? 1 : 0];
    FixedVector inner, outer, centre;
    CarAxleEnds(car, car->wheels[i], &inner, &outer, &centre);
    // A tyre is taken as a box: at both ends of its width, four points one radius away in y and z.
    // That makes 8 points a wheel, slightly more than the round tyre needs.
    for (const FixedVector& end : {inner, outer})
      for (float dy : {-1.0f, 1.0f})
        for (float dz : {-1.0f, 1.0f}) box.Add(Metres(end) + Vec3{0.0f, dy * axle.tyreRadius, dz * axle.tyreRadius});
  }
  return box;
}

// The car seen orthographically from the front, between the two axle
// diagrams, and from the side, under them and above the setup tabs. Each
// view fits its own rectangle of the page: the chosen zoom where the car's
// extent fits, else a wider one. The orthographic view spans the whole
// screen round the look-at point, so moving that point moves the car.
void DrawOrthographicViews(Car* car) {
  if (OrthoZoom == 0 || RenderWidth <= 0 || RenderHeight <= 0) return;
  const CarBox box = CarExtent(car);
  if (box.Empty()) return;
  struct Placement {
    uint16_t heading;
    float x1, y1, x2, y2;   // screen units, y down
  };
  static constexpr Placement views[2] = {{0, -0.3f, -0.8f, 0.3f, 0.18f}, {0x4000, -0.68f, 0.22f, 0.68f, 0.4f}};
  const Fixed chosenZoom = OrthoZoom;
  const float aspect = (float)RenderHeight / (float)RenderWidth;
  const Vec3 at = Metres(car->position);
  CarDrawCulling = 0;
  for (const Placement& v : views) {
    // The camera's axes, as the preview sets its view.
    FixedMatrix m;
    FixedRotationFromTwoAngles(&m, v.heading, 0x0444);
    FixedVector d;
    FixedMatMulVec(m, {0, 65536, 0}, &d);
    const Vec3 back = Metres(d);
    // The vertical with its part along the view direction removed, then brought to length 1. The
    // fixed pitch keeps the camera off the vertical, where this would have no length.
    Vec3 up = Vec3{0, 0, 1} - back * back.z;
    up = up * (1.0f / Length(up));
    const Vec3 right = Cross(up, back);
    float lowX = 1e9f, highX = -1e9f, lowY = 1e9f, highY = -1e9f;
    for (int c = 0; c < 8; ++c) {
      // The bits of c pick low or high on each axis: c = 5 is high x, low y, high z. The eight
      // turned corners bound the car on screen without going through its vertices again.
      const Vec3 corner = {c & 1 ? box.high.x : box.low.x, c & 2 ? box.high.y : box.low.y,
                           c & 4 ? box.high.z : box.low.z};
      const Vec3 w = MatMul(car->orientation, corner);
      lowX = std::min(lowX, Dot(w, right)), highX = std::max(highX, Dot(w, right));
      lowY = std::min(lowY, Dot(w, up)), highY = std::max(highY, Dot(w, up));
    }
    // Metres per screen unit across is 0.785 x zoom / 2; up, times the aspect.
    const float perZoom = 0.7853975f * 0.5f;
    // The zoom at which the car just fills the rectangle, the stricter of width and height. For
    // the front view, 0.6 wide, a car 1.8 m across needs 1.8 / (0.6 x 0.3927) = 7.64, which is
    // above the usual 6 and so is used.
    const float need = std::max((highX - lowX) / ((v.x2 - v.x1) * perZoom),
                                (highY - lowY) / ((v.y2 - v.y1) * perZoom * aspect));
    const float zoom = std::max((float)chosenZoom / 65536.0f, need);
    // The drawing reads the zoom from this global, so it changes for each view. The chosen value
    // is put back after the loop; otherwise one wide car would change the zoom for the next frame.
    OrthoZoom = (Fixed)(zoom * 65536.0f);
    const float unitX = zoom * perZoom, unitY = unitX * aspect;
    const float midX = (v.x1 + v.x2) * 0.5f, midY = (v.y1 + v.y2) * 0.5f;
    const Vec3 centre = right * ((lowX + highX) * 0.5f) + up * ((lowY + highY) * 0.5f);
    // Aims away from the car's middle by the rectangle's offset. Screen y grows downwards, so a
    // rectangle below the centre needs a look-at point above the car: midY is added along up,
    // while midX is subtracted along right.
    const Vec3 look = at + centre - right * (midX * unitX) + up * (midY * unitY);
    DrawCarPreview(car, v.heading, 0, look.x, look.y, look.z, 7.0f, FovTangent);
  }
  OrthoZoom = chosenZoom;
  CarDrawCulling = 1;
}

void DrawPreview(GaragePage* g) {
  Car* car = g->car;
  if (!car || SkipDrawing) return;
  if (g->suspensionView) {
    {
      DetachedWorld detached;
      // The suspension view advances the car to the clock before drawing it, with the world
      // detached for both.
      car->StepToClock();
      DrawOrthographicViews(car);
    }
    DrawSuspensionView(car, 1, -0.95f, -0.3f, 0.6f, 0.5f);
    DrawSuspensionView(car, 0, 0.35f, -0.3f, 0.6f, 0.5f);
    return;
  }
  const float scale = WideView ? 1.0f / 3.0f : 1.0f;
  const float distance = WideView ? 21.0f : 7.0f;
  const float savedScale = ScreenScale;
  // ScreenScale is shared with the rest of the drawing, so it is changed just for the car and
  // restored below. The wide view pairs a third of the scale with three times the distance, 21
  // against 7.
  ScreenScale = scale;
  CarDrawCulling = 0;
  {
    DetachedWorld detached;
    // Plates still waiting are rendered first, so that the car is drawn with them.
    RenderPendingNumberPlates();
    DrawCarPreview(car, g->heading, g->pitch, 0.0f, 0.0f, 0.0f, distance, FovTangent);
  }
  CarDrawCulling = 1;
  ScreenScale = savedScale;
}

void CloseGaragePage(GaragePage* g) {
  FreePreview(g);
  // These are globals that outlive the page; left set, they would carry the garage's views over to
  // later drawing.
  OrthoZoom = 0;
  CarOverlayMode = 0;
  // Matches the push in OpenGarageScreen, so this must run exactly once for each page opened.
  PopBackgroundMode();
  if (!g->readOnly) SaveAllSettings();
  if (World* world = CurrentWorld; world && !world->IsLoading()) world->ApplyLightScheme(0);
  g->setups.Free();
  g->colourFiles.Free();
  // Cleared only while it still names this page, because a garage opened in the meantime has
  // already put its own pointer there.
  if (Garage == g) Garage = nullptr;
}

}  // namespace

void GaragePersonalPath(char* out, int size, const char* name, const char* kind) {
  snprintf(out, (size_t)size, "data\\settings\\%s_%s.%s", SelectedCar, name, kind);
}

void GarageSaveChanges(GaragePage* g) {
  if (!g) return;
  SaveSetupIfChanged(g);
  SaveColoursIfChanged(g);
}

void GarageChooseSetup(GaragePage* g, int index) {
  if (!g) return;
  const int builtIn = BuiltInSetups(g);
  if (index < 0 || index >= builtIn + g->setups.count) return;
  // StripNames cuts names at 16 characters, so one of that length may be a shortened name that
  // fits no file. It is refused before anything is saved or changed.
  if (index >= builtIn && strlen(g->setupNames[index - builtIn]) >= 16) {
    ShowMessageBox(g, Texts[TX_3A_NAMELONG]);
    return;
  }
  // Must come before Config.setupName changes, as the edits belong to the setup being left.
  SaveSetupIfChanged(g);
  if (index < builtIn) {
    Config.setupIndex = index;
    memset(Config.setupName, 0, sizeof Config.setupName);
  } else {
    Config.setupIndex = -1;
    SetName(Config.setupName, g->setupNames[index - builtIn]);
  }
  g->setupChanged = 0;
  LoadCarSettings(&g->setup);
  ReloadPreview(g);
}

void GarageNewSetup(GaragePage* g) {
  if (!g) return;
  if (g->setups.count >= GARAGE_FILE_LIMIT) {
    ShowMessageBox(g, Texts[TX_3A_MAX_SETS]);
    return;
  }
  ShowTextEntryBox(g, NewSetupAnswer, Texts[TX_3A_NAMENSET], 16, 0, nullptr, 0, TEXT_ENTRY_NAME);
}

void GarageCreateSetup(GaragePage* g, const char* name) {
  if (!g) return;
  if (!name || !name[0]) {
    ShowMessageBox(g, Texts[TX_3A_SETNONAM]);
    return;
  }
  if (strlen(name) >= 16) {
    ShowMessageBox(g, Texts[TX_3A_NAMELONG]);
    return;
  }
  // Pending edits go to the old personal setup first; the new file is then written from the same
  // record, so it starts as a copy of the current setup.
  SaveSetupIfChanged(g);
  char path[128];
  GaragePersonalPath(path, sizeof path, name, "set");
  // Config still names the old setup here, so a failed write leaves the choice as it was.
  if (!g->setup.Save(path)) return;
  Config.setupIndex = -1;
  SetName(Config.setupName, name);
  g->setupChanged = 0;
  ScanLists(g);
  if (g->car) {
    // The values have not changed, so the car is not loaded again; only its record and index move
    // to the new personal setup.
    g->car->currentSetup = &g->setup;
    g->car->setupIndex = -1;
  }
}

void GarageDeleteSetup(GaragePage* g) {
  if (!g || Config.setupIndex != -1) return;
  char name[17] = {};
  memcpy(name, Config.setupName, 16);
  ShowYesNoBox(g, DeleteSetupAnswer, Texts[TX_3A_DELETSET], name, 0, 0);
}

void GarageDeleteSetupConfirmed(GaragePage* g) {
  // Tested again here, since the answer arrives in a later call than the question.
  if (!g || Config.setupIndex != -1) return;
  char name[17] = {};
  memcpy(name, Config.setupName, 16);
  char path[128];
  GaragePersonalPath(path, sizeof path, name, "set");
  if (!SysDeleteFile(path)) {
    ShowMessageBox(g, Texts[TX_3A_SETNODEL]);
    return;
  }
  // Must be cleared before GarageChooseSetup: that saves pending edits first, and Config still
  // holds the deleted name, so the file would be written again.
  g->setupChanged = 0;
  ScanLists(g);
  GarageChooseSetup(g, 0);
}

void GarageUndoSetup(GaragePage* g) {
  if (!g) return;
  // With the flag down the edits are not saved; the record is read again and the preview rebuilt
  // from it.
  g->setupChanged = 0;
  LoadCarSettings(&g->setup);
  ReloadPreview(g);
}

void GarageChooseColours(GaragePage* g, int index) {
  if (!g) return;
  const int schemes = BuiltInSchemes(g);
  if (index < 0 || index >= schemes + g->colourFiles.count) return;
  if (index >= schemes && strlen(g->colourNames[index - schemes]) >= 16) {
    ShowMessageBox(g, Texts[TX_3A_NAMELONG]);
    return;
  }
  SaveColoursIfChanged(g);
  if (index < schemes) {
    Config.coloursIndex = index;
    memset(Config.coloursName, 0, sizeof Config.coloursName);
  } else {
    Config.coloursIndex = -1;
    SetName(Config.coloursName, g->colourNames[index - schemes]);
  }
  g->coloursChanged = 0;
  // Comes after both the index and the name are set, since it copies them into the car's record.
  RecordColourChoice();
  LoadCarColours(&g->colours);
  ReloadPreview(g);
}

void GarageNewColours(GaragePage* g) {
  if (!g) return;
  if (g->colourFiles.count >= GARAGE_FILE_LIMIT) {
    ShowMessageBox(g, Texts[TX_3A_MAX_COLS]);
    return;
  }
  ShowTextEntryBox(g, NewColoursAnswer, Texts[TX_3A_NAMENCOL], 16, 0, nullptr, 0, TEXT_ENTRY_NAME);
}

void GarageCreateColours(GaragePage* g, const char* name) {
  if (!g) return;
  if (!name || !name[0]) {
    ShowMessageBox(g, Texts[TX_3A_COLNONAM]);
    return;
  }
  if (strlen(name) >= 16) {
    ShowMessageBox(g, Texts[TX_3A_NAMELONG]);
    return;
  }
  SaveColoursIfChanged(g);
  char path[128];
  GaragePersonalPath(path, sizeof path, name, "col");
  // Nothing in Config or in the car's colour record changes until the file has been written.
  if (!WriteCarColoursFile(&g->colours, path)) {
    ShowMessageBox2(g, Texts[TX_3A_NOCRTFIL], path);
    return;
  }
  Config.coloursIndex = -1;
  SetName(Config.coloursName, name);
  g->coloursChanged = 0;
  RecordColourChoice();
  ScanLists(g);
  if (g->car) {
    g->car->currentColours = &g->colours;
    g->car->colourIndex = -1;
  }
}

void GarageDeleteColours(GaragePage* g) {
  if (!g || Config.coloursIndex != -1) return;
  char name[17] = {};
  memcpy(name, Config.coloursName, 16);
  ShowYesNoBox(g, DeleteColoursAnswer, Texts[TX_3A_DELETCOL], name, 0, 0);
}

void GarageDeleteColoursConfirmed(GaragePage* g) {
  if (!g || Config.coloursIndex != -1) return;
  char name[17] = {};
  memcpy(name, Config.coloursName, 16);
  char path[128];
  GaragePersonalPath(path, sizeof path, name, "col");
  if (!SysDeleteFile(path)) {
    ShowMessageBox(g, Texts[TX_3A_COLNODEL]);
    return;
  }
  // As with setups, a flag left up here would make GarageChooseColours write the deleted file
  // again.
  g->coloursChanged = 0;
  ScanLists(g);
  GarageChooseColours(g, 0);
}

void GarageUndoColours(GaragePage* g) {
  if (!g) return;
  g->coloursChanged = 0;
  LoadCarColours(&g->colours);
  ReloadPreview(g);
}

void GarageSetupEdited(Page* page, int, int) {
  GaragePage* g = Of(page);
  if (!g || !SetupEditAllowed(g)) return;
  // Applied before the car is built, so an edit to one side reaches the other in the same step.
  if (g->setup.Flags & SETUP_SYMMETRIC) g->setup.MakeSymmetric();
  SetupChanged(g);
}

void GarageColoursEdited(Page* page, int, int) {
  GaragePage* g = Of(page);
  if (!g || !ColoursEditAllowed(g)) return;
  g->coloursChanged = 1;
  if (g->car) g->car->currentColours = &g->colours;
  // A running count is not restarted: a long drag of a slider still refreshes the car every few
  // frames, where a restart would hold the change back until the drag ended.
  if (!g->skinCountdown && !g->partsCountdown) g->skinCountdown = COUNTDOWN_FRAMES;
}

int GarageOpen() { return Garage && Garage->IsOpen; }

void CloseGarage() {
  if (Garage) Garage->Close();
}

void GarageMarkClosed() {
  // Sets the flag directly, without calling Close. The page is torn down by its next GarageStep.
  if (Garage) Garage->IsOpen = 0;
}

int GarageSelectColourFile(const char* name) {
  GaragePage* g = Garage;
  if (!g || !name) return 0;
  for (int i = 0; i < g->colourFiles.count; ++i)
    if (strcasecmp(g->colourNames[i], name) == 0) {
      GarageChooseColours(g, BuiltInSchemes(g) + i);
      return 1;
    }
  // The name is not in the list as last scanned, for example a file written since. It is selected
  // by name, and the lists are scanned again.
  SaveColoursIfChanged(g);
  Config.coloursIndex = -1;
  SetName(Config.coloursName, name);
  RecordColourChoice();
  ScanLists(g);
  LoadCarColours(&g->colours);
  ReloadPreview(g);
  return 1;
}

void GarageSelectCar(Page* owner, const char* name) {
  if (!name) return;
  // Edits are saved while SelectedCar still names the car they belong to. The preview is not
  // touched here: GarageStep sees that loadedCar differs and loads the new car.
  if (owner && owner == Garage) GarageSaveChanges(Garage);
  snprintf(SelectedCar, sizeof SelectedCar, "%s", name);
}

void GarageLeave(Page* page, int, int choice) {
  GaragePage* g = Of(page);
  if (!g) return;
  switch (choice) {
    case 0: {
      if (g->leaving || g->readOnly) return;
      GarageSaveChanges(g);
      RaceSession* session = CurrentRaceSession;
      DriverSlot* slot = session ? session->FirstLocalHumanSlot() : nullptr;
      if (!slot) {
        // Without a local driver in a session there is nobody to send a car for, so the page
        // simply closes.
        g->Close();
        return;
      }
      if (SessionBusy) {
        ShowMessageBox(g, Texts[TX_3G_WAITPLYC]);
        return;
      }
      // Compares four bytes from fuelStart on as one block, so fuelStart, fuelPit, tyreLimit and
      // strategy must stay next to each other in Config. The snapshot is renewed after sending, so
      // pressing OK again does not send the same settings twice.
      if (g->pitSettingsChanged || memcmp(g->pitSnapshot, &Config.fuelStart, 4) != 0) {
        const uint8_t packet[8] = {56, slot->info.playerId, 0, 0, Config.fuelStart, Config.fuelPit,
                                   Config.tyreLimit, Config.strategy};
        SendToHost(packet, 8);
        g->pitSettingsChanged = 0;
        memcpy(g->pitSnapshot, &Config.fuelStart, 4);
      }
      if (IsStartBlocked()) {
        ShowMessageBox(g, Texts[TX_3A_AUTOJBLK]);
        return;
      }
      // Blocks further keys and a second OK while the page stays open. GarageStep closes it once
      // carAndSetupSent is no longer set.
      g->leaving = 1;
      slot->SendCarAndSetup(0);
      break;
    }
    case 1:
      if (!g->readOnly) g->SetChild(OpenCarSelectScreen(g));
      break;
    case 2: case 3:
      // Choices 2 and 3 become rotation 1 and 2, the two directions GarageStep turns in. With Ctrl
      // and Shift held, the car jumps to a fixed heading and rotation is left alone.
      if (CtrlHeld && ShiftHeld) g->heading = choice == 2 ? 0 : 8192;
      else g->rotation = choice - 1;
      break;
    case 4:
      if (CtrlHeld && ShiftHeld) g->heading = 0xE000;
      else g->rotation = 0;
      break;
    default: break;
  }
}

void RebuildGaragePreviewGraphics() {
  if (Garage && Garage->car) Garage->car->ReloadAppearance(0);
}

Page* OpenGarageScreen(Page* owner, int readOnly) {
  GaragePage* g = new GaragePage();
  g->Init(owner, GarageStep, GarageInput, "garage", 1);
  Garage = g;
  g->readOnly = readOnly;
  g->FullScreen = 1;   // its picture in place of a race's scene
  g->heading = START_HEADING;
  g->pitch = START_PITCH;
  PushBackgroundMode(1);
  g->rotation = 0;
  g->setups.Init();
  g->colourFiles.Init();
  // The pit settings as they were on opening, for GarageLeave to compare with.
  memcpy(g->pitSnapshot, &Config.fuelStart, 4);
  ScanLists(g);
  LoadCarSettings(&g->setup);
  if (CarColourChoice* record = SelectedCarColourRecord()) {
    // The choice remembered for this car replaces whatever Config held, and must do so before the
    // colours are loaded.
    Config.coloursIndex = record->colourIndex;
    SetName(Config.coloursName, record->colourIndex == -1 ? record->colourSetName : "");
  }
  LoadCarColours(&g->colours);
  SetInputFocus(g);
  // Last, because a car that does not load opens the car selection as a child, which needs the
  // page already set up.
  ReloadPreview(g);
  return g;
}

Page* GarageStep(Page* page) {
  GaragePage* g = static_cast<GaragePage*>(page);
  if (!g->IsOpen) {
    CloseGaragePage(g);
    delete g;
    return nullptr;
  }
  if (g->Child) {
    g->StepChild();
    // While a child is open nothing below runs: no garage buttons or picture are drawn, and the
    // countdowns stand still.
    if (g->Child) return g;
  }
  // 1. The title, the car selection and OK.
  snprintf(g->title, sizeof g->title, "%s", SelectedCar[0] ? SelectedCar : "Car");
  ScreenTitle(g->title, 0, 1.0f, 0);
  if (!g->readOnly) {
    // Top right, above the setups column: the setup pages' rows reach down
    // to the bottom of the screen.
    AddButton(g, 0.7f, -0.97f, 0.98f, -0.85f, 1, "Car", 0, 0, BT_BIG, &InterfaceColours.ButtonAlt, GarageLeave);
    BackButtonOk(g, 0, GarageLeave);
  }
  // 2. Another car selected: its first setup and its colour choice.
  if (strcmp(g->loadedCar, SelectedCar) != 0) {
    Config.setupIndex = 0;
    memset(Config.setupName, 0, sizeof Config.setupName);
    CarColourChoice* record = SelectedCarColourRecord();
    Config.coloursIndex = record ? record->colourIndex : 0;
    SetName(Config.coloursName, record && record->colourIndex == -1 ? record->colourSetName : "");
    // Edits still marked belong to the previous car; with the flags down they cannot be saved
    // under the new car's name.
    g->setupChanged = g->coloursChanged = 0;
    ScanLists(g);
    LoadCarSettings(&g->setup);
    LoadCarColours(&g->colours);
    ReloadPreview(g);
    if (g->Child) return g;
  }
  // 3. Leaving: open until the car sent has come back to the local slot.
  if (g->leaving) {
    RaceSession* session = CurrentRaceSession;
    DriverSlot* slot = session ? session->FirstLocalHumanSlot() : nullptr;
    // A slot that has disappeared ends the wait too. Close only marks the page here; it is deleted
    // on a later call.
    if (!(slot && slot->carAndSetupSent)) {
      g->Close();
      return g;
    }
  }
  // 4. The countdowns.
  if (g->skinCountdown > 0 && --g->skinCountdown == 0 && g->car) g->car->ReloadAppearance(0);
  if (g->partsCountdown > 0 && --g->partsCountdown == 0 && g->car) g->car->BuildParts();
  // 5-8. The columns, the options and the setup pages.
  if (!g->suspensionView) ColoursColumn(g);
  PreviewOptions(g);
  if (!g->readOnly && g->car) BuildSetupScreen(g, Handlers(), &g->setup, &g->colours, g->car, 0);
  SetupsColumn(g);
  // 9. The index in range, the turn.
  Config.setupIndex = std::clamp(Config.setupIndex, -1, std::max(BuiltInSetups(g) - 1, 0));
  if (g->car) g->car->RefreshEnvironmentMap();
  // The cast wraps the heading, so the car can turn without end. At 4 units a millisecond a full
  // turn of 65536 takes 16384 ms, about 16 seconds.
  if (g->rotation == 1) g->heading = (uint16_t)(g->heading + 4 * FrameStepMs);
  else if (g->rotation == 2) g->heading = (uint16_t)(g->heading - 4 * FrameStepMs);
  // 10. The picture; during a race the countdown of a decided vote (the
  // race ending or starting again) over it.
  DrawPreview(g);
  if (GameState == GAME_RACING && DecidedVoteKind) DrawVoteStatus();
  return g;
}

int GarageInput(Page* page, int kind, void* data) {
  GaragePage* g = static_cast<GaragePage*>(page);
  if (kind == 2) return HandleControlEvent(page, static_cast<const MouseStateRecord*>(data));
  // Mouse events are dealt with above, so just keys are blocked while the car is being sent or in
  // the read-only form, where 0 reports them as not handled.
  if (kind != 1 || !data || g->leaving || g->readOnly) return 0;
  switch (*static_cast<const int*>(data)) {
    // Enter, Escape, Q and X act like the OK button, so each of them saves pending edits too.
    case 13: case 27: case 'Q': case 'X': GarageLeave(g, 0, 0); return 1;
    case ' ': PreviewOption(g, 0, 8); return 1;
    default: return Page::DefaultKey(page, kind, data);   // H, T and the command line
  }
}
