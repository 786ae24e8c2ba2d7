// Menu pages on a real OpenGL device (SDL's offscreen driver, Mesa), read
// back after a main-loop frame: every text a user reads on them stands out
// from what lies behind it by 4.5 : 1 or more.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "core/app.h"
#include "core/config.h"
#include "core/profile.h"
#include "graphics/frameclear.h"
#include "graphics/renderengine.h"
#include "platform/clock.h"
#include "platform/graphicsdevice.h"
#include "screens/gameoptions.h"
#include "screens/lesson.h"
#include "race/ainames.h"
#include "screens/options.h"
#include "screens/tests/layoutcheck.h"
#include "tools/testing/interfacerig.h"
#include "tools/testing/pixelcheck.h"
#include "tools/testing/testutil.h"
#include "ui/buttons.h"
#include "ui/interfacecolours.h"
#include "ui/menutoolkit.h"
#include "ui/pages.h"
#include "world/lightmap.h"
#include "world/world.h"

namespace {

constexpr int W = 1024, H = 768;   // as the user saw it

std::vector<uint32_t> Pixels((size_t)W * H);
void ReadFrame(void*) { EngineDevice->ReadPixels(0, 0, W, H, Pixels.data()); }

Page* RootStep(Page* page) {
  page->StepChild();
  return page;
}

uint32_t Rgb(const Colour* c) { return c ? ((uint32_t)c->r << 16) | ((uint32_t)c->g << 8) | c->b : 0xFFFFFFu; }

// The text a Button shows, where it shows one of its own: its text, a
// field's value, a choice, cycle or toggle row's entry, a help button's mark.
const char* ShownText(const Button& b) {
  switch (b.Type) {
    case BT_LABEL: case BT_TEXT: case BT_TEXT_ARG: case BT_BIG: case BT_TEXT_LINE:
      return b.Text.Text();
    // A label that shows a value: its format stands for it.
    case BT_LABEL_CARET: case BT_LABEL_RIGHT: case BT_FLOAT_LABEL: case BT_MILLI_LABEL: case BT_ANGLE_LABEL:
    case BT_INT_LABEL: case BT_TIME_LABEL:
      return b.Text.Text();
    case BT_FIELD:
      return b.Value.Text();
    case BT_CHOICE: {
      const char* const* entry = (const char* const*)b.Text.pointer;
      return entry ? *entry : nullptr;
    }
    case BT_CYCLE: {
      const int* value = b.Value.As<int>();
      const void* const* table = b.Text.As<const void* const>();
      if (!value || !table || *value < 0 || *value >= b.Arg1.Int()) return nullptr;
      const char* const* entry = (const char* const*)table[*value];
      return entry ? *entry : nullptr;
    }
    case BT_TOGGLE: {
      const int* value = b.Value.As<int>();
      const void* const* table = b.Text.As<const void* const>();
      if (!table) return nullptr;
      const char* const* entry = (const char* const*)table[value && (*value & b.Arg1.Int()) ? 1 : 0];
      return entry ? *entry : nullptr;
    }
    case BT_HELP:
      return "?";
    default:
      return nullptr;
  }
}

// Each text of this frame's Buttons (labels, text buttons, fields and
// choice rows) that does not read against what lies behind it, one a line.
// The ink is the drawing's: black on the big and answer buttons, else the
// Button's colour.
// Over the race's view the labels are written in "Big Text" on their boxes.
std::string UnreadableTexts(const ScreenFrame& f, const std::function<bool(const Button&)>& which,
                            bool overScene = false) {
  const InterfaceColoursRecord& ic = InterfaceColours;
  std::string out;
  for (int i = 0; i < ButtonList.Count; ++i) {
    const Button& b = ButtonList.Buttons[i];
    const char* text = ShownText(b);
    if (!text || !text[0] || !which(b)) continue;
    const bool black = b.Type == BT_BIG || ((b.Type == BT_TEXT || b.Type == BT_TEXT_ARG) &&
                                            (b.Colour == &ic.ButtonGreen || b.Colour == &ic.ButtonRed ||
                                             b.Colour == &ic.ButtonAlt));
    const bool label =
        (b.Type >= BT_LABEL && b.Type <= BT_ANGLE_LABEL) || b.Type == BT_INT_LABEL || b.Type == BT_TIME_LABEL;
    const bool bigText = overScene && label && b.X1 != b.X2 && b.Arg2.Int() != 1 && b.Colour != &ic.TitleGrey;
    const uint32_t ink = black ? 0 : bigText ? Rgb(&ic.BigText) : Rgb(b.Colour);
    const ::testing::AssertionResult r = TextReadable(f, b.X1, b.Y1, b.X2, b.Y2, ink);
    if (!r) out += std::string(text) + ": " + r.message() + "\n";
  }
  return out;
}

// Inside the Button's box, the ink of a white text (every channel above
// 180): the height its leftmost inked column spans against the height the
// whole line spans. A caret before the text is a bar as tall as the line or
// taller; a letter's left edge is shorter.
void InkHeights(const Button& b, int* firstColumn, int* line) {
  const int x1 = (int)((b.X1 + 1.0f) * 0.5f * W), x2 = (int)((b.X2 + 1.0f) * 0.5f * W);
  const int y1 = (int)((b.Y1 + 1.0f) * 0.5f * H), y2 = (int)((b.Y2 + 1.0f) * 0.5f * H);
  auto ink = [](uint32_t p) { return ((p >> 16) & 255) > 180 && ((p >> 8) & 255) > 180 && (p & 255) > 180; };
  int top = H, bottom = -1;
  *firstColumn = *line = 0;
  bool first = true;
  for (int x = std::max(x1, 0); x < std::min(x2, W); ++x) {
    int columnTop = H, columnBottom = -1;
    for (int y = std::max(y1, 0); y < std::min(y2, H); ++y)
      if (ink(Pixels[(size_t)y * W + x])) columnTop = std::min(columnTop, y), columnBottom = std::max(columnBottom, y);
    if (columnBottom < 0) continue;
    if (first) *firstColumn = columnBottom - columnTop + 1;
    first = false;
    top = std::min(top, columnTop);
    bottom = std::max(bottom, columnBottom);
  }
  if (bottom >= 0) *line = bottom - top + 1;
}

class PageContrast : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(StartInterfaceOnHiddenDevice(folder.path(), W, H, &window));
    TextScale = 1.0f;
    ResetPlayerProfile();
    ResetAiNames();
    root.Init(nullptr, RootStep, Page::DefaultKey, nullptr, 1);
    RootPage = &root;
    FrameHook = ReadFrame;
  }
  void TearDown() override {
    CloseAll();
    FrameHook = nullptr;
    RootPage = nullptr;
    // The lesson's track stays loaded after its page, as in the program;
    // its materials and light map are the device's: they go before it.
    delete CurrentWorld;
    DestroyWorldLightMap();
    StopInterfaceOnHiddenDevice(window);
  }
  // The innermost page closes first, as a user leaves them: a page closed
  // together with its child would leave the child unstepped.
  void CloseAll() {
    for (int i = 0; i < 20 && root.Child; ++i) {
      Page* p = root.Child;
      while (p->Child) p = p->Child;
      p->Close();
      RunMainLoopFrame();
    }
  }
  // The frame's texts that the filter takes read against what is behind
  // them, and no Button lies over another.
  void Check(const char* what, const std::function<bool(const Button&)>& which, bool overScene = false) {
    if (::testing::Test::HasFailure()) return;
    const std::string faults = UnreadableTexts(ScreenFrame{Pixels, W, H}, which, overScene);
    EXPECT_EQ(faults, "") << what;
    EXPECT_EQ(layoutcheck::Faults(), "") << what << ": texts over each other or off the screen";
    if (!faults.empty()) {
      std::string name = what;
      for (char& c : name) c = c == ' ' ? '_' : c;
      WritePpm(std::string(ZVR_BINARY_DIR) + "/page_contrast_" + name + ".ppm", Pixels, W, H);
    }
  }

  TempFolder folder;
  void* window = nullptr;
  Page root{};
};

// The game tab's AI names, editable fields in light blue: on the dark box
// they read.
TEST_F(PageContrast, GameOptionsAiNames) {
  Config.options = 6;
  root.SetChild(OpenOptions(&root));
  for (int i = 0; i < 3; ++i) RunMainLoopFrame();
  Page* tab = root.Child ? root.Child->Child : nullptr;
  ASSERT_NE(tab, nullptr);
  ASSERT_EQ(static_cast<GameOptions*>(tab)->Section, GAME_SECTION_AI_NAMES);
  int fields = 0;
  for (int i = 0; i < ButtonList.Count; ++i) fields += ButtonList.Buttons[i].Type == BT_FIELD;
  EXPECT_EQ(fields, AI_NAME_COUNT);
  Check("game options", [](const Button& b) { return b.Type == BT_FIELD; });
}

// The whole game tab: the chosen "man" or "woman" of each AI driver and the
// chosen language in white, the tabs with the chosen one in white, the rows'
// labels and choices.
TEST_F(PageContrast, GameOptionsEveryText) {
  Config.options = 6;
  AiNameTable[1].figure = 1;   // one woman among the men
  root.SetChild(OpenOptions(&root));
  for (int i = 0; i < 3; ++i) RunMainLoopFrame();
  int chosen = 0;
  for (int i = 0; i < ButtonList.Count; ++i) chosen += ButtonList.Buttons[i].Colour == &InterfaceColours.TextSelected;
  EXPECT_GE(chosen, AI_NAME_COUNT + 1);   // a figure a driver, the game tab
  Check("game options", [](const Button&) { return true; });
}

// Every other tab of the options, each its own case: every text on the tab
// (the rows' labels in their column, the values, lists and notes beside
// them, the entries that cannot be chosen) reads against the options
// picture, and none crosses another.
class OptionTabContrast : public PageContrast, public ::testing::WithParamInterface<int> {};

TEST_P(OptionTabContrast, EveryText) {
  Config.options = GetParam();
  root.SetChild(OpenOptions(&root));
  for (int i = 0; i < 3; ++i) RunMainLoopFrame();
  ASSERT_NE(root.Child, nullptr);
  ASSERT_NE(root.Child->Child, nullptr) << "the tab did not open";
  int texts = 0;
  Check(("options tab " + std::to_string(GetParam())).c_str(), [&](const Button&) { return ++texts; });
  EXPECT_GE(texts, 12) << "the tab's texts did not show";
}

std::string TabName(const ::testing::TestParamInfo<int>& tab) {
  static const char* const names[] = {"", "Audio", "Graphics", "View", "Player", "Controls",
                                      "Game", "Misc", "", "Display", "Screen"};
  return names[tab.param];
}

INSTANTIATE_TEST_SUITE_P(PageContrast, OptionTabContrast, ::testing::Values(1, 10, 2, 3, 9, 4, 5, 7), TabName);

// The race's 3D view behind the options, here plain: white in one frame and
// black in the next, a needle of the other shade crossing it where the
// colour rows lie.
uint32_t SceneShade = 0xFFFFFFu;

Page* SceneStep(Page* page) {
  DrawQuad(-1.0f, -1.0f, 1.0f, 1.0f, 0xFF000000u | SceneShade);
  for (float x = -0.6f; x < 0.4f; x += 0.1f) DrawQuad(x, -0.9f, x + 0.01f, 0.9f, 0xFF000000u | (~SceneShade & 0xFFFFFFu));
  FlushQuads();
  FrameCleared = 1;   // the view is the frame's background, as the race's is
  page->StepChild();
  return page;
}

// The display tab opened over the race: nothing of the scene shows through
// the boxes of its rows (the colour sliders lie over the live dials), and
// every text reads.
TEST_F(PageContrast, DisplayOptionsOverTheRaceScene) {
  PushBackgroundMode(2);   // the race's view
  root.Step = SceneStep;
  Config.options = 9;
  root.SetChild(OpenOptions(&root));
  SceneShade = 0xFFFFFFu;
  for (int i = 0; i < 3; ++i) RunMainLoopFrame();
  const std::vector<uint32_t> overWhite = Pixels;
  Check("display options over a white scene", [](const Button&) { return true; }, true);
  SceneShade = 0x000000u;
  RunMainLoopFrame();
  Check("display options over a black scene", [](const Button&) { return true; }, true);

  int boxes = 0;
  std::string seeThrough;
  for (int i = 0; i < ButtonList.Count; ++i) {
    const Button& b = ButtonList.Buttons[i];
    const bool boxed = b.Type == BT_TEXT || b.Type == BT_TEXT_ARG || b.Type == BT_CYCLE || b.Type == BT_TOGGLE ||
                       b.Type == BT_CHOICE || b.Type == BT_LABEL || (b.Type >= BT_FLOAT_SLIDER && b.Type <= BT_WORD_SLIDER);
    if (!boxed || b.X1 == b.X2) continue;
    // Inside the rounded corners of the box's border.
    const int x1 = (int)((b.X1 + 1.0f) * 0.5f * W) + 7, x2 = (int)((b.X2 + 1.0f) * 0.5f * W) - 7;
    const int y1 = (int)((b.Y1 + 1.0f) * 0.5f * H) + 3, y2 = (int)((b.Y2 + 1.0f) * 0.5f * H) - 3;
    int differing = 0, all = 0;
    for (int y = std::max(y1, 0); y < std::min(y2, H); ++y)
      for (int x = std::max(x1, 0); x < std::min(x2, W); ++x) {
        const uint32_t a = overWhite[(size_t)y * W + x], c = Pixels[(size_t)y * W + x];
        ++all;
        for (int shift : {0, 8, 16})
          if (std::abs((int)((a >> shift) & 255) - (int)((c >> shift) & 255)) > 12) {
            ++differing;
            break;
          }
      }
    if (all == 0) continue;
    ++boxes;
    if (differing > 0) {
      char line[160];
      snprintf(line, sizeof line, "%s (type %d at %.2f, %.2f): %d of %d pixels follow the scene\n",
               ShownText(b) ? ShownText(b) : "", b.Type, b.X1, b.Y1, differing, all);
      seeThrough += line;
    }
  }
  EXPECT_GE(boxes, 20);
  EXPECT_EQ(seeThrough, "");
  if (!seeThrough.empty()) {
    WritePpm(std::string(ZVR_BINARY_DIR) + "/page_contrast_scene_white.ppm", overWhite, W, H);
    WritePpm(std::string(ZVR_BINARY_DIR) + "/page_contrast_scene_black.ppm", Pixels, W, H);
  }
  PopBackgroundMode();
}

// The lesson page at each of its stages, the kit's first lesson on its
// track: its texts beside its picture, then the verdict of an exercise
// failed ("try again" alone) and of one passed ("try again" beside the next
// lesson). Every text reads, the lesson's own texts included.
TEST_F(PageContrast, LessonTextsAndVerdicts) {
  auto* lesson = static_cast<LessonPage*>(OpenLessonScreen(&root, "Straight_lane"));
  ASSERT_NE(lesson, nullptr);
  root.SetChild(lesson);
  auto shown = [](int text) {
    for (int i = 0; i < ButtonList.Count; ++i)
      if (ButtonList.Buttons[i].Text.pointer && !strcmp(ButtonList.Buttons[i].Text.Text(), Texts[text])) return true;
    return false;
  };
  for (int i = 0; i < 3000 && !shown(TX_3A_CAPITLOK); ++i) RunMainLoopFrame();
  ASSERT_TRUE(shown(TX_3A_CAPITLOK)) << "the track did not load";
  RunMainLoopFrame();
  Check("lesson texts", [](const Button&) { return true; });

  for (const int passed : {0, 1}) {
    ClearLessonCheck(&LessonWatch);
    LessonWatch.achievedTime = passed ? 1500 : -1;
    EvaluateLesson(lesson->Lesson, &LessonWatch, &lesson->Outcome);
    ASSERT_EQ(LessonWatch.passed, passed);
    lesson->Started = lesson->Evaluated = 1;
    RunMainLoopFrame();
    RunMainLoopFrame();
    ASSERT_TRUE(shown(TX_3G_LSN_TRYA));
    ASSERT_EQ(shown(TX_3G_LSN_NEXT) || shown(TX_3G_LSN_FINI), passed == 1);
    Check(passed ? "lesson passed" : "lesson failed", [](const Button&) { return true; });
    // "You didn't finish the course!" is text alone: no caret before it,
    // neither in the half second a caret shows nor in the other.
    if (passed) continue;
    ASSERT_STREQ(lesson->Outcome.lines[0], "You didn't finish the course!");
    for (int quarter = 0; quarter < 4; ++quarter) {
      SysAdvanceFakeClock(250);
      RunMainLoopFrame();
      int lines = 0;
      for (int i = 0; i < ButtonList.Count; ++i) {
        const Button& b = ButtonList.Buttons[i];
        if (b.Type != BT_TEXT_LINE || !b.Text.pointer || strcmp(b.Text.Text(), lesson->Outcome.lines[0])) continue;
        int column = 0, line = 0;
        InkHeights(b, &column, &line);
        ASSERT_GT(line, 5) << b.Text.Text();
        EXPECT_LT(column * 10, line * 8) << "a bar of " << column << " pixels before a line of " << line << " at "
                                         << NowMs % 1000 << " ms of the second";
        ++lines;
      }
      EXPECT_EQ(lines, 1);
    }
  }
  lesson->Started = lesson->Evaluated = 0;
}

}  // namespace
