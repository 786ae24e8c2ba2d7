// The view, screen and graphics tabs: which rows show, the display-mode list
// over a mode table of the test's own, the screen-mode keys, the card's
// choices and their side effects, and each tab's round trip through the
// settings files.
#include <gtest/gtest.h>

#include "core/app.h"
#include "core/messagebox.h"
#include "graphics/texture.h"
#include "race/customview.h"
#include "race/raceview.h"
#include "screens/graphicsoptions.h"
#include "screens/screenoptions.h"
#include "screens/tests/optionstest.h"
#include "screens/viewoptions.h"
#include "world/world.h"

namespace {

// ---- View

class ViewOptionsTest : public OptionsTest {
 protected:
  // The base fixture comes first. The zeroed global CustomView has an empty bodyCode, which these
  // tests treat as no custom view, and kind 3 is the in-car view each test starts from unless it
  // sets another.
  void SetUp() override {
    OptionsTest::SetUp();
    memset(&CustomView, 0, sizeof CustomView);
    ViewType = 3;
  }
  // CustomView outlives the fixture, so it is wiped again; otherwise an "XR" record from one test
  // would still be there for whatever runs next in the process.
  void TearDown() override {
    OptionsTest::TearDown();
    memset(&CustomView, 0, sizeof CustomView);
  }
  // This tells only that a button with exactly this text is in the list. Find also returns labels
  // without an Owner, so a shown row need not be clickable.
  bool Shown(const char* text) { return Find(text) != nullptr; }
};

TEST_F(ViewOptionsTest, LookSlidersFollowTheLookFunction) {
  OpenOn(3);
  // Indexed by Config.steerLook: look 0 shows neither slider, look 1 only the sensitivity, looks 2
  // and 3 both.
  const bool sensitivity[4] = {false, true, true, true}, reduction[4] = {false, false, true, true};
  for (int look = 0; look < 4; ++look) {
    // The setting changes behind the open tab, so a single Frame must be enough for the rows to
    // follow, without opening the page again.
    Config.steerLook = look;
    Frame();
    EXPECT_EQ(Shown(Texts[TX_3A_LOOKSENS]), sensitivity[look]) << look;
    EXPECT_EQ(Shown(Texts[TX_3A_LOOKCRED]), reduction[look]) << look;
  }
}

TEST_F(ViewOptionsTest, SectionByCameraKindAndStyle) {
  struct Case {
    int kind;
    bool customView;
    int style;
    std::vector<std::string> shown, hidden;
  };
  // The texts are the buttons' format strings, not formatted values. In \xB0 the following space
  // matters: a hex escape takes in every hex digit after it. For kind 4 the mirror rows depend on
  // the style: hidden at style 1, shown at style 2.
  const Case cases[] = {
      {0, true, 2, {}, {"Settings for external view :", "Style :", "Move view with animation :"}},
      {1, false, 0, {"Settings for external view :", "Clocks mode (external) :"}, {"Move view with animation :"}},
      {3, false, 0, {"Move view with animation :", "Draw driver / wheel :"}, {"Pitch view %.2f\xB0 :", "Clocks mode :"}},
      {3, true, 0,
       {"Settings for in car view : (XR)", "Pitch view %.2f\xB0 :", "Mirror offset lateral %.3f m :", "Clocks mode :",
        "Move view with animation :"},
       {}},
      {4, false, 0, {}, {"Style :", "Settings for custom view : (XR)"}},
      {4, true, 1, {"Settings for custom view : (XR)", "Style :", "X offset %.3f m :", "Rotate %.2f\xB0 :"},
       {"Mirror offset lateral %.3f m :"}},
      {4, true, 2, {"Style :", "Mirror offset lateral %.3f m :", "Mirror offset vertical %.3f m :"}, {}},
  };
  for (const Case& c : cases) {
    // Each case starts from an empty record. Without this the "XR" of the fourth case would remain
    // for the fifth, {4, false, 0}, which expects no custom view rows.
    memset(&CustomView, 0, sizeof CustomView);
    // Three bytes, so the terminating zero is copied with the two letters.
    if (c.customView) memcpy(CustomView.bodyCode, "XR", 3);
    CustomView.style = c.style;
    ViewType = c.kind;
    // Kind, style and record are set before the tab opens, and the tab is closed at the end of
    // each pass so that the next case opens afresh.
    OpenOn(3);
    for (const std::string& s : c.shown) EXPECT_TRUE(Shown(s.c_str())) << c.kind << " " << s;
    for (const std::string& s : c.hidden) EXPECT_FALSE(Shown(s.c_str())) << c.kind << " " << s;
    CloseWithOk();
  }
}

// A word of more than three letters is cut to three and gets a full stop before the " 2"; a
// shorter one is kept whole. "exte" is the boundary: four letters give "ext. 2", while "ext" gives
// "ext 2".
TEST(ViewOptionsStyle, FourthStyleFromTheWordForExternal) {
  char out[32];
  const std::pair<const char*, const char*> cases[] = {{"external", "ext. 2"}, {"ext", "ext 2"}, {"au", "au 2"},
                                                       {"exte", "ext. 2"}};
  for (const auto& c : cases) {
    FormatFourthStyle(c.first, out, sizeof out);
    EXPECT_STREQ(out, c.second) << c.first;
  }
}

TEST_F(ViewOptionsTest, RoundTripWithTheCustomViewSavedOnClose) {
  // The custom view is looked for under data/misc, relative to the working directory, so the
  // folder has to be there before the close writes into it.
  std::filesystem::create_directories("data/misc");
  memcpy(CustomView.bodyCode, "XR", 3);
  SetCustomViewDefaults();
  ViewType = 4;
  // Look 1 makes the sensitivity row available for the drags below; at look 0 there would be no
  // such row to find.
  Config.steerLook = 1;
  Begin(3);
  for (int row : {TX_3A_NORMLFOV, TX_3A_TLT1GDEG, TX_3A_SHIFTLAT, TX_3A_SHIFTFWD, TX_3A_SHIFTVRT, TX_3A_LOOKSENS})
    DragFloat(Texts[row]);
  // This has to come before the next drag: the reduction row is absent at look 1 and appears only
  // for looks 2 and 3.
  ClickControl(Texts[TX_3A_LOOKFUNC], 3);
  DragFloat(Texts[TX_3A_LOOKCRED]);
  ClickControl(Texts[TX_3A_BTNLOOKO]);
  ClickControl(Texts[TX_3A_DEFDRVVW], 1);
  // The page keeps its own Kind beside the global ViewType, and the two must still agree after the
  // default view was clicked.
  EXPECT_EQ(static_cast<ViewOptions*>(TabPage())->Kind, ViewType);
  // The custom view's rows.
  ClickControl(Texts[TX_3B_CVWSTYLE], 3);
  // This button holds a pointer to a string pointer, hence the extra dereference. The expected
  // text is the shortened word for external that FormatFourthStyle makes.
  EXPECT_STREQ(*Control(Texts[TX_3B_CVWSTYLE], 3)->Text.As<const char* const>(), "ext. 2");
  ClickControl(Texts[TX_3A_CLOKMODE], 1);
  for (int row : {TX_3B_CVWXOFFS, TX_3B_CVWYOFFS, TX_3B_CVWZOFFS, TX_3B_CVWPITCH, TX_3B_CVWROTAT})
    DragFloat(Texts[row]);
  DragFloat("Mirror offset lateral %.3f m :");
  DragFloat("Mirror offset vertical %.3f m :");
  // The copy is taken before the close, as the reference for what is later read back from the
  // file. Up to here the edits live in memory only, which the check for a missing XR.cvw confirms.
  const CustomViewRecord edited = CustomView;
  EXPECT_EQ(edited.style, 3);
  EXPECT_NE(edited.x, 0.0f);
  EXPECT_FALSE(std::filesystem::exists("data/misc/XR.cvw"));
  CloseWithOk();
  ExpectRoundTrip({"Driver FOV ", "VPG Tilt ", "VPG Right ", "VPG Forward ", "VPG Vertical ", "Steer Look ",
                   "Steer Look Amount ", "Steer Look Reduce ", "Instant Look ", "Driver Pos View "});
  // With the record wiped, only LoadCustomView can make the comparison succeed. memcmp covers the
  // whole record, so fields no row edits must survive the file as well.
  memset(&CustomView, 0, sizeof CustomView);
  LoadCustomView("XR");
  EXPECT_EQ(memcmp(&CustomView, &edited, sizeof edited), 0);
}

TEST_F(ViewOptionsTest, InCarAndOutsideRowsRoundTrip) {
  memcpy(CustomView.bodyCode, "XR", 3);
  SetCustomViewDefaults();
  ViewType = 3;
  Begin(3);
  ClickNextChoice(Texts[TX_3A_CLOKMODE]);
  ClickControl("Move view with animation :");
  ClickControl("Draw driver / wheel :");
  DragFloat("Pitch view %.2f\xB0 :");
  DragFloat("Rotate view %.2f\xB0 :");
  CloseWithOk();
  ExpectRoundTrip({"Clocks Internal ", "Disable Anim View ", "Internal Show "});
  // The external clocks row belongs to the outside view and is not among the in-car rows, so the
  // tab is opened a second time with kind 1.
  ViewType = 1;
  Begin(3);
  ClickNextChoice(Texts[TX_3G_CLOKEXTE]);
  CloseWithOk();
  ExpectRoundTrip({"Clocks External "});
}

// ---- Screen

DisplayModeRecord Mode(int w, int h, uint32_t format, int aspect, int refresh, int skip = 0) {
  DisplayModeRecord m{};
  m.width = w;
  m.height = h;
  m.format = format;
  m.aspect = (uint8_t)aspect;
  // Derived from the format, so a table entry cannot contradict itself: FMT_R5G6B5 gives true,
  // FMT_X8R8G8B8 false.
  m.is16Bit = FormatBits(format) == 16;
  m.refresh = (uint8_t)refresh;
  m.skip = (uint8_t)skip;
  return m;
}

class ScreenOptionsTest : public OptionsTest {
 protected:
  void SetUp() override {
    OptionsTest::SetUp();
    ASSERT_NE(CurrentAdapterInfo(), nullptr);
    adapter = &Adapters[AdapterInUse];
    savedModes = adapter->modes;
    savedCount = adapter->modeCount;
    // The tests rely on these positions. Index 5 is 1024 x 768 in 32 bits, often used as the
    // current mode; indices 0 and 1 differ only in their rate; index 3 has aspect 2; index 4 has
    // skip set and is never listed.
    Use({Mode(640, 480, FMT_R5G6B5, 0, 60), Mode(640, 480, FMT_R5G6B5, 0, 75), Mode(640, 480, FMT_X8R8G8B8, 0, 60),
         Mode(1280, 1024, FMT_R5G6B5, 2, 60), Mode(800, 600, FMT_R5G6B5, 0, 60, 1),
         Mode(1024, 768, FMT_X8R8G8B8, 0, 60)});
  }
  void TearDown() override {
    // The engine frees its own table when it stops.
    adapter->modes = savedModes;
    adapter->modeCount = savedCount;
    OptionsTest::TearDown();
  }
  // The fixture's vector owns the table and the adapter only borrows its storage. Any change to
  // the vector must be followed by another Use, since pointer and count are copied here.
  void Use(std::vector<DisplayModeRecord> table) {
    modes = std::move(table);
    adapter->modes = modes.data();
    adapter->modeCount = (int)modes.size();
  }
  // The group buttons of the list (from x -0.65), top to bottom.
  std::vector<std::string> Groups() {
    std::vector<std::string> out;
    for (int i = 0; i < ButtonList.Count; ++i) {
      const Button& b = ButtonList.Buttons[i];
      // The exact float comparison works because the page places this column at the same literal.
      // The Owner test drops plain labels, and the type test drops the rate buttons, which are
      // BT_NUMBER.
      if (b.Owner && b.X1 == -0.65f && b.Y1 >= -0.43f && b.Type == BT_TEXT) out.push_back(b.Text.Text());
    }
    return out;
  }
  AdapterRecord* adapter = nullptr;
  DisplayModeRecord* savedModes = nullptr;
  int savedCount = 0;
  std::vector<DisplayModeRecord> modes;
};

TEST_F(ScreenOptionsTest, GroupsByTheOfferBitsWithRatesAndFormatNames) {
  struct Case {
    int bits;
    std::vector<std::string> groups;
  };
  // Bit 1 adds the aspect 2 mode, bit 2 adds the 32-bit modes, and 3 gives both. The 800 x 600
  // mode appears in no case because of its skip flag.
  const Case cases[] = {
      {0, {"640 x 480 (16 bit)"}},
      {1, {"640 x 480 (16 bit)", "1280 x 1024 (16 bit)"}},
      {2, {"640 x 480 (16 bit)", "640 x 480 (32 bit)", "1024 x 768 (32 bit)"}},
      {3, {"640 x 480 (16 bit)", "640 x 480 (32 bit)", "1280 x 1024 (16 bit)", "1024 x 768 (32 bit)"}},
  };
  DisplayModeIndex = 5;
  OpenOn(10);
  for (const Case& c : cases) {
    // 6656 has both low bits clear, so the cases run through 6656 to 6659 and the other option
    // bits stay the same.
    Config.screenOptions = (6656 & ~3) | c.bits;
    Frame();
    EXPECT_EQ(Groups(), c.groups) << c.bits;
    // Two rates of one size: a rate button for each mode, "%d Hz".
    std::vector<int> rates;
    for (int i = 0; i < ButtonList.Count; ++i)
      if (ButtonList.Buttons[i].Type == BT_NUMBER && !strcmp(ButtonList.Buttons[i].Text.Text(), "%d Hz"))
        rates.push_back(ButtonList.Buttons[i].Value.Int());
    // Only 640 x 480 in 16 bits has two rates, so there is one rate more than there are groups:
    // case 0 has one group with 60 and 75, case 3 has four groups and five rates.
    EXPECT_EQ(rates.size(), c.groups.size() + 1) << c.bits;
    EXPECT_EQ(rates[0], 60);
    EXPECT_EQ(rates[1], 75);
    EXPECT_EQ(DisplayModeIndex, 5);   // the current mode stays, hidden or not
  }
  // Colours are compared by address: the button points at the shared interface colour instead of
  // holding a copy. The last case, bits 3, is still in force, so the 32-bit group is listed.
  EXPECT_EQ(Find("1024 x 768 (32 bit)")->Colour, &InterfaceColours.TextSelected);
  CtrlHeld = 1;
  Frame();
  EXPECT_NE(Find("640 x 480 (16 bit - 565)"), nullptr);
  EXPECT_NE(Find("1024 x 768 (32 bit - X888)"), nullptr);   // F9's slot names the current mode too
  CtrlHeld = 0;
}

// With every mode in 32 bits, the 16-bit filter would empty the list and is dropped. The aspect
// filter still applies, as other modes remain without 1360 x 768.
TEST_F(ScreenOptionsTest, FiltersThatWouldHideEveryModeAreLeftOut) {
  Use({Mode(640, 480, FMT_X8R8G8B8, 0, 60), Mode(800, 600, FMT_X8R8G8B8, 0, 60), Mode(1024, 768, FMT_A8R8G8B8, 0, 0),
       Mode(1360, 768, FMT_X8R8G8B8, 2, 0)});
  Config.screenOptions = 6656;
  OpenOn(10);
  EXPECT_EQ(Groups(), (std::vector<std::string>{"640 x 480 (32 bit)", "800 x 600 (32 bit)", "1024 x 768 (32 bit)"}));
  CloseWithOk();
  // One 16-bit mode is enough to bring the depth filter back, and the three 32-bit groups vanish.
  // The push may move the vector's storage and leaves modeCount behind, so Use is called again.
  modes.push_back(Mode(640, 480, FMT_R5G6B5, 0, 0));
  Use(modes);
  OpenOn(10);
  EXPECT_EQ(Groups(), (std::vector<std::string>{"640 x 480 (16 bit)"}));
}

TEST_F(ScreenOptionsTest, ModeClickGoesFullScreenUnlessAWorldLoads) {
  // Bit 2 offers the 32-bit modes; without it this table would have no 1024 x 768 button to click.
  Config.screenOptions |= 2;
  DisplayModeIndex = 0;
  ASSERT_EQ(Config.startWindowed, 1);
  OpenOn(10);
  auto* world = new World();
  // A nonzero loader state stands for a world still loading. The click must then change neither
  // the window setting nor the mode index.
  world->loaderState = 1;
  CurrentWorld = world;
  ClickText("1024 x 768 (32 bit)");
  EXPECT_EQ(Config.startWindowed, 1);
  EXPECT_EQ(DisplayModeIndex, 0);
  // The global is cleared before the delete, so no frame of the second click can reach the freed
  // world.
  CurrentWorld = nullptr;
  delete world;
  ClickText("1024 x 768 (32 bit)");
  EXPECT_EQ(Config.startWindowed, 0);
  EXPECT_EQ(DisplayModeIndex, 5);
  EXPECT_EQ(RenderWidth, 1024);
  EXPECT_EQ(RenderHeight, 768);
  // Back to the window and the 640 x 480 render size, because these globals would otherwise carry
  // over to later tests.
  GoToWindow();
  RenderWidth = 640;
  RenderHeight = 480;
}

TEST_F(ScreenOptionsTest, RoundTripWithTheBitsOneAtATimeAndAShiftF9Slot) {
  DisplayModeIndex = 5;
  Begin(10);
  struct Bit {
    int label, mask;
  };
  for (const Bit& b : {Bit{TX_3A_SHNSQUMD, 1}, Bit{TX_3A_SH32BTMD, 2}, Bit{TX_3A_WIDESCRN, 4}, Bit{TX_3A_CLIPWNDO, 0x100}}) {
    // Read again on each pass, because the toggles add up. The XOR check demands that a click
    // flips its own bit and no other.
    const int was = Config.screenOptions;
    ClickControl(Texts[b.label]);
    EXPECT_EQ(Config.screenOptions, was ^ b.mask) << Texts[b.label];
  }
  ClickText("F4");
  EXPECT_STREQ(MessagePopup.Text, Texts[TX_3A_SHF4TOGG]);
  Key("Return");
  ClickText("F9");
  ASSERT_NE(TabPage()->Child, nullptr);
  Key("Return");   // yes
  EXPECT_EQ(FunctionKeyModeIndex[0], 5);
  EXPECT_EQ(Find("F9")->Colour, &InterfaceColours.TextSelected);
  ClickText("F9");   // already assigned: a message
  EXPECT_NE(std::string(MessagePopup.Text).find("SHIFT + F9 is already"), std::string::npos);
  Key("Return");
  CloseWithOk();
  ExpectRoundTrip({"Screen Options ", "INFO_F9 "});
  // The settings store the size and not the table index, here 1024 and 768 from mode 5. That is
  // why the index has to be looked up again at the next start.
  EXPECT_EQ(Config.functionKeyModes[0][2], 1024);
  EXPECT_EQ(Config.functionKeyModes[0][3], 768);

  // At the next start the slot finds its mode; Shift+F9 in a window
  // switches to it.
  ChooseDisplayMode();
  EXPECT_EQ(FunctionKeyModeIndex[0], 5);
  OpenOn(10);
  // Moved away from 5 first, so that the key press has a visible effect.
  DisplayModeIndex = 0;
  ASSERT_EQ(Config.startWindowed, 1);
  SysScriptKey("Left Shift", true);
  // Shift needs a frame of its own to register as held before F9 arrives; after its release
  // another frame clears it again.
  Frame();
  Key("F9");
  SysScriptKey("Left Shift", false);
  Frame();
  EXPECT_EQ(DisplayModeIndex, 5);
  EXPECT_EQ(Config.startWindowed, 0);
  GoToWindow();

}

// ---- Graphics

class GraphicsOptionsTest : public OptionsTest {
 protected:
  // The text alone would not do: MessagePopup is shared and keeps its last message, so it must
  // also be the open child of the current tab.
  bool MessageOpen(const char* text) {
    Page* tab = TabPage();
    return tab && tab->Child == &MessagePopup && !strcmp(MessagePopup.Text, text);
  }
};

TEST_F(GraphicsOptionsTest, RoundTrip) {
  Config.halfTexRes = 0;
  TextureCompress = 1;
  DepthClassAvailable[1] = DepthClassAvailable[2] = 1;
  // Starting at depth choice 2 with classes 1 and 2 available makes the later click on "16",
  // choice 1, a real change that brings up the restart notice.
  CardConfig.zbdSelect = DepthFormatChoice = 2;
  CardConfig.useHaze = 0;
  Begin(2);
  for (int row : {TX_3A_USRLDVAL, TX_3A_DSTLDVAL, TX_3A_MIRLDVAL, TX_3A_MBIASVAL}) DragFloat(Texts[row]);
  EXPECT_EQ(Config.biasMip, static_cast<GraphicsOptions*>(TabPage())->BiasMip);
  for (int row : {TX_3A_WIDTHLOD, TX_3E_TRACKLOD, TX_3A_ENDITOPT, TX_3A_ENMIPOPT, TX_3A_HLFTEXRS})
    ClickControl(Texts[row]);
  ClickControl(Texts[TX_3A_SHTYPOPT], 1);
  EXPECT_EQ(ShadowTextureSize, 32);
  for (int row : {TX_3A_SMPLWOPT, TX_3A_NOTREOPT, TX_3A_NOFLGOPT, TX_3G_NORBROPT}) ClickNextChoice(Texts[row]);
  // The card's rows: hardware shading off and another depth, each with its
  // restart notice; simple track; haze.
  ClickControl(static_cast<GraphicsOptions*>(TabPage())->HvsLabel, 0);
  EXPECT_TRUE(MessageOpen(Texts[TX_3E_RSZVRHVS]));
  Key("Return");
  ClickText("16");
  EXPECT_EQ(CardConfig.zbdSelect, 1);
  EXPECT_TRUE(MessageOpen(Texts[TX_3E_RSZVRZBD]));
  Key("Return");
  ClickNextChoice(Texts[TX_3A_SMPLTOPT]);
  ClickControl(Texts[TX_3E_HAZETEXT]);
  CloseWithOk();
  ExpectRoundTrip({"User LOD ", "Smoke LOD ", "Mirror LOD ", "Bias Mip ", "Width Affects LOD ", "Use Track LOD ",
                   "Enable Dither ", "Enable Mip Filter ", "Half Tex Res ", "Shadow Mode ", "Low Res Wheels ",
                   "No Trees ", "No Flags ", "No Rubber "},
                  {"Use HVS ", "ZBD Select ", "Simple Track ", "Use Haze "});
}

TEST_F(GraphicsOptionsTest, SideEffectsOfTheCardRows) {
  TextureCompress = 0;
  Config.halfTexRes = 1;
  CardConfig.useHaze = 0;
  // The depth buttons "15", "16" and "24" stand for choices 0, 1 and 2, so this leaves "15"
  // without a class.
  DepthClassAvailable[0] = 0;
  DepthClassAvailable[2] = 1;
  CardConfig.zbdSelect = DepthFormatChoice = 2;
  OpenOn(2);
  // Haze: the device reset once.
  int resets = SysCountRecorded(REC_RESET);
  ClickControl(Texts[TX_3E_HAZETEXT]);
  EXPECT_EQ(SysCountRecorded(REC_RESET), resets + 1);
  EXPECT_EQ(UseHaze, 1);
  // Half size off without full-size textures: back on, with the message.
  ClickControl(Texts[TX_3A_HLFTEXRS]);
  EXPECT_EQ(Config.halfTexRes, 1);
  EXPECT_TRUE(MessageOpen(Texts[TX_3G_CRDNOFTX]));
  Key("Return");
  // With them: the textures released and made again, no message.
  TextureCompress = 1;
  const int made = SysCountRecorded(REC_CREATE_TEXTURE);
  ClickControl(Texts[TX_3A_HLFTEXRS]);
  EXPECT_EQ(Config.halfTexRes, 0);
  EXPECT_EQ(TabPage()->Child, nullptr);
  EXPECT_GT(SysCountRecorded(REC_CREATE_TEXTURE), made);
  // The selected depth again: stored, no message; an unavailable one is dead.
  GraphicsOptions* g = static_cast<GraphicsOptions*>(TabPage());
  ClickText("24");
  EXPECT_EQ(CardConfig.zbdSelect, 2);
  EXPECT_EQ(TabPage()->Child, nullptr);
  const Button* fifteen = Find("15");
  ASSERT_NE(fifteen, nullptr);
  EXPECT_EQ(fifteen->Owner, nullptr);
  EXPECT_EQ(fifteen->Colour, &InterfaceColours.TextUnavailable);
  // One adapter: its name is a label.
  const Button* adapterName = Find(CurrentAdapterInfo()->identifier.description);
  ASSERT_NE(adapterName, nullptr);
  EXPECT_EQ(adapterName->Owner, nullptr);
  char memory[64];
  // The divisor is 1024 * 1024. The expected text is built from the live total, so the page must
  // show the present usage to one decimal place.
  snprintf(memory, sizeof memory, "Texture memory usage : %.1f MB", (double)TotalTextureBytes() / 1048576.0);
  EXPECT_NE(Find(memory), nullptr);
}

TEST_F(GraphicsOptionsTest, ShadowsRefusedWithoutTheCardsCaps) {
  // A device whose textures cannot be clamped, with the font made again on it.
  FreeFont();
  CloseRecordingDevice();
  UseFreshRecordingGraphics();
  // The caps are changed between making the fresh graphics and starting the device, so that the
  // device starts without any texture address mode. The font and special textures are then made
  // again on it.
  SysRecordingSetup().adapters[0].caps.textureAddressCaps = 0;
  ASSERT_TRUE(StartWindowlessDevice());
  ASSERT_TRUE(LoadKitFont());
  ASSERT_EQ(CreateSpecialTextures(), 1);
  Config.shadowMode = 0;
  OpenOn(2);
  ClickControl(Texts[TX_3A_SHTYPOPT], 2);
  EXPECT_EQ(Config.shadowMode, 0);
  EXPECT_TRUE(MessageOpen(Texts[TX_3A_CRDNOSHD]));
  // The refusal must leave the texture size alone too; an accepted choice 1 sets it to 32 in the
  // round trip above.
  EXPECT_EQ(ShadowTextureSize, 64);
}

TEST_F(GraphicsOptionsTest, UntouchedPageKeepsTheMipBias) {
  Config.biasMip = -1.5f;
  OpenOn(2);
  DragFloat(Texts[TX_3A_USRLDVAL]);   // a LOD update takes the page's copy: the same value
  CloseWithOk();
  // Exact equality is sound here, since -1.5 has an exact float form and the value should only
  // have been copied.
  EXPECT_EQ(Config.biasMip, -1.5f);
}

}  // namespace

namespace {

// The screen tab over the real graphics (OpenGL through SDL's offscreen
// driver): the adapter's own modes, and a mode click in a window.
class ScreenOptionsOnOpenGl : public OptionsTest {
 protected:
  void SetUp() override {
    OptionsTest::SetUp();
    FreeFont();
    CloseRecordingDevice();
    UseFreshRealGraphics();
    ASSERT_EQ(RenderEngine::PreInit(MainWindow, 1, -1, 0, 0, 0), 0);
    ChooseDisplayMode();
    // The size is set after ChooseDisplayMode and before StartGraphics, so the device starts at
    // 640 x 480 whatever mode was chosen.
    RenderWidth = 640;
    RenderHeight = 480;
    ASSERT_EQ(StartGraphics(), 1);
    ASSERT_TRUE(LoadKitFont());
    ASSERT_EQ(CreateSpecialTextures(), 1);
  }
};

TEST_F(ScreenOptionsOnOpenGl, ModeClickInAWindowGoesFullScreenAtThatSize) {
  const AdapterRecord* adapter = CurrentAdapterInfo();
  ASSERT_NE(adapter, nullptr);
  ASSERT_GT(adapter->modeCount, 0);
  Config.screenOptions = 6656;
  ASSERT_EQ(Config.startWindowed, 1);
  OpenOn(10);
  const std::vector<int> offered = OfferedModes(adapter, Config.screenOptions);
  ASSERT_FALSE(offered.empty());
  // The offered list holds indices into the adapter's table. The last one is used because the real
  // modes differ from machine to machine.
  const DisplayModeRecord& mode = adapter->modes[offered.back()];
  const Button* button = nullptr;
  for (int i = 0; i < ButtonList.Count && !button; ++i) {
    const Button& b = ButtonList.Buttons[i];
    // Buttons carry the mode index plus one, so index 0 travels as 1. The mode may sit on a
    // group's text button, in its value, or on a rate button, in Arg1.
    if (b.Owner == TabPage() && b.Callback == ScreenModeClicked && b.Type == BT_TEXT &&
        b.Value.Int() == offered.back() + 1)
      button = &b;
    if (b.Owner == TabPage() && b.Type == BT_NUMBER && b.Arg1.Int() == offered.back() + 1) button = &b;
  }
  ASSERT_NE(button, nullptr);
  ClickOn(button);
  EXPECT_EQ(Config.startWindowed, 0);
  EXPECT_EQ(DisplayModeIndex, offered.back());
  EXPECT_EQ(RenderWidth, mode.width);
  EXPECT_EQ(RenderHeight, mode.height);
  EXPECT_EQ(ScreenWidth, mode.width);
  GoToWindow();
  RenderWidth = 640;
  RenderHeight = 480;
}

}  // namespace
