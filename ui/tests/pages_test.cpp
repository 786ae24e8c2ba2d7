// The page framework: the default keys, children that close and are dropped
// a frame later, and a closed root that ends the main loop.
#include <gtest/gtest.h>

#include <cstring>

#include "core/app.h"
#include "core/config.h"
#include "core/messages.h"
#include "core/texts.h"
#include "core/window.h"
#include "graphics/madetextures.h"
#include "state/gamestate.h"
#include "platform/clock.h"
#include "ui/buttons.h"
#include "ui/pages.h"
#include "ui/popups.h"
#include "tools/testing/testutil.h"

namespace {

class PageTest : public ::testing::Test {
 protected:
  void SetUp() override {
    SysUseFakeClock(true, 100000);
    ResetAppGlobals();
    ResetWindowGlobals();
    ResetButtonList();
    ResetMessageLines();
    SetConfigDefaults();
    ResetTranslations();
    TextEntryPopup.IsOpen = 0;
  }
  void TearDown() override {
    SetInputFocus(nullptr);
    SysUseFakeClock(false);
  }
  int Key(Page* page, int code) {
    int32_t data = code;
    return Page::DefaultKey(page, PAGE_EVENT_KEY, &data);
  }
  TempFolder folder;
};

TEST_F(PageTest, DefaultKeys) {
  Page owner, page;
  owner.Init(nullptr, nullptr, Page::DefaultKey, "owner", 1);
  // Keys that close, as characters and as virtual-key codes.
  for (int code : {13, 27, (int)'q', (int)'Q', (int)'x', (int)'X'}) {
    page.Init(&owner, nullptr, Page::DefaultKey, nullptr, 0);
    SetInputFocus(&page);
    EXPECT_EQ(Key(&page, code), 1) << code;
    EXPECT_EQ(page.IsOpen, 0) << code;
    EXPECT_EQ(InputFocus, &owner) << code;
  }

  // "/" typed (47) or as the slash key (191) opens the typed line with "/"
  // that cannot be erased; T opens it empty. The line is asked for at most
  // once in 500 ms.
  page.Init(&owner, nullptr, Page::DefaultKey, nullptr, 0);
  struct Case {
    int code;
    const char* initial;
  } cases[] = {{'/', "/"}, {191, "/"}, {'T', ""}, {'t', ""}};
  for (const Case& c : cases) {
    SysAdvanceFakeClock(600);
    TextEntryPopup.IsOpen = 0;
    EXPECT_EQ(Key(&page, c.code), 1);
    EXPECT_EQ(TextEntryPopup.IsOpen, 1) << c.code;
    EXPECT_EQ(TextEntryPopup.Owner, &page);
    EXPECT_EQ(page.Child, &TextEntryPopup);
    EXPECT_STREQ(TextEntryPopup.Entry.Text, c.initial) << c.code;
    EXPECT_EQ(TextEntryPopup.Entry.PrefixLength, (int)strlen(c.initial));
    EXPECT_EQ(TextEntryPopup.Entry.Limit, 96);
    EXPECT_STREQ(TextEntryPopup.Title, "Enter message");
    page.Child = nullptr;
  }
  TextEntryPopup.IsOpen = 0;
  EXPECT_EQ(Key(&page, 'T'), 1);
  EXPECT_EQ(TextEntryPopup.IsOpen, 0);  // too soon

  // H toggles the history; other keys are not used.
  EXPECT_EQ(Key(&page, 'H'), 1);
  EXPECT_EQ(MessageHistoryShown, 1);
  EXPECT_EQ(Key(&page, 'h'), 1);
  EXPECT_EQ(MessageHistoryShown, 0);
  EXPECT_EQ(Key(&page, 'A'), 0);
  EXPECT_EQ(page.IsOpen, 1);

  // A page taking raw keys gets keypad 8 as virtual key 0x68, the code of
  // "h": that is no H.
  page.WantsRawKeys = 1;
  EXPECT_EQ(Key(&page, 0x68), 0);
  EXPECT_EQ(MessageHistoryShown, 0);
  EXPECT_EQ(Key(&page, 'H'), 1);
  EXPECT_EQ(MessageHistoryShown, 1);

  // Mouse events work the Buttons.
  RenderWidth = 640;
  RenderHeight = 480;
  AddButton(&page, -0.5f, -0.5f, 0.5f, 0.5f, 3, "Go", 0, 0, BT_TEXT, nullptr, nullptr);
  MouseStateRecord mouse{};
  mouse.x = 320;
  mouse.y = 240;
  mouse.left = 1;
  mouse.press = 1;
  EXPECT_EQ(Page::DefaultKey(&page, PAGE_EVENT_MOUSE, &mouse), 1);
  EXPECT_EQ(ButtonList.PressKind, 1);
}

TEST_F(PageTest, SetChildWithNullKeepsTheChild) {
  Page owner, child;
  owner.Init(nullptr, nullptr, nullptr, nullptr, 0);
  child.Init(&owner, nullptr, nullptr, nullptr, 0);
  EXPECT_EQ(owner.SetChild(&child), &child);
  EXPECT_EQ(owner.SetChild(nullptr), nullptr);
  EXPECT_EQ(owner.Child, &child);
  PopupOpen = 1;
  SetInputFocus(&child);
  owner.DropChild();
  EXPECT_EQ(owner.Child, nullptr);
  EXPECT_EQ(PopupOpen, 0);
  EXPECT_EQ(InputFocus, &owner);
}

// A screen in the standard shape: freed by its own Step once closed; adds
// one Button while it has no child.
int ScreensFreed = 0;
Page* ScreenStep(Page* page) {
  if (!page->IsOpen) {
    delete page;
    ++ScreensFreed;
    return nullptr;
  }
  page->StepChild();
  if (page->Child) return page;
  AddButton(page, -1, -1, 1, -0.9f, 0, "screen", 0, 0, BT_TEXT, nullptr, nullptr);
  return page;
}

TEST_F(PageTest, AClosedChildIsDroppedTheNextFrameAndItsOwnerAddsItsButtonsAgain) {
  Page* owner = (new Page)->Init(nullptr, ScreenStep, Page::DefaultKey, nullptr, 1);
  Page* child = (new Page)->Init(owner, ScreenStep, Page::DefaultKey, nullptr, 1);
  owner->SetChild(child);
  SetInputFocus(child);

  ClearButtons();
  EXPECT_EQ(ScreenStep(owner), owner);
  ASSERT_EQ(ButtonList.Count, 1);   // the child's only
  EXPECT_EQ(ButtonList.Buttons[0].Owner, child);

  child->Close();
  EXPECT_EQ(InputFocus, owner);
  EXPECT_EQ(owner->Child, child);   // linked until its own Step
  ScreensFreed = 0;
  ClearButtons();
  EXPECT_EQ(ScreenStep(owner), owner);
  EXPECT_EQ(ScreensFreed, 1);
  EXPECT_EQ(owner->Child, nullptr);
  ASSERT_EQ(ButtonList.Count, 1);
  EXPECT_EQ(ButtonList.Buttons[0].Owner, owner);

  // A closed root gives the focus to nobody, and its next Step ends the loop.
  owner->Close();
  EXPECT_EQ(InputFocus, nullptr);
  RootPage = owner;
  RunMode = RUN_HOST_INVISIBLE;
  EXPECT_EQ(RunMainLoopFrame(), 0);
  EXPECT_EQ(RootPage, nullptr);
  EXPECT_EQ(QuitRequested, 1);
  EXPECT_EQ(ScreensFreed, 2);
}

}  // namespace

namespace {

TEST_F(PageTest, TheFocusShowsThePicturesOfNamedPagesInTheMenusOnly) {
  GameState = GAME_MENUS;
  RunMode = RUN_NORMAL;
  MenuPictureName[0] = 0;
  Page screen, popup, race;
  screen.Init(nullptr, nullptr, nullptr, "entry", 1);
  popup.Init(&screen, nullptr, nullptr, nullptr, 0);
  race.Init(nullptr, nullptr, nullptr, "setup", 1);
  SetInputFocus(&screen);
  EXPECT_STREQ(MenuPictureName, "entry");
  SetInputFocus(&popup);   // a popup keeps the picture below
  EXPECT_STREQ(MenuPictureName, "entry");
  GameState = GAME_RACING;
  SetInputFocus(&race);
  EXPECT_STREQ(MenuPictureName, "entry");
  GameState = GAME_MENUS;
  RunMode = RUN_HOST_WINDOW;   // no graphics
  SetInputFocus(&race);
  EXPECT_STREQ(MenuPictureName, "entry");
  RunMode = RUN_NORMAL;
  SetInputFocus(&race);
  EXPECT_STREQ(MenuPictureName, "setup");
}

}  // namespace
