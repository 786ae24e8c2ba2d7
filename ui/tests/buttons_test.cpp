// The button list's rules as tables: typed values, the +/- Buttons, and the
// list's limit.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "core/app.h"
#include "core/config.h"
#include "core/messagebox.h"
#include "core/texts.h"
#include "core/window.h"
#include "graphics/renderengine.h"
#include "ui/buttons.h"
#include "ui/pages.h"
#include "ui/popups.h"

namespace {

// Feeds hand-made mouse records straight to HandleControlEvent, without a window or a main loop,
// and checks what the Buttons then store and how often they call back. A test fills the global
// ButtonList itself, sends a press and perhaps a release, then reads the bound variable, the list,
// the text entry popup or the waiting message box. No frame runs between events, so a test has to
// call ClearButtons before it lays out its next case. Callbacks counts the calls of Count and goes
// back to 0 for every table row.
int Callbacks = 0;
void Count(Page*, int, int) { ++Callbacks; }

class ButtonTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetButtonList();
    ResetTranslations();
    RenderWidth = 640;
    RenderHeight = 480;
    WideView = 0;
    page.Init(nullptr, nullptr, Page::DefaultKey, nullptr, 1);
    Callbacks = 0;
    // The waiting message box and the popup state are globals that outlive a fixture, so they are
    // dropped here; otherwise a leftover from one test could be read as the result of the next.
    TakeMessageBoxRequest(nullptr);
    TextEntryPopup.IsOpen = 0;
    PopupOpen = 0;
  }
  // A press (and a release) of the kind at the middle of the screen.
  int Mouse(int press, int release) {
    // Pixel 320, 240 is 0, 0 in screen units, so a Button from -1 to 1 is always hit. The low two
    // bits of the kind name the mouse button, 1 left and 2 right. A record with press 0 has both
    // held flags clear, which is the state a release needs.
    MouseStateRecord m{};
    m.x = 320;
    m.y = 240;
    m.press = press;
    m.release = release;
    m.left = (press & 3) == 1;
    m.right = (press & 3) == 2;
    return HandleControlEvent(&page, &m);
  }
  // Two separate events against the same list: the press with its full kind, then a release that
  // carries only the mouse button bits.
  void Click(int kind) {
    Mouse(kind, 0);
    Mouse(0, kind & 3);
  }
  Page page;
};

// Each row right-clicks a slider to open the text entry popup, then answers by calling the popup's
// callback directly. Typed numbers are in the units shown, not the stored ones: 2.5 becomes 2500
// in thousandths, 45 degrees becomes 0.785 radians, and 1 on a word scaled 0 to 2 is half of
// 65535, cut to 32767. Limits are checked in the same sense, so 5.1 is refused because 5100 is
// above 5000.
TEST_F(ButtonTest, TypedValues) {
  static float f;
  static uint8_t byte;
  static uint16_t word;
  struct Case {
    const char* what;
    int type;
    float low, high;
    int scaled;       // type 24: Sub1; type 23: the byte range 0..200
    const char* typed;
    double expected;  // the stored value afterwards
    const char* message;
  } cases[] = {
      {"float", 19, 0, 10, 0, "2.5", 2.5, ""},
      {"thousandths", 20, 0, 5000, 0, "2.5", 2500, ""},
      {"degrees", 21, 0, 1.6f, 0, "45", 0.78539819, ""},
      {"scaled byte", 23, 0, 1, 1, "0.5", 100, ""},
      {"scaled word", 24, 0, 2, 1, "1", 32767, ""},
      {"plain word", 24, 0, 1000, 0, "250.4", 250, ""},
      {"empty", 19, 0, 10, 0, "", 1, ""},
      {"no number", 19, 0, 10, 0, "abc", 1, ""},
      {"too low", 19, 0, 10, 0, "-0.5", 1, "New value is too low"},
      {"too high", 20, 0, 5000, 0, "5.1", 1, "New value is too high"},
      {"too high scaled", 23, 0, 1, 1, "1.5", 1, "New value is too high"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Every variable starts at 1, and the callback check further down takes 1 to mean that nothing
    // was stored. A new row whose accepted value is 1 would therefore expect no callback.
    f = 1;
    byte = 1;
    word = 1;
    ClearButtons();
    if (c.type == 23) {
      AddScaledByteSlider(&page, -1, -1, 1, 1, &byte, c.low, c.high, "%.2f", 0, 200, nullptr, Count);
    } else if (c.type == 24) {
      AddScaledWordSlider(&page, -1, -1, 1, 1, &word, c.low, c.high, "%.0f", c.scaled, nullptr, Count);
    } else {
      AddButton(&page, -1, -1, 1, 1, &f, c.low, c.high, "%.1f", c.type, nullptr, Count);
    }
    Callbacks = 0;
    Mouse(2, 0);
    // Fatal on purpose: the callback called below belongs to the popup, and is only meaningful if
    // this press has opened it.
    ASSERT_EQ(TextEntryPopup.IsOpen, 1);
    EXPECT_EQ(page.Child, &TextEntryPopup);
    EXPECT_EQ(TextEntryPopup.Entry.Limit, 16);
    EXPECT_EQ(TextEntryPopup.Tag, c.type);
    // A search with rfind from position 0 can match only at the start, so this is a prefix test;
    // the value that follows depends on the row's format.
    EXPECT_EQ(std::string(TextEntryPopup.Title).rfind("Enter new value for ", 0), 0u);
    // The list is emptied every frame before the answer comes.
    ClearButtons();
    // The Tag handed back is the Button type, checked above. With the list already empty, the
    // answer has to find its variable and limits without the Button's entry.
    TextEntryPopup.Callback(&page, c.typed, TextEntryPopup.Tag);
    TextEntryPopup.IsOpen = 0;
    page.Child = nullptr;
    double stored = c.type == 23 ? byte : c.type == 24 ? word : f;
    EXPECT_NEAR(stored, c.expected, 1e-5);
    MessageBoxRequest box{};
    TakeMessageBoxRequest(&box);
    EXPECT_STREQ(box.text, c.message);
    // A refused, empty or unreadable entry must leave the variable alone and also stay silent; an
    // accepted one calls back exactly once.
    EXPECT_EQ(Callbacks, stored != 1 ? 1 : 0);
  }
  // The titles show the value in the units shown.
  ClearButtons();
  f = 1500;
  AddButton(&page, -1, -1, 1, 1, &f, 0.0f, 5000.0f, "%.1f", BT_MILLI_SLIDER, nullptr, Count);
  // 1500 thousandths through "%.1f" gives the 1.5 in the title.
  Mouse(2, 0);
  EXPECT_STREQ(TextEntryPopup.Title, "Enter new value for 1.5");
  // Without a format a right press types nothing.
  ClearButtons();
  TextEntryPopup.IsOpen = 0;
  AddButton(&page, -1, -1, 1, 1, &f, 0.0f, 5000.0f, nullptr, BT_FLOAT_SLIDER, nullptr, Count);
  // The result 1 says the press was used by the slider, even though no popup opens.
  EXPECT_EQ(Mouse(2, 0), 1);
  EXPECT_EQ(TextEntryPopup.IsOpen, 0);
}

// Press kind 1 moves by one step and kind 2 by ten, stopping at Arg2: 100 + 10 with the limit 105
// gives 105. In the coded rows a step is not one unit of the word: one step up from 4681 adds 9,
// while ten steps down take away 94. The last float row starts between steps: 0.6 - 0.25 is 0.35,
// but the result must be 0.25, a multiple of the step.
TEST_F(ButtonTest, PlusAndMinusButtons) {
  static uint16_t word;
  static float f;
  struct Case {
    const char* what;
    int type, kind;
    int mode;         // Arg1 of 28/29; the step of 30/31 times 100
    float limit;      // Arg2
    double start, expected;
  } cases[] = {
      {"word +1", 28, 1, 0, 105, 100, 101},
      {"word +10 to the limit", 28, 2, 0, 105, 100, 105},
      {"word -10 to the limit", 29, 2, 0, 95, 100, 95},
      {"coded word +", 28, 1, 1, 65535, 4681, 4690},
      {"coded word -10", 29, 2, 1, 0, 4681, 4587},
      {"coded word at the top", 28, 2, 1, 65535, 65534, 65534},
      {"float +", 30, 1, 25, 1.0f, 0.5, 0.75},
      {"float +10 to the limit", 30, 2, 25, 1.0f, 0.5, 1.0},
      {"float -", 31, 1, 25, 0.0f, 0.5, 0.25},
      {"float - snaps to the step", 31, 1, 25, 0.0f, 0.6, 0.25},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ClearButtons();
    Callbacks = 0;
    // Types 28 and 29 work on a word with whole-number arguments, 30 and 31 on a float; the table
    // keeps the float step times 100, so 25 is passed as 0.25.
    if (c.type <= 29) {
      word = (uint16_t)c.start;
      AddButton(&page, -1, -1, 1, 1, &word, 0, c.mode, (int)c.limit, c.type, nullptr, Count);
    } else {
      f = (float)c.start;
      AddButton(&page, -1, -1, 1, 1, &f, 0, (float)c.mode / 100, c.limit, c.type, nullptr, Count);
    }
    Click(c.kind);
    EXPECT_NEAR(c.type <= 29 ? (double)word : (double)f, c.expected, 1e-5);
    // One callback per click, also in the row where the word stays at 65534 because there is no
    // room for a further step.
    EXPECT_EQ(Callbacks, 1);
  }
}

TEST_F(ButtonTest, TheListHoldsSevenHundredAndSixtyEight) {
  // One Button more than fits. Each carries its index as its value, so the last slot holding
  // BUTTON_LIMIT - 1 shows that the extra one was dropped and did not replace an earlier one.
  for (int i = 0; i < BUTTON_LIMIT + 1; ++i) AddButton(&page, 0, 0, 0, 0, i, nullptr, 0, 0, BT_TEXT, nullptr, Count);
  EXPECT_EQ(ButtonList.Count, BUTTON_LIMIT);
  EXPECT_EQ(ButtonList.Buttons[BUTTON_LIMIT - 1].Value.Int(), BUTTON_LIMIT - 1);
  EXPECT_EQ(ButtonList.Buttons[0].Codepage, 0);
}

TEST_F(ButtonTest, DragsThatCannotStart) {
  static float f = 1;
  static int index = 0;
  // A slider without width, a scroll track over nothing.
  AddButton(&page, 0, -1, 0, 1, &f, 0.0f, 10.0f, nullptr, BT_FLOAT_SLIDER, nullptr, Count);
  // Both X edges are 0, exactly under the pointer, so the press hits and is used; but pointer
  // movement cannot be turned into a value over a width of zero, so no drag may begin.
  EXPECT_EQ(Mouse(1, 0), 1);
  EXPECT_EQ(ButtonList.DragKind, DRAG_NONE);
  ClearButtons();
  AddButton(&page, -1, -1, 1, 1, &index, 0, 0, 0, BT_SCROLL_TRACK, nullptr, Count);
  Mouse(1, 0);
  EXPECT_EQ(ButtonList.DragKind, DRAG_NONE);
  // An event no Button used leaves the list to the events after it.
  EXPECT_EQ(ButtonList.Count, 1);
}

// A slow frame gathers several clicks in one drain: whatever came before a
// click that hits a Button (a click or a wheel step over nothing, a press
// that slid off its Button), the click acts, at the position it carries.
TEST_F(ButtonTest, EveryClickOfOneDrainActs) {
  struct Event {
    int x, y, press, release, wheel;
  };
  const Event pressOff{600, 20, 1, 0, 0}, releaseOff{600, 20, 0, 1, 0};
  struct Case {
    const char* what;
    std::vector<Event> before;
  } cases[] = {
      {"nothing", {}},
      {"a click on nothing", {pressOff, releaseOff}},
      {"a right click on nothing", {{600, 20, 2, 0, 0}, {600, 20, 0, 2, 0}}},
      {"a wheel step over nothing", {{600, 20, 0, 0, 1}}},
      {"a press on the Button released off it", {{320, 240, 1, 0, 0}, releaseOff}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ClearButtons();
    Callbacks = 0;
    // The Button covers about 288 to 352 by 216 to 264 in pixels. So 320, 240 and 330, 250 are on
    // it and 600, 20 is far off.
    AddButton(&page, -0.1f, -0.1f, 0.1f, 0.1f, 0, "", 0, 0, BT_TEXT, nullptr, Count);
    auto send = [&](const Event& e) {
      MouseStateRecord m{};
      m.x = e.x;
      m.y = e.y;
      m.press = e.press;
      m.release = e.release;
      m.wheel = e.wheel;
      m.left = e.press == 1;
      m.right = e.press == 2;
      HandleControlEvent(&page, &m);
    };
    // All events of a row meet the one list made above, with no ClearButtons in between, as in a
    // single drain. In the last row the press lands on the Button but the release does not, so it
    // must not call back, nor spoil the click that follows.
    for (const Event& e : c.before) send(e);
    EXPECT_EQ(Callbacks, 0);
    send({330, 250, 1, 0, 0});
    send({330, 250, 0, 1, 0});
    EXPECT_EQ(Callbacks, 1);
  }
}

}  // namespace
