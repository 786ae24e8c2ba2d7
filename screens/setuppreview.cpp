/*
 * Keeps one car for the setup screen's turntable and draws it with the track map. UpdatePreviewCar
 * compares the car with the chosen slot, or with the player's own car when there is no slot, and
 * rebuilds it or changes it in place. BuildPreviewCar loads it, StepPreviewCar runs it and
 * DrawSetupPreview shows it through PreviewView. The car points at the setup and colours stored in
 * the setup page, so that page must outlive it.
 */
#include "screens/setuppreview.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <strings.h>

#include "core/app.h"
#include "core/cartables.h"
#include "core/config.h"
#include "core/profile.h"
#include "core/fixedmath.h"
#include "scene/cardraw.h"
#include "graphics/carcolours.h"
#include "graphics/madetextures.h"
#include "graphics/renderengine.h"
#include "graphics/view.h"
#include "screens/optionsroot.h"
#include "world/path.h"
#include "state/gamestate.h"
#include "race/previews.h"
#include "state/racesession.h"
#include "screens/setupactions.h"
#include "screens/setupscreen.h"
#include "vehicle/car.h"
#include "vehicle/carloader.h"
#include "world/world.h"

// Owned here and freed by FreePreviewCar. Null when no car has been built or the last one could
// not be loaded, so users test it first.
Car* SetupPreviewCar = nullptr;

namespace {

// The world is detached while the preview car loads, runs and draws: it is
// no car of the world.
struct DetachedWorld {
  // This initialiser runs before the constructor's body, so the world is saved before the pointer
  // is cleared. The destructor puts it back at the end of the scope, on an early return as well.
  World* saved = CurrentWorld;
  DetachedWorld() { CurrentWorld = nullptr; }
  ~DetachedWorld() { CurrentWorld = saved; }
};

}  // namespace

void FreePreviewCar() {
  if (!SetupPreviewCar) return;
  SetupPreviewCar->Release();
  delete SetupPreviewCar;
  SetupPreviewCar = nullptr;
}

// Frees the car and makes the next UpdatePreviewCar start over: the empty name matches no car, and
// a local slot of -1 leaves the choice to FindLocalSlot.
void DropPreviewCar() {
  FreePreviewCar();
  if (SetupScreen) {
    SetupScreen->previewCarName[0] = 0;
    SetupScreen->previewRebuild = 1;
  }
  if (RaceSession* session = CurrentRaceSession) {
    session->slotChangeTimer = 0;
    session->localSlot = -1;
  }
}

void BuildPreviewCar(SetupScreenPage* screen, const char* carName, uint32_t playerFlags, const CarSetup* setup,
                     const CarColours* colours, int32_t skinExists, int figure, const char* nameField,
                     const char* helmetName, int32_t helmetExists) {
  if (!screen || !carName || !carName[0]) return;
  int type = FindCarByName(carName);
  if (type < 0) type = FindCarByCode(carName);
  // Stored before the load can fail. A car that is unknown or does not load then still counts as
  // tried, and UpdatePreviewCar does not load it again on every call.
  snprintf(screen->previewCarName, sizeof screen->previewCarName, "%s", carName);
  FreePreviewCar();
  if (type < 0) return;
  char path[64];
  snprintf(path, sizeof path, "data\\veh\\%s.veh", CarNames[type]);
  (void)path;   // the definitions are built in; the name is the car type's
  // The car keeps pointers to its setup and colours: they live in the
  // screen's record.
  CarSetup setupCopy = *setup;
  // Keeps the setup as it was handed in, since previewSetup may be replaced after loading.
  // UpdatePreviewCar compares against this copy to see whether a slot's setup has changed.
  screen->builtFromSetup = setupCopy;
  CarColours coloursCopy = *colours;
  screen->previewSetup = setupCopy;
  screen->previewColours = coloursCopy;
  char plate[9] = {};
  // The plate is the last 8 bytes of the 32-byte name field and need not end in a zero; the ninth
  // byte of plate supplies it.
  memcpy(plate, nameField + 24, 8);
  char helmet[17] = {};
  snprintf(helmet, sizeof helmet, "%s", helmetName);
  Car* car = new Car;
  int ok;
  {
    DetachedWorld detached;
    ok = LoadCar(car, CarNames[type], playerFlags, figure, -1, &screen->previewSetup, -1, &screen->previewColours,
                 (uint32_t)skinExists, plate, 0, helmet, helmetExists);
  }
  // SetupPreviewCar is still null from FreePreviewCar here, so a failed load leaves no half-built
  // car behind.
  if (!ok) {
    car->Release();
    delete car;
    return;
  }
  screen->previewFlags = playerFlags;
  // Loading may leave the car pointing at another setup. Its contents are copied into the page and
  // the pointer is set back, so the car depends on the page's record alone.
  if (car->currentSetup && car->currentSetup != &screen->previewSetup) screen->previewSetup = *car->currentSetup;
  car->currentSetup = &screen->previewSetup;
  SetupPreviewCar = car;
}

void UpdatePreviewCar(SetupScreenPage* screen) {
  RaceSession* session = CurrentRaceSession;
  if (!screen || !session) return;
  // Starts over when asked to, or when the chosen slot has gone: with slot 3 chosen and three
  // slots left, 3 >= 3 resets it.
  if (screen->previewRebuild || session->localSlot >= session->slotCount) {
    if (session->localSlot >= session->slotCount) session->localSlot = -1;
    DropPreviewCar();
    // Must follow DropPreviewCar, which sets this flag; otherwise each update would drop and
    // rebuild the car.
    screen->previewRebuild = 0;
    session->FindLocalSlot();
    // No slot of our own yet, so the player's own setup and colours go into the page, where the
    // branch without a slot reads them.
    if (session->localSlot < 0 && SelectedCar[0]) {
      CarSetupBlock own;
      own.BuildOwn();
      screen->previewSetup = own.setup;
      screen->previewColours = own.colours;
    }
  }
  const int local = session->localSlot;
  const bool fromSlot = local >= 0 && local < session->slotCount;
  char nameField[32];
  const char* carName;
  uint32_t flags;
  const CarSetup* setup;
  const CarColours* colours;
  int32_t skinExists = 0, helmetExists = 0;
  int figure;
  const char* helmet;
  int localHuman;
  if (fromSlot) {
    const DriverSlot& slot = session->slots[local];
    memcpy(nameField, slot.info.name, 32);
    carName = slot.setup.carName;
    flags = slot.info.flags;
    setup = &slot.setup.setup;
    colours = &slot.setup.colours;
    skinExists = slot.setup.skinExists;
    figure = slot.info.figure;
    helmet = slot.info.helmetName;
    helmetExists = slot.info.helmetExists;
    localHuman = slot.info.kind == PLAYER_LOCAL_HUMAN;
  } else {
    memcpy(nameField, LocalPlayer.name, 32);
    carName = SelectedCar;
    // No slot yet: the profile's option word (the driver's side) stands in
    // for the flags a slot would carry.
    flags = (uint32_t)PlayerProfile.driverPosition;
    setup = &screen->previewSetup;
    colours = &screen->previewColours;
    figure = PlayerProfile.driverFigure;
    helmet = PlayerProfile.helmetName;
    localHuman = 1;
  }
  // The fields are fixed at 32 and 16 bytes and may be full, so they are copied into zeroed
  // buffers one byte longer, which can then be used as strings.
  char car[33] = {};
  memcpy(car, carName, 32);
  char helmetName[17] = {};
  memcpy(helmetName, helmet, 16);
  if (!car[0]) return;
  if (strcasecmp(screen->previewCarName, car) != 0)
    BuildPreviewCar(screen, car, flags, setup, colours, skinExists, figure, nameField, helmetName, helmetExists);
  // A local player whose car matches neither a name nor a code falls back to the first car in the
  // table, and his slots are asked to be removed so that he can join again with a known car.
  if (localHuman && FindCarByName(car) < 0 && FindCarByCode(car) < 0) {
    snprintf(SelectedCar, sizeof SelectedCar, "%s", CarNames[0]);
    for (int i = session->slotCount - 1; i >= 0; --i)
      if (session->slots[i].info.kind == PLAYER_LOCAL_HUMAN) RemovePlayerButton(screen, 0, i);
    return;
  }
  Car* preview = SetupPreviewCar;
  if (!preview) return;
  // Changes to plate, flags, setup or colours need a full reload of the car. Figure and helmet are
  // left out because they can be changed on the loaded car below.
  const bool rebuild = memcmp(nameField + 24, preview->numberPlate, 8) != 0 || flags != screen->previewFlags ||
                       memcmp(setup, &screen->builtFromSetup, sizeof(CarSetup)) != 0 ||
                       !preview->currentColours || CompareCarColours(colours, preview->currentColours) != 0;
  if (rebuild) {
    BuildPreviewCar(screen, car, flags, setup, colours, skinExists, figure, nameField, helmetName, helmetExists);
    return;
  }
  if (preview->driverFigure != figure) preview->SetDriverFigure(figure);
  if (strncasecmp(preview->helmetName, helmetName, 16) != 0) {
    preview->SetHelmetName(helmetName, helmetExists);
    preview->ApplyHelmet();
  }
}

void StepPreviewCar() {
  if (!SetupPreviewCar) return;
  DetachedWorld detached;
  SetupPreviewCar->StepToClock();
}

void DrawSetupPreview(SetupScreenPage* screen) {
  if (!screen || SkipDrawing) return;
  // Drawing borrows the shared view, field of view and sun direction; they are saved here and must
  // be put back at the end, so do not return between the two points.
  const float savedFov = FovTangent;
  const FixedVector savedSun = PreviewView.sunDirection;
  View* savedView = CurrentView;
  CurrentView = &PreviewView;
  World* world = CurrentWorld;
  // The track map, turned so that the track's own start faces up (a
  // layout's start position, placed anywhere, does not turn it).
  if (world && world->currentPath && !world->IsLoading() && !OptionsTabOpen) {
    FixedVector start;
    float heading = 0.0f;
    world->GetStartPosition(&start, &heading, 0, 0, 1, nullptr);
    const float c = std::cos(heading), s = std::sin(heading);
    const float m[9] = {c, -s, 0.0f, s, c, 0.0f, 0.0f, 0.0f, 1.0f};
    DrawTrackMap(world->currentPath, m, 0.6f, 0.0f, 0.2f, 0x80FFFFFFu, 2, nullptr, 0);
  }
  // The turntable stands still while the track loads.
  if (world && world->loaderState == 0) screen->turntableAngle = (uint16_t)(screen->turntableAngle + 4 * FrameStepMs);
  const uint16_t angle = screen->turntableAngle;
  PreviewView.cameraDistance = MetresToFixed(WideView ? 18.0f : 12.0f);
  const float turn = (float)angle * (float)M_PI / 32768.0f;
  // The sideways shift turns with the camera, so the car keeps its place beside the middle of the
  // picture. At angle 0 it is (2.7, 0), a quarter turn later (0, 2.7).
  const float ox = WideView ? 6.0f : 2.7f, oz = WideView ? 0.5f : -1.7f;
  const float offsetX = ox * std::cos(turn), offsetY = ox * std::sin(turn);
  FixedMatrix m;
  // In the same units the second angle is about 20 degrees, or 12 in the wide view.
  FixedRotationFromTwoAngles(&m, angle, WideView ? 0x0889 : 0x0E39);
  FixedVector direction;
  // 65536 is 1.0 in 16.16 fixed point, so this turns the unit y vector into the viewing direction.
  FixedMatMulVec(m, {0, 65536, 0}, &direction);
  PreviewView.direction = direction;
  const Fixed d = PreviewView.cameraDistance;
  // Direction times distance is worked out in 64 bits: 65536 times a distance of 32768 or more no
  // longer fits in 32. Dividing by 65536 brings it back to scale.
  PreviewView.position = {FixedAdd((Fixed)((int64_t)direction.x * d / 65536), MetresToFixed(offsetX)),
                          FixedAdd((Fixed)((int64_t)direction.y * d / 65536), MetresToFixed(offsetY)),
                          FixedAdd((Fixed)((int64_t)direction.z * d / 65536), MetresToFixed(oz))};
  // The light keeps a fixed offset from the turntable angle, so it travels round with the camera.
  // The sum wraps at 65536 like the angle.
  const uint16_t light = (uint16_t)(angle + screen->lightOffsetAngle);
  PreviewSpinCos = (float)std::cos(M_PI * light / 32768.0);
  PreviewSpinSin = (float)std::sin(M_PI * light / 32768.0);
  FixedRotationFromTwoAngles(&m, light, 0x2AAA);
  FixedMatMulVec(m, {0, 65536, 0}, &PreviewView.sunDirection);
  FovTangent = 1.0f;
  UpdateViewAxes();
  Car* car = SetupPreviewCar;
  // An open options tab hides the car, except in the wide view, where there is room beside it.
  if (car && (!OptionsTabOpen || WideView) && car->currentSetup &&
      reinterpret_cast<const uint8_t*>(car->currentSetup)[12] != 0) {
    const float savedScale = ScreenScale;
    ScreenScale = WideView ? 0.333f : 1.0f;
    // Runs while the world is still attached; the plates and the car itself are drawn with it
    // detached.
    car->RefreshEnvironmentMap();
    {
      DetachedWorld detached;
      RenderPendingNumberPlates();
      car->Draw(2, nullptr);
      if (car->pendingAlphaInstance != -1) car->FlushDraw(1);
    }
    ScreenScale = savedScale;
  }
  FovTangent = savedFov;
  PreviewView.sunDirection = savedSun;
  CurrentView = savedView;
  // There may have been no view before, and then there are no axes to work out again.
  if (CurrentView) UpdateViewAxes();
}

void RebuildSetupPreviewGraphics() {
  // Reloads the look of the existing car without building a new one; without a car there is
  // nothing to do.
  if (SetupPreviewCar) SetupPreviewCar->ReloadAppearance(0);
}
