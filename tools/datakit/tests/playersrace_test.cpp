// A player's practice on Ashgrove as the program runs it: the whole data
// folder of the kit, a fresh cfg.txt, the track loaded in run mode 0 on a
// real OpenGL device (SDL's offscreen driver, Mesa), the race page stepped
// frame by frame and drawn where a test looks, keys through the main
// window's messages as a user presses them, and the sound ring played by
// the null device as a sound card plays it.
// - The engine heard: what the device plays is not silent, the walls give
//   it an echo, and its pitch follows the revs when the throttle key is held.
// - A flag beside the start straight waves in the race's wind when the
//   race scene draws it.
// - The live car diagrams: Shift+L, F9 and F10 show the car's suspension,
//   tyres and damage as the race leaves them.
// - The pit lane: a car driven into it is told so, stopping on a pit box
//   starts the stop the pit instructions ask for, and speeding in the lane
//   earns a drive-through penalty that the race's status line shows.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "audio/sound.h"
#include "core/app.h"
#include "core/colours.h"
#include "core/fixedmath.h"
#include "core/config.h"
#include "core/messages.h"
#include "core/profile.h"
#include "core/window.h"
#include "graphics/frameclear.h"
#include "graphics/madetextures.h"
#include "graphics/renderengine.h"
#include "graphics/view.h"
#include "platform/sound.h"
#include "platform/window.h"
#include "race/cardiagrams.h"
#include "race/racescene.h"
#include "race/racestatus.h"
#include "race/raceview.h"
#include "scene/worldsky.h"
#include "tools/testing/devicerig.h"
#include "tools/testing/racerig.h"
#include "tools/testing/testkit.h"
#include "tools/testing/testutil.h"
#include "tools/testing/windowrig.h"
#include "vehicle/car.h"
#include "vehicle/carclass.h"
#include "vehicle/carsoundmix.h"
#include "vehicle/carsound.h"
#include "world/lightmap.h"
#include "world/path.h"
#include "world/placedobject.h"
#include "world/softbody.h"
#include "world/speedlimitzone.h"
#include "world/tracklist.h"
#include "world/trees.h"
#include "tools/testing/observers.h"

void UsePlayerKeys(int gas, int brake);

namespace {

constexpr int W = 256, H = 192;
constexpr int GAS = 'Y', BRAKE = 'U', UP = 'S', DOWN = 'X', LEFT = 'J', RIGHT = 'K';

int Channel(uint32_t p, int c) { return (int)((p >> (16 - 8 * c)) & 255); }
int Lightness(uint32_t p) { return Channel(p, 0) + Channel(p, 1) + Channel(p, 2); }

// Status-line texts of the frames drawn while recording.
std::vector<std::string> StatusTexts;
void RecordStatus(const char* text, float, float, uint32_t, int) { StatusTexts.push_back(text); }

bool HasLine(const char* text) {
  for (const MessageLine& line : CurrentLines)
    if (strstr(line.text, text)) return true;
  return false;
}

class PlayersPractice : public ::testing::Test {
 protected:
  void SetUp() override {
    BuildTrigTables();
    std::string error;
    ASSERT_EQ(WriteTestKit(folder_.path(), &error), 1) << error;
    StartWindowTest();
    InitNamedColours();
    // The settings of a fresh cfg.txt, written by a first start and read back.
    std::filesystem::remove("cfg.txt");
    LoadConfig();
    ASSERT_EQ(SaveConfig(), 1);
    LoadConfig();
    Config.lagPrevent = 0;
    memset(&LocalPlayer, 0, sizeof LocalPlayer);
    strcpy(LocalPlayer.name, "Player");
    PlayerProfile.autoGearShift = 1;
    BuildTreeCrownTable();
    UseFreshRealGraphics();
    Use2xTex = 0;
    ASSERT_TRUE(OpenHiddenDevice(&window_, {.width = W, .height = H, .useHaze = 0, .renderSize = true}));
    ASSERT_EQ(CreateSpecialTextures(), 1);
    FovTangent = 1.0f;
    ScreenScale = 1.0f;
    // The main window, whose messages carry the user's keys to the race.
    ASSERT_TRUE(OpenMainWindowForTest());
    savedDrawer_ = StatusLineDrawer;
  }
  void TearDown() override {
    StatusLineDrawer = savedDrawer_;
    SetInputFocus(nullptr);
    rig_.reset();
    CurrentWorld = nullptr;
    if (soundOn_) {
      CloseSound();
      SysUseNullSound(false);
    }
    DestroyMainWindow();
    DestroyWorldLightMap();
    ResetViewGlobals();
    CurrentView = nullptr;
    CloseHiddenDevice(window_);
    SysUseFakeClock(false);
    RunMode = RUN_HOST_INVISIBLE;
  }

  // The null device opened and playing, as start-up's "init sound" opens
  // the sound card.
  void OpenSound() {
    SysUseNullSound(true);
    ASSERT_EQ(InitSound(), 1);
    soundOn_ = true;
  }

  // Ashgrove from the kit's data folder, loaded in run mode 0 with its
  // graphics as the program loads it, and the player's practice on it in
  // the race's wind (0 none, 1 light, 2 strong).
  void StartRace(int windSetting = 0) {
    RunMode = RUN_NORMAL;
    const float sun[3] = {0.3f, 0.2f, 0.9f};
    CreateView(&view_, {0, 0, 0}, {0, 65536, 0}, 1.0f, 1.0f, sun);
    World* world = new World;
    ASSERT_TRUE(world->Open(TrackNames[0], std::string(TrackNames[0], 2).c_str(), 1, 0, 1, 0, 0));
    for (int calls = 0; calls < 100000; ++calls)
      if (world->LoadStep()) break;
    // A first frame's hemisphere lights the meshes built again after it.
    Picture({0, 0, 0}, {0, 65536, 0}, [&] { world->DrawAlphaObjects(nullptr, 1, 0, 0, 0); });
    world->BeginRebuild(0);
    for (int calls = 0; calls < 100000; ++calls)
      if (world->LoadStep()) break;
    ASSERT_EQ(world->loaderState, 0);
    rig_ = std::make_unique<RaceRig>(0, 0, 12.0f, KIT_CLASS_TYPES[1], world);
    rig_->session()->windSetting = (uint8_t)windSetting;
    ASSERT_NE(rig_->AddLocalPlayer(), nullptr);
    rig_->host()->WantsRawKeys = 1;
    race_ = rig_->Create(RACE_VIEW_RACE, 0);
    ASSERT_NE(race_, nullptr);
    SetInputFocus(rig_->host());
    car_ = race_->OwnCar;
    ASSERT_NE(car_, nullptr);
    UsePlayerKeys(GAS, BRAKE);
    Frame(750);
  }

  // One race frame of ms milliseconds, drawn only while drawAll_ is set
  // (the race's camera, and so the listener, moves only in drawn frames);
  // the device plays what that time plays.
  void Frame(int ms) {
    if (drawAll_) DrawnFrame(ms);
    else rig_->Frame(ms);
    if (soundOn_) {
      UpdateSound();   // as the main loop does after each frame
      SysPlayNullSound(ms * 441 / 10, &heard_);
    }
  }
  // The race frame drawn as the player's race draws it; its pixels.
  std::vector<uint32_t> DrawnFrame(int ms = 0) {
    RenderEngine::BeginScene();
    SkipDrawing = 0;
    FrameCleared = 0;
    ClearFrameWithBackground();
    rig_->Frame(ms);
    if (!FrameCleared) ClearFrame();
    RenderEngine::EndScene();
    SkipDrawing = 1;
    std::vector<uint32_t> pixels((size_t)W * H);
    EngineDevice->ReadPixels(0, 0, W, H, pixels.data());
    return pixels;
  }
  // The status line's texts of one drawn frame.
  std::vector<std::string> StatusOfFrame() {
    StatusTexts.clear();
    StatusLineDrawer = RecordStatus;
    DrawnFrame();
    StatusLineDrawer = savedDrawer_;
    return StatusTexts;
  }
  // One picture from the eye looking along the direction (pointing from
  // what it looks at back to the eye): cleared, the sky, then what draw draws.
  template <typename Draw>
  std::vector<uint32_t> Picture(const FixedVector& eye, const FixedVector& direction, Draw draw) {
    view_.position = eye;
    view_.direction = direction;
    SetFullScreenViewRect();
    UpdateViewAxes();
    RenderEngine::BeginScene();
    const int savedSkip = SkipDrawing;
    SkipDrawing = 0;
    FrameCleared = 0;
    Config.screenClear = 1;
    RenderEngine::Clear(0xFFFF00FFu, 1, 1);
    SetupSkyBackground();
    draw();
    RenderEngine::EndScene();
    SkipDrawing = savedSkip;
    std::vector<uint32_t> pixels((size_t)W * H);
    EngineDevice->ReadPixels(0, 0, W, H, pixels.data());
    return pixels;
  }
  // A key pressed and released through the main window.
  static void Press(const char* name) {
    SysScriptKey(name, true);
    SysScriptKey(name, false);
    PumpMessages();
  }
  static void PressShifted(const char* name) {
    SysScriptKey("Left Shift", true);
    PumpMessages();
    Press(name);
    SysScriptKey("Left Shift", false);
    PumpMessages();
  }
  // The tyre panels' texts of one drawn frame; with Ctrl and Shift held
  // through it when asked.
  std::vector<std::string> TyreTexts(bool surface);
  // Out of neutral into first: a tap of the key that leads there.
  void IntoFirst() {
    const int key = ReadCarClass(car_->carClass).ShiftRule == 1 ? DOWN : UP;
    for (int frames = 0; frames < 100 && car_->gear == 1; ++frames) {
      KeyStates[key] = (frames & 8) != 0;
      Frame(10);
    }
    KeyStates[key] = 0;
  }

  // One frame driven with the keys towards the point at up to `speed` m/s:
  // the throttle and brake keys keep the speed, the steering keys the
  // heading. The metres still to go.
  float Steer(Fixed x, Fixed y, float speed) {
    const float dx = FixedToMetres(FixedSub(x, car_->position.x)), dy = FixedToMetres(FixedSub(y, car_->position.y));
    const float* m = car_->orientation.m;
    const float fx = m[1], fy = m[4];
    const float angle = std::atan2(fx * dy - fy * dx, fx * dx + fy * dy);   // to the left: positive
    // The steering the point asks for (a wheelbase of 2.5 m), kept by the
    // keys as a player's hands keep it.
    const float distance = std::max(std::hypot(dx, dy), 6.0f);
    const float wanted = std::atan(5.0f * std::sin(angle) / distance);
    KeyStates[LEFT] = race_->KeyboardSteer < wanted - 0.01f;
    KeyStates[RIGHT] = race_->KeyboardSteer > wanted + 0.01f;
    KeyStates[GAS] = car_->speed < speed;
    KeyStates[BRAKE] = car_->speed > speed + 1.0f;
    if (car_->gear == 1) IntoFirst();
    Frame(10);
    return std::hypot(dx, dy);
  }
  static void ReleaseKeys() { KeyStates[LEFT] = KeyStates[RIGHT] = KeyStates[GAS] = KeyStates[BRAKE] = 0; }
  // Driven towards the point until within `reach` metres of it.
  bool Toward(Fixed x, Fixed y, float speed, float reach, int frameLimit = 6000) {
    bool reached = false;
    for (int frames = 0; frames < frameLimit && !reached; ++frames) reached = Steer(x, y, speed) < reach;
    ReleaseKeys();
    return reached;
  }
  // Driven along the middle of the track's path, at a speed its bends
  // allow, until done() holds.
  template <typename Done>
  bool AlongThePath(Done done, int frameLimit = 60000) {
    const TrackPath* path = car_->follower.path;
    if (!path || path->nodeCount < 2) return false;
    const int n = path->nodeCount;
    for (int frames = 0; frames < frameLimit; ++frames) {
      if (done()) {
        ReleaseKeys();
        return true;
      }
      const int node = car_->follower.node >= 0 && car_->follower.node < n ? car_->follower.node : 0;
      // The aim 15 m on; the speed that the sharpest bend of the next 60 m allows.
      int aim = node;
      float metres = 0.0f, bend = 0.001f;
      for (int k = 1; k < n && metres < 80.0f; ++k) {
        const PathNode& a = path->nodes[(node + k - 1) % n];
        const PathNode& b = path->nodes[(node + k) % n];
        const float step = FixedDistance(a.position, b.position);
        metres += step;
        if (metres < 15.0f) aim = (node + k) % n;
        const float turn = std::atan2(a.direction[0] * b.direction[1] - a.direction[1] * b.direction[0],
                                      a.direction[0] * b.direction[0] + a.direction[1] * b.direction[1]);
        if (step > 0.1f) bend = std::max(bend, std::fabs(turn) / step);
      }
      Steer(path->nodes[aim].position.x, path->nodes[aim].position.y, std::min(16.0f, std::sqrt(3.5f / bend)));
    }
    ReleaseKeys();
    return false;
  }
  // The brake key held until the car stands.
  void StopTheCar() {
    KeyStates[BRAKE] = 1;
    for (int frames = 0; frames < 1000 && car_->speed > 0.05f; ++frames) Frame(10);
    for (int frames = 0; frames < 50; ++frames) Frame(10);
    KeyStates[BRAKE] = 0;
  }

  TempFolder folder_;
  void* window_ = nullptr;
  View view_;
  std::unique_ptr<RaceRig> rig_;
  RaceView* race_ = nullptr;
  Car* car_ = nullptr;
  bool soundOn_ = false;
  bool drawAll_ = false;
  std::vector<int16_t> heard_;   // what the device played, left and right
  StatusTextDrawer savedDrawer_ = nullptr;
};

// ---- The engine heard.

struct Heard {
  double level = 0.0;    // root mean square of the left channel
  double repeat = 0.0;   // Hz: how often the waveform repeats, 0 when it shows no repeat
  double pitch = 0.0;    // Hz: half its zero crossings a second
};

// The left channel's level, its pitch as its zero crossings give it, and its
// repeat: the first lag whose autocorrelation comes close to the strongest
// one of the lags from 1 ms to 50 ms.
Heard Listen(const std::vector<int16_t>& stereo) {
  const int n = (int)stereo.size() / 2;
  std::vector<double> x((size_t)n);
  double mean = 0.0;
  for (int i = 0; i < n; ++i) mean += stereo[2 * i];
  mean /= n > 0 ? n : 1;
  double energy = 0.0;
  for (int i = 0; i < n; ++i) {
    x[i] = stereo[2 * i] - mean;
    energy += x[i] * x[i];
  }
  Heard h;
  h.level = n > 0 ? std::sqrt(energy / n) : 0.0;
  if (energy <= 0.0) return h;
  int crossings = 0;
  for (int i = 1; i < n; ++i) crossings += (x[i - 1] < 0.0) != (x[i] < 0.0);
  h.pitch = crossings / 2.0 * 44100.0 / n;
  const int lo = 44, hi = 2205;
  std::vector<double> r((size_t)hi + 1, 0.0);
  double best = 0.0;
  for (int lag = lo; lag <= hi && lag < n / 2; ++lag) {
    double s = 0.0;
    for (int i = 0; i + lag < n; ++i) s += x[i] * x[i + lag];
    r[lag] = s / (n - lag);
    best = std::max(best, r[lag]);
  }
  if (best <= 0.0) return h;
  for (int lag = lo + 1; lag < hi && lag + 1 < n / 2; ++lag)
    if (r[lag] >= 0.85 * best && r[lag] >= r[lag - 1] && r[lag] >= r[lag + 1]) {
      h.repeat = 44100.0 / lag;
      break;
    }
  return h;
}

// Firings a second of the car's engine as its speed gives them: a four-
// stroke engine fires each cylinder every other turn.
double FiringRate(const Car* car) {
  return car->engine.cylinders * car->engine.engineSpeed / (2.0 * 3.14159265) / 2.0;
}

// In the player's practice, standing in neutral with the engine running:
// at idle the device plays the engine, repeating at its firing rate, with
// the echo of the walls beside the grid; with the throttle key held the
// revs rise three times, and the engine sounds louder and higher.
TEST_F(PlayersPractice, TheEngineIsHeardAndItsPitchFollowsTheRevs) {
  OpenSound();
  StartRace();
  drawAll_ = true;   // as the program's frames are
  ASSERT_EQ(car_->engine.running, 1) << "the engine runs from the start";
  ASSERT_EQ(car_->gear, 1) << "in neutral";
  // At idle, a second of what the device plays.
  for (int frames = 0; frames < 100; ++frames) Frame(10);
  heard_.clear();
  for (int frames = 0; frames < 100; ++frames) Frame(10);
  const Heard idle = Listen(heard_);
  const std::vector<int16_t> idleHeard = heard_;
  const double idleRate = FiringRate(car_);
  ASSERT_GT(idleRate, 10.0);
  // The throttle key held in neutral: the revs rise; 0.3 s at them.
  KeyStates[GAS] = 1;
  for (int frames = 0; frames < 300 && FiringRate(car_) < 3.0 * idleRate; ++frames) Frame(10);
  const double revRate = FiringRate(car_);
  ASSERT_GT(revRate, 2.5 * idleRate) << "the throttle raises the revs";
  heard_.clear();
  for (int frames = 0; frames < 30; ++frames) Frame(10);
  KeyStates[GAS] = 0;
  const Heard revved = Listen(heard_);
  EXPECT_GT(idle.level, 100.0) << "the idling engine is heard";
  EXPECT_NEAR(idle.repeat, idleRate, idleRate * 0.05) << "at idle the sound repeats at the firing rate";
  EXPECT_GT(revved.level, 2.0 * idle.level) << "louder on the throttle";
  EXPECT_GT(revved.pitch, 1.8 * idle.pitch) << "higher revs sound higher";

  // The player's own car is heard in the middle; what sets the two ears
  // apart is the echo of the walls on either side of the grid, which stand
  // at different distances.
  double apart = 0.0;
  for (size_t i = 0; i + 1 < idleHeard.size(); i += 2) apart += std::abs(idleHeard[i] - idleHeard[i + 1]);
  EXPECT_GT(apart / (idleHeard.size() / 2), 2.0) << "the echo of the walls";
}

// ---- A flag in the wind.

// The flags of the race's configuration.
std::vector<SoftBodyObject*> Flags(World* world) {
  std::vector<SoftBodyObject*> flags;
  for (int i = 0; i < world->objectCount; ++i) {
    TrackObject* o = world->objects[i];
    if (o && o->TypeId() == 14 && ((o->configMask >> world->config) & 1)) flags.push_back(static_cast<SoftBodyObject*>(o));
  }
  return flags;
}

// A practice with strong wind: the race scene, drawn once a frame from
// beside a flag of the start straight, steps its cloth as it draws it.
// After 3 s the cloth has swung downwind from its rest with the pole's
// column where it was, the picture of the flag has changed, and "No Flags"
// takes the flag's pixels away.
TEST_F(PlayersPractice, AFlagWavesInTheRacesWindWhereTheRaceSceneDrawsIt) {
  StartRace(2);
  World* world = rig_->world();
  const float wind[2] = {world->wind[0], world->wind[1]};
  ASSERT_GT(std::hypot(wind[0], wind[1]), 1.0f) << "a strong wind";
  const std::vector<SoftBodyObject*> flags = Flags(world);
  ASSERT_FALSE(flags.empty()) << "Ashgrove has flags";
  SoftBodyObject* flag = flags[0];
  ClothPoint rest[CLOTH_POINTS];
  memcpy(rest, flag->points, sizeof rest);
  // 8 m from the flag across its rest plane, on the side it blows to: the
  // race scene drawn once a frame (the flag steps as it is drawn).
  const float away = wind[1] > 0.0f ? 1.0f : -1.0f;
  const FixedVector centre = flag->centre;
  const FixedVector eye = {FixedAdd(centre.x, MetresToFixed(flag->width / 2)), FixedAdd(centre.y, MetresToFixed(8.0f * away)),
                           centre.z};
  const FixedVector back = {0, MetresToFixed(away), 0};
  auto scene = [&] { return Picture(eye, back, [&] { DrawRaceScene(race_, 0); }); };
  std::vector<uint32_t> first;
  for (int frames = 0; frames < 300; ++frames) {
    Frame(10);
    const std::vector<uint32_t> p = scene();
    if (frames == 100) first = p;
  }
  // The pole's column stays; the free cloth has moved, downwind.
  double along = 0.0, moved = 0.0;
  for (int k = 0; k < CLOTH_POINTS; ++k) {
    const float dx = FixedToMetres(FixedSub(flag->points[k].position.x, rest[k].position.x));
    const float dy = FixedToMetres(FixedSub(flag->points[k].position.y, rest[k].position.y));
    if (!rest[k].free) {
      EXPECT_EQ(flag->points[k].position.x, rest[k].position.x) << k;
      EXPECT_EQ(flag->points[k].position.y, rest[k].position.y) << k;
      continue;
    }
    moved = std::max(moved, (double)std::hypot(dx, dy));
    along += dx * wind[0] + dy * wind[1];
  }
  EXPECT_GT(moved, 0.2) << "metres the wind moved the cloth";
  EXPECT_GT(along, 0.0) << "the cloth is blown with the wind";
  // The picture moves with it, and what moves is the flag: with "No Flags"
  // the same picture changes where the flag was.
  const std::vector<uint32_t> last = scene();
  int changed = 0;
  for (size_t k = 0; k < last.size(); ++k) changed += std::abs(Lightness(last[k]) - Lightness(first[k])) > 20;
  EXPECT_GT(changed, 50) << "pixels the waving flag changed";
  const int noFlags = Config.noFlags;
  Config.noFlags = 2;
  const std::vector<uint32_t> bare = scene();
  Config.noFlags = noFlags;
  int flagPixels = 0;
  for (size_t k = 0; k < last.size(); ++k) flagPixels += std::abs(Lightness(last[k]) - Lightness(bare[k])) > 20;
  EXPECT_GT(flagPixels, W * H / 100) << "pixels of the flag";
}

// ---- The live car diagrams.

std::vector<std::string> DiagramLines() {
  std::vector<std::string> lines;
  for (int i = 0; i < DiagramTextCount; ++i) lines.push_back(DiagramTexts[i].text);
  return lines;
}
int Starting(const std::vector<std::string>& lines, const char* start) {
  int n = 0;
  for (const std::string& l : lines) n += l.rfind(start, 0) == 0;
  return n;
}
std::string Joined(const std::vector<std::string>& lines) {
  std::string out;
  for (const std::string& l : lines) out += l + "|";
  return out;
}

std::vector<std::string> PlayersPractice::TyreTexts(bool surface) {
  if (surface) {
    SysScriptKey("Left Ctrl", true);
    SysScriptKey("Left Shift", true);
    PumpMessages();
  }
  ClearDiagramTexts();
  DrawnFrame();
  if (surface) {
    SysScriptKey("Left Shift", false);
    SysScriptKey("Left Ctrl", false);
    PumpMessages();
  }
  return DiagramLines();
}

// F9 shows the tyre panels on the grid: three tread temperatures a wheel.
// Shift+L opens the suspension view over the race: the rear axle's values
// (drawn last) for both wheels, its name and type and the track between
// the contact points, the car's own; in a hard corner the loaded tyres'
// contact points move, and the values read otherwise than on the grid.
// After the corner and a stop on locked wheels F9 shows the hot tread of the
// slide as the wheels creep round, and F10 the damage panels with the bars
// of the car's suspension type.
TEST_F(PlayersPractice, TheDiagramKeysShowTheCarAsTheRaceLeavesIt) {
  StartRace();
  Press("F9");
  ASSERT_EQ(InfoPanel, 1);
  const std::vector<std::string> gridTyres = TyreTexts(false);
  const std::vector<std::string> gridSurface = TyreTexts(true);
  ASSERT_EQ(gridTyres.size(), 12u) << Joined(gridTyres);
  for (const std::string& t : gridTyres) {
    const float c = std::stof(t);
    EXPECT_GT(c, 0.0f) << t;
    EXPECT_LT(c, 200.0f) << t;
  }
  Press("F9");
  ASSERT_EQ(InfoPanel, 0);

  ClearDiagramTexts();
  PressShifted("L");
  ASSERT_EQ(race_->SuspensionView, 1);
  DrawnFrame();
  const std::vector<std::string> standing = DiagramLines();
  EXPECT_EQ(Starting(standing, "Camber : "), 2) << Joined(standing);
  EXPECT_EQ(Starting(standing, "Inclination : "), 2) << Joined(standing);
  EXPECT_EQ(Starting(standing, "Caster : "), 2) << Joined(standing);
  EXPECT_EQ(Starting(standing, "Scrub : "), 2) << Joined(standing);
  EXPECT_EQ(Starting(standing, "REAR : "), 1) << Joined(standing);
  float track = 0.0f;
  ASSERT_EQ(Starting(standing, "Track : "), 1) << Joined(standing);
  for (const std::string& l : standing)
    if (l.rfind("Track : ", 0) == 0) track = std::stof(l.substr(8));
  EXPECT_NEAR(track, car_->axleParts[0].track, 0.15f) << "the rear track of the car";

  // Away from the grid and into a hard left turn.
  IntoFirst();
  KeyStates[GAS] = 1;
  for (int frames = 0; frames < 1500 && car_->speed < 15.0f; ++frames) Frame(10);
  ASSERT_GE(car_->speed, 15.0f);
  KeyStates[LEFT] = 1;
  for (int frames = 0; frames < 40; ++frames) Frame(10);
  DrawnFrame();
  KeyStates[LEFT] = KeyStates[GAS] = 0;
  const std::vector<std::string> turning = DiagramLines();
  ASSERT_EQ(turning.size(), standing.size()) << Joined(turning);
  int changed = 0;
  for (size_t i = 0; i < standing.size(); ++i) changed += standing[i] != turning[i];
  EXPECT_GE(changed, 2) << Joined(standing) << " / " << Joined(turning);
  StopTheCar();
  PressShifted("L");
  ASSERT_EQ(race_->SuspensionView, 0);

  // F9 again, its surface temperatures with Ctrl and Shift held, while the
  // car creeps on: the tread that the locked wheels slid on comes round
  // into the section shown, hotter than any the grid showed.
  Press("F9");
  ASSERT_EQ(InfoPanel, 1);
  float gridHottest = 0.0f, hottest = 0.0f;
  for (const std::string& t : gridSurface) gridHottest = std::max(gridHottest, std::stof(t));
  for (int frames = 0; frames < 400 && hottest < gridHottest + 10.0f; ++frames) {
    KeyStates[GAS] = car_->speed < 1.0f;
    if (car_->gear == 1) IntoFirst();
    const std::vector<std::string> surface = TyreTexts(true);
    ASSERT_EQ(surface.size(), 12u) << Joined(surface);
    for (const std::string& t : surface) hottest = std::max(hottest, std::stof(t));
    Frame(10);
  }
  KeyStates[GAS] = 0;
  EXPECT_GT(hottest, gridHottest + 10.0f) << "the flat spots of the stop";

  // F10: each wheel's damage panel, its bars named by the suspension type.
  Press("F10");
  ASSERT_EQ(InfoPanel, 2);
  ClearDiagramTexts();
  DrawnFrame();
  const std::vector<std::string> damage = DiagramLines();
  int lower = 0, upper = 0;
  for (int i = 0; i < car_->wheelCount; ++i) {
    const int type = car_->axleParts[car_->wheels[i].axle == 1 ? 1 : 0].suspensionType;
    lower += type == 3 || type == 4;
    upper += type == 4;
  }
  int toe = 0, lwr = 0, upr = 0;
  for (const std::string& l : damage) toe += l == "TOE", lwr += l == "LWR", upr += l == "UPR";
  EXPECT_EQ(toe, 4) << Joined(damage);
  EXPECT_EQ(lwr, lower) << Joined(damage);
  EXPECT_EQ(upr, upper) << Joined(damage);
  Press("F10");
  EXPECT_EQ(InfoPanel, 0);
}

// ---- The pit lane.

// The player's pit instructions ask for more fuel at the stop than the car
// starts with. From the grid the player drives into the pit lane ("ENTERED
// pit lane") and stops on a pit box: the stop works for a second, then
// refuels to the instructions' load, which the status line shows as it goes
// ("PIT STOP : n") and when done ("Finished refuelling : x litres", "PIT
// STOP [finished] : n"). Driving off and speeding up the lane past its
// 80 km/h earns a drive-through penalty: the penalty packet goes round the
// race's own packets, the message names the player and the status line
// shows "DRIVE-THROUGH PENALTY". Driven on past the finish line beside the
// lane and out of it under the limit, the penalty is served.
TEST_F(PlayersPractice, APitStopAndASpeedingPenaltyInThePitLane) {
  Config.fuelStart = 10;
  Config.fuelPit = 15;
  StartRace();
  World* world = rig_->world();
  SpeedLimitZone* zone = nullptr;
  for (int i = 0; i < world->objectCount && !zone; ++i) {
    TrackObject* o = world->objects[i];
    if (o && o->TypeId() == 7 && ((o->configMask >> world->config) & 1)) zone = static_cast<SpeedLimitZone*>(o);
  }
  ASSERT_NE(zone, nullptr) << "Ashgrove's pit lane";
  ASSERT_EQ(zone->speedLimit, 80);
  ASSERT_GE(world->pitStopCount, 4);
  // Along the lane; the boxes in their order along it.
  const float ahead[2] = {-std::sin(zone->heading), std::cos(zone->heading)};
  auto along = [&](Fixed x, Fixed y) {
    return FixedToMetres(FixedSub(x, zone->x)) * ahead[0] + FixedToMetres(FixedSub(y, zone->y)) * ahead[1];
  };
  std::vector<PlacedObject*> boxes(world->pitStops, world->pitStops + world->pitStopCount);
  std::sort(boxes.begin(), boxes.end(), [&](PlacedObject* a, PlacedObject* b) { return along(a->x, a->y) < along(b->x, b->y); });
  auto lanePoint = [&](float metres, Fixed* x, Fixed* y) {
    const float from = metres - along(zone->reference.x, zone->reference.y);
    *x = FixedAdd(zone->reference.x, MetresToFixed(from * ahead[0]));
    *y = FixedAdd(zone->reference.y, MetresToFixed(from * ahead[1]));
  };
  const float start = -zone->halfLength;
  const float fuelStart = car_->fuel;
  const float target = 0.15f * car_->fuelCapacity;
  ASSERT_LT(fuelStart, target - 0.5f);
  // The grid lies beside the pit lane: a lap round to where the lane opens
  // (past the car's first 20 s, in which a stop is no pit stop).
  Fixed x, y;
  auto roundToTheLane = [&] {
    Fixed ex, ey;
    lanePoint(start - 5.0f, &ex, &ey);
    return AlongThePath([&] {
      const float* m = car_->orientation.m;
      const float dx = FixedToMetres(FixedSub(ex, car_->position.x)), dy = FixedToMetres(FixedSub(ey, car_->position.y));
      const float d = dx * ahead[0] + dy * ahead[1];
      return car_->stepCounter > 3000 && d > 0.0f && d < 40.0f && m[1] * ahead[0] + m[4] * ahead[1] > 0.9f &&
             std::hypot(dx, dy) < 45.0f;
    });
  };
  const bool round = roundToTheLane();
  ASSERT_TRUE(round) << "a lap round to the pit lane";
  EXPECT_EQ(car_->pitLaneState, 0);
  // Into the lane, then along it to the fourth box.
  ClearMessageLines();
  lanePoint(start + 15.0f, &x, &y);
  ASSERT_TRUE(Toward(x, y, 12.0f, 3.0f)) << "into the pit lane";
  EXPECT_EQ(car_->pitLaneState, 1);
  EXPECT_TRUE(HasLine("ENTERED pit lane"));
  PlacedObject* box = boxes[3];
  const float boxAlong = along(box->x, box->y);
  const Fixed bx = FixedSub(box->x, MetresToFixed(12.0f * ahead[0])), by = FixedSub(box->y, MetresToFixed(12.0f * ahead[1]));
  ASSERT_TRUE(Toward(bx, by, 8.0f, 2.0f)) << "before the box";
  ASSERT_TRUE(Toward(box->x, box->y, 3.0f, 1.5f)) << "at the box";
  StopTheCar();
  EXPECT_LT(std::hypot(FixedToMetres(FixedSub(car_->position.x, box->x)), FixedToMetres(FixedSub(car_->position.y, box->y))),
            2.5f);
  ASSERT_NE(car_->pitWorkStage, 0) << "a pit stop";
  EXPECT_EQ(car_->pitLaneState, 2);
  bool working = false;
  for (const std::string& t : StatusOfFrame()) working |= t.rfind("PIT STOP : ", 0) == 0;
  EXPECT_TRUE(working);
  for (int frames = 0; frames < 6000 && car_->pitLaneState != 4; ++frames) Frame(10);
  ASSERT_EQ(car_->pitLaneState, 4);
  EXPECT_NEAR(car_->fuel, target, 0.01f);
  char line[64];
  snprintf(line, sizeof line, "Finished refuelling : %.1f litres", target);
  EXPECT_TRUE(HasLine(line)) << line;
  bool finished = false;
  for (const std::string& t : StatusOfFrame()) finished |= t.rfind("PIT STOP [finished] : ", 0) == 0;
  EXPECT_TRUE(finished);

  // Off up the lane, past 80 km/h (not 100: that would be a stop-go).
  Fixed fx, fy;
  lanePoint(boxAlong + 200.0f, &fx, &fy);
  for (int frames = 0; frames < 3000 && car_->speed < 80.0f / 3.6f + 1.0f; ++frames) Steer(fx, fy, 40.0f);
  ReleaseKeys();
  ASSERT_GT(car_->speed, 80.0f / 3.6f);
  ASSERT_NE(world->FindSpeedLimitZone(car_->position.x, car_->position.y), nullptr) << "still in the lane";
  StopTheCar();
  EXPECT_EQ(car_->penaltyRequested, 1);
  EXPECT_EQ(car_->penaltyState, 1) << "the penalty packet came round";
  EXPECT_TRUE(HasLine("Player^8 : DRIVE-THROUGH PENALTY"));
  bool shown = false;
  for (const std::string& t : StatusOfFrame()) shown |= t == "DRIVE-THROUGH PENALTY";
  EXPECT_TRUE(shown);

  // On down the lane, past the finish line beside it (a timing line: the
  // drive-through is to be served now), and out at its end under the
  // limit: "LEFT pit lane", and the penalty is served.
  const int laps = car_->lapsDone;
  lanePoint(-start + 3.0f, &x, &y);
  ASSERT_TRUE(Toward(x, y, 15.0f, 2.0f)) << "out of the pit lane";
  for (int frames = 0; frames < 10; ++frames) Frame(10);
  EXPECT_EQ(car_->lapsDone, laps + 1) << "the finish line lies beside the lane";
  EXPECT_EQ(car_->pitLaneState, 0);
  EXPECT_TRUE(HasLine("LEFT pit lane"));
  EXPECT_EQ(car_->penaltyRequested, 1) << "no new penalty";
  EXPECT_EQ(car_->penaltyState, 0) << "the drive-through is served";
  EXPECT_TRUE(HasLine("Player^8 : completed drive-through penalty"));
}

}  // namespace
