// The file selector over a temporary folder.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "core/app.h"
#include "core/config.h"
#include "core/messages.h"
#include "core/texts.h"
#include "core/window.h"
#include "core/colours.h"
#include "platform/files.h"
#include "tools/testing/testutil.h"
#include "ui/buttons.h"
#include "ui/fileselector.h"
#include "ui/interfacecolours.h"
#include "ui/pages.h"

namespace {

// Runs the file selector as the child of a bare owner page and clicks its Buttons by the text they
// show. Open creates the selector, hooks it in as owner.Child and runs one frame; Frame empties
// the button list and steps the child, which fills it again. Chosen collects the names given to
// the callbacks, and Selector keeps the selector opened last. Closing takes two steps: Close or a
// choice marks the selector closed, and its next Step frees it, so a pointer to it is good only
// until that frame.
std::vector<std::string> Chosen;
FileSelector* Selector = nullptr;
Page* Opened = nullptr;
void OnChosen(Page*, const char* name, int) { Chosen.push_back(name); }
// Replaces the owner's child and takes the input focus while the selector is still handling the
// click that called it. The page is static because owner->Child and the focus go on pointing to it
// after the return.
void OnChosenOpensAnother(Page* owner, const char* name, int) {
  Chosen.push_back(name);
  static Page other;
  other.Init(owner, nullptr, nullptr, nullptr, 0);
  owner->Child = &other;
  SetInputFocus(&other);
  Opened = &other;
}

// A failed ASSERT leaves only this function, not the test that called it, so the test runs on
// without the file.
void Touch(const std::string& path) {
  FILE* f = SysOpenFile(path.c_str(), "wb");
  ASSERT_NE(f, nullptr);
  fclose(f);
}

class FileSelectorTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetAppGlobals();
    ResetButtonList();
    ResetMessageLines();
    SetConfigDefaults();
    ResetTranslations();
    InitNamedColours();
    SetInterfaceColourDefaults();
    RenderWidth = 640;
    RenderHeight = 480;
    SysCreateFolder("data");
    SysCreateFolder("data\\settings");
    owner.Init(nullptr, nullptr, Page::DefaultKey, nullptr, 1);
    Chosen.clear();
  }
  void TearDown() override {
    // Handles a test that ends with its selector still open: it is closed, then stepped once to
    // free itself. Selector may point to a freed selector by now, so it is only compared until
    // owner.Child proves it current; the second condition covers both being null.
    if (owner.Child == Selector && Selector) {
      Selector->Close();
      Selector->Step(Selector);
    }
    SetInputFocus(nullptr);
  }
  // Passing flags is what turns the second list on, since without them its callback is null. The
  // closing 2 is the bit of *flags that remembers which list was showing.
  FileSelector* Open(int maxLength = 16, const char* preselect = nullptr, int* flags = nullptr) {
    Selector = OpenFileSelector(&owner, OnChosen, "data\\settings\\*.set", "Setups", maxLength, preselect,
                                flags ? OnChosen : nullptr, "data\\settings\\*.col", "Colours", 0, flags, 2);
    owner.Child = Selector;
    Frame();
    return Selector;
  }
  void Frame() {
    ClearButtons();
    owner.StepChild();
  }
  // The Buttons with a callback and a text, by their text.
  const Button* Find(const char* text) {
    // The result points into ButtonList, so it must be used before the next Frame refills the
    // list. The title has another type and is never found, and Buttons without an owner are passed
    // over.
    for (int i = 0; i < ButtonList.Count; i++) {
      const Button& b = ButtonList.Buttons[i];
      bool textType = b.Type == BT_TEXT || b.Type == BT_TEXT_ARG || b.Type == BT_BIG;
      if (textType && b.Text.Text() && std::string(b.Text.Text()) == text && b.Owner) return &b;
    }
    return nullptr;
  }
  int Count(int type) {
    int n = 0;
    for (int i = 0; i < ButtonList.Count; i++) n += ButtonList.Buttons[i].Type == type;
    return n;
  }
  void ClickAt(float x, float y) {
    MouseStateRecord m{};
    // Screen units from -1 to 1 become pixels of the 640 x 480 area, 0 giving 320 and 240. Press
    // and release go to the same list at the same point, which makes a full click.
    m.x = (int)((x + 1.0f) * 320.0f);
    m.y = (int)((y + 1.0f) * 240.0f);
    m.press = 1;
    m.left = 1;
    HandleControlEvent(Selector, &m);
    m.press = 0;
    m.left = 0;
    m.release = 1;
    HandleControlEvent(Selector, &m);
  }
  void Click(const Button* b) {
    ASSERT_NE(b, nullptr);
    ClickAt((b->X1 + b->X2) / 2, (b->Y1 + b->Y2) / 2);
  }
  TempFolder folder;
  Page owner;
};

TEST_F(FileSelectorTest, EmptyThirtyAndThirtyOne) {
  FileSelector* s = Open();
  EXPECT_EQ(InputFocus, s);
  EXPECT_EQ(ButtonList.Count, 4);  // title, name, date, back
  EXPECT_EQ(Count(BT_TITLE), 1);
  EXPECT_NE(Find("name"), nullptr);
  EXPECT_NE(Find("date"), nullptr);
  EXPECT_NE(Find("back"), nullptr);
  s->Close();
  Frame();
  EXPECT_EQ(owner.Child, nullptr);

  // Thirty rows just fit, so there is no scroll bar; the 31st file brings the bar and leaves s30
  // out of view.
  char name[64];
  for (int i = 0; i < 30; i++) {
    snprintf(name, sizeof name, "data\\settings\\s%02d.set", i);
    Touch(name);
  }
  Open();
  EXPECT_EQ(Count(BT_SCROLL_TRACK), 0);
  ASSERT_NE(Find("s29"), nullptr);
  s = Selector;
  s->Close();
  Frame();
  Touch("data\\settings\\s30.set");
  s = Open();
  EXPECT_EQ(Count(BT_SCROLL_TRACK), 1);
  EXPECT_EQ(Find("s30"), nullptr);  // the 31st row is below the view
  EXPECT_EQ(ButtonList.Buttons[ButtonList.Count - 1].Type, BT_BIG);
  // The date cells end at the bar.
  const Button* row = Find("s00");
  ASSERT_NE(row, nullptr);
  // Relies on the order in which a row is added, with the date cell directly after the name.
  const Button& date = *(row + 1);
  EXPECT_EQ(date.X2, 0.92f);
  // 50 is far past the end; the next frame must pull it back to 31 - 30 = 1, the last full view,
  // where s30 appears.
  s->FirstRow = 50;
  Frame();
  EXPECT_EQ(s->FirstRow, 1);
  EXPECT_NE(Find("s30"), nullptr);
}

TEST_F(FileSelectorTest, ChoosingSortingAndSwitching) {
  Touch("data\\settings\\alpha.set");
  Touch("data\\settings\\Beta.set");
  Touch("data\\settings\\averyveryverylongname.set");
  Touch("data\\settings\\red.col");
  static int flags = 0;
  flags = 0;
  // The preselected name is matched without regard to case and without its extension, so BETA.SET
  // selects Beta. The .col file is not counted in the first list.
  FileSelector* s = Open(16, "BETA.SET", &flags);
  EXPECT_EQ(s->List.count, 3);
  ASSERT_GE(s->List.selected, 0);
  EXPECT_STREQ(s->List.entries[s->List.selected].name, "Beta");
  EXPECT_EQ(Find("Beta")->Colour, &InterfaceColours.TextSelected);

  // A name too long is refused, and the selector stays.
  const Button* tooLong = Find("averyveryverylon");
  ASSERT_NE(tooLong, nullptr);
  Click(tooLong);
  EXPECT_TRUE(Chosen.empty());
  EXPECT_STREQ(CurrentLines[0].text, "Name is too long");
  EXPECT_EQ(s->IsOpen, 1);

  // Switching shows the second list, resets the first row and flips the bit.
  Frame();
  // Moved off 0 first, so that the reset by the switch can be seen.
  s->FirstRow = 1;
  // The space also ends the hex escape; a C directly after it would be read as another digit.
  Click(Find("\x9B Colours"));
  EXPECT_EQ(s->ShowingList2, 1);
  EXPECT_EQ(s->FirstRow, 0);
  EXPECT_EQ(flags, 2);
  Frame();
  EXPECT_NE(Find("red"), nullptr);
  Click(Find("date"));
  EXPECT_EQ(s->SortOrder, 1);
  Frame();
  Click(Find("red"));
  ASSERT_EQ(Chosen.size(), 1u);
  EXPECT_EQ(Chosen[0], "red");
  // The selector is closed but not yet freed, so s may still be read here; the Frame below frees
  // it and empties owner.Child.
  EXPECT_EQ(s->IsOpen, 0);
  EXPECT_EQ(InputFocus, &owner);
  Frame();
  EXPECT_EQ(owner.Child, nullptr);

  // The next opening shows the list remembered.
  s = Open(16, nullptr, &flags);
  EXPECT_EQ(s->ShowingList2, 1);
  Click(Find("back"));
  Frame();
  EXPECT_EQ(owner.Child, nullptr);
}

TEST_F(FileSelectorTest, ACallbackThatOpensAnotherPage) {
  Touch("data\\settings\\alpha.set");
  Selector = OpenFileSelector(&owner, OnChosenOpensAnother, "data\\settings\\*.set", "Setups", 16, nullptr,
                              nullptr, nullptr, nullptr, 0, nullptr, 0);
  owner.Child = Selector;
  FileSelector* s = Selector;
  Frame();
  Click(Find("alpha"));
  EXPECT_EQ(Chosen.size(), 1u);
  // After the callback the selector finds that it is no longer its owner's child. It reports this
  // and closes, but must not give the focus back to the owner as it does after an ordinary choice.
  EXPECT_STREQ(CurrentLines[0].text, "Selector : BAD : parent changed sub process");
  EXPECT_EQ(s->IsOpen, 0);
  EXPECT_EQ(InputFocus, Opened);  // the new page keeps the focus
  // Frame would step the new page, now the owner's child, so the selector has to be stepped
  // directly to be freed. Clearing both pointers afterwards keeps TearDown from touching it.
  s->Step(s);  // frees itself
  owner.Child = nullptr;
  Selector = nullptr;
}

}  // namespace
