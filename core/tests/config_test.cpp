/*
 * Checks how settings travel between cfg.txt, the global Config and the globals beside it, such as
 * ControlMap, LocalPlayer and SelectedCar. A typical test writes a cfg.txt, looks at what
 * LoadConfig made of it, then calls SaveConfig and compares the text of the new file. The globals
 * outlive a test, so the tests depend on LoadConfig putting the defaults back before it reads. The
 * first-start file is spelled out in full, so a change to a key, its place, its default or its
 * decimals shows up as a difference.
 */
#include "core/config.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "core/app.h"
#include "core/cartables.h"
#include "core/colourtext.h"
#include "input/controlmap.h"
#include "core/profile.h"
#include "graphics/devicecaps.h"
#include "graphics/renderengine.h"
#include "net/session.h"
#include "tools/testing/testutil.h"

namespace {

// cfg.txt as a first start writes it, key by key from the settings table.
const char* const DefaultFileAfterCar = R"(Map Name Ashgrove
Ply Name 
Setup Name 
Colours Name 
Port 80 0
Auto Kick 3
Address Name 1
Server IP 0.0.0.0
Server Name 
Server Port 63392
Server Pass 
Game Name 
Game IP auto
Game Port 63392
Game Pass 
Game Admin 
Translation English
Find User 
Online Name 
Online Pass 
Upload Bandwidth 128
Master Address 
Skin Address 
Skin Host 
Music Path 
Setup Index 0
Colours Index 0
Default Lighting 0
Combined Non Linear 0.00
Wheel Turn 270.00
Turn Compensation 1.00
Mouse Non Linear 0.80
Steer Smooth 0.00
Speed Steer Reduction WM 0.00
Half Reduce Speed m/s WM 50.00
Speed Steer Reduction KB 1.00
Half Reduce Speed m/s KB 50.00
KAC_KBS_L -1 74
KAC_KBS_R -1 75
KAC_KBS_FAST -1 -1
KAC_KBS_SLOW -1 -1
KAC_ACCEL 0 1
KAC_BRAKE 1 2
KAC_LEFT 2 87
KAC_RIGHT 3 69
KAC_REAR 4 82
KAC_CH_UP 5 83
KAC_CH_DOWN 6 88
KAC_CLUTCH 7 67
KAC_HANDBRAKE 8 81
KAC_HORN 9 66
KAC_FLASH 10 71
KAC_RESET 11 32
KAC_PITSPEED 12 76
KAC_ZOOM_IN 13 53
KAC_ZOOM_OUT 14 54
KAC_REVERSE 15 -1
KAC_G1 16 -1
KAC_G2 17 -1
KAC_G3 18 -1
KAC_G4 19 -1
KAC_G5 20 -1
KAC_G6 21 -1
KAC_G7 22 -1
INFO_F9 1 0 640 480
INFO_F10 1 0 800 600
INFO_F11 1 0 1024 768
INFO_F12 1 0 1280 960
Disable Anim View 1
Driver Pos View 0
Show Names 0
Internal Show 0
Checkpoint Text 1
Shift Indicator 2
Digital Speedo 0
Virtual Pedals 0
Small Map 1
Race Start 1
Skill Level 0
Blob Size 3
Windowed Link 1
Low Res Wheels 1
No Trees 1
No Flags 1
No Rubber 1
Vol Music 10.00
Vol Car 10.00
Echo Boost 2.00
Skid Boost 2.00
Wind Boost 2.00
Sound Lag 0.20
Msg Text Size 0.045
Car Shine 1.00
Music Channel 3
Enable Dither 1
Enable Mip Filter 0
Shadow Mode 2
Width Affects LOD 1
Use Track LOD 1
Vertical Sync 0
Lag Prevent 1
Min Frame Time 10
Game Limit FPS 1
Min Sleep 1
Half Tex Res 0
Log Messages 0
Dedicated Host 0
AI Use Ply Setup 0
AI Use Ply Colours 0
Music Setup 1
Music Game 0
Music Replay 0
SPR Auto Save 1
MPR Auto Save 1
MPR Message Block 0
Miles KM 0
PSI Bar 0
Options 1
Ed Char Size 1
Max Conns 5
Modem Type 0
Packs Per Sec 4
Cars In Race 5
Cars Per Guest 1
Cars Per Host 1
Min Skill 0
MP Rules 262143
MP Flags 35
Search Flags 0
Cars Y 0
Cars N 0
Conn To Master 1
OutSim Mode 0
OutSim Delay 1
OutSim IP 0.0.0.0
OutSim Port 0
OutSim ID 0
)";

// The lines ahead of Selected Car; DefaultFile joins them with the part above. A raw string keeps
// its line breaks, so the text begins right after the bracket and ends with a line break of its
// own.
const char* const DefaultFileBeforeCar = R"(Version 0.5P5
Start Windowed 0
First Time 1
Show FPS 1
Custom Textures 0
Allow Drop 1
Screen Clear 1
Mirror Mode 1
Clocks Internal 1
Clocks External 0
Car Colour 0
Control Type 0
Steer KB 0
Thr Brk Rate 4.00
KB Steer Rate 0.40
KB Return Rate 0.20
KB Fast Mul 2.00
KB Slow Mul 0.50
KB Limit Mul 0.80
Update Path 2
FF Steps 128
Dead Zone Off 0
Dual Axis 0
Button Clutch 1
Button Handbrake 1
FF Device 0
FF Shift Device 0
Use FF 1
STR Axis 0
CMB Axis 1
THR Axis 1
BRK Axis 2
LOOK Axis -1
LOOK P Axis -1
LOOK R Axis -1
CLUTCH Axis -1
HANDBRAKE Axis -1
SHIFT X Axis -1
SHIFT Y Axis -1
STR Invert 0
CMB Invert 0
THR Invert 0
BRK Invert 0
LOOK Invert 0
LOOK P Invert 0
LOOK R Invert 0
CLUTCH Invert 0
HANDBRAKE Invert 0
SHIFT X Invert 0
SHIFT Y Invert 0
FF Strength 80.00
Fuel Start 50
Fuel Pit 50
Tyre Limit 30
Strategy 0
MP Speedup Opt 1
Auto Get Skins 1
Instant Look 0
Steer Look 0
Steer Look Amount 1.00
Steer Look Reduce 0.00
VPG Tilt 1.00
VPG Right 0.000
VPG Forward 0.030
VPG Vertical 0.030
Camera Delay 1.00
MP Draw Dist 160.00
Dynamic Lod 0.50
Rubber Lay 0.60
Rubber Dark 0.80
Bias Mip -2.00
Sun Intensity 1.00
User LOD 1.00
Mirror LOD 0.20
Smoke LOD 1.00
Screen Info 1 0 1024 768
TrackEd Speed 131072
ModelEd Speed 65536
Editor Options 33
Screen Options 6656
Sun Colour 255 255 255
Sky High 150 160 200
Sky Low 210 210 180
Ground 100 100 100
Background 30 30 30
Back Texture 100 100 100
Split Text 200 200 200
Clock Text 200 200 200
Clock Needle 200 16 16
RGB Type 0
Driver FOV 90.00
Wide FOV 120.00
Editor FOV 60.00
Editor Soft 0.30
View Height 0.30
View Angle 0.26
View Distance 5.00
)";

// The car's line is built from CarNames[0], so the expected file follows the car table. Keys with
// an empty value, such as Ply Name, keep the blank after the key: stripping trailing blanks from
// the raw strings would break the comparison.
std::string DefaultFile() {
  return std::string(DefaultFileBeforeCar) + "Selected Car " + CarNames[0] + "\n" + DefaultFileAfterCar;
}

// Each test gets a new fixture object, but Config and the other globals are shared by the whole
// process. A test that sets a global which loading does not restore has to put it back itself, as
// is done with WideView.
class ConfigTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Without a Translation line the language comes from the locale, so the machine's own locale
    // must not reach the tests. C gives the English that the expected file holds. Running before
    // each test, this also undoes what the locale test sets.
    unsetenv("LC_MESSAGES");
    unsetenv("LANG");
    setenv("LC_ALL", "C", 1);
  }
  // Loads a cfg.txt of the given text.
  void Load(const std::string& text) {
    WriteTextFile("cfg.txt", text);
    LoadConfig();
  }
  // Passes the text on as bytes without a terminator, so that CR LF line ends and a missing last
  // line break reach the reader as the case spells them.
  static void WriteTextFile(const std::string& path, const std::string& text) {
    WriteWholeFile(path, std::vector<unsigned char>(text.begin(), text.end()));
  }
  TempFolder folder;
};

TEST_F(ConfigTest, FirstStartWritesEveryKeyWithItsDefault) {
  // There is no cfg.txt yet, so this leaves the defaults in the globals for SaveConfig to write.
  LoadConfig();
  ASSERT_EQ(SaveConfig(), 1);
  std::string text = ReadTextFile("cfg.txt");
  EXPECT_EQ(text, DefaultFile());
  int lines = 0;
  for (char c : text) lines += c == '\n';
  // One line for each key: a key added to the table fails here and in the comparison above until
  // the expected text has its line too.
  EXPECT_EQ(lines, NUM_CONFIG_KEYS);
  // Holds passwords: nobody else may read it, not even for a moment.
  struct stat st;
  ASSERT_EQ(stat("cfg.txt", &st), 0);
  // The mask drops the file type bits that st_mode also holds.
  EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST_F(ConfigTest, FileReplacingAReadableOneIsPrivateToo) {
  WriteTextFile("cfg.txt", "Game Pass secret\n");
  // The file to be replaced can be read by everyone, so a save that kept its mode would fail the
  // last check.
  chmod("cfg.txt", 0644);
  // With an empty mask nothing is taken off the mode a new file asks for, so 0600 has to come from
  // SaveConfig itself and not from a strict mask of the user.
  mode_t old = umask(0);
  LoadConfig();
  EXPECT_STREQ(Config.gamePass, "secret");
  // EXPECT and not ASSERT: a failed ASSERT returns at once, and the process would keep the empty
  // mask for the tests that follow.
  EXPECT_EQ(SaveConfig(), 1);
  umask(old);
  struct stat st;
  ASSERT_EQ(stat("cfg.txt", &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST_F(ConfigTest, WrittenSettingsReadBackTheSame) {
  LoadConfig();
  // The values are unlike those of the expected first-start file, so a key that is not written or
  // not read back shows up after the reload.
  Config.startWindowed = 1;
  Config.thrBrkRate = 5.25f;
  Config.vpgRight = 0.045f;
  Config.userLod = 0.5f;
  Config.fuelStart = 77;
  Config.screenInfo[1] = 75;
  Config.clockNeedle[2] = 250;
  Config.trackEdSpeed = -5;
  // The blank inside the value checks that the text of this key runs to the end of the line and
  // not just to the next blank.
  CopyText(Config.gamePass, "pass word", sizeof Config.gamePass);
  CopyText(Config.translation, "Deutsch", sizeof Config.translation);
  CopyText(SelectedCar, CarNames[5], sizeof SelectedCar);
  CopyText(LocalPlayer.name, "Racer", sizeof LocalPlayer.name);
  // The entries count the KAC_ lines of the file from 0, so buttons[3] belongs to KAC_KBS_SLOW and
  // keys[19] to KAC_REVERSE. On each line the button comes first, then the key.
  ControlMap.buttons[3] = 200;
  ControlMap.keys[19] = 259;
  ControlMap.axes[FUNCTION_SHIFTER_Y] = -3;
  ControlMap.invert[FUNCTION_CLUTCH] = 1;
  ControlMap.pedalMode = 2;
  Config.mpRules = 28;
  Config.outSimId = 65535;
  ASSERT_EQ(SaveConfig(), 1);
  std::string first = ReadTextFile("cfg.txt");

  // Loading starts from the defaults again, so the values checked below come from the file and not
  // from what was still in memory.
  LoadConfig();
  EXPECT_EQ(Config.startWindowed, 1);
  EXPECT_FLOAT_EQ(Config.thrBrkRate, 5.25f);
  EXPECT_FLOAT_EQ(Config.vpgRight, 0.045f);
  EXPECT_FLOAT_EQ(Config.userLod, 0.5f);
  // ScreenScale has no line in the file and was not set above; loading has to work it out, 2 with
  // a User LOD of 0.5.
  EXPECT_FLOAT_EQ(ScreenScale, 2.0f);
  EXPECT_EQ(Config.fuelStart, 77);
  EXPECT_EQ(Config.screenInfo[1], 75);
  EXPECT_EQ(Config.clockNeedle[2], 250);
  EXPECT_EQ(Config.trackEdSpeed, -5);
  EXPECT_STREQ(Config.gamePass, "pass word");
  EXPECT_STREQ(Config.translation, "Deutsch");
  EXPECT_STREQ(SelectedCar, CarNames[5]);
  EXPECT_EQ(strncmp(SelectedCar, CarCodes[5], 3), 0);   // what Tunebench reads
  EXPECT_STREQ(LocalPlayer.name, "Racer");
  EXPECT_EQ(ControlMap.buttons[3], 200);
  EXPECT_EQ(ControlMap.keys[19], 259);
  EXPECT_EQ(ControlMap.axes[FUNCTION_SHIFTER_Y], -3);
  EXPECT_EQ(ControlMap.invert[FUNCTION_CLUTCH], 1);
  EXPECT_EQ(ControlMap.pedalMode, 2);
  EXPECT_EQ(Config.mpRules, 28);
  EXPECT_EQ(Config.outSimId, 65535);
  ASSERT_EQ(SaveConfig(), 1);
  // A second save must give the same bytes, so values do not drift by rounding from one run to the
  // next.
  EXPECT_EQ(ReadTextFile("cfg.txt"), first);
}

// Every float of the file: a value set on its option page (with the
// decimals the page shows) reads back as that value; at the top of a range
// the rounding of the written text is clamped back to it.
TEST_F(ConfigTest, EveryFloatSettingReadsBackAsSet) {
  // Each field points into the global Config, so one table serves to set, save and check the
  // values. The key is only printed when a check fails.
  struct Case {
    const char* key;
    float* field;
    float value;
  } cases[] = {
      {"Thr Brk Rate ", &Config.thrBrkRate, 3.37f},
      {"KB Steer Rate ", &Config.kbSteerRate, 0.63f},
      {"KB Return Rate ", &Config.kbReturnRate, 0.27f},
      {"KB Fast Mul ", &Config.kbFastMul, 2.41f},
      {"KB Slow Mul ", &Config.kbSlowMul, 0.33f},
      {"KB Limit Mul ", &Config.kbLimitMul, 0.93f},
      {"FF Strength ", &Config.ffStrength, 137.0f},
      {"Steer Look Amount ", &Config.steerLookAmount, 1.37f},
      {"Steer Look Reduce ", &Config.steerLookReduce, 0.43f},
      {"VPG Tilt ", &Config.vpgTilt, 1.27f},
      {"VPG Right ", &Config.vpgRight, 0.037f},
      {"VPG Forward ", &Config.vpgForward, 0.061f},
      {"VPG Vertical ", &Config.vpgVertical, 0.089f},
      {"Camera Delay ", &Config.cameraDelay, 1.55f},
      {"MP Draw Dist ", &Config.mpDrawDist, 173.0f},
      {"Dynamic Lod ", &Config.dynamicLod, 0.77f},
      {"Rubber Lay ", &Config.rubberLay, 0.35f},
      {"Rubber Dark ", &Config.rubberDark, 1.25f},
      {"Bias Mip ", &Config.biasMip, -2.75f},
      {"Sun Intensity ", &Config.sunIntensity, 0.85f},
      {"User LOD ", &Config.userLod, 0.35f},
      {"Mirror LOD ", &Config.mirrorLod, 0.17f},
      {"Smoke LOD ", &Config.smokeLod, 0.66f},
      {"Driver FOV ", &Config.driverFov, 73.0f},
      {"Wide FOV ", &Config.wideFov, 101.0f},
      {"Editor FOV ", &Config.editorFov, 47.0f},
      {"Editor Soft ", &Config.editorSoft, 1.15f},
      {"View Height ", &Config.viewHeight, 0.85f},
      {"View Angle ", &Config.viewAngle, 3.14159265f / 4.0f},
      {"View Distance ", &Config.viewDistance, 6.25f},
      {"Combined Non Linear ", &Config.combinedNonLinear, 0.45f},
      {"Wheel Turn ", &Config.wheelTurn, 540.0f},
      {"Turn Compensation ", &Config.turnCompensation, 0.35f},
      {"Mouse Non Linear ", &Config.mouseNonLinear, 0.55f},
      {"Steer Smooth ", &Config.steerSmooth, 0.45f},
      {"Speed Steer Reduction WM ", &Config.speedSteerReductionWm, 0.15f},
      {"Half Reduce Speed m/s WM ", &Config.halfReduceSpeedWm, 75.5f},
      {"Speed Steer Reduction KB ", &Config.speedSteerReductionKb, 0.85f},
      {"Half Reduce Speed m/s KB ", &Config.halfReduceSpeedKb, 125.25f},
      {"Vol Music ", &Config.volMusic, 7.5f},
      {"Vol Car ", &Config.volCar, 12.5f},
      {"Echo Boost ", &Config.echoBoost, 1.5f},
      {"Skid Boost ", &Config.skidBoost, 2.5f},
      {"Wind Boost ", &Config.windBoost, 2.9f},
      {"Sound Lag ", &Config.soundLag, 0.35f},
      {"Msg Text Size ", &Config.msgTextSize, 0.045f},
      {"Car Shine ", &Config.carShine, 0.65f},
  };
  LoadConfig();
  // View Angle shows the clamping: pi / 4 is 0.7854 and is written with two decimals as 0.79,
  // which is above the range. Only the clamp on reading brings back pi / 4.
  for (const Case& c : cases) *c.field = c.value;
  ASSERT_EQ(SaveConfig(), 1);
  const std::string first = ReadTextFile("cfg.txt");
  LoadConfig();
  // EXPECT_FLOAT_EQ allows 4 units in the last place: enough for the rounding of a decimal text,
  // far too little to hide a lost decimal.
  for (const Case& c : cases) EXPECT_FLOAT_EQ(*c.field, c.value) << c.key;
  ASSERT_EQ(SaveConfig(), 1);
  EXPECT_EQ(ReadTextFile("cfg.txt"), first);

  // Untouched, the defaults read back as themselves too.
  std::filesystem::remove("cfg.txt");
  // With the file gone, this load gives the pure defaults.
  LoadConfig();
  std::vector<float> defaults;
  // Copied before the round trip, because the next load writes to the very fields the table points
  // at.
  for (const Case& c : cases) defaults.push_back(*c.field);
  ASSERT_EQ(SaveConfig(), 1);
  LoadConfig();
  for (size_t i = 0; i < std::size(cases); ++i) EXPECT_FLOAT_EQ(*cases[i].field, defaults[i]) << cases[i].key;
}

// Some of the numbers: Sky Low 300 keeps its low byte, 300 - 256 = 44, and -1 becomes 255, while
// Fuel Start 255 is clamped to 100. The 40 characters of the long game name are cut to 31 and the
// rest of that line is skipped, so the Min Sleep 9 on it has no effect. The version matches
// without regard to case: 0.5p5 counts as 0.5P5.
TEST_F(ConfigTest, ReaderRules) {
  struct Case {
    const char* file;
    const char* what;
    // The lambdas capture nothing and read the globals when called, so they must run after the
    // Load of their own case.
    std::function<bool()> holds;
  } cases[] = {
      // A key is recognised wherever it ends the characters read so far.
      {"Steer Look Amount 1.50\n", "Steer Look keeps its value, the amount is read",
       [] { return Config.steerLook == 0 && Config.steerLookAmount == 1.5f; }},
      {"Min Sleep 0\nMin Frame Time 500\n", "clamped to the range",
       [] { return Config.minSleep == 1 && Config.minFrameTime == 100; }},
      {"Version 0.4X\nWindowed Link 0\n", "another version forces the link on", [] { return Config.windowedLink == 1; }},
      {"Windowed Link 0\n", "no version line forces the link on", [] { return Config.windowedLink == 1; }},
      {"Version 0.5p5\nWindowed Link 0\n", "this version keeps it", [] { return Config.windowedLink == 0; }},
      {"Ply Name Dr:iv/er\n", "names lose what file names cannot hold",
       [] { return strcmp(LocalPlayer.name, "Driver") == 0; }},
      {"Translation ENGLISH\n", "English is no language file", [] { return Config.translation[0] == 0; }},
      {"Selected Car \nMap Name \n", "an empty car or track keeps the default",
       [] { return strcmp(SelectedCar, CarNames[0]) == 0 && strcmp(Config.mapName, "Ashgrove") == 0; }},
      {"Min Sleep x\nFF Steps\n", "no number keeps the default",
       [] { return Config.minSleep == 1 && Config.ffSteps == 128; }},
      {"junk line\nShow FPS 2 Use FF 0\nmore junk\n", "unknown text is skipped, keys stand anywhere",
       [] { return Config.showFps == 2 && Config.useFf == 0; }},
      {"Game Name 0123456789012345678901234567890123456789 Min Sleep 9\n", "a long text is cut and hides no key",
       [] { return strlen(Config.gameName) == 31 && Config.minSleep == 1; }},
      {"Game Name Host\r\nMin Sleep 7\r\n", "CR LF lines",
       [] { return strcmp(Config.gameName, "Host") == 0 && Config.minSleep == 7; }},
      {"KAC_HORN 400 -5\nKAC_ZOOM_IN 300 259\n", "controls out of range read as none",
       [] { return ControlMap.buttons[13] == -1 && ControlMap.keys[13] == -1 && ControlMap.buttons[17] == 300 &&
                   ControlMap.keys[17] == 259; }},
      {"Screen Info 0 75 1280 1024\nSky Low 300 -1 7\n", "unranged numbers, colours as bytes",
       [] { return Config.screenInfo[0] == 0 && Config.screenInfo[1] == 75 && Config.screenInfo[2] == 1280 &&
                   Config.screenInfo[3] == 1024 && Config.skyLow[0] == 44 && Config.skyLow[1] == 255 &&
                   Config.skyLow[2] == 7; }},
      {"MP Rules 99999999999999999999\nFuel Start 255\n", "huge numbers saturate",
       [] { return Config.mpRules == 2147483647 && Config.fuelStart == 100; }},
      {"Editor Options 5\nOptions 4\n", "the longer key listed first wins",
       [] { return Config.editorOptions == 5 && Config.options == 4; }},
      // Floats read as "%f" reads them.
      {"Driver FOV 1e2\nView Height 25E-2\nSun Intensity -.5e+1\n", "floats with an exponent",
       [] { return Config.driverFov == 100.0f && Config.viewHeight == 0.25f && Config.sunIntensity == -5.0f; }},
      {"Rubber Dark 1234567890123456789012345678901234567890\nSun Intensity 1e39\nWheel Turn -1e60\n",
       "a float that overflows is no number",
       [] { return Config.rubberDark == 0.8f && Config.sunIntensity == 1.0f && Config.wheelTurn == 270.0f; }},
      {"Rubber Dark inf\nSun Intensity nan\nDriver FOV 1e\nMin Sleep 3\n", "no digits is no number",
       [] { return Config.rubberDark == 0.8f && Config.sunIntensity == 1.0f && Config.driverFov == 40.0f &&
                   Config.minSleep == 3; }},
  };
  for (const Case& c : cases) {
    // The cases share one Config and lean on the reset in LoadConfig. The case with exponents
    // leaves Sun Intensity at -5, and the next one, whose 1e39 is refused, expects the default 1
    // and not that -5.
    Load(c.file);
    EXPECT_TRUE(c.holds()) << c.what;
  }
}

TEST_F(ConfigTest, ValuesWorkedOutAfterReading) {
  Load("RGB Type 1\nShadow Mode 1\nDriver FOV 90\nEditor FOV 120\n");
  // RGB Type 1 packs 16-bit colours as 5-5-5, which leaves the top bit of white clear.
  EXPECT_EQ(PackColour16(255, 255, 255), 0x7FFF);
  EXPECT_EQ(PackColour(1, 2, 3), 0xFF010203u);
  EXPECT_EQ(ShadowTextureSize, 32);
  // The value is twice the tangent of half the angle: 90 degrees gives 2 x tan 45 = 2, and 120
  // degrees gives 2 x tan 60 = 3.464, written below as twice the root of 3.
  EXPECT_NEAR(FovTangent, 2.0f, 1e-5f);
  EXPECT_NEAR(EditorFovTangent, 2.0f * std::sqrt(3.0f), 1e-4f);
  Load("Shadow Mode 2\n");
  // The second file has no RGB Type line, so the default 0 is back and white fills all 16 bits as
  // 5-6-5.
  EXPECT_EQ(PackColour16(255, 255, 255), 0xFFFF);
  EXPECT_EQ(ShadowTextureSize, 64);
  EXPECT_EQ(MaxTextureSize, 4096);
  EXPECT_EQ(MenuFrameTime, 25);
  EXPECT_EQ(DisplayModeIndex, -1);

  Config.wideFov = 120.0f;
  WideView = 1;
  // Changing WideView or an angle does not by itself change FovTangent; this call works it out
  // again, here from Wide FOV instead of Driver FOV.
  UpdateFovTangent();
  EXPECT_NEAR(FovTangent, 2.0f * std::sqrt(3.0f), 1e-4f);
  WideView = 0;
  UpdateFovTangent();
  // Back to Driver FOV. The second file did not name it, so this is the default of 90 degrees.
  EXPECT_NEAR(FovTangent, 2.0f, 1e-5f);
}

TEST_F(ConfigTest, LanguageFromTheLocaleOnlyWhenNoneIsSet) {
  struct Case {
    const char* lcAll;
    const char* lang;
    const char* file;
    const char* translation;
  } cases[] = {
      {nullptr, "de_DE.UTF-8", "", "Deutsch"},
      {"fi_FI", "de_DE.UTF-8", "", "Suomi"},     // LC_ALL comes first
      {nullptr, "hr_HR", "", "Serbian"},
      {nullptr, "en_GB.UTF-8", "", ""},
      {nullptr, "de_DE.UTF-8", "Translation English\n", ""},
      {nullptr, "de_DE.UTF-8", "Translation Dansk\n", "Dansk"},
  };
  for (const Case& c : cases) {
    // A null stands for a variable that is not set. It has to be removed, or the fi_FI of the
    // second case would go on winning over LANG in the cases after it.
    if (c.lcAll) setenv("LC_ALL", c.lcAll, 1);
    else unsetenv("LC_ALL");
    setenv("LANG", c.lang, 1);
    Load(c.file);
    // An empty file leaves the choice to the locale. Translation English leaves the field empty as
    // well, yet it counts as a choice: the German locale is then ignored.
    EXPECT_STREQ(Config.translation, c.translation) << c.lang << " / " << c.file;
  }
}

TEST_F(ConfigTest, ExternalControllerChangesAreNotKept) {
  Load("MP Speedup Opt 0\nOutSim Mode 2\n");
  SetMpSpeedupFromController(1);
  SetMpSpeedupFromController(0);
  SetMpSpeedupFromController(1);
  // The controller's last value is in force for this run, while the file below keeps the 0 that
  // was loaded.
  EXPECT_EQ(Config.mpSpeedupOpt, 1);
  Config.outSimMode = 3;
  ASSERT_EQ(SaveConfig(), 1);
  std::string text = ReadTextFile("cfg.txt");
  // The line breaks on both sides make the search match a whole line and not part of a longer one.
  EXPECT_NE(text.find("\nMP Speedup Opt 0\n"), std::string::npos);
  EXPECT_NE(text.find("\nOutSim Mode 0\n"), std::string::npos);
  // Mode 3 is not kept: SaveConfig writes 0, not the 2 that was loaded, and sets the live value to
  // 0 too.
  EXPECT_EQ(Config.outSimMode, 0);

  Config.outSimMode = 2;
  ASSERT_EQ(SaveConfig(), 1);
  // Mode 2, in contrast, is saved as it stands.
  EXPECT_NE(ReadTextFile("cfg.txt").find("\nOutSim Mode 2\n"), std::string::npos);
}

TEST_F(ConfigTest, NoInfinityIsWritten) {
  Load("Rubber Dark 1234567890123456789012345678901234567890\n");
  // Set directly, past the reader's own checks, so that SaveConfig has to catch values that are
  // not finite.
  Config.sunIntensity = INFINITY;
  Config.driverFov = NAN;
  ASSERT_EQ(SaveConfig(), 1);
  std::string text = ReadTextFile("cfg.txt");
  // The search minds upper and lower case, so keys such as Screen Info and INFO_F9 do not count as
  // a match.
  EXPECT_EQ(text.find("inf"), std::string::npos) << text;
  EXPECT_EQ(text.find("nan"), std::string::npos) << text;
  // In place of a value that is not finite the file gets the default, so the next start reads a
  // usable number.
  for (const char* line : {"\nRubber Dark 0.80\n", "\nSun Intensity 1.00\n", "\nDriver FOV 90.00\n"})
    EXPECT_NE(text.find(line), std::string::npos) << line;
}

TEST_F(ConfigTest, SettingsForcedForOneRunKeepTheUsersValues) {
  Load("Start Windowed 0\nEd Char Size 2\nShow FPS 2\n");
  // The live value changes at once, but a save writes the user's value for as long as the setting
  // still holds the forced one. Ed Char Size is forced from 2 to 1 and saved as 2; Show FPS is
  // forced to 0, then set to 1, and saved as 1.
  ForceSettingForRun(&Config.startWindowed, 1);
  ForceSettingForRun(&Config.edCharSize, 1);
  ForceSettingForRun(&Config.showFps, 0);
  EXPECT_EQ(Config.startWindowed, 1);
  EXPECT_EQ(Config.edCharSize, 1);
  Config.showFps = 1;   // changed on purpose afterwards: that change stays
  ASSERT_EQ(SaveConfig(), 1);
  std::string text = ReadTextFile("cfg.txt");
  for (const char* line : {"\nStart Windowed 0\n", "\nEd Char Size 2\n", "\nShow FPS 1\n"})
    EXPECT_NE(text.find(line), std::string::npos) << line;
  // A new load forgets what the last run forced.
  Load("Start Windowed 0\n");
  // The same value that was forced before the load. If that were still remembered, the save would
  // take this 1 for the forced one and write 0.
  Config.startWindowed = 1;
  ASSERT_EQ(SaveConfig(), 1);
  EXPECT_NE(ReadTextFile("cfg.txt").find("\nStart Windowed 1\n"), std::string::npos);
}

// The whole text must be digits and the number at most 65535. Failure gives -1 and not 0, because
// 0 is itself accepted. A leading blank or a sign is refused, though common number readers would
// let it pass.
TEST_F(ConfigTest, GamePortTextAsANumber) {
  struct Case {
    const char* text;
    int port;
  } cases[] = {{"63392", 63392}, {"0", 0}, {"65535", 65535}, {"65536", -1}, {"99999", -1}, {"", -1},
               {"123456", -1}, {"63a", -1}, {" 6339", -1}, {"-1", -1}};
  for (const Case& c : cases) {
    // Set in memory, as the text is turned into a number on each call and needs no load.
    CopyText(Config.gamePort, c.text, sizeof Config.gamePort);
    EXPECT_EQ(GamePortNumber(), c.port) << c.text;
  }
  SetGamePort(29999);
  EXPECT_STREQ(Config.gamePort, "29999");
  EXPECT_EQ(GamePortNumber(), 29999);
}

TEST_F(ConfigTest, PitStrategyReset) {
  Load("Fuel Start 20\nFuel Pit 30\nTyre Limit 90\nStrategy 7\n");
  // Shows that the file was read, so the values after the reset are not just defaults that never
  // changed.
  EXPECT_EQ(Config.tyreLimit, 90);
  ResetPitStrategy();
  // The same four values a first start writes.
  EXPECT_EQ(Config.fuelStart, 50);
  EXPECT_EQ(Config.fuelPit, 50);
  EXPECT_EQ(Config.tyreLimit, 30);
  EXPECT_EQ(Config.strategy, 0);
}

TEST_F(ConfigTest, CardCapabilitiesLowerWhatTheCardCannotDo) {
  LoadConfig();
  // Zeroed first, so each capability not named below counts as missing.
  CardCaps weak = {};
  weak.maxTextureWidth = 2048;
  weak.maxTextureHeight = 1024;
  weak.maxSimultaneousTextures = 1;
  ApplyCardCaps(weak);
  // The smaller of the two sides counts: 1024 of 2048 x 1024.
  EXPECT_EQ(MaxTextureSize, 1024);
  EXPECT_EQ(Config.shadowMode, 0);
  EXPECT_EQ(ShadowTextureSize, 64);
  EXPECT_EQ(Use2xTex, 0);
  EXPECT_EQ(UseMultiTexture, 0);
  EXPECT_EQ(TextureCompress, 0);
  EXPECT_EQ(Config.halfTexRes, 1);
  // The whole log is compared, so the wording and the order of the checks are fixed, and a further
  // message would fail here.
  EXPECT_EQ(ReadTextFile("deb.log"),
            "max texture size 1024\r\ncan't do shadows\r\ncan't use 2x tex\r\ncan't do multi tex\r\n"
            "can't use dynamic tex\r\ncan't use compressed tex\r\n");

  // The weak card has changed Config. No cfg.txt was saved, so loading again brings back the
  // defaults.
  LoadConfig();
  // Below the default of 2: a capable card must leave the user's lower choice alone and not raise
  // it.
  Config.shadowMode = 1;
  // The values are given by position, so a change to the order of the members of CardCaps changes
  // their meaning here.
  CardCaps strong = {8192, 8192, 1, 1, 1, 1, 4, 1, 1, 1};
  ApplyCardCaps(strong);
  // A card that can do 8192 does not raise the limit above the 4096 set by loading.
  EXPECT_EQ(MaxTextureSize, 4096);
  EXPECT_EQ(Config.shadowMode, 1);
  EXPECT_EQ(ShadowTextureSize, 32);
  EXPECT_EQ(Use2xTex, 1);
  EXPECT_EQ(UseMultiTexture, 1);
  EXPECT_EQ(TextureCompress, 1);
  EXPECT_EQ(Config.halfTexRes, 0);
}

}  // namespace
