// The settings of cfg.txt: one global block, each subsystem reading its own
// values. LoadConfig sets the defaults and reads the file; SaveConfig writes
// every key back in table order. A field is named after its key in lower
// camel case ("Game IP " is gameIp, "FF Steps " ffSteps). The control keys
// live in ControlMap, "Ply Name " in LocalPlayer and "Selected Car " in
// SelectedCar.
#pragma once
#include <cstdint>
#include <cstdio>

constexpr int NUM_CONFIG_KEYS = 235;

struct ConfigBlock {
  // General display
  char version[8];        // "Version ": written as the program's version
  int startWindowed;
  int firstTime;
  int showFps;            // 0..2
  int customTextures;
  int allowDrop;
  int screenClear;        // 0..2
  int mirrorMode;         // 0 off, 1 real, 2 virtual
  int clocksInternal;     // 0..2
  int clocksExternal;
  int carColour;          // kept in the file only
  // Controls (the axes, inverts and pedal mode are in ControlMap)
  int controlType;        // 0 keyboard and mouse, 1 wheel
  int steerKb;            // 0..2
  float thrBrkRate;       // 2..6
  float kbSteerRate;
  float kbReturnRate;
  float kbFastMul;
  float kbSlowMul;
  float kbLimitMul;
  int updatePath;
  int ffSteps;            // 16..256
  int deadZoneOff;
  int buttonClutch;
  int buttonHandbrake;
  int ffDevice;           // 0..7
  int ffShiftDevice;      // 0..7
  int useFf;
  float ffStrength;       // 0..200
  // Pit strategy, bytes as the pit packets carry them
  uint8_t fuelStart;      // 5..100 %
  uint8_t fuelPit;        // 5..100 %
  uint8_t tyreLimit;      // 0..90 %
  uint8_t strategy;       // 0..100
  // Multiplayer drawing, views and detail
  int mpSpeedupOpt;
  int autoGetSkins;
  int instantLook;
  int steerLook;          // 0..3
  float steerLookAmount;
  float steerLookReduce;
  float vpgTilt;
  float vpgRight;
  float vpgForward;
  float vpgVertical;
  float cameraDelay;
  float mpDrawDist;       // metres
  float dynamicLod;
  float rubberLay;
  float rubberDark;
  float biasMip;          // -4..0
  float sunIntensity;
  float userLod;          // 0.25..1
  float mirrorLod;
  float smokeLod;
  // Screen mode, editors and option sets
  int screenInfo[4];      // 16-bit flag, highest refresh rate, width, height
  int trackEdSpeed;       // 16.16 m/s
  int modelEdSpeed;       // kept in the file only
  int editorOptions;      // bit set
  int screenOptions;      // bit 0x100 clip windowed, 0x200 clip full screen
  // Colours: red, green, blue
  uint8_t sunColour[3];
  uint8_t skyHigh[3];
  uint8_t skyLow[3];
  uint8_t ground[3];
  uint8_t background[3];
  uint8_t backTexture[3];
  uint8_t splitText[3];
  uint8_t clockText[3];
  uint8_t clockNeedle[3];
  // Field of view and placement
  int rgbType;            // 1: 16-bit pixels 5-5-5, else 5-6-5
  float driverFov;        // degrees
  float wideFov;
  float editorFov;
  float editorSoft;       // seconds
  float viewHeight;
  float viewAngle;        // radians
  float viewDistance;
  // Player choices
  char mapName[32];
  char setupName[16];
  char coloursName[16];
  // Network (passwords as typed: the host compares them and sends them)
  int port80;
  int autoKick;           // 0 no, 1 yes, 2 ban, 3 spectate
  int addressName;        // join by "Server Name " rather than by address
  char serverIp[16];
  char serverName[32];
  char serverPort[8];
  char serverPass[16];
  char gameName[32];
  char gameIp[16];
  char gamePort[8];
  char gamePass[16];
  char gameAdmin[16];
  char translation[32];   // language name; empty means English
  char findUser[24];
  char onlineName[24];    // the player's user name on the master server
  char onlinePass[16];    // and its password (sent only as a seeded hash)
  char uploadBandwidth[8];
  char masterAddress[64]; // the master server, host[:port]; empty: none
  char skinAddress[64];   // the skin server, host[:port] (port 80 when none)
  char skinHost[64];      // the Host its requests name; empty: from the address
  char musicPath[32];
  int setupIndex;         // -1 a named setup
  int coloursIndex;       // -1 a named colour scheme
  int defaultLighting;    // 0..15
  // Steering response
  float combinedNonLinear;
  float wheelTurn;        // degrees of wheel rotation
  float turnCompensation;
  float mouseNonLinear;
  float steerSmooth;
  float speedSteerReductionWm;
  float halfReduceSpeedWm;   // m/s
  float speedSteerReductionKb;
  float halfReduceSpeedKb;   // m/s
  // "INFO_F9 " .. "INFO_F12 ": like screenInfo
  int functionKeyModes[4][4];
  // Race display
  int disableAnimView;
  int driverPosView;
  int showNames;          // 0..2
  int internalShow;       // 0..2
  int checkpointText;     // 0..2
  int shiftIndicator;     // 0..2
  int digitalSpeedo;
  int virtualPedals;
  int smallMap;
  int raceStart;          // 0 fixed, 1 finish, 2 reverse, 3 random
  int skillLevel;         // 0..4
  int blobSize;           // kept in the file only
  int windowedLink;
  int lowResWheels;       // 0..2
  int noTrees;            // 0..2
  int noFlags;            // 0..2
  int noRubber;           // 0..2
  // Sound
  float volMusic;         // 0..20
  float volCar;           // 0..20
  float echoBoost;
  float skidBoost;
  float windBoost;
  float soundLag;         // seconds
  float msgTextSize;
  float carShine;
  int musicChannel;
  // Graphics and timing
  int enableDither;
  int enableMipFilter;
  int shadowMode;         // 0..2
  int widthAffectsLod;
  int useTrackLod;
  int verticalSync;
  int lagPrevent;
  int minFrameTime;       // 10..100 ms
  int gameLimitFps;
  int minSleep;           // 1..20 ms
  int halfTexRes;
  // Other options
  int logMessages;
  int dedicatedHost;
  int aiUsePlySetup;
  int aiUsePlyColours;
  int musicSetup;
  int musicGame;
  int musicReplay;
  int sprAutoSave;        // 0..2
  int mprAutoSave;        // 0..2
  int mprMessageBlock;    // 0..2
  int milesKm;
  int psiBar;
  int options;            // last options page 1..10
  int edCharSize;
  // Multiplayer host and search
  int maxConns;           // connections of a host, the host included
  int modemType;          // 0..3
  int packsPerSec;        // 3..6
  int carsInRace;         // 1..24
  int carsPerGuest;       // 0..3
  int carsPerHost;        // 0..3
  int minSkill;           // kept in the file only
  int mpRules;            // allowed cars (CarMask)
  int mpFlags;            // 0x1 voting, 0x2 car selection, 0x20 mid-race join, 0x40 pit stop
  int searchFlags;
  int carsY;              // host-list filter: cars wanted (CarMask)
  int carsN;              // host-list filter: cars not wanted (CarMask)
  int connToMaster;       // 0 no, 1 yes, 2 hidden
  // OutSim
  int outSimMode;         // 0..2 (3 only while an external controller set it)
  int outSimDelay;        // 1..100 frames
  char outSimIp[16];
  char outSimPort[8];
  int outSimId;
};

extern ConfigBlock Config;

// Settings of cfg.txt that other subsystems keep in their own records (the
// controllers' axes, inversions and pedal mode, the digital controls), and
// what the settings do to those subsystems. The
// program links them before it reads cfg.txt (LinkSettings); a key whose
// record is not linked is neither read nor written.
struct SettingsLinks {
  int32_t* axes;          // [analogue function] axis slot
  int32_t* invert;        // [analogue function] 0 or 1
  int32_t* pedalMode;
  int32_t* buttons;       // [digital control] button slot
  int32_t* keys;          // [digital control] virtual-key code
  void (*setDefaults)();  // the linked records' defaults, with the settings'
  void (*applyLoaded)();  // passes the loaded settings on (volumes)
};
extern SettingsLinks SettingsLink;
// "Game Port " as a number: -1 unless it is 1 to 5 digits of at most 65535.
int GamePortNumber();
// Sets "Game Port " from a number.
void SetGamePort(int port);
// "Selected Car ": the display name of the selected car type, whose first
// three bytes are the type's code (first byte 0 while none). Kept as a global
// of its own: Tunebench finds it by its symbol and reads those three bytes
// from outside.
extern char SelectedCar[32];
extern float FovTangent;         // 2 tan(fov / 2) of the driver's view
extern float EditorFovTangent;   // the same of the layout editor's view

// Values worked out from the settings and the device (read by the render
// engine).
typedef uint32_t (*PackColourFunction)(int r, int g, int b);
typedef uint16_t (*PackColour16Function)(int r, int g, int b);
extern PackColourFunction PackColour;
extern PackColour16Function PackColour16;
extern int MaxTextureSize;        // largest texture side
extern int Use2xTex;              // the modulate-2x texture mode may be used
extern int UseMultiTexture;       // more than one texture at a time
extern int TextureUseDdsFolder;   // compressed copies are kept in data\dds
extern int TextureCompress;       // DXT1 and DXT3 textures can be made
extern int DynamicTextures;       // the adapter offers dynamic textures
extern int ShadowTextureSize;     // 32 for "Shadow Mode " 1, else 64

// Sets every default and reads cfg.txt, then works out the values that follow
// from it (and the language from the user's locale when none is set).
void LoadConfig();
// Writes every key in order; 1 on success. The file holds passwords: it is
// created readable by its owner only. A failed save writes nothing.
int SaveConfig();
// The defaults of every key, the control map and the values LoadConfig sets
// besides the keys.
void SetConfigDefaults();
void ResetPitStrategy();
// 2 tan(fov / 2) of a field of view of that many degrees.
float FovTangentOf(float degrees);
// An external controller sets "MP Speedup Opt " for a while: the value from
// before its first change is the one SaveConfig keeps.
void SetMpSpeedupFromController(int value);
// A run mode sets an integer setting for its own run only ("Start Windowed "
// for a dedicated host): SaveConfig writes the user's value back for it while
// it still holds the forced one. LoadConfig forgets every such setting.
void ForceSettingForRun(int* setting, int value);

// The key matching of cfg.txt: the index of the first key whose full text
// ends the window, or NUM_CONFIG_KEYS when none does.
int MatchConfigKey(const char* window, int length);
// The value readers of the settings files (cfg.txt and card_cfg.txt).
// Numbers are clamped to minimum..maximum (minimum > maximum: no range); when
// no number follows, the previous value is clamped and kept. 1 when a number
// was read.
int ReadConfigInt(FILE* file, int* value, int minimum, int maximum);
int ReadConfigFloat(FILE* file, float* value, float minimum, float maximum);
// One line without its line end, at most size - 1 characters (the rest of
// the line is passed over); the buffer is cleared first. 0 at the end of the
// file with nothing read.
int ReadConfigLine(FILE* file, char* buffer, int size);
// A text value: up to the line end, end of file or a zero byte, at most
// size - 1 characters, the rest of the line passed over.
void ReadConfigText(FILE* file, char* buffer, int size);
