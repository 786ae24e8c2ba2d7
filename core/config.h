// The settings of cfg.txt: one global block, each subsystem reading its own
// values. LoadConfig sets the defaults and reads the file; SaveConfig writes
// every key back in table order. A field is named after its key in lower
// camel case ("Game IP " is gameIp, "FF Steps " ffSteps).
#pragma once
#include <cstdint>

struct ConfigBlock {
  // General display
  char version[8];
  int startWindowed;
  int firstTime;
  // Display and detail
  int minSleep;          // "Min Sleep " 1..20 ms
  int minFrameTime;      // "Min Frame Time " 10..100 ms
  int gameLimitFps;      // "Game Limit FPS "
  float userLod;         // "User LOD "
  int widthAffectsLod;   // "Width Affects LOD "
  int screenInfo[4];     // "Screen Info ": 16-bit flag, refresh, width, height
  int functionKeyModes[4][4];  // "INFO_F9 " .. "INFO_F12 "
  int screenOptions;     // "Screen Options ": bit 0x100 clip windowed, 0x200 clip full screen
  int useHvs;            // "Use HVS "
  int zbdSelect;         // "ZBD Select "
  int useHaze;           // "Use Haze "
  int verticalSync;      // "Vertical Sync "
  int adapterSelect;     // "Adapter Select "
  int ground[3];         // "Ground "
  int skyHigh[3];        // "Sky High "
  int skyLow[3];         // "Sky Low "
  float driverFov;       // "Driver FOV "
  float editorFov;       // "Editor FOV "
  int wideView;          // "Wide View "
  // Sound
  float volMusic;        // "Vol Music " level 0..20
  float volCar;          // "Vol Car " level 0..20
  int musicChannel;      // "Music Channel ": channel while racing and in replays, -1 none
  int musicSetup;        // "Music Setup ": music on the menu screens
  int musicGame;         // "Music Game ": music while racing
  int musicReplay;       // "Music Replay ": music during replay playback
  // Player and language
  char translation[32];  // "Translation ": empty means English
  char playerName[24];   // "Player Name "
  char musicPath[128];   // "Music Path "
  // Network
  char gameIp[16];       // "Game IP "
  int gamePort;          // "Game Port "
  char gameName[32];     // "Game Name "
  char gamePass[16];     // "Game Pass "
  int mpRules;           // "MP Rules ": allowed cars
  int edCharSize;        // "Ed Char Size "
  int windowedLink;      // "Windowed Link "
  // Drawing
  int enableDither;      // "Enable Dither "
  float biasMip;         // "Bias Mip " -4..0, added to every stage's mip bias
  int enableMipFilter;   // "Enable Mip Filter "
  int halfTexRes;        // "Half Tex Res "
  int showNames;         // "Show Names " 0..2
  // Controllers (the assignments themselves live in ControlMap)
  int deadZoneOff;       // "Dead Zone Off "
  int ffDevice;          // "FF Device " 0..7: the force-feedback device that steers
  int ffShiftDevice;     // "FF Shift Device " 0..7: the force-feedback shifter
  int useFf;             // "Use FF "
  float combinedNonLinear;  // "Combined Non Linear " 0..1
};

extern ConfigBlock Config;
// "Selected Car ": the selected car type's three-letter code (first byte 0
// while none). Kept as a global of its own: Tunebench finds it by its symbol
// and reads its three bytes from outside.
extern char SelectedCar[4];
extern float FovTangent;
extern float EditorFovTangent;

void SetConfigDefaults();
void LoadConfig();
// Writes cfg.txt (through a temporary file, renamed over the old one).
// 1 on success.
int SaveConfig();
// FovTangent = 2 tan(FOV / 2) of "Wide FOV " in the wide view, else "Driver FOV ".
void UpdateFovTangent();
