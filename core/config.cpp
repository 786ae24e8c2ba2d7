#include "core/config.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <strings.h>

#include "core/app.h"
#include "core/carsound.h"
#include "core/controlmap.h"
#include "core/music.h"
#include "core/texts.h"
#include "net/session.h"
#include "platform/files.h"
#include "platform/process.h"

ConfigBlock Config;
char SelectedCar[4];
float FovTangent;
float EditorFovTangent;

namespace {

// K_CONTROL: a button slot and a key code, each -1 when out of range.
enum KeyKind { K_INT, K_FLOAT, K_TEXT, K_NAME, K_INT3, K_INT4, K_CONTROL };

struct ConfigKey {
  const char* key;   // ends in one blank
  KeyKind kind;
  void* value;
  double low, high;  // range; low > high: none
  int size;          // texts: field size
};

// The keys in file order.
const ConfigKey* Keys(int* count) {
  static const ConfigKey keys[] = {
      {"Version ", K_TEXT, Config.version, 0, 0, 8},
      {"Start Windowed ", K_INT, &Config.startWindowed, 0, 1, 0},
      {"First Time ", K_INT, &Config.firstTime, 0, 1, 0},
      {"Min Sleep ", K_INT, &Config.minSleep, 1, 20, 0},
      {"Min Frame Time ", K_INT, &Config.minFrameTime, 10, 100, 0},
      {"Game Limit FPS ", K_INT, &Config.gameLimitFps, 0, 1, 0},
      {"User LOD ", K_FLOAT, &Config.userLod, 0.25, 4, 0},
      {"Width Affects LOD ", K_INT, &Config.widthAffectsLod, 0, 1, 0},
      {"Screen Info ", K_INT4, Config.screenInfo, 1, 0, 0},
      {"INFO_F9 ", K_INT4, Config.functionKeyModes[0], 1, 0, 0},
      {"INFO_F10 ", K_INT4, Config.functionKeyModes[1], 1, 0, 0},
      {"INFO_F11 ", K_INT4, Config.functionKeyModes[2], 1, 0, 0},
      {"INFO_F12 ", K_INT4, Config.functionKeyModes[3], 1, 0, 0},
      {"Screen Options ", K_INT, &Config.screenOptions, 1, 0, 0},
      {"Use HVS ", K_INT, &Config.useHvs, 0, 1, 0},
      {"ZBD Select ", K_INT, &Config.zbdSelect, 0, 2, 0},
      {"Use Haze ", K_INT, &Config.useHaze, 0, 1, 0},
      {"Vertical Sync ", K_INT, &Config.verticalSync, 0, 1, 0},
      {"Adapter Select ", K_INT, &Config.adapterSelect, 0, 15, 0},
      {"Ground ", K_INT3, Config.ground, 0, 255, 0},
      {"Sky High ", K_INT3, Config.skyHigh, 0, 255, 0},
      {"Sky Low ", K_INT3, Config.skyLow, 0, 255, 0},
      {"Driver FOV ", K_FLOAT, &Config.driverFov, 10, 160, 0},
      {"Editor FOV ", K_FLOAT, &Config.editorFov, 10, 160, 0},
      {"Wide View ", K_INT, &Config.wideView, 0, 1, 0},
      {"Vol Music ", K_FLOAT, &Config.volMusic, 0, 20, 0},
      {"Vol Car ", K_FLOAT, &Config.volCar, 0, 20, 0},
      {"Music Channel ", K_INT, &Config.musicChannel, 1, 0, 0},
      {"Translation ", K_TEXT, Config.translation, 0, 0, 32},
      {"Player Name ", K_NAME, Config.playerName, 0, 0, 24},
      {"Selected Car ", K_TEXT, SelectedCar, 0, 0, 4},
      {"Music Path ", K_TEXT, Config.musicPath, 0, 0, 128},
      {"Game IP ", K_TEXT, Config.gameIp, 0, 0, 16},
      {"Game Port ", K_INT, &Config.gamePort, 1, 65535, 0},
      {"Game Name ", K_TEXT, Config.gameName, 0, 0, 32},
      {"Game Pass ", K_TEXT, Config.gamePass, 0, 0, 16},
      {"MP Rules ", K_INT, &Config.mpRules, 1, 0, 0},
      {"Music Setup ", K_INT, &Config.musicSetup, 0, 1, 0},
      {"Music Game ", K_INT, &Config.musicGame, 0, 1, 0},
      {"Music Replay ", K_INT, &Config.musicReplay, 0, 1, 0},
      {"Ed Char Size ", K_INT, &Config.edCharSize, 0, 3, 0},
      {"Windowed Link ", K_INT, &Config.windowedLink, 0, 1, 0},
      {"Enable Dither ", K_INT, &Config.enableDither, 0, 1, 0},
      {"Bias Mip ", K_FLOAT, &Config.biasMip, -4, 0, 0},
      {"Enable Mip Filter ", K_INT, &Config.enableMipFilter, 0, 1, 0},
      {"Half Tex Res ", K_INT, &Config.halfTexRes, 0, 1, 0},
      {"Show Names ", K_INT, &Config.showNames, 0, 2, 0},
      {"Dead Zone Off ", K_INT, &Config.deadZoneOff, 0, 1, 0},
      {"Dual Axis ", K_INT, &ControlMap.pedalMode, 0, 2, 0},
      {"FF Device ", K_INT, &Config.ffDevice, 0, 7, 0},
      {"FF Shift Device ", K_INT, &Config.ffShiftDevice, 0, 7, 0},
      {"Use FF ", K_INT, &Config.useFf, 0, 1, 0},
      {"STR Axis ", K_INT, &ControlMap.axes[0], -3, 63, 0},
      {"CMB Axis ", K_INT, &ControlMap.axes[1], -3, 63, 0},
      {"THR Axis ", K_INT, &ControlMap.axes[2], -3, 63, 0},
      {"BRK Axis ", K_INT, &ControlMap.axes[3], -3, 63, 0},
      {"LOOK Axis ", K_INT, &ControlMap.axes[4], -3, 63, 0},
      {"LOOK P Axis ", K_INT, &ControlMap.axes[5], -3, 63, 0},
      {"LOOK R Axis ", K_INT, &ControlMap.axes[6], -3, 63, 0},
      {"CLUTCH Axis ", K_INT, &ControlMap.axes[7], -3, 63, 0},
      {"HANDBRAKE Axis ", K_INT, &ControlMap.axes[8], -3, 63, 0},
      {"SHIFT X Axis ", K_INT, &ControlMap.axes[9], -3, 63, 0},
      {"SHIFT Y Axis ", K_INT, &ControlMap.axes[10], -3, 63, 0},
      {"STR Invert ", K_INT, &ControlMap.invert[0], 0, 1, 0},
      {"CMB Invert ", K_INT, &ControlMap.invert[1], 0, 1, 0},
      {"THR Invert ", K_INT, &ControlMap.invert[2], 0, 1, 0},
      {"BRK Invert ", K_INT, &ControlMap.invert[3], 0, 1, 0},
      {"LOOK Invert ", K_INT, &ControlMap.invert[4], 0, 1, 0},
      {"LOOK P Invert ", K_INT, &ControlMap.invert[5], 0, 1, 0},
      {"LOOK R Invert ", K_INT, &ControlMap.invert[6], 0, 1, 0},
      {"CLUTCH Invert ", K_INT, &ControlMap.invert[7], 0, 1, 0},
      {"HANDBRAKE Invert ", K_INT, &ControlMap.invert[8], 0, 1, 0},
      {"SHIFT X Invert ", K_INT, &ControlMap.invert[9], 0, 1, 0},
      {"SHIFT Y Invert ", K_INT, &ControlMap.invert[10], 0, 1, 0},
      {"Combined Non Linear ", K_FLOAT, &Config.combinedNonLinear, 0, 1, 0},
      {"KAC_KBS_L ", K_CONTROL, (void*)0, 0, 0, 0},
      {"KAC_KBS_R ", K_CONTROL, (void*)1, 0, 0, 0},
      {"KAC_KBS_FAST ", K_CONTROL, (void*)2, 0, 0, 0},
      {"KAC_KBS_SLOW ", K_CONTROL, (void*)3, 0, 0, 0},
      {"KAC_ACCEL ", K_CONTROL, (void*)4, 0, 0, 0},
      {"KAC_BRAKE ", K_CONTROL, (void*)5, 0, 0, 0},
      {"KAC_LEFT ", K_CONTROL, (void*)6, 0, 0, 0},
      {"KAC_RIGHT ", K_CONTROL, (void*)7, 0, 0, 0},
      {"KAC_REAR ", K_CONTROL, (void*)8, 0, 0, 0},
      {"KAC_CH_UP ", K_CONTROL, (void*)9, 0, 0, 0},
      {"KAC_CH_DOWN ", K_CONTROL, (void*)10, 0, 0, 0},
      {"KAC_CLUTCH ", K_CONTROL, (void*)11, 0, 0, 0},
      {"KAC_HANDBRAKE ", K_CONTROL, (void*)12, 0, 0, 0},
      {"KAC_HORN ", K_CONTROL, (void*)13, 0, 0, 0},
      {"KAC_FLASH ", K_CONTROL, (void*)14, 0, 0, 0},
      {"KAC_RESET ", K_CONTROL, (void*)15, 0, 0, 0},
      {"KAC_PITSPEED ", K_CONTROL, (void*)16, 0, 0, 0},
      {"KAC_ZOOM_IN ", K_CONTROL, (void*)17, 0, 0, 0},
      {"KAC_ZOOM_OUT ", K_CONTROL, (void*)18, 0, 0, 0},
      {"KAC_REVERSE ", K_CONTROL, (void*)19, 0, 0, 0},
      {"KAC_G1 ", K_CONTROL, (void*)20, 0, 0, 0},
      {"KAC_G2 ", K_CONTROL, (void*)21, 0, 0, 0},
      {"KAC_G3 ", K_CONTROL, (void*)22, 0, 0, 0},
      {"KAC_G4 ", K_CONTROL, (void*)23, 0, 0, 0},
      {"KAC_G5 ", K_CONTROL, (void*)24, 0, 0, 0},
      {"KAC_G6 ", K_CONTROL, (void*)25, 0, 0, 0},
      {"KAC_G7 ", K_CONTROL, (void*)26, 0, 0, 0},
  };
  *count = (int)(sizeof keys / sizeof keys[0]);
  return keys;
}

bool HasRange(const ConfigKey& k) { return k.low <= k.high; }

int ClampInt(const ConfigKey& k, long v) {
  if (HasRange(k)) {
    if (v < (long)k.low) v = (long)k.low;
    if (v > (long)k.high) v = (long)k.high;
  }
  return (int)v;
}

float ClampFloat(const ConfigKey& k, double v) {
  if (HasRange(k)) {
    if (v < k.low) v = k.low;
    if (v > k.high) v = k.high;
  }
  return (float)v;
}

bool IsNameBreaker(int c) { return c && strchr("\\/:*?\"<>|", c) != nullptr; }

// Reads an integer as %d does from the stream; false when none follows.
bool ReadIntValue(FILE* f, long* out) { return fscanf(f, "%ld", out) == 1; }

void ReadValue(FILE* f, const ConfigKey& k) {
  switch (k.kind) {
    case K_INT: {
      long v;
      int* p = (int*)k.value;
      *p = ReadIntValue(f, &v) ? ClampInt(k, v) : ClampInt(k, *p);
      break;
    }
    case K_INT3:
    case K_INT4: {
      int n = k.kind == K_INT3 ? 3 : 4;
      int* p = (int*)k.value;
      for (int i = 0; i < n; ++i) {
        long v;
        p[i] = ReadIntValue(f, &v) ? ClampInt(k, v) : ClampInt(k, p[i]);
      }
      break;
    }
    case K_CONTROL: {
      // The control's number is the key's value field.
      int control = (int)(intptr_t)k.value;
      long button, key;
      if (ReadIntValue(f, &button)) ControlMap.buttons[control] = button >= 0 && button <= 383 ? (int)button : -1;
      if (ReadIntValue(f, &key)) ControlMap.keys[control] = key >= 0 && key <= 259 ? (int)key : -1;
      break;
    }
    case K_FLOAT: {
      float v;
      float* p = (float*)k.value;
      *p = fscanf(f, "%f", &v) == 1 ? ClampFloat(k, v) : ClampFloat(k, *p);
      break;
    }
    case K_TEXT:
    case K_NAME: {
      char* dest = (char*)k.value;
      std::string text;
      int c;
      while ((c = fgetc(f)) != EOF && c != '\n' && c != '\r' && c != 0) {
        if (k.kind == K_NAME && IsNameBreaker(c)) continue;
        if ((int)text.size() < k.size - 1) text += (char)c;
      }
      if (c == '\n' || c == '\r') ungetc(c, f);
      bool keep = text.empty() && (strcmp(k.key, "Selected Car ") == 0 || strcmp(k.key, "Map Name ") == 0);
      if (!keep) {
        memset(dest, 0, (size_t)k.size);
        memcpy(dest, text.data(), text.size());
      }
      break;
    }
  }
}

}  // namespace

void SetConfigDefaults() {
  memset(&Config, 0, sizeof Config);
  memset(SelectedCar, 0, sizeof SelectedCar);
  strcpy(Config.version, "0.5P5");
  Config.startWindowed = 0;
  Config.firstTime = 1;
  Config.minSleep = 1;
  Config.minFrameTime = 10;
  Config.gameLimitFps = 0;
  Config.userLod = 1.0f;
  Config.widthAffectsLod = 1;
  int screen[4] = {0, 85, 1024, 768};
  memcpy(Config.screenInfo, screen, sizeof screen);
  int fkeys[4][4] = {{0, 85, 640, 480}, {0, 85, 800, 600}, {0, 85, 1024, 768}, {0, 85, 1280, 1024}};
  memcpy(Config.functionKeyModes, fkeys, sizeof fkeys);
  Config.screenOptions = 0;
  Config.useHvs = 1;
  Config.zbdSelect = 0;
  Config.useHaze = 1;
  Config.verticalSync = 0;
  int ground[3] = {64, 96, 48}, skyHigh[3] = {64, 112, 200}, skyLow[3] = {180, 200, 230};
  memcpy(Config.ground, ground, sizeof ground);
  memcpy(Config.skyHigh, skyHigh, sizeof skyHigh);
  memcpy(Config.skyLow, skyLow, sizeof skyLow);
  Config.driverFov = 90.0f;
  Config.editorFov = 90.0f;
  Config.volMusic = 10.0f;
  Config.volCar = 10.0f;
  Config.musicChannel = 3;
  Config.musicSetup = 1;
  Config.musicGame = 0;
  Config.musicReplay = 0;
  strcpy(Config.gameIp, "0.0.0.0");
  Config.gamePort = 63392;
  Config.mpRules = 262143;
  Config.edCharSize = 1;
  Config.enableDither = 1;
  Config.biasMip = -2.0f;
  Config.enableMipFilter = 0;
  Config.halfTexRes = 0;
  Config.useFf = 1;
  DefaultControlMap();
}

void LoadConfig() {
  SetConfigDefaults();
  DisplayModeIndex = -1;
  for (int& i : FunctionKeyModeIndex) i = -1;
  MenuFrameTime = 25;

  int count;
  const ConfigKey* keys = Keys(&count);
  bool versionSeen = false;
  FILE* f = SysOpenFile("cfg.txt", "rb");
  if (f) {
    char window[64];
    int windowLength = 0;
    int c;
    while ((c = fgetc(f)) != EOF) {
      if (windowLength == 64) {
        memmove(window, window + 1, 63);
        windowLength = 63;
      }
      window[windowLength++] = (char)c;
      for (int i = 0; i < count; ++i) {
        int n = (int)strlen(keys[i].key);
        if (n <= windowLength && memcmp(window + windowLength - n, keys[i].key, (size_t)n) == 0) {
          ReadValue(f, keys[i]);
          if (i == 0) versionSeen = true;
          windowLength = 0;
          break;
        }
      }
    }
    fclose(f);
  }
  if (f && (!versionSeen || strcasecmp(Config.version, "0.5P5") != 0)) Config.windowedLink = 1;

  ScreenScale = 1.0f / Config.userLod;
  const float piF = 3.14159265358979323846f;
  const float over360 = 1.0f / 360.0f;
  FovTangent = 2.0f * tanf(piF * over360 * Config.driverFov);
  EditorFovTangent = 2.0f * tanf(piF * over360 * Config.editorFov);

  if (Config.translation[0] && strcasecmp(Config.translation, "English") == 0) {
    Config.translation[0] = 0;
  } else if (!Config.translation[0]) {
    int id = SysUserLanguageId() & 0x3ff;
    for (const LanguageId& l : LanguageIdTable) {
      if (l.id == id) snprintf(Config.translation, sizeof Config.translation, "%s", l.name);
    }
  }
  SetMusicVolume(Config.volMusic);
  SetCarVolume(Config.volCar);
}

int SaveConfig() {
  int count;
  const ConfigKey* keys = Keys(&count);
  std::string out;
  char line[256];
  for (int i = 0; i < count; ++i) {
    const ConfigKey& k = keys[i];
    out += k.key;
    switch (k.kind) {
      case K_INT:
        snprintf(line, sizeof line, "%d\n", *(int*)k.value);
        break;
      case K_INT3: {
        const int* p = (const int*)k.value;
        snprintf(line, sizeof line, "%d %d %d\n", p[0], p[1], p[2]);
        break;
      }
      case K_INT4: {
        const int* p = (const int*)k.value;
        snprintf(line, sizeof line, "%d %d %d %d\n", p[0], p[1], p[2], p[3]);
        break;
      }
      case K_FLOAT:
        snprintf(line, sizeof line, "%.2f\n", *(float*)k.value);
        break;
      case K_CONTROL: {
        int control = (int)(intptr_t)k.value;
        snprintf(line, sizeof line, "%d %d\n", ControlMap.buttons[control], ControlMap.keys[control]);
        break;
      }
      case K_TEXT:
      case K_NAME: {
        const char* text = (const char*)k.value;
        if (k.value == Config.version) text = "0.5P5";
        if (k.value == Config.translation && !text[0]) text = "English";
        snprintf(line, sizeof line, "%.*s\n", k.size - 1, text);
        break;
      }
    }
    out += line;
  }
  return SysWriteFileAtomic("cfg.txt", out.data(), out.size());
}

void UpdateFovTangent() {
  const float piF = 3.14159265358979323846f;
  const float over360 = 1.0f / 360.0f;
  // The wide view keeps its own field of view; until its key exists the
  // driver's stands in.
  FovTangent = 2.0f * tanf(piF * over360 * Config.driverFov);
}
