// The menu toolkit's Buttons: where they lie and what a click on them does.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "core/app.h"
#include "core/messages.h"
#include "core/texts.h"
#include "core/window.h"
#include "core/colours.h"
#include "ui/buttons.h"
#include "ui/helptext.h"
#include "ui/interfacecolours.h"
#include "ui/menutoolkit.h"
#include "ui/pages.h"
#include "ui/popups.h"

namespace {

// Drives the menu rows, frame Buttons and popups without a graphics device. The helpers add
// entries to the global ButtonList; the tests inspect those entries, or send mouse records through
// HandleControlEvent and check the variable a row is bound to. Popup, focus and run-mode state is
// global as well and SetUp does not reset it, so tests that change it put it back at their end.
// Rows laid out at the same height need ClearButtons between them, or a click could meet the
// earlier row. Seconds counts calls of the rows' second callback.
int Seconds = 0;
void Second(Page*, int, int) { ++Seconds; }
Page* NoStep(Page* page) { return page; }

class MenuToolkitTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetButtonList();
    ResetTranslations();
    InitNamedColours();
    SetInterfaceColourDefaults();
    // ClickAt multiplies by 320 and 240, half of this size; change them together.
    RenderWidth = 640;
    RenderHeight = 480;
    page.Init(nullptr, NoStep, Page::DefaultKey, nullptr, 1);
    // ScreenTitle switches this global to another layout, so every test starts again from the
    // first, on which the expected columns depend.
    CurrentRowLayout = &RowLayouts[0];
    Seconds = 0;
  }
  // A click at a point in screen units on the Buttons of the list.
  void ClickAt(float x, float y) {
    MouseStateRecord m{};
    // Maps -1..1 onto 0..640 and cuts off the fraction: x = 0.75 gives pixel 560.
    m.x = (int)((x + 1.0f) * 320.0f);
    m.y = (int)((y + 1.0f) * 240.0f);
    m.press = 1;
    m.left = 1;
    HandleControlEvent(&page, &m);
    // The same record is sent again at the same point as a release alone, which completes the
    // click.
    m.press = 0;
    m.left = 0;
    m.release = 1;
    HandleControlEvent(&page, &m);
  }
  int CountType(int type) {
    int n = 0;
    for (int i = 0; i < ButtonList.Count; i++) n += ButtonList.Buttons[i].Type == type;
    return n;
  }
  // Finds the nth Button of a type, counting from 0; nth goes down only on a match because &&
  // stops at a different type. The result points into ButtonList, so it is good only until the
  // list is changed, and is null when there are too few.
  const Button* FindType(int type, int nth = 0) {
    for (int i = 0; i < ButtonList.Count; i++)
      if (ButtonList.Buttons[i].Type == type && nth-- == 0) return &ButtonList.Buttons[i];
    return nullptr;
  }
  Page page;
};

TEST_F(MenuToolkitTest, ChoiceListGeometry) {
  static const char* const item = "item";
  static const char* const* items[4] = {&item, &item, &item, &item};
  for (int n = 1; n <= 4; n++) {
    ClearButtons();
    ShowChoiceBox(&page, nullptr, "Title", items, n, 0);
    // The step is called by hand in place of the main loop; it adds the Buttons, the panel first.
    ChoicePopupStep(&ChoicePopup);
    const Button& panel = ButtonList.Buttons[0];
    // The panel grows by 0.08 for each further item and stays centred on 0: three items give Y1 =
    // -0.29 and a height of 0.58, so Y2 = 0.29.
    EXPECT_NEAR(panel.Y1, -0.21f - 0.04f * (float)(n - 1), 1e-6) << n;
    EXPECT_NEAR(panel.Y2 - panel.Y1, 0.42f + 0.08f * (float)(n - 1), 1e-6) << n;
    EXPECT_EQ(CountType(BT_CHOICE), n);
    ChoicePopup.IsOpen = 0;
    page.Child = nullptr;
  }
  PopupOpen = 0;
}

TEST_F(MenuToolkitTest, ChoiceRowsCyclesAndToggles) {
  static const char* const words[3] = {"a", "b", "c"};
  // Each reference is made from the address of a string pointer, so the pointers are static to
  // outlive the Buttons that use them.
  static const TextReference texts[3] = {&words[0], &words[1], &words[2]};
  static int value = 0;
  // A static is initialised once only; assigning here keeps a repeated run of the test
  // independent.
  value = 0;
  ChoiceRow(&page, "Choice", 0.0f, &value, 3, texts, Second, nullptr, 0);
  ASSERT_EQ(CountType(BT_CHOICE), 3);
  for (int i = 0; i < 3; i++) {
    const Button* b = FindType(BT_CHOICE, i);
    EXPECT_NEAR(b->X2 - b->X1, 0.2f, 1e-6);
    EXPECT_EQ(b->Colour, i == 0 ? &InterfaceColours.TextSelected : &InterfaceColours.TextUnselected);
  }
  EXPECT_EQ(FindType(BT_CHOICE, 2)->X2, 0.65f);  // exactly the columns' edge
  EXPECT_EQ(CountType(BT_HELP), 0);              // no key, no "?"

  // Clicking the chosen one sets it again without the second callback.
  ClickAt(0.15f, 0.05f);
  EXPECT_EQ(value, 0);
  EXPECT_EQ(Seconds, 0);
  // The last choice spans 0.45 to 0.65, so this lands in its middle and picks index 2.
  ClickAt(0.55f, 0.05f);
  EXPECT_EQ(value, 2);
  EXPECT_EQ(Seconds, 1);

  // A cycle of one stays at 0; of three it goes round.
  static int cycle = 0;
  cycle = 0;
  ClearButtons();
  CycleRow(&page, "Cycle", 0.0f, &cycle, 1, texts, Second, "about_k2", 1);
  EXPECT_EQ(FindType(BT_LABEL)->Colour, &ColourSalmon);
  ASSERT_NE(FindType(BT_HELP), nullptr);
  // The "?" begins to the right of the columns' edge at 0.65, so clicks on the value do not reach
  // it.
  EXPECT_EQ(FindType(BT_HELP)->X1, 0.7f);
  ClickAt(0.3f, 0.05f);
  EXPECT_EQ(cycle, 0);
  ClearButtons();
  CycleRow(&page, "Cycle", 0.0f, &cycle, 3, texts, nullptr, nullptr, 0);
  // The Buttons are not rebuilt between clicks, so each click must work from the variable's
  // current value: 0, 1, 2, then back to 0.
  for (int expected : {1, 2, 0}) {
    ClickAt(0.3f, 0.05f);
    EXPECT_EQ(cycle, expected);
  }

  static int flags = 0;
  flags = 1;
  ClearButtons();
  // The 4 is a bit mask: 1 becomes 5 and then 1 again, with the lowest bit untouched.
  ToggleRow(&page, "Toggle", 0.0f, &flags, 4, texts, nullptr, nullptr);
  ClickAt(0.3f, 0.05f);
  EXPECT_EQ(flags, 5);
  ClickAt(0.3f, 0.05f);
  EXPECT_EQ(flags, 1);
}

TEST_F(MenuToolkitTest, TheScreenFrame) {
  // The second argument chooses the row layout, so the title has to come before any rows of a
  // screen.
  ScreenTitle("Title", 6, 0.15f, 0);
  EXPECT_EQ(CurrentRowLayout, &RowLayouts[6]);
  BackButton(&page, 0, nullptr, nullptr);
  OkButton(&page, 0, nullptr, nullptr);
  ASSERT_EQ(ButtonList.Count, 3);
  EXPECT_EQ(ButtonList.BackButtonShown, 1);
  const Button& title = ButtonList.Buttons[0];
  EXPECT_EQ(title.Type, BT_TITLE);
  EXPECT_EQ(title.X2, 0.15f);
  EXPECT_EQ(title.Y2, -0.83f);
  EXPECT_STREQ(ButtonList.Buttons[1].Text.Text(), "back");
  EXPECT_EQ(ButtonList.Buttons[1].Colour, &InterfaceColours.ButtonRed);
  EXPECT_STREQ(ButtonList.Buttons[2].Text.Text(), "GO");
  EXPECT_EQ(ButtonList.Buttons[2].Colour, &InterfaceColours.ButtonGreen);
  ClearButtons();
  BackButtonOk(&page, 0, nullptr);
  EXPECT_STREQ(ButtonList.Buttons[0].Text.Text(), "OK");
}

TEST_F(MenuToolkitTest, ALongFieldTakesATextWithoutReadingPastIt) {
  // The field is larger than the entry's text: only the text is copied.
  static char field[200];
  memset(field, 'x', sizeof field);
  field[199] = 0;
  OpenTextFieldEntry(&page, sizeof field, field, "Field", 0);
  // The entry is limited to its own 96 bytes while the tag keeps the field's full size of 200,
  // which is handed to TextFieldDone as the room for the copy.
  EXPECT_EQ(TextEntryPopup.Entry.Limit, 96);
  EXPECT_EQ(TextEntryPopup.Tag, 200);
  char* text = new char[96];  // exactly the entry's size: a read past it is caught
  memset(text, 'y', 95);
  text[95] = 0;
  // The destination is not passed here; it is remembered from OpenTextFieldEntry, which must
  // therefore be called first.
  TextFieldDone(&page, text, TextEntryPopup.Tag);
  delete[] text;
  // The string ends at the first zero, so a missing terminator would show up as the x filling
  // after the 95 y.
  EXPECT_EQ(std::string(field), std::string(95, 'y'));
  // A field smaller than the text keeps its end.
  static char small[8];
  OpenTextFieldEntry(&page, sizeof small, small, "Small", 0);
  // Eight bytes hold seven characters and the terminating zero, so "hijk" is cut off.
  TextFieldDone(&page, "abcdefghijk", sizeof small);
  EXPECT_STREQ(small, "abcdefg");
  TextEntryPopup.IsOpen = 0;
  PopupOpen = 0;
  // The page is a member of the fixture and dies with the test; the global focus must not go on
  // pointing at it.
  SetInputFocus(nullptr);
}

TEST_F(MenuToolkitTest, ScrollBarAndColourRows) {
  static int first = 3;
  ScrollBar(&page, 0.2f, 0.92f, -0.85f, 0.95f, 0.95f, &first, 30, 40);
  ASSERT_EQ(ButtonList.Count, 4);
  EXPECT_EQ(ButtonList.Buttons[0].Type, BT_SCROLL_UP);
  EXPECT_NEAR(ButtonList.Buttons[0].Y2, -0.81f, 1e-6);
  EXPECT_EQ(ButtonList.Buttons[1].Type, BT_SCROLL_TRACK);
  // The lower track leads to the first row plus the 30 passed in: 3 + 30 = 33.
  EXPECT_EQ(ButtonList.Buttons[1].Arg1.Int(), 33);
  EXPECT_EQ(ButtonList.Buttons[3].X1, 0.2f);
  ClearButtons();
  static Colour colour{10, 20, 30, 0};
  ColourRow(&page, "Colour", 0.0f, &colour, 0, 255, nullptr, nullptr);
  EXPECT_EQ(CountType(BT_BYTE_SLIDER), 3);
  EXPECT_NEAR(FindType(BT_SWATCH)->X2, 0.35f, 1e-6);
  EXPECT_NEAR(FindType(BT_SWATCH)->Y2, 0.2f, 1e-6);
  // The sliders follow the order r, g, b and point straight into the colour, which must outlive
  // them.
  EXPECT_EQ(FindType(BT_BYTE_SLIDER, 1)->Value.pointer, &colour.g);
}

TEST_F(MenuToolkitTest, TheHelpButtonOpensItsPage) {
  static int value = 0;
  static const char* const word = "w";
  static const TextReference texts[1] = {&word};
  CycleRow(&page, "Cycle", 0.0f, &value, 1, texts, nullptr, "first_tips", 0);
  ClickAt(0.75f, 0.05f);
  ASSERT_NE(page.Child, nullptr);
  // The cast is unchecked; it holds because the "?" click is what made this child.
  HelpPage* help = static_cast<HelpPage*>(page.Child);
  EXPECT_STREQ(help->Title, "Cycle");
  EXPECT_EQ(InputFocus, help);
  // Closing hands the focus back at once but leaves the page linked; StepChild below frees it, and
  // help must not be used after that.
  help->Close();
  EXPECT_EQ(InputFocus, &page);
  page.StepChild();  // frees it
  EXPECT_EQ(page.Child, nullptr);
}

TEST_F(MenuToolkitTest, PopupsKeepTheirInputWhileDrawingIsSkipped) {
  SkipDrawing = 1;
  ShowYesNoBox(&page, nullptr, "Sure?", nullptr, 0, 0);
  // Returning itself means the popup stays open, although it adds no Buttons while drawing is
  // skipped.
  EXPECT_EQ(YesNoPopupStep(&YesNoPopup), &YesNoPopup);
  EXPECT_EQ(ButtonList.Count, 0);
  ShowTextEntryBox(&page, nullptr, "Title", 96, 0, nullptr, 0, 0);
  EXPECT_EQ(TextEntryPopupStep(&TextEntryPopup), &TextEntryPopup);
  EXPECT_EQ(ButtonList.Count, 0);
  int32_t key = 'a';
  TextEntryPopup.OnInput(&TextEntryPopup, PAGE_EVENT_KEY, &key);
  EXPECT_STREQ(TextEntryPopup.Entry.Text, "a");
  EXPECT_EQ(PopupOpen, 1);
  // A title of 128 characters or more shows empty.
  ShowTextEntryBox(&page, nullptr, std::string(128, 't').c_str(), 96, 0, "x", 0, 0);
  EXPECT_STREQ(TextEntryPopup.Title, "");
  EXPECT_STREQ(TextEntryPopup.Entry.Text, "x");  // opened again: a new record
  // Escape closes this popup and unlinks it from its owner at once, with no further step needed.
  key = 27;
  TextEntryPopup.OnInput(&TextEntryPopup, PAGE_EVENT_KEY, &key);
  EXPECT_EQ(PopupOpen, 0);
  EXPECT_EQ(page.Child, nullptr);
  // Left at 1, this would keep the popup steps of later tests from adding Buttons.
  SkipDrawing = 0;
  SetInputFocus(nullptr);
}

TEST_F(MenuToolkitTest, HostsWithoutGraphicsKeepBoxesOnTheMessageLines) {
  InstallPopups();
  ResetMessageLines();
  // The run mode alone decides between the two outcomes: a message line here, a popup linked to
  // the page under RUN_NORMAL.
  RunMode = RUN_HOST_WINDOW;
  ShowMessageBox(&page, "Host box");
  EXPECT_EQ(page.Child, nullptr);
  EXPECT_STREQ(CurrentLines[0].text, "Host box");
  RunMode = RUN_NORMAL;
  ShowMessageBox(&page, "Box");
  EXPECT_EQ(page.Child, &MessagePopup);
  MessagePopup.IsOpen = 0;
  PopupOpen = 0;
  // Takes out the opener so that later tests in this process do not get popups from their message
  // boxes.
  MessageBoxOpener = nullptr;
  SetInputFocus(nullptr);
}

}  // namespace
