// Start-up and shutdown: every stage in its order, each announced in deb.log.
#include <cstdio>
#include <cstring>

#include "app/settingslinks.h"
#include "race/gamehooks.h"
#include "core/app.h"
#include "core/cardconfig.h"
#include "core/cartables.h"
#include "app/cmdline.h"
#include "core/config.h"
#include "input/controllers.h"
#include "core/crc.h"
#include "core/datafile.h"
#include "core/fixedmath.h"
#include "input/headtracker.h"
#include "core/log.h"
#include "core/profile.h"
#include "core/response.h"
#include "audio/sound.h"
#include "core/texts.h"
#include "core/window.h"
#include "graphics/devicecaps.h"
#include "scene/cardraw.h"
#include "graphics/font.h"
#include "scene/helmet.h"
#include "graphics/objectmodel.h"
#include "scene/particles.h"
#include "graphics/renderengine.h"
#include "graphics/view.h"
#include "net/bans.h"
#include "net/masterlink.h"
#include "net/masterreport.h"
#include "net/hostlist.h"
#include "net/hostwindow.h"
#include "net/insim.h"
#include "net/session.h"
#include "net/skindownload.h"
#include "platform/clock.h"
#include "platform/files.h"
#include "platform/process.h"
#include "platform/window.h"
#include "race/ainames.h"
#include "screens/intro.h"
#include "screens/screennames.h"
#include "ui/interfacecolours.h"
#include "core/messages.h"
#include "ui/pages.h"
#include "race/raceview.h"
#include "ui/popups.h"
#include "vehicle/carclass.h"
#include "vehicle/griptables.h"
#include "world/humans.h"
#include "world/lightmap.h"
#include "world/trees.h"

namespace {

// The ten data sub-folders made at start-up when missing.
const char* const DataSubFolders[10] = {"drv", "spr", "knw", "mpr", "raf",
                                        "smx", "settings", "layout", "skins_x", "dds"};

// Null entries are passed over and freed ones set to null, so a second call does nothing. The node
// came from new in StartUp and is deleted separately, after the model it holds.
void FreeBodyObjects() {
  for (ObjectNode*& node : BodyObjects) {
    if (!node) continue;
    FreeObjectModel(node);
    delete node;
    node = nullptr;
  }
}

// Returns 0, the failure value of StartUp, so that a stage can show its error and leave in one
// statement.
int Fail(const char* text) {
  ShowErrorBox(text);
  return 0;
}

int FailPath(const char* path) {
  char text[160];
  snprintf(text, sizeof text, "%s %s", Texts[TX_3A_CNOCOLON], path);
  return Fail(text);
}

// Every car is drawn from the body models: one that cannot load stops the
// program, telling the user the file and how to write the default data anew.
int FailBodyModel(const char* path) {
  char text[320];
  // Whether the file exists decides the wording: one that is there but did not load is called
  // damaged.
  snprintf(text, sizeof text,
           "%s %s\n\nThe default data can be written anew with: scripts/run.sh --reset-data"
           " (or zvr-datakit --reset <ZVR folder>)",
           FileExists(path) ? "Damaged object model :" : Texts[TX_3A_CNOCOLON], path);
  return Fail(text);
}

// Creates and deletes data\<folder>\file.fl; 1 when the folder is writable.
int TryWriteIn(const char* folder) {
  char path[64];
  snprintf(path, sizeof path, "data\\%s\\file.fl", folder);
  FILE* f = SysOpenFile(path, "wb");
  // A missing folder fails here just like one that cannot be written to, so StartUp then tries to
  // create it.
  if (!f) return 0;
  fclose(f);
  SysDeleteFile(path);
  return 1;
}

}  // namespace

void BuildClockAdjustPeriods() {
  ClockAdjustPeriods[0] = 0;
  // The time in ms between two corrections of 1 ms, 5000 / n rounded to the nearest: 1 gives 5000,
  // 3 gives 1667 and 50 gives 100. An adjustment of n therefore means n ms in five seconds. Entry
  // 0 is not used as a divisor, because AdvanceFrameClock skips an adjustment of 0.
  for (int n = 1; n <= 50; ++n) ClockAdjustPeriods[n] = (5000 + n / 2) / n;
}

const AdapterRecord* CurrentAdapterInfo() { return RenderEngine::Adapter(); }

// Finds the mode that Config.screenInfo asks for, or a fallback, and sets the render size from it.
// It reads the adapter's modes, the desktop size and startWindowed, so all three must be settled
// before the call. An index of -1 means that there is no adapter or that it has no modes; hosts
// that do not draw get index 0 and a size of 0 by 0.
void ChooseDisplayMode() {
  if (RunMode == RUN_HOST_WINDOW || RunMode == RUN_HOST_INVISIBLE) {
    DisplayModeIndex = 0;
    RenderWidth = RenderHeight = 0;
    return;
  }
  const AdapterRecord* adapter = CurrentAdapterInfo();
  if (!adapter || adapter->modeCount <= 0) {
    DisplayModeIndex = -1;
    RenderWidth = RenderHeight = 0;
    return;
  }
  // wanted holds the 16-bit flag, refresh rate, width and height in that order, the layout of
  // screenInfo and of each functionKeyModes entry. The refresh rate is an upper limit; the other
  // three must match exactly.
  auto matches = [](const DisplayModeRecord& m, const int* wanted) {
    return m.is16Bit == wanted[0] && m.refresh <= wanted[1] && m.width == wanted[2] && m.height == wanted[3];
  };
  DisplayModeIndex = -1;
  for (int i = 0; i < adapter->modeCount; ++i) {
    const DisplayModeRecord& m = adapter->modes[i];
    if (m.skip) continue;
    for (int k = 0; k < 4; ++k)
      if (matches(m, Config.functionKeyModes[k])) FunctionKeyModeIndex[k] = i;
    // The search goes on after a match, so the last fitting mode in the list wins.
    if (matches(m, Config.screenInfo)) DisplayModeIndex = i;
  }
  if (DisplayModeIndex < 0) {
    // Without a match the last 16-bit mode of 1024 by 768 at up to 100 Hz is taken, and failing
    // that the first mode in the list.
    DisplayModeIndex = 0;
    for (int i = 0; i < adapter->modeCount; ++i) {
      const DisplayModeRecord& m = adapter->modes[i];
      if (!m.skip && m.is16Bit && m.refresh <= 100 && m.width == 1024 && m.height == 768) DisplayModeIndex = i;
    }
    const DisplayModeRecord& chosen = adapter->modes[DisplayModeIndex];
    // The fallback is written back so that the settings name the mode really in use.
    Config.screenInfo[0] = chosen.is16Bit;
    Config.screenInfo[1] = chosen.refresh;
    Config.screenInfo[2] = chosen.width;
    Config.screenInfo[3] = chosen.height;
  }
  RenderWidth = adapter->modes[DisplayModeIndex].width;
  RenderHeight = adapter->modes[DisplayModeIndex].height;
  if (Config.startWindowed) {
    // A window stays 128 pixels narrower and 96 lower than the desktop: a mode of 1024 by 768 on a
    // desktop of that size gives 896 by 672. Only the render size shrinks; screenInfo keeps the
    // mode.
    if (RenderWidth > DesktopWidth - 128) RenderWidth = DesktopWidth - 128;
    if (RenderHeight > DesktopHeight - 96) RenderHeight = DesktopHeight - 96;
  }
}

void SaveAllSettings() {
  SaveConfig();
  SaveCardConfig();
  WriteInterfaceColours();
  SavePlayerFile();
}

void ToggleCursorClip() {
  // The window and the full screen each have their own bit, so switching one leaves the choice for
  // the other alone.
  int bit = Config.startWindowed ? 0x100 : 0x200;
  Config.screenOptions ^= bit;
  UpdateCursorClip();
  char line[160];
  snprintf(line, sizeof line, "%s %s", Texts[(Config.screenOptions & bit) ? TX_3A_CTRCCLIP : TX_3A_CTRCFREE],
           Texts[Config.startWindowed ? TX_3A_WINDOTXT : TX_3A_FULLSTXT]);
  AddMessage(line, &ColourPaleOrange, -1);
}

// The head tracker is loaded only while its state is TRACKER_NOT_STARTED, so calling this again
// after StopControllers does not load a running tracker twice. StopControllers leaves the tracker
// alone; ShutDown unloads it.
void StartControllers() {
  if (HeadTrackerState == TRACKER_NOT_STARTED) {
    HeadTrackerState = LoadHeadTracker();
    if (HeadTrackerState == TRACKER_RUNNING) {
      LogLine("TrackIR initialised");
      if (RaceViewExists) StartHeadTracker();
    }
    else if (HeadTrackerState == TRACKER_NOT_STARTED) LogLine("TrackIR not initialised");
  }
  if (RunMode == RUN_NORMAL || RunMode == RUN_HOST_GRAPHICS) InitControllers();
}

void StopControllers() {
  if (RunMode == RUN_NORMAL || RunMode == RUN_HOST_GRAPHICS) ReleaseControllers();
}

// The flag makes a call without a held surface do nothing, so the main loop can call this in every
// frame that it draws.
void ReleaseLockedSurface() {
  if (LockedSurfaceHeld) {
    ReleaseDisplayHold(0);
    LockedSurfaceHeld = 0;
  }
}

// Returns 1 when the main loop may run, or 0 after showing an error. The order of the stages
// matters: the settings come before the command line that overrides them, and the command line
// sets RunMode, which decides whether graphics, sound and a window are started. ShutDown does not
// run after a failure, so a stage that fails once graphics or font are up must release those
// itself.
int StartUp(const char* commandLine, int showCommand) {
  // The screens the game opens and asks by name.
  RegisterScreens();
  // The settings other subsystems keep in their own records.
  LinkSettings();
  // What the simulation tells the game, and the window's own answers.
  InstallGameHooks();
  InstallWindowHooks();

  // 1. Another copy.
  AnotherInstanceFound = SysAnotherInstanceRunning() ? 1 : 0;

  // 2-3. The log and the timer.
  DeleteLog();
  LogLine("ZVR : 0.5P5");
  int resolution = SysTimerResolution();
  if (resolution <= 0) return Fail("Could not get timer info");
  LogPrintf("timer resolution %d ms", resolution);

  InstallMessageSounds();
  InstallSessionMessageHooks();
  InstallInSimMessageCopy();
  InstallPopups();
  BuildClockAdjustPeriods();
  ResetPlayerProfile();

  LogLine("read config");
  LoadConfig();
  LoadCardConfig();
  ReadInterfaceColours();
  ResetTranslations();

  LogLine("get command line");
  if (commandLine && *commandLine) {
    // Comes after the settings are loaded, so that its options override them, and before the first
    // look at RunMode, which the dedicated option changes.
    ParseCommandLine(commandLine);
    if (StartAction == START_INVALID) return Fail(CommandLineMessage);
  }
  TakeOnlineUser();
  // The other two modes are hosts that do not draw: they go through the stages below without a
  // graphics device, humans or a helmet.
  const bool withGraphics = RunMode == RUN_NORMAL || RunMode == RUN_HOST_GRAPHICS;
  // A dedicated host runs in a window (or none) this time only: the user's own
  // choice is what cfg.txt keeps.
  if (!withGraphics) ForceSettingForRun(&Config.startWindowed, 1);
  // The desktop's size only limits a window: the host without one never
  // starts the display system at all, so it runs where there is no display.
  if (RunMode != RUN_HOST_INVISIBLE) SysGetDesktopSize(&DesktopWidth, &DesktopHeight);

  // 9. The data folder must be writable.
  {
    FILE* f = SysOpenFile("data\\file.fl", "wb");
    if (!f) return Fail("Could not write to data folder - is ZVR correctly installed on a hard drive?");
    fclose(f);
    SysDeleteFile("data\\file.fl");
  }

  // 10. Default skins.
  {
    char path[64];
    snprintf(path, sizeof path, "data\\skins\\%s_%s.jpg", "HEL", "DEFAULT");
    if (!FileExists(path)) return FailPath(path);
    for (int i = 0; i < NUM_CAR_TYPES; ++i) {
      snprintf(path, sizeof path, "data\\skins\\%s_%s.jpg", CarCodes[i], "DEFAULT");
      if (!FileExists(path)) return FailPath(path);
    }
  }

  // 11. The graphics device.
  if (withGraphics) {
    LogLine("preinit d3d");
    int result = RenderEngine::PreInit(MainWindow, CardConfig.useHvs, CardConfig.zbdSelect, CardConfig.useHaze,
                                       Config.verticalSync, CardConfig.adapterSelect);
    if (result == -2) return Fail("ZVR : Could not detect any suitable screen modes");
    if (result != 0) return Fail("ZVR : Could not pre-initialise D3D - DirectX 8.1 or later is required");
    const AdapterRecord* adapter = CurrentAdapterInfo();
    TakeResolvedCardSettings(UseHardwareShaders, DepthFormatChoice, UseHaze,
                             adapter ? adapter->identifier.description : nullptr);
    // Must be settled before ChooseDisplayMode, which fits the render size to the desktop only for
    // a window.
    if (Config.startWindowed && RefuseWindowedMode()) Config.startWindowed = 0;
  }

  // 12. Data sub-folders.
  for (const char* folder : DataSubFolders) {
    // Only a folder that refuses the test file is created, and start-up ends if that fails as
    // well.
    if (TryWriteIn(folder)) continue;
    char path[64];
    snprintf(path, sizeof path, "data\\%s", folder);
    if (!SysCreateFolder(path)) {
      ResetGraphics();
      return Fail("Could not create a data folder - is ZVR correctly installed on a hard drive?");
    }
  }

  // 13. Stray language and help files.
  for (const LanguageId& language : LanguageIdTable) {
    char name[64];
    snprintf(name, sizeof name, "%s.txt", language.name);
    MoveIntoDataFolder(name, "language");
    snprintf(name, sizeof name, "help_%s.txt", language.name);
    MoveIntoDataFolder(name, "misc");
  }

  if (LocalPlayer.name[0]) LoadPlayerFile();
  // Sets RenderWidth and RenderHeight for the stages that follow, such as SetTriangleFillerRows,
  // so it cannot move below them.
  ChooseDisplayMode();

  // 16. The window.
  InstallMessageHandlers();
  if (RunMode == RUN_HOST_INVISIBLE) {
    // The invisible host runs on without a window, so code that uses MainWindow must allow for
    // null.
    MainWindow = nullptr;
  } else if (!CreateMainWindow(showCommand, RunMode == RUN_HOST_WINDOW)) {
    ResetGraphics();
    return Fail("Could not create window");
  }

  BuildCrcTable();
  InitNamedColours();
  if (!withGraphics) HostWindowInit();

  LogLine("load bans");
  LoadBans();
  InitSkinDownloadLocks();

  LogLine("load font");
  if (RunMode != RUN_HOST_INVISIBLE) {
    if (!LoadFont("data\\abc\\abc.abc")) {
      ResetGraphics();
      return Fail("Could not load font");
    }
  }
  InitDiscSinCos();
  if (RunMode == RUN_HOST_WINDOW) PaintHostStatus();

  if (withGraphics) {
    if (!StartGraphics()) {
      ResetGraphics();
      FreeFont();
      return Fail("Could not initialise graphics");
    }
    ProbeCardCaps();
    if (!CreateSpecialTextures()) {
      ResetGraphics();
      FreeFont();
      return Fail("Could not set up textures");
    }
  }

  LogLine("create english file");
  WriteEnglishFile();
  if (Config.translation[0]) {
    LogLine("load language");
    LoadLanguageFile(Config.translation);
  }
  // The host without a window has no font, so no code-page tables to choose
  // from: it draws no text.
  if (RunMode != RUN_HOST_INVISIBLE) {
    SelectTranslationCodepage();
    LogPrintf("ACP : %d", SysAnsiCodePage());
    SelectSystemCodepage(SysAnsiCodePage());
  }

  LogLine("initialisations");
  // The car classes are filled before any car can be loaded.
  InitCarClassTable();
  BuildResponseTables();
  InitGripTable();
  BuildTreeCrownTable();
  ClearParticles();
  LoadAiNames("data\\misc\\drv.nam");
  LoadQuickMessages("data\\misc\\fkeys.msg");

  if (withGraphics) {
    LogLine("human system");
    if (!HumanSystem::Load(&Humans, 0)) {
      ResetGraphics();
      FreeFont();
      return Fail("Could not load humans");
    }
  }

  SetTriangleFillerRows(0, RenderHeight);
  // With graphics the setting itself is changed. A host that does not draw overrides it for this
  // run only, as with startWindowed above.
  if (withGraphics) Config.edCharSize = 1;
  else ForceSettingForRun(&Config.edCharSize, 1);

  // Sound belongs to the normal run alone; a dedicated host that draws does not load the samples
  // either.
  if (RunMode == RUN_NORMAL) {
    LogLine("init sound");
    InitSound();
    LoadSoundSamples();
  }

  LogLine("tables");
  BuildTrigTables();
  ResetIdentityFrame();

  if (withGraphics) {
    LogLine("helmet");
    LoadHelmetModel();
  }

  LogLine("init controllers");
  ResetAxisRanges();
  StartControllers();

  {
    // Position and direction are in fixed point. With 65536 as one, two thirds is 43691 and one
    // third 21845, the parts of the direction below.
    FixedVector position = {10 * FIXED_ONE, 10 * FIXED_ONE, 3 * FIXED_ONE};
    // The unit vector of (10, 10, 5): (2, 2, 1) / 3.
    FixedVector direction = {43691, 43691, 21845};
    const float light[3] = {0.5f, -1.0f, 2.0f};
    CreateView(&PreviewView, position, direction, 1.0f, 10.0f, light);
    SetColour(&PreviewView.ground, Config.ground[0], Config.ground[1], Config.ground[2]);
    SetColour(&PreviewView.skyHigh, Config.skyHigh[0], Config.skyHigh[1], Config.skyHigh[2]);
    SetColour(&PreviewView.skyLow, Config.skyLow[0], Config.skyLow[1], Config.skyLow[2]);
  }

  LogLine("default light map");
  CreateFlatLightMap();

  LogLine("load objects");
  // The body models are loaded in every run mode, so a host without graphics also needs these
  // files.
  for (int i = 0; i < NUM_BODY_CODES; ++i) {
    char path[64];
    snprintf(path, sizeof path, "data\\veh\\%s.vob", BodyCodes[i]);
    // The node enters BodyObjects only after its model has loaded, so the table never holds one
    // that failed. Until then it belongs to this loop, which deletes it on failure.
    ObjectNode* node = new ObjectNode;
    ObjectNode::Clear(node);
    if (!LoadObjectModel(node, nullptr, path, 1)) {
      delete node;
      ResetGraphics();
      HumanSystem::Free(&Humans);
      FreeFont();
      return FailBodyModel(path);
    }
    BodyObjects[i] = node;
  }

  if (withGraphics) {
    SetFogEnabled(0);
    SetFog(0xFFFFFFFFu, 2.0f, 4096.0f);
  }

  LogLine("start intro");
  // The main loop needs a root page: with a null one its first frame would ask to quit.
  RootPage = OpenIntroScreen(nullptr);
  if (RunMode == RUN_NORMAL) SyncMixPosition();

  // Another running copy is no failure: the user is warned and this copy starts all the same.
  if (AnotherInstanceFound) AddMessage("Warning : another instance of ZVR is running", &ColourPaleRed, -1);
  UpdateCursorClip();

  LogLine("end of initialisation");
  // The clock is set last, so the time spent loading does not count as part of the first frame.
  TotalTimeMs = 0;
  FrameStepMs = 0;
  NowMs = SysMilliseconds();
  PreviousFrameMs = NowMs;
  return 1;
}

// Runs only after StartUp has succeeded. Most steps are taken in every run mode, even where
// StartUp left out the matching stage: CloseSound and FreeHelmetModel are called on a host that
// has neither sound nor helmet, so such functions must cope with something that was never started.
void ShutDown() {
  LogLine("shutting down");
  // A session still running (the program was told to quit by a signal or
  // its window) ends as a switch-off would: its status file goes with it.
  if (MultiplayerActive) StopMultiplayer();
  SysDeleteFile("data\\spr\\temp_spr.spr");
  SysDeleteFile("data\\mpr\\temp_mpr.mpr");
  InSimShutdown();

  LogLine("free objects");
  FreeBodyObjects();

  LogLine("free languages");
  FreeLanguageFile();

  LogLine("free controllers");
  StopControllers();

  LogLine("clear light map");
  DestroyWorldLightMap();

  LogLine("close sound");
  CloseSound();

  // StopControllers does not touch the head tracker, so it is unloaded here, and only if it is
  // running.
  if (HeadTrackerState == TRACKER_RUNNING) {
    LogLine("close TrackIR");
    UnloadHeadTracker();
  }

  LogLine("free humans");
  HumanSystem::Free(&Humans);
  LogLine("free font");
  FreeFont();
  LogLine("free helmet");
  FreeHelmetModel();

  // A master report worker still connecting ends first: it holds the link.
  EndMasterReportThread();
  LogLine("save bans");
  SaveBans();
  LogLine("free host list");
  ClearHostList();

  // The pages go while the graphics live: they free their own materials
  // (a lesson's picture), and a lesson gives back the player's settings
  // before they are saved.
  FreeRootPage(RootPage);
  // Cleared so that nothing after this point can reach the freed pages.
  RootPage = nullptr;

  LogLine("kill graphics");
  // Comes after the body models, humans, font, helmet and pages have been freed, and must stay
  // behind them.
  ResetGraphics();

  LogLine("save calibrations");
  SaveCalibration();

  LogLine("free mouse");
  ReleaseCursorClip();

  LogLine("save config");
  SaveAllSettings();

  DestroyMainWindow();
  FreeSkinDownloadLocks();
  LogLine("EXIT");
}

// Returns 1 when start-up failed and 0 after a normal run. The instance lock is released on both
// ways out, and after a normal run only once ShutDown has saved the settings, so the files are
// written while this copy still holds it.
int WinMain(const char* commandLine, int showCommand) {
  SysInstallQuitSignals();
  if (!StartUp(commandLine, showCommand)) {
    SysReleaseInstanceLock();
    return 1;
  }
  RunMainLoop();
  ShutDown();
  SysReleaseInstanceLock();
  return 0;
}
