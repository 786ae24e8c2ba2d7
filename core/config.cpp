/*
 * Moves the program's settings between cfg.txt and memory through the single table Keys, which
 * gives each key's text, kind, address and range. LoadConfig sets the defaults, finds keys with
 * MatchConfigKey, lets ReadValue parse and clamp what follows, and then derives values such as the
 * view tangents. SaveConfig walks the same table with AppendValue and writes the file in one go.
 * Some values live in records reached through SettingsLink, which must be linked before loading or
 * their keys are skipped. Values changed just for this run are tracked so that saving writes the
 * user's own.
 */
#include "core/config.h"

#include <cctype>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <strings.h>

#include "core/app.h"
#include "core/cartables.h"
#include "core/colourtext.h"
#include "core/controlnumbers.h"
#include "core/log.h"
#include "core/profile.h"
#include "core/texts.h"
#include "core/colours.h"
#include "platform/files.h"
#include "platform/process.h"

ConfigBlock Config;
SettingsLinks SettingsLink;
char SelectedCar[32];
float FovTangent;
float EditorFovTangent;

// LoadConfig assigns both pointers again. PackColour16 follows the "RGB Type " key: 1 chooses the
// 555 packing, 0 the 565 one.
PackColourFunction PackColour = PackColourXRGB;
PackColour16Function PackColour16 = PackColour565;
int MaxTextureSize = 4096;
int Use2xTex = 1;
int UseMultiTexture = 1;
int TextureUseDdsFolder = 1;
int TextureCompress = 0;
int DynamicTextures = 0;
int ShadowTextureSize = 64;

// The port is kept as text, so it is checked here on each call. Empty text, more than five
// characters, a character that is no digit or a number above 65535 gives -1: "63392" gives 63392,
// "70000" gives -1. strnlen keeps the scan inside the field even without a terminator.
int GamePortNumber() {
  size_t n = strnlen(Config.gamePort, sizeof Config.gamePort);
  if (n == 0 || n > 5) return -1;
  long value = 0;
  for (size_t i = 0; i < n; ++i) {
    if (Config.gamePort[i] < '0' || Config.gamePort[i] > '9') return -1;
    value = value * 10 + (Config.gamePort[i] - '0');
  }
  return value <= 65535 ? (int)value : -1;
}

namespace {

// AppendValue writes this text in place of Config.version, and LoadConfig compares the file's
// version with it. Changing it therefore makes the next load treat an existing file as one of
// another version.
const char PROGRAM_VERSION[] = "0.5P5";
// The track the settings name until the player picks another.
const char DEFAULT_TRACK_NAME[] = "Ashgrove";

// The configured "MP Speedup Opt " while an external controller has changed
// it; -1 when none has.
int MpSpeedupConfigured = -1;

// The settings a run mode forced for this run: where each lives, the user's
// value and the forced one.
struct ForcedSetting {
  // Compared by address with the value pointer of a key, so it must point at the very field that
  // Keys names.
  const int* setting;
  int userValue;
  int forcedValue;
};
// Room for four different settings; forcing one of them again reuses its entry.
ForcedSetting ForcedSettings[4];
int ForcedSettingCount = 0;

// The order matters: IsBound takes the kinds before K_CONTROL as stored in plain variables that
// are always there. A new kind of that sort belongs before K_CONTROL, one that depends on
// SettingsLink after it.
enum KeyKind {
  K_INT,      // "%d", clamped
  K_BYTE,     // a byte field, "%d", clamped
  K_FLOAT,    // "%f", clamped; written with `decimals` decimals
  K_TEXT,     // up to the line end
  K_NAME,     // a text without the characters file names cannot hold
  K_RGB,      // three bytes "%d %d %d"
  K_INT4,     // four integers "%d %d %d %d"
  K_CONTROL,  // button slot and key code of a digital control
  // Kept in other subsystems' records, reached through SettingsLink:
  K_AXIS,         // a controller axis of the control function `size`, "%d", clamped
  K_INVERT,       // the inversion of the control function `size`, "%d", clamped
  K_PEDALS,       // the pedal mode, "%d", clamped
};

struct ConfigKey {
  const char* key;   // always ends in one blank
  KeyKind kind;
  void* value;
  float low, high;   // range; low > high: none
  int size;          // texts: field size; floats: decimals written; controls: control number
};

// A lower bound above the upper one stands for no range, which is what HasRange tests. ReadValue
// passes 1 and 0 to ReadConfigInt for the same purpose.
constexpr float NO_LOW = 1, NO_HIGH = 0;  // no range

// The macros store addresses inside Config, so reading and writing a key work on the live field
// and need no code of their own. KEY_FLOAT fixes two decimals for the file; KEY_FLOATD takes the
// number as its last argument.
#define KEY_INT(k, f, lo, hi) {k, K_INT, &Config.f, lo, hi, 0}
#define KEY_INTN(k, f) {k, K_INT, &Config.f, NO_LOW, NO_HIGH, 0}
#define KEY_BYTE(k, f, lo, hi) {k, K_BYTE, &Config.f, lo, hi, 0}
#define KEY_FLOAT(k, f, lo, hi) {k, K_FLOAT, &Config.f, lo, hi, 2}
#define KEY_FLOATD(k, f, lo, hi, d) {k, K_FLOAT, &Config.f, lo, hi, d}
// The size comes from the field itself, so resizing a field carries through to reading and
// writing. ReadValue passes the text through a 64-byte buffer, which sets the upper limit for such
// a field.
#define KEY_TEXT(k, f) {k, K_TEXT, Config.f, NO_LOW, NO_HIGH, (int)sizeof Config.f}
#define KEY_NAME(k, f) {k, K_NAME, Config.f, NO_LOW, NO_HIGH, (int)sizeof Config.f}
#define KEY_RGB(k, f) {k, K_RGB, Config.f, NO_LOW, NO_HIGH, 0}
// The last entry is the index of the control function, not a size, and the address stays null
// until Resolved fills it in from SettingsLink.
#define KEY_AXIS(k, i) {k, K_AXIS, nullptr, -3, 63, i}
#define KEY_INVERT(k, i) {k, K_INVERT, nullptr, 0, 1, i}
#define KEY_CONTROL(k, i) {k, K_CONTROL, nullptr, NO_LOW, NO_HIGH, i}

// The keys in file order.
const ConfigKey Keys[] = {
    // General display
    KEY_TEXT("Version ", version),
    KEY_INT("Start Windowed ", startWindowed, 0, 1),
    KEY_INT("First Time ", firstTime, 0, 1),
    KEY_INT("Show FPS ", showFps, 0, 2),
    KEY_INT("Custom Textures ", customTextures, 0, 1),
    KEY_INT("Allow Drop ", allowDrop, 0, 1),
    KEY_INT("Screen Clear ", screenClear, 0, 2),
    KEY_INT("Mirror Mode ", mirrorMode, 0, 2),
    KEY_INT("Clocks Internal ", clocksInternal, 0, 2),
    KEY_INT("Clocks External ", clocksExternal, 0, 1),
    KEY_INT("Car Colour ", carColour, 0, 255),
    // Controls
    KEY_INT("Control Type ", controlType, 0, 1),
    KEY_INT("Steer KB ", steerKb, 0, 2),
    KEY_FLOAT("Thr Brk Rate ", thrBrkRate, 2, 6),
    KEY_FLOAT("KB Steer Rate ", kbSteerRate, 0, 1),
    KEY_FLOAT("KB Return Rate ", kbReturnRate, 0, 1),
    KEY_FLOAT("KB Fast Mul ", kbFastMul, 1, 3),
    KEY_FLOAT("KB Slow Mul ", kbSlowMul, 0, 1),
    KEY_FLOAT("KB Limit Mul ", kbLimitMul, 0.4f, 1.2f),
    KEY_INT("Update Path ", updatePath, 0, 2),
    KEY_INT("FF Steps ", ffSteps, 16, 256),
    KEY_INT("Dead Zone Off ", deadZoneOff, 0, 1),
    {"Dual Axis ", K_PEDALS, nullptr, 0, 2, 0},
    KEY_INT("Button Clutch ", buttonClutch, 0, 1),
    KEY_INT("Button Handbrake ", buttonHandbrake, 0, 1),
    KEY_INT("FF Device ", ffDevice, 0, 7),
    KEY_INT("FF Shift Device ", ffShiftDevice, 0, 7),
    KEY_INT("Use FF ", useFf, 0, 1),
    KEY_AXIS("STR Axis ", FUNCTION_STEER),
    KEY_AXIS("CMB Axis ", FUNCTION_COMBINED),
    KEY_AXIS("THR Axis ", FUNCTION_THROTTLE),
    KEY_AXIS("BRK Axis ", FUNCTION_BRAKE),
    KEY_AXIS("LOOK Axis ", FUNCTION_LOOK_HEADING),
    KEY_AXIS("LOOK P Axis ", FUNCTION_LOOK_PITCH),
    KEY_AXIS("LOOK R Axis ", FUNCTION_LOOK_ROLL),
    KEY_AXIS("CLUTCH Axis ", FUNCTION_CLUTCH),
    KEY_AXIS("HANDBRAKE Axis ", FUNCTION_HANDBRAKE),
    KEY_AXIS("SHIFT X Axis ", FUNCTION_SHIFTER_X),
    KEY_AXIS("SHIFT Y Axis ", FUNCTION_SHIFTER_Y),
    KEY_INVERT("STR Invert ", FUNCTION_STEER),
    KEY_INVERT("CMB Invert ", FUNCTION_COMBINED),
    KEY_INVERT("THR Invert ", FUNCTION_THROTTLE),
    KEY_INVERT("BRK Invert ", FUNCTION_BRAKE),
    KEY_INVERT("LOOK Invert ", FUNCTION_LOOK_HEADING),
    KEY_INVERT("LOOK P Invert ", FUNCTION_LOOK_PITCH),
    KEY_INVERT("LOOK R Invert ", FUNCTION_LOOK_ROLL),
    KEY_INVERT("CLUTCH Invert ", FUNCTION_CLUTCH),
    KEY_INVERT("HANDBRAKE Invert ", FUNCTION_HANDBRAKE),
    KEY_INVERT("SHIFT X Invert ", FUNCTION_SHIFTER_X),
    KEY_INVERT("SHIFT Y Invert ", FUNCTION_SHIFTER_Y),
    KEY_FLOAT("FF Strength ", ffStrength, 0, 200),
    // Pit strategy
    KEY_BYTE("Fuel Start ", fuelStart, 5, 100),
    KEY_BYTE("Fuel Pit ", fuelPit, 5, 100),
    KEY_BYTE("Tyre Limit ", tyreLimit, 0, 90),
    KEY_BYTE("Strategy ", strategy, 0, 100),
    // Multiplayer drawing, views and detail
    KEY_INT("MP Speedup Opt ", mpSpeedupOpt, 0, 1),
    KEY_INT("Auto Get Skins ", autoGetSkins, 0, 1),
    KEY_INT("Instant Look ", instantLook, 0, 1),
    KEY_INT("Steer Look ", steerLook, 0, 3),
    KEY_FLOAT("Steer Look Amount ", steerLookAmount, 0, 2),
    KEY_FLOAT("Steer Look Reduce ", steerLookReduce, 0, 1),
    KEY_FLOAT("VPG Tilt ", vpgTilt, 0, 2),
    KEY_FLOATD("VPG Right ", vpgRight, 0, 0.1f, 3),
    KEY_FLOATD("VPG Forward ", vpgForward, 0, 0.1f, 3),
    KEY_FLOATD("VPG Vertical ", vpgVertical, 0, 0.1f, 3),
    KEY_FLOAT("Camera Delay ", cameraDelay, 0, 2),
    KEY_FLOAT("MP Draw Dist ", mpDrawDist, 80, 240),
    KEY_FLOAT("Dynamic Lod ", dynamicLod, 0, 1),
    KEY_FLOAT("Rubber Lay ", rubberLay, 0, 1),
    KEY_FLOAT("Rubber Dark ", rubberDark, NO_LOW, NO_HIGH),
    KEY_FLOAT("Bias Mip ", biasMip, -4, 0),
    KEY_FLOAT("Sun Intensity ", sunIntensity, NO_LOW, NO_HIGH),
    // The detail sliders show two decimals: the file keeps what they show.
    KEY_FLOAT("User LOD ", userLod, 0.25f, 1),
    KEY_FLOAT("Mirror LOD ", mirrorLod, 0.1f, 0.3f),
    KEY_FLOAT("Smoke LOD ", smokeLod, 0.25f, 1),
    // Screen mode, editors and option sets
    {"Screen Info ", K_INT4, Config.screenInfo, NO_LOW, NO_HIGH, 0},
    KEY_INTN("TrackEd Speed ", trackEdSpeed),
    KEY_INTN("ModelEd Speed ", modelEdSpeed),
    KEY_INTN("Editor Options ", editorOptions),
    KEY_INTN("Screen Options ", screenOptions),
    // Colours
    KEY_RGB("Sun Colour ", sunColour),
    KEY_RGB("Sky High ", skyHigh),
    KEY_RGB("Sky Low ", skyLow),
    KEY_RGB("Ground ", ground),
    KEY_RGB("Background ", background),
    KEY_RGB("Back Texture ", backTexture),
    KEY_RGB("Split Text ", splitText),
    KEY_RGB("Clock Text ", clockText),
    KEY_RGB("Clock Needle ", clockNeedle),
    // Field of view and placement
    KEY_INT("RGB Type ", rgbType, 0, 1),
    KEY_FLOAT("Driver FOV ", driverFov, 40, 120),
    KEY_FLOAT("Wide FOV ", wideFov, 40, 120),
    KEY_FLOAT("Editor FOV ", editorFov, 12, 120),
    KEY_FLOAT("Editor Soft ", editorSoft, 0.1f, 2.5f),
    KEY_FLOAT("View Height ", viewHeight, 0, 2.5f),
    KEY_FLOAT("View Angle ", viewAngle, 0, 3.14159265f / 4.0f),
    KEY_FLOAT("View Distance ", viewDistance, 0, 10),
    // Player choices
    {"Selected Car ", K_TEXT, SelectedCar, NO_LOW, NO_HIGH, (int)sizeof SelectedCar},
    KEY_TEXT("Map Name ", mapName),
    {"Ply Name ", K_NAME, LocalPlayer.name, NO_LOW, NO_HIGH, (int)sizeof LocalPlayer.name},
    KEY_NAME("Setup Name ", setupName),
    KEY_NAME("Colours Name ", coloursName),
    // Network
    KEY_INT("Port 80 ", port80, 0, 1),
    KEY_INT("Auto Kick ", autoKick, 0, 3),
    KEY_INT("Address Name ", addressName, 0, 1),
    KEY_TEXT("Server IP ", serverIp),
    KEY_TEXT("Server Name ", serverName),
    KEY_TEXT("Server Port ", serverPort),
    KEY_TEXT("Server Pass ", serverPass),
    KEY_TEXT("Game Name ", gameName),
    KEY_TEXT("Game IP ", gameIp),
    KEY_TEXT("Game Port ", gamePort),
    KEY_TEXT("Game Pass ", gamePass),
    KEY_TEXT("Game Admin ", gameAdmin),
    KEY_TEXT("Translation ", translation),
    KEY_TEXT("Find User ", findUser),
    KEY_TEXT("Online Name ", onlineName),
    KEY_TEXT("Online Pass ", onlinePass),
    KEY_TEXT("Upload Bandwidth ", uploadBandwidth),
    KEY_TEXT("Master Address ", masterAddress),
    KEY_TEXT("Skin Address ", skinAddress),
    KEY_TEXT("Skin Host ", skinHost),
    KEY_TEXT("Music Path ", musicPath),
    KEY_INT("Setup Index ", setupIndex, -1, 31),
    KEY_INT("Colours Index ", coloursIndex, -1, 31),
    KEY_INT("Default Lighting ", defaultLighting, 0, 15),
    // Steering response
    KEY_FLOAT("Combined Non Linear ", combinedNonLinear, 0, 1),
    KEY_FLOAT("Wheel Turn ", wheelTurn, 180, 900),
    KEY_FLOAT("Turn Compensation ", turnCompensation, 0, 1),
    KEY_FLOAT("Mouse Non Linear ", mouseNonLinear, 0, 1),
    KEY_FLOAT("Steer Smooth ", steerSmooth, 0, 0.9f),
    KEY_FLOAT("Speed Steer Reduction WM ", speedSteerReductionWm, 0, 1),
    KEY_FLOAT("Half Reduce Speed m/s WM ", halfReduceSpeedWm, 10, 200),
    KEY_FLOAT("Speed Steer Reduction KB ", speedSteerReductionKb, 0, 1),
    KEY_FLOAT("Half Reduce Speed m/s KB ", halfReduceSpeedKb, 10, 200),
    // Control assignments
    KEY_CONTROL("KAC_KBS_L ", 0),
    KEY_CONTROL("KAC_KBS_R ", 1),
    KEY_CONTROL("KAC_KBS_FAST ", 2),
    KEY_CONTROL("KAC_KBS_SLOW ", 3),
    KEY_CONTROL("KAC_ACCEL ", 4),
    KEY_CONTROL("KAC_BRAKE ", 5),
    KEY_CONTROL("KAC_LEFT ", 6),
    KEY_CONTROL("KAC_RIGHT ", 7),
    KEY_CONTROL("KAC_REAR ", 8),
    KEY_CONTROL("KAC_CH_UP ", 9),
    KEY_CONTROL("KAC_CH_DOWN ", 10),
    KEY_CONTROL("KAC_CLUTCH ", 11),
    KEY_CONTROL("KAC_HANDBRAKE ", 12),
    KEY_CONTROL("KAC_HORN ", 13),
    KEY_CONTROL("KAC_FLASH ", 14),
    KEY_CONTROL("KAC_RESET ", 15),
    KEY_CONTROL("KAC_PITSPEED ", 16),
    KEY_CONTROL("KAC_ZOOM_IN ", 17),
    KEY_CONTROL("KAC_ZOOM_OUT ", 18),
    KEY_CONTROL("KAC_REVERSE ", 19),
    KEY_CONTROL("KAC_G1 ", 20),
    KEY_CONTROL("KAC_G2 ", 21),
    KEY_CONTROL("KAC_G3 ", 22),
    KEY_CONTROL("KAC_G4 ", 23),
    KEY_CONTROL("KAC_G5 ", 24),
    KEY_CONTROL("KAC_G6 ", 25),
    KEY_CONTROL("KAC_G7 ", 26),
    // Function-key display modes
    {"INFO_F9 ", K_INT4, Config.functionKeyModes[0], NO_LOW, NO_HIGH, 0},
    {"INFO_F10 ", K_INT4, Config.functionKeyModes[1], NO_LOW, NO_HIGH, 0},
    {"INFO_F11 ", K_INT4, Config.functionKeyModes[2], NO_LOW, NO_HIGH, 0},
    {"INFO_F12 ", K_INT4, Config.functionKeyModes[3], NO_LOW, NO_HIGH, 0},
    // Race display
    KEY_INT("Disable Anim View ", disableAnimView, 0, 1),
    KEY_INT("Driver Pos View ", driverPosView, 0, 1),
    KEY_INT("Show Names ", showNames, 0, 2),
    KEY_INT("Internal Show ", internalShow, 0, 2),
    KEY_INT("Checkpoint Text ", checkpointText, 0, 2),
    KEY_INT("Shift Indicator ", shiftIndicator, 0, 2),
    KEY_INT("Digital Speedo ", digitalSpeedo, 0, 1),
    KEY_INT("Virtual Pedals ", virtualPedals, 0, 1),
    KEY_INT("Small Map ", smallMap, 0, 1),
    KEY_INT("Race Start ", raceStart, 0, 3),
    KEY_INT("Skill Level ", skillLevel, 0, 4),
    KEY_INT("Blob Size ", blobSize, 2, 5),
    KEY_INT("Windowed Link ", windowedLink, 0, 1),
    KEY_INT("Low Res Wheels ", lowResWheels, 0, 2),
    KEY_INT("No Trees ", noTrees, 0, 2),
    KEY_INT("No Flags ", noFlags, 0, 2),
    KEY_INT("No Rubber ", noRubber, 0, 2),
    // Sound
    KEY_FLOAT("Vol Music ", volMusic, 0, 20),
    KEY_FLOAT("Vol Car ", volCar, 0, 20),
    KEY_FLOAT("Echo Boost ", echoBoost, 1, 3),
    KEY_FLOAT("Skid Boost ", skidBoost, 1, 3),
    KEY_FLOAT("Wind Boost ", windBoost, 1, 3),
    KEY_FLOAT("Sound Lag ", soundLag, 0.1f, 0.5f),
    // Its slider shows three decimals, and its default has three.
    KEY_FLOATD("Msg Text Size ", msgTextSize, 0.03f, 0.06f, 3),
    KEY_FLOAT("Car Shine ", carShine, 0, 1),
    KEY_INTN("Music Channel ", musicChannel),
    // Graphics and timing
    KEY_INT("Enable Dither ", enableDither, 0, 1),
    KEY_INT("Enable Mip Filter ", enableMipFilter, 0, 1),
    KEY_INT("Shadow Mode ", shadowMode, 0, 2),
    KEY_INT("Width Affects LOD ", widthAffectsLod, 0, 1),
    KEY_INT("Use Track LOD ", useTrackLod, 0, 1),
    KEY_INT("Vertical Sync ", verticalSync, 0, 1),
    KEY_INT("Lag Prevent ", lagPrevent, 0, 1),
    KEY_INT("Min Frame Time ", minFrameTime, 10, 100),
    KEY_INT("Game Limit FPS ", gameLimitFps, 0, 1),
    KEY_INT("Min Sleep ", minSleep, 1, 20),
    KEY_INT("Half Tex Res ", halfTexRes, 0, 1),
    // Other options
    KEY_INT("Log Messages ", logMessages, 0, 1),
    KEY_INT("Dedicated Host ", dedicatedHost, 0, 1),
    KEY_INT("AI Use Ply Setup ", aiUsePlySetup, 0, 1),
    KEY_INT("AI Use Ply Colours ", aiUsePlyColours, 0, 1),
    KEY_INT("Music Setup ", musicSetup, 0, 1),
    KEY_INT("Music Game ", musicGame, 0, 1),
    KEY_INT("Music Replay ", musicReplay, 0, 1),
    KEY_INT("SPR Auto Save ", sprAutoSave, 0, 2),
    KEY_INT("MPR Auto Save ", mprAutoSave, 0, 2),
    KEY_INT("MPR Message Block ", mprMessageBlock, 0, 2),
    KEY_INT("Miles KM ", milesKm, 0, 1),
    KEY_INT("PSI Bar ", psiBar, 0, 1),
    KEY_INT("Options ", options, 1, 10),
    KEY_INT("Ed Char Size ", edCharSize, 0, 3),
    // Multiplayer host and search
    KEY_INT("Max Conns ", maxConns, 2, 24),
    KEY_INT("Modem Type ", modemType, 0, 3),
    KEY_INT("Packs Per Sec ", packsPerSec, 3, 6),
    KEY_INT("Cars In Race ", carsInRace, 1, 24),
    KEY_INT("Cars Per Guest ", carsPerGuest, 0, 3),
    KEY_INT("Cars Per Host ", carsPerHost, 0, 3),
    KEY_INT("Min Skill ", minSkill, 0, 4),
    KEY_INTN("MP Rules ", mpRules),
    KEY_INT("MP Flags ", mpFlags, 0, 65535),
    KEY_INT("Search Flags ", searchFlags, 0, 65535),
    KEY_INTN("Cars Y ", carsY),
    KEY_INTN("Cars N ", carsN),
    KEY_INT("Conn To Master ", connToMaster, 0, 2),
    // OutSim
    KEY_INT("OutSim Mode ", outSimMode, 0, 2),
    KEY_INT("OutSim Delay ", outSimDelay, 1, 100),
    KEY_TEXT("OutSim IP ", outSimIp),
    KEY_TEXT("OutSim Port ", outSimPort),
    KEY_INT("OutSim ID ", outSimId, 0, 65535),
};
// The count also sizes FloatDefaults and is MatchConfigKey's answer for no match, so a new key
// needs NUM_CONFIG_KEYS raised with it.
static_assert(sizeof Keys / sizeof Keys[0] == NUM_CONFIG_KEYS, "every key of cfg.txt, once");

// Equal bounds still count as a range, one that allows a single value.
bool HasRange(float low, float high) { return low <= high; }

// The default of each float key, as the defaults were last set.
float FloatDefaults[NUM_CONFIG_KEYS];

// Reads an optionally signed decimal integer as "%d" does, saturating far
// outside the int range instead of overflowing. 0 when no number follows
// (the character that stopped it stays unread).
int ReadNumber(FILE* f, long long* out) {
  int c;
  // isspace covers line ends too, so a key with nothing behind it makes the search go on into the
  // next line. It stops at the first letter there, which is put back, so the next key is still
  // found whole.
  do c = getc(f);
  while (c != EOF && isspace(c));
  bool negative = false;
  // A sign is consumed for good, even when no digit follows it: just one character is sure to be
  // accepted back by ungetc, and that is the one after the sign.
  if (c == '+' || c == '-') {
    negative = c == '-';
    c = getc(f);
  }
  if (c == EOF || !isdigit(c)) {
    if (c != EOF) ungetc(c, f);
    return 0;
  }
  long long v = 0;
  while (c != EOF && isdigit(c)) {
    // Further digits are consumed but no longer added once v has reached 100000000000. v thus
    // stays below 1000000000000, far inside long long and still far outside int, so ClampInt turns
    // it into a limit and not into a wrapped number.
    if (v < 100000000000LL) v = v * 10 + (c - '0');
    c = getc(f);
  }
  if (c != EOF) ungetc(c, f);
  *out = negative ? -v : v;
  return 1;
}

// Reads a decimal number as "%f" reads it: an optional sign, digits with an
// optional fraction, an optional exponent ("1e2" is 100). 0 when none follows
// or when it is no finite float (an overflowing 40-digit number): such a
// value counts as no number. An exponent mark without digits ends the number
// before it. Every digit of the number is consumed, however many there are.
int ReadDecimal(FILE* f, float* out) {
  const size_t MAX_TEXT = 1024;  // longer numbers are no float worth keeping
  std::string text;
  bool tooLong = false;
  // Beyond the limit take stores nothing more but is still called for each character, so the whole
  // number leaves the stream and its tail cannot be read as other text.
  auto take = [&](int ch) {
    if (text.size() < MAX_TEXT) text += (char)ch;
    else tooLong = true;
  };
  int c;
  do c = getc(f);
  while (c != EOF && isspace(c));
  if (c == '+' || c == '-') {
    take(c);
    c = getc(f);
  }
  // Set by digits on either side of the point: ".5" and "5." are numbers, "." alone is not.
  bool digits = false;
  for (; c != EOF && isdigit(c); c = getc(f)) {
    take(c);
    digits = true;
  }
  if (c == '.') {
    take(c);
    for (c = getc(f); c != EOF && isdigit(c); c = getc(f)) {
      take(c);
      digits = true;
    }
  }
  if (digits && (c == 'e' || c == 'E')) {
    // The exponent is collected apart and joined to the number once it has a digit. With "2em" the
    // e is consumed, the m is put back and the value is 2.
    std::string exponent = "e";
    c = getc(f);
    if (c == '+' || c == '-') {
      exponent += (char)c;
      c = getc(f);
    }
    bool exponentDigits = false;
    for (; c != EOF && isdigit(c); c = getc(f)) {
      // An exponent of more than 15 characters with its sign makes the whole number count as none,
      // though its digits are still consumed.
      if (exponent.size() < 16) exponent += (char)c;
      else tooLong = true;
      exponentDigits = true;
    }
    if (exponentDigits) text += exponent;
  }
  if (c != EOF) ungetc(c, f);
  // On failure out is left untouched, and ReadConfigFloat relies on the return value to keep the
  // old setting.
  if (!digits || tooLong) return 0;
  // strtof here and snprintf in AppendValue use the decimal point of the C locale, so the numeric
  // locale must be one that writes a dot.
  float v = strtof(text.c_str(), nullptr);
  if (!std::isfinite(v)) return 0;
  *out = v;
  return 1;
}

// Takes the wide value so that the comparison comes before the narrowing: 300 with the range 0 to
// 255 gives 255, and 3000000000 without a range gives 2147483647. The bounds arrive as float,
// which holds whole numbers exactly up to 16777216; the largest bound in Keys is 65535.
int ClampInt(long long v, float low, float high) {
  if (HasRange(low, high)) {
    if (v < (long long)low) v = (long long)low;
    if (v > (long long)high) v = (long long)high;
  }
  if (v < INT32_MIN) v = INT32_MIN;
  if (v > INT32_MAX) v = INT32_MAX;
  return (int)v;
}

// Reads the characters of a text value; keepName drops those file names
// cannot hold. The rest of an over-long line is passed over so that it can
// never be taken for another key.
void ReadTextValue(FILE* f, char* buffer, int size, bool name) {
  // Clearing the field first supplies the terminator, since at most size - 1 characters are stored
  // after it.
  memset(buffer, 0, (size_t)size);
  int n = 0;
  int c;
  while ((c = getc(f)) != EOF && c != '\n' && c != '\r' && c != 0) {
    if (name && FileNameCharCode((char)c)) continue;
    if (n < size - 1) buffer[n++] = (char)c;
  }
  // The line end goes back into the stream and so reaches LoadConfig's window as an ordinary
  // character. A zero byte also ends the text, but it stays consumed.
  if (c == '\n' || c == '\r') ungetc(c, f);
}

// A code outside 0 to highest becomes -1 instead of being clamped, because clamping would turn it
// into a different, existing code. Without a number the old value stays and 0 is returned.
int ReadControlCode(FILE* f, int32_t* value, int highest) {
  long long v;
  if (!ReadNumber(f, &v)) return 0;
  *value = (v < 0 || v > highest) ? -1 : (int32_t)v;
  return 1;
}

// A key kept in another subsystem's record as the plain key it stands for;
// its value is null while the program has not linked that record.
ConfigKey Resolved(const ConfigKey& key) {
  // Works on a copy, so the table stays constant and a record may be linked later without any
  // change to it.
  ConfigKey k = key;
  switch (key.kind) {
    case K_AXIS:
    case K_INVERT: {
      int32_t* values = key.kind == K_AXIS ? SettingsLink.axes : SettingsLink.invert;
      k.kind = K_INT;
      // key.size selects the element for this control function. The null test has to come first,
      // because indexing a null array would give an address that no longer looks unlinked.
      k.value = values ? &values[key.size] : nullptr;
      k.size = 0;
      break;
    }
    case K_PEDALS:
      k.kind = K_INT;
      k.value = SettingsLink.pedalMode;
      break;
    default:
      break;
  }
  return k;
}

// False for a key whose record the program has not linked.
bool IsBound(const ConfigKey& key, const ConfigKey& resolved) {
  // Controls need both arrays, because each of their lines holds a button and a key code.
  if (key.kind == K_CONTROL) return SettingsLink.buttons && SettingsLink.keys;
  // The other linked kinds count as bound when Resolved found an address for them.
  return key.kind < K_CONTROL || resolved.value;
}

void ReadValue(FILE* f, const ConfigKey& key) {
  const ConfigKey k = Resolved(key);
  // Nothing is consumed for an unlinked key: its value then runs through LoadConfig's window like
  // any other text.
  if (!IsBound(key, k)) return;
  switch (k.kind) {
    case K_INT:
      ReadConfigInt(f, (int*)k.value, (int)k.low, (int)k.high);
      break;
    case K_BYTE: {
      uint8_t* p = (uint8_t*)k.value;
      // ReadConfigInt works on an int, so the byte goes through v. Starting from the current value
      // keeps it when no number follows, and the range of each byte key, 100 at most, makes the
      // cast back exact.
      int v = *p;
      ReadConfigInt(f, &v, (int)k.low, (int)k.high);
      *p = (uint8_t)v;
      break;
    }
    case K_FLOAT:
      ReadConfigFloat(f, (float*)k.value, k.low, k.high);
      break;
    case K_TEXT:
    case K_NAME: {
      // One buffer serves all text keys, so none of their fields may be larger than 64 bytes.
      // Reading into it first leaves the old text intact until it is clear whether it is to be
      // replaced.
      char text[64];
      ReadTextValue(f, text, k.size, k.kind == K_NAME);
      // An empty car or track choice keeps the one the program has.
      bool keep = text[0] == 0 && (k.value == SelectedCar || k.value == Config.mapName);
      // The full field is copied, zeros included, so nothing of a longer earlier text remains
      // behind the new one.
      if (!keep) memcpy(k.value, text, (size_t)k.size);
      break;
    }
    case K_RGB: {
      uint8_t* p = (uint8_t*)k.value;
      for (int i = 0; i < 3; ++i) {
        long long v;
        // The low eight bits are kept, not clamped: 256 becomes 0. A component without a number
        // keeps its value, so "10 20" changes red and green alone.
        if (ReadNumber(f, &v)) p[i] = (uint8_t)(v & 0xFF);
      }
      break;
    }
    case K_INT4: {
      int* p = (int*)k.value;
      // 1 as minimum and 0 as maximum means no range; a missing number leaves its element as it
      // was.
      for (int i = 0; i < 4; ++i) ReadConfigInt(f, &p[i], 1, 0);
      break;
    }
    case K_CONTROL:
      // Button first, then key code: the order in which AppendValue writes them.
      ReadControlCode(f, &SettingsLink.buttons[k.size], MAX_BUTTON_SLOT);
      ReadControlCode(f, &SettingsLink.keys[k.size], MAX_KEY_CODE);
      break;
    default:
      break;
  }
}

void AppendValue(std::string* out, const ConfigKey& key) {
  const ConfigKey k = Resolved(key);
  // A record the program has not linked leaves its key out.
  if (!IsBound(key, k)) return;
  // Sized for the longest value: a text of up to 63 characters, four integers in up to 48, or a
  // float with up to 39 digits before the point.
  char line[96];
  switch (k.kind) {
    case K_INT: {
      int v = *(const int*)k.value;
      // While a controller has changed the option, the file gets the value that was set before it
      // did.
      if (k.value == &Config.mpSpeedupOpt && MpSpeedupConfigured >= 0) v = MpSpeedupConfigured;
      // The user's value goes out just as long as the setting still holds the forced one. With 0
      // forced to 1, a 1 is saved as 0, while a 2 chosen since then is saved as 2.
      for (int i = 0; i < ForcedSettingCount; ++i)
        if (ForcedSettings[i].setting == k.value && ForcedSettings[i].forcedValue == v) v = ForcedSettings[i].userValue;
      // OutSim mode 3 exists only while the external controller that asked
      // for it runs.
      if (k.value == &Config.outSimMode && v == 3) v = 0;
      snprintf(line, sizeof line, "%d\n", v);
      break;
    }
    case K_BYTE:
      snprintf(line, sizeof line, "%d\n", *(const uint8_t*)k.value);
      break;
    case K_FLOAT: {
      // A value that is no finite number would never read back as one: the
      // file keeps the key's default instead.
      float v = *(const float*)k.value;
      // The position in Keys picks the default, so key must be a reference to the table element
      // itself. The copy k or a loop over copies would give a meaningless index.
      if (!std::isfinite(v)) v = FloatDefaults[&key - Keys];
      // k.size is the number of decimals here, so what is loaded next time is the rounded value:
      // 0.457 with two decimals returns as 0.46.
      snprintf(line, sizeof line, "%.*f\n", k.size, (double)v);
      break;
    }
    case K_TEXT:
    case K_NAME: {
      const char* text = (const char*)k.value;
      if (k.value == Config.version) text = PROGRAM_VERSION;
      // In memory an empty translation stands for English, while in the file an empty one makes
      // LoadConfig pick the language of the locale. Writing the name keeps the two apart.
      if (k.value == Config.translation && !text[0]) text = "English";
      // The precision stops the output at size - 1 characters, so it never runs past the field.
      snprintf(line, sizeof line, "%.*s\n", k.size - 1, text);
      break;
    }
    case K_RGB: {
      const uint8_t* p = (const uint8_t*)k.value;
      snprintf(line, sizeof line, "%d %d %d\n", p[0], p[1], p[2]);
      break;
    }
    case K_INT4: {
      const int* p = (const int*)k.value;
      snprintf(line, sizeof line, "%d %d %d %d\n", p[0], p[1], p[2], p[3]);
      break;
    }
    case K_CONTROL:
      snprintf(line, sizeof line, "%d %d\n", SettingsLink.buttons[k.size], SettingsLink.keys[k.size]);
      break;
    default:
      break;
  }
  *out += k.key;
  *out += line;
}

void SetRgb(uint8_t* p, int r, int g, int b) {
  p[0] = (uint8_t)r;
  p[1] = (uint8_t)g;
  p[2] = (uint8_t)b;
}

void SetFour(int* p, int a, int b, int c, int d) {
  p[0] = a;
  p[1] = b;
  p[2] = c;
  p[3] = d;
}

// The language of the user's locale, when the table names it.
void DefaultLanguage() {
  // Keeps the low ten bits, so identifiers that differ above them share one entry: 0x0409 and
  // 0x0809 both give 9. Without a match the translation stays empty, which means English.
  int id = SysUserLanguageId() & 0x3ff;
  for (const LanguageId& language : LanguageIdTable)
    if (language.id == id) CopyText(Config.translation, language.name, sizeof Config.translation);
}

}  // namespace

float FovTangentOf(float degrees) {
  const float pi = 3.14159265358979323846f;
  const float over360 = 1.0f / 360.0f;
  // Twice the tangent of half the angle, the width of the view at distance 1: 90 degrees gives 2
  // and 120 degrees about 3.46. The value grows without limit towards 180 degrees, and the ranges
  // of the field-of-view keys end at 120.
  return 2.0f * tanf(pi * over360 * degrees);
}

// Tests whether the window ends in a key, in table order, and takes the first hit. The order
// counts where one key is the tail of another: "Editor Options " also ends in "Options " and is
// recognised because it stands earlier in Keys. A new key that ends in an existing one must be
// placed before it.
int MatchConfigKey(const char* window, int length) {
  for (int i = 0; i < NUM_CONFIG_KEYS; ++i) {
    int n = (int)strlen(Keys[i].key);
    if (n <= length && memcmp(window + length - n, Keys[i].key, (size_t)n) == 0) return i;
  }
  return NUM_CONFIG_KEYS;
}

// The clamp applies even when no number was read, so the current value is then brought into range
// as well. The return value tells whether the file supplied the number.
int ReadConfigInt(FILE* file, int* value, int minimum, int maximum) {
  long long v;
  int read = ReadNumber(file, &v);
  *value = ClampInt(read ? v : *value, (float)minimum, (float)maximum);
  return read;
}

// Works like ReadConfigInt: the old value stands in for a missing number, and the result is
// clamped either way unless the bounds mean no range.
int ReadConfigFloat(FILE* file, float* value, float minimum, float maximum) {
  float v;
  int read = ReadDecimal(file, &v);
  float result = read ? v : *value;
  if (HasRange(minimum, maximum)) {
    if (result < minimum) result = minimum;
    if (result > maximum) result = maximum;
  }
  *value = result;
  return read;
}

// Unlike ReadConfigText this consumes the line end too. It returns 0 just when the file is already
// at its end; an empty line gives 1 and an empty buffer. Characters beyond size - 1 are read and
// dropped.
int ReadConfigLine(FILE* file, char* buffer, int size) {
  memset(buffer, 0, (size_t)size);
  int c = getc(file);
  if (c == EOF) return 0;
  int n = 0;
  while (c != EOF && c != '\n' && c != '\r') {
    if (n < size - 1) buffer[n++] = (char)c;
    c = getc(file);
  }
  if (c == '\r') {
    // A line may end in CR LF or in CR alone, so the character after the CR is looked at and put
    // back when it belongs to the next line.
    c = getc(file);
    if (c != '\n' && c != EOF) ungetc(c, file);
  }
  return 1;
}

void ReadConfigText(FILE* file, char* buffer, int size) { ReadTextValue(file, buffer, size, false); }

// SetConfigDefaults calls this too, so these values are also the defaults of the four pit strategy
// keys and must stay within their ranges, for example 5 to 100 for both fuel values.
void ResetPitStrategy() {
  Config.fuelStart = 50;
  Config.fuelPit = 50;
  Config.tyreLimit = 30;
  Config.strategy = 0;
}

// Clears the block and then sets what does not start at 0, so a field without a line below
// defaults to 0. SelectedCar and the player's name lie outside Config and are reset separately.
void SetConfigDefaults() {
  memset(&Config, 0, sizeof Config);
  // Lets the owner of the linked records reset them, since the table's axis, inversion, pedal and
  // control keys do not live in Config.
  if (SettingsLink.setDefaults) SettingsLink.setDefaults();
  CopyText(SelectedCar, CarNames[0], sizeof SelectedCar);
  memset(LocalPlayer.name, 0, sizeof LocalPlayer.name);
  // Values remembered for an earlier controller or run mode would otherwise replace the fresh
  // settings at the next save.
  MpSpeedupConfigured = -1;
  ForcedSettingCount = 0;

  ConfigBlock& c = Config;
  CopyText(c.version, PROGRAM_VERSION, sizeof c.version);
  // Each default should lie within the range of its key: a key missing from the file is never
  // clamped, and one without a number would have its default changed by the clamp.
  c.firstTime = 1;
  c.showFps = 1;
  c.allowDrop = 1;
  c.screenClear = 1;
  c.mirrorMode = 1;
  c.clocksInternal = 1;
  c.thrBrkRate = 4.0f;
  c.kbSteerRate = 0.4f;
  c.kbReturnRate = 0.2f;
  c.kbFastMul = 2.0f;
  c.kbSlowMul = 0.5f;
  c.kbLimitMul = 0.8f;
  c.updatePath = 2;
  c.ffSteps = 128;
  c.buttonClutch = 1;
  c.buttonHandbrake = 1;
  c.useFf = 1;
  c.ffStrength = 80.0f;
  ResetPitStrategy();
  c.mpSpeedupOpt = 1;
  c.autoGetSkins = 1;
  c.steerLookAmount = 1.0f;
  c.vpgTilt = 1.0f;
  c.vpgForward = 0.03f;
  c.vpgVertical = 0.03f;
  c.cameraDelay = 1.0f;
  c.mpDrawDist = 160.0f;
  c.dynamicLod = 0.5f;
  c.rubberLay = 0.6f;
  c.rubberDark = 0.8f;
  c.biasMip = -2.0f;
  c.sunIntensity = 1.0f;
  c.userLod = 1.0f;
  c.mirrorLod = 0.2f;
  c.smokeLod = 1.0f;
  SetFour(c.screenInfo, 1, 0, 1024, 768);
  c.trackEdSpeed = 131072;
  c.modelEdSpeed = 65536;
  c.editorOptions = 33;
  c.screenOptions = 6656;
  SetRgb(c.sunColour, 255, 255, 255);
  SetRgb(c.skyHigh, 150, 160, 200);
  SetRgb(c.skyLow, 210, 210, 180);
  SetRgb(c.ground, 100, 100, 100);
  SetRgb(c.background, 30, 30, 30);
  SetRgb(c.backTexture, 100, 100, 100);
  SetRgb(c.splitText, 200, 200, 200);
  SetRgb(c.clockText, 200, 200, 200);
  SetRgb(c.clockNeedle, 200, 16, 16);
  c.driverFov = 90.0f;
  c.wideFov = 120.0f;
  c.editorFov = 60.0f;
  c.editorSoft = 0.3f;
  c.viewHeight = 0.3f;
  c.viewAngle = 0.26f;
  c.viewDistance = 5.0f;
  CopyText(c.mapName, DEFAULT_TRACK_NAME, sizeof c.mapName);
  c.autoKick = 3;
  c.addressName = 1;
  CopyText(c.serverIp, "0.0.0.0", sizeof c.serverIp);
  CopyText(c.serverPort, "63392", sizeof c.serverPort);
  CopyText(c.gameIp, "auto", sizeof c.gameIp);
  CopyText(c.gamePort, "63392", sizeof c.gamePort);
  CopyText(c.uploadBandwidth, "128", sizeof c.uploadBandwidth);
  c.wheelTurn = 270.0f;
  c.turnCompensation = 1.0f;
  c.mouseNonLinear = 0.8f;
  c.halfReduceSpeedWm = 50.0f;
  c.speedSteerReductionKb = 1.0f;
  c.halfReduceSpeedKb = 50.0f;
  SetFour(c.functionKeyModes[0], 1, 0, 640, 480);
  SetFour(c.functionKeyModes[1], 1, 0, 800, 600);
  SetFour(c.functionKeyModes[2], 1, 0, 1024, 768);
  SetFour(c.functionKeyModes[3], 1, 0, 1280, 960);
  c.disableAnimView = 1;
  c.checkpointText = 1;
  c.shiftIndicator = 2;
  c.smallMap = 1;
  c.raceStart = 1;
  c.blobSize = 3;
  c.windowedLink = 1;
  c.lowResWheels = 1;
  c.noTrees = 1;
  c.noFlags = 1;
  c.noRubber = 1;
  c.volMusic = 10.0f;
  c.volCar = 10.0f;
  c.echoBoost = 2.0f;
  c.skidBoost = 2.0f;
  c.windBoost = 2.0f;
  c.soundLag = 0.2f;
  c.msgTextSize = 0.045f;
  c.carShine = 1.0f;
  c.musicChannel = 3;
  c.enableDither = 1;
  c.shadowMode = 2;
  c.widthAffectsLod = 1;
  c.useTrackLod = 1;
  c.lagPrevent = 1;
  c.minFrameTime = 10;
  c.gameLimitFps = 1;
  c.minSleep = 1;
  c.musicSetup = 1;
  c.sprAutoSave = 1;
  c.mprAutoSave = 1;
  c.options = 1;
  c.edCharSize = 1;
  c.maxConns = 5;
  c.packsPerSec = 4;
  c.carsInRace = 5;
  c.carsPerGuest = 1;
  c.carsPerHost = 1;
  // One bit for each of the 18 car types, 262143 in all.
  c.mpRules = (int)ALL_CARS_MASK;
  c.mpFlags = 35;
  c.connToMaster = 1;
  c.outSimDelay = 1;
  CopyText(c.outSimIp, "0.0.0.0", sizeof c.outSimIp);
  CopyText(c.outSimPort, "0", sizeof c.outSimPort);

  // Has to follow the assignments above, because it copies what the fields hold now. Float keys
  // all point straight into Config, so they need no resolving.
  for (int i = 0; i < NUM_CONFIG_KEYS; ++i)
    if (Keys[i].kind == K_FLOAT) FloatDefaults[i] = *(const float*)Keys[i].value;

  // Besides the keys.
  MaxTextureSize = 4096;
  // These are variables of their own, which clearing Config does not reach.
  Use2xTex = 1;
  UseMultiTexture = 1;
  TextureUseDdsFolder = 1;
  DisplayModeIndex = -1;
  for (int& i : FunctionKeyModeIndex) i = -1;
}

// Defaults come first, so a missing file or key leaves usable values. What is derived from the
// settings is worked out after the file has been read, and also when there is none.
void LoadConfig() {
  SetConfigDefaults();

  FILE* f = SysOpenFile("cfg.txt", "rb");
  if (f) {
    // The window holds the last 64 characters read outside values; a key is
    // recognised wherever it ends the window.
    char window[64];
    int length = 0;
    // Needed because Config.version already holds this program's version from the defaults:
    // without the flag a file lacking the key would pass for a current one.
    bool versionSeen = false;
    int c;
    while ((c = getc(f)) != EOF) {
      // Dropping one character at a time keeps the latest 64. The longest keys have 25 characters,
      // so a key is whole in the window when its last blank arrives.
      if (length == (int)sizeof window) {
        memmove(window, window + 1, sizeof window - 1);
        --length;
      }
      window[length++] = (char)c;
      int key = MatchConfigKey(window, length);
      if (key == NUM_CONFIG_KEYS) continue;
      // The value is read from the stream and never enters the window, so a player name that
      // contains the text of a key cannot set off that key. The window still ends in the key just
      // handled, but another character is added before the next test, so it does not match twice.
      ReadValue(f, Keys[key]);
      // The address identifies the key, which keeps this independent of its position in the table.
      if (Keys[key].value == Config.version) versionSeen = true;
    }
    fclose(f);
    // A file of another version may come from a set-up that never switched to
    // a window while connecting: go back to the safe choice.
    if (!versionSeen || strcasecmp(Config.version, PROGRAM_VERSION) != 0) Config.windowedLink = 1;
  }

  // The range of "User LOD " keeps the divisor between 0.25 and 1, so the scale lies between 1 and
  // 4.
  ScreenScale = 1.0f / Config.userLod;
  FovTangent = FovTangentOf(Config.driverFov);
  EditorFovTangent = FovTangentOf(Config.editorFov);
  // Reduces the setting to the form used in memory: "English" becomes empty, another name stays,
  // and no name at all takes the language of the locale. AppendValue turns the empty form back
  // into "English".
  if (Config.translation[0]) {
    if (strcasecmp(Config.translation, "English") == 0) Config.translation[0] = 0;
  } else {
    DefaultLanguage();
  }
  // Called after the reading, so the linked records already hold the values from the file.
  if (SettingsLink.applyLoaded) SettingsLink.applyLoaded();
  // Shadow mode 1 takes the smaller texture; modes 0 and 2 share the larger size.
  ShadowTextureSize = Config.shadowMode == 1 ? 32 : 64;
  PackColour = PackColourXRGB;
  // rgbType is 0 or 1 by its range, and anything but 1 means 565.
  PackColour16 = Config.rgbType == 1 ? PackColour555 : PackColour565;
}

int SaveConfig() {
  std::string out;
  out.reserve(8192);
  // Goes through the table by reference, which the default lookup in AppendValue depends on. Keys
  // are written in table order, though loading accepts them in any order.
  for (const ConfigKey& k : Keys) AppendValue(&out, k);
  // A mode 3 asked for by an external controller lasts only while it runs.
  if (Config.outSimMode == 3) Config.outSimMode = 0;
  // The text is complete before the file is touched. 0600 is the POSIX mode that lets the owner
  // alone read and write, which matters because keys such as "Online Pass " are in it.
  return SysWriteFileAtomic("cfg.txt", out.data(), out.size(), 0600);
}

void SetMpSpeedupFromController(int value) {
  // Just the first change is remembered: with 1 configured, a controller that sets 0 and later 0
  // again still leaves 1 to be saved. The value -1 can mark nothing remembered because the option
  // itself is 0 or 1.
  if (MpSpeedupConfigured < 0) MpSpeedupConfigured = Config.mpSpeedupOpt;
  Config.mpSpeedupOpt = value;
}

// Changes a setting for this run and remembers the user's value, which AppendValue writes in its
// place. SetConfigDefaults forgets these entries, so forcing has to come after LoadConfig.
void ForceSettingForRun(int* setting, int value) {
  int i = 0;
  while (i < ForcedSettingCount && ForcedSettings[i].setting != setting) ++i;
  // A setting not yet listed gets an entry with its value from before the change. When four others
  // are listed already, it is still changed but not remembered, and the forced value would be
  // saved; forcing more settings needs a larger array.
  if (i == ForcedSettingCount && i < (int)(sizeof ForcedSettings / sizeof ForcedSettings[0]))
    ForcedSettings[ForcedSettingCount++] = {setting, *setting, value};
  // Forcing a listed setting again updates the forced value alone, so the user's value from the
  // first time survives: 0 forced to 1 and then to 2 is still saved as 0.
  if (i < ForcedSettingCount) ForcedSettings[i].forcedValue = value;
  *setting = value;
}
