// The popups as the user works them: scripted keys, text and clicks through
// the real window layer, a test screen as the root's child, one main-loop
// frame between events.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "core/app.h"
#include "core/config.h"
#include "core/messages.h"
#include "core/texts.h"
#include "core/window.h"
#include "core/colours.h"
#include "graphics/font.h"
#include "graphics/renderengine.h"
#include "platform/clock.h"
#include "platform/recordinggraphics.h"
#include "platform/window.h"
#include "race/ainames.h"
#include "tools/datakit/fontwriter.h"
#include "platform/graphicsdevice.h"
#include "tools/testing/devicerig.h"
#include "tools/testing/testutil.h"
#include "tools/testing/windowrig.h"
#include "ui/buttons.h"
#include "ui/interfacecolours.h"
#include "ui/menutoolkit.h"
#include "ui/pages.h"
#include "ui/popups.h"

// Its own namespace: the suite compiles several test files as one unit.
namespace popups_tests {

namespace {

char Field[200];
bool WithField = false;

// The screen: its child first; its own Buttons only without one.
Page* ScreenStep(Page* page) {
  if (!page->IsOpen) return nullptr;
  page->StepChild();
  if (page->Child) return page;
  ScreenTitle("Screen", 0, 0.5f, 0);
  if (WithField) TextEditRow(page, "Name", -0.5f, Field, sizeof Field, nullptr);
  BackButton(page, 0, nullptr, nullptr);
  return page;
}
Page* RootStep(Page* page) {
  page->StepChild();
  return page;
}

struct Answer {
  Page* page;
  std::string text;
  intptr_t a, b;
};
std::vector<Answer> Answers;
void OnText(Page* page, const char* text, int tag) { Answers.push_back({page, text, tag, 0}); }
void OnYes(Page* page, intptr_t a, intptr_t b) { Answers.push_back({page, "yes", a, b}); }
void OnChoice(Page* page, intptr_t word, int index) { Answers.push_back({page, "choice", word, index}); }

std::string NewestLine() {
  char line[128] = {};
  RecallEarlierLine(line, -1, sizeof line);
  return line;
}

class PopupTest : public ::testing::Test {
 protected:
  void SetUp() override {
    StartWindowTest();
    ResetButtonList();
    ResetMessageLines();
    SetConfigDefaults();
    ResetTranslations();
    InitNamedColours();
    SetInterfaceColourDefaults();
    InstallPopups();
    Answers.clear();
    WithField = false;
    RenderWidth = 640;
    RenderHeight = 480;
    Config.startWindowed = 1;
    InstallMessageHandlers();
    ASSERT_EQ(CreateMainWindow(1, 0), 1);
    // A recording device, so that frames are drawn and popups add Buttons.
    std::string error;
    ASSERT_EQ(WriteDefaultFont("font.abc", &error), 1) << error;
    ASSERT_EQ(LoadFont("font.abc"), 1);
    ASSERT_TRUE(OpenRecordingDevice());
    RenderWidth = ScreenWidth = 640;
    RenderHeight = ScreenHeight = 480;
    SysScriptReset();
    PumpMessages();
    root.Init(nullptr, RootStep, Page::DefaultKey, nullptr, 1);
    screen.Init(&root, ScreenStep, Page::DefaultKey, nullptr, 1);
    root.Child = &screen;
    RootPage = &root;
    SetInputFocus(&screen);
    Frame();
  }
  void TearDown() override {
    RootPage = nullptr;
    SetInputFocus(nullptr);
    DestroyMainWindow();
    CloseRecordingDevice();
    FreeFont();
    MessageBoxOpener = nullptr;
    SysUseFakeClock(false);
  }
  void Frame() {
    SysAdvanceFakeClock(20);
    RunMainLoopFrame();
  }
  void Key(const char* name) {
    SysScriptKey(name, true);
    SysScriptKey(name, false);
    Frame();
  }
  void KeyWithText(const char* name, const char* text) {
    SysScriptKey(name, true);
    SysScriptText(text);
    SysScriptKey(name, false);
    Frame();
  }
  void Text(const char* text) {
    SysScriptText(text);
    Frame();
  }
  void Click(float x, float y) {
    int px = (int)((x + 1.0f) * 320.0f), py = (int)((y + 1.0f) * 240.0f);
    SysScriptMouseButton(1, true, px, py);
    Frame();
    SysScriptMouseButton(1, false, px, py);
    Frame();
  }
  // A new typed-line action is allowed 500 ms after the last.
  void Later() { SysAdvanceFakeClock(600); }
  bool ScreenHasFocus() { return InputFocus == &screen && screen.Child == nullptr && PopupOpen == 0; }
  Page root, screen;
  TempFolder folder;
};

TEST_F(PopupTest, TheTypedLine) {
  Later();
  Key("T");
  ASSERT_EQ(screen.Child, &TextEntryPopup);
  EXPECT_EQ(InputFocus, &TextEntryPopup);
  EXPECT_EQ(PopupOpen, 1);
  EXPECT_STREQ(TextEntryPopup.Title, "Enter message");
  Text("hello there");
  EXPECT_STREQ(TextEntryPopup.Entry.Text, "hello there");
  Key("Return");
  EXPECT_EQ(NewestLine(), "hello there");
  EXPECT_TRUE(ScreenHasFocus());

  // "/" opens it with a slash that backspace cannot take; Home goes after it.
  Later();
  Key("/");
  ASSERT_EQ(screen.Child, &TextEntryPopup);
  EXPECT_STREQ(TextEntryPopup.Entry.Text, "/");
  Key("Backspace");
  EXPECT_STREQ(TextEntryPopup.Entry.Text, "/");
  Text("ab");
  Key("Home");
  EXPECT_EQ(TextEntryPopup.Entry.Cursor, 1);

  // Escape discards the line: nothing is run.
  Key("Escape");
  EXPECT_EQ(NewestLine(), "hello there");
  EXPECT_TRUE(ScreenHasFocus());

  // As a keyboard sends them: the key-down and its typed character in one
  // batch. The character that opened the line is not typed into it.
  Later();
  KeyWithText("T", "t");
  ASSERT_EQ(screen.Child, &TextEntryPopup);
  EXPECT_STREQ(TextEntryPopup.Entry.Text, "");
  Text("t");  // a later t is typed
  EXPECT_STREQ(TextEntryPopup.Entry.Text, "t");
  Key("Escape");
  Later();
  KeyWithText("/", "/");
  EXPECT_STREQ(TextEntryPopup.Entry.Text, "/");
  Text("/");
  EXPECT_STREQ(TextEntryPopup.Entry.Text, "//");
  Key("Escape");

  // Twice within 500 ms: refused.
  Later();
  Key("T");
  Key("Escape");
  Key("T");
  EXPECT_EQ(screen.Child, nullptr);
}

TEST_F(PopupTest, EmptyLinesPastesAndQuickMessages) {
  ShowTextEntryBox(&screen, OnText, "Title", 96, 7, nullptr, 0, 0);
  Frame();
  Key("Return");
  ASSERT_EQ(Answers.size(), 1u);
  EXPECT_EQ(Answers[0].page, &screen);
  EXPECT_EQ(Answers[0].text, "");
  EXPECT_EQ(Answers[0].a, 7);
  EXPECT_TRUE(ScreenHasFocus());

  // A long paste fills the line and stops.
  ASSERT_EQ(SysSetClipboardText(std::string(150, 'p').c_str()), 1);
  ShowTextEntryBox(&screen, OnText, "Title", 96, 0, nullptr, 0, 0);
  Frame();
  SysScriptKey("Left Ctrl", true);
  Key("V");
  SysScriptKey("Left Ctrl", false);
  Frame();
  EXPECT_EQ(std::string(TextEntryPopup.Entry.Text), std::string(95, 'p'));
  Key("Escape");

  // A hidden text is not copied to the clipboard; a plain one is.
  ShowTextEntryBox(&screen, OnText, "Password", 32, 0, nullptr, 0, TEXT_ENTRY_HIDDEN);
  Frame();
  Text("secret");
  SysScriptKey("Left Ctrl", true);
  Key("C");
  SysScriptKey("Left Ctrl", false);
  Frame();
  char clip[256] = {};
  SysGetClipboardText(clip, sizeof clip);
  EXPECT_EQ(std::string(clip), std::string(150, 'p'));
  Key("Escape");
  ShowTextEntryBox(&screen, OnText, "Name", 32, 0, nullptr, 0, TEXT_ENTRY_PLAIN);
  Frame();
  Text("open");
  SysScriptKey("Left Ctrl", true);
  Key("C");
  SysScriptKey("Left Ctrl", false);
  Frame();
  SysGetClipboardText(clip, sizeof clip);
  EXPECT_STREQ(clip, "open");
  Key("Escape");

  // F1 with a quick message that fits sends it at once.
  snprintf(QuickMessages[0], 64, "%s", "good race");
  Later();
  Key("T");
  Text("x");
  Key("F1");
  Frame();
  EXPECT_EQ(NewestLine(), "xgood race");
  EXPECT_TRUE(ScreenHasFocus());
  EXPECT_EQ(PopupQuickMessage, 0);
}

TEST_F(PopupTest, YesNoAndChoices) {
  ShowYesNoBox(&screen, OnYes, "Sure?", nullptr, 11, 22);
  EXPECT_EQ(PopupOpen, 1);
  Frame();
  Text("y");
  ASSERT_EQ(Answers.size(), 1u);
  EXPECT_EQ(Answers[0].text, "yes");
  EXPECT_EQ(Answers[0].a, 11);
  EXPECT_EQ(Answers[0].b, 22);
  EXPECT_TRUE(ScreenHasFocus());
  for (const char* no : {"n", "q", " "}) {
    ShowYesNoBox(&screen, OnYes, "Sure?", "really", 1, 2);
    Frame();
    Text(no);
    EXPECT_TRUE(ScreenHasFocus()) << no;
  }
  ShowYesNoBox(&screen, OnYes, "Sure?", nullptr, 3, 4);
  Frame();
  Key("Return");
  EXPECT_EQ(Answers.size(), 2u);

  static const char* const first = "first";
  static const char* const second = "second";
  static const char* const third = "third";
  static const char* const* items[3] = {&first, &second, &third};
  Answers.clear();
  ShowChoiceBox(&screen, OnChoice, "Pick", items, 3, 99);
  Frame();
  Click(0.0f, 0.0f);  // the second of three items: -0.03 .. 0.03
  ASSERT_EQ(Answers.size(), 1u);
  EXPECT_EQ(Answers[0].a, 99);
  EXPECT_EQ(Answers[0].b, 1);
  EXPECT_TRUE(ScreenHasFocus());
  ShowChoiceBox(&screen, OnChoice, "Pick", items, 3, 99);
  Frame();
  Key("Return");  // any key cancels
  EXPECT_EQ(Answers.size(), 1u);
  EXPECT_TRUE(ScreenHasFocus());
}

TEST_F(PopupTest, MessageBoxesAndTextFields) {
  ShowMessageBox(&screen, "Could not do it");
  EXPECT_EQ(screen.Child, &MessagePopup);
  EXPECT_EQ(PopupOpen, 1);
  EXPECT_STREQ(MessagePopup.Text, "Could not do it");
  MessageBoxRequest request;
  EXPECT_EQ(TakeMessageBoxRequest(&request), 0);  // opened, not waiting
  Frame();
  Text(" ");
  EXPECT_EQ(PopupOpen, 0);
  EXPECT_EQ(InputFocus, &screen);
  EXPECT_EQ(screen.Child, &MessagePopup);  // closed, still linked
  Frame();
  EXPECT_EQ(screen.Child, nullptr);  // dropped the frame after it closed

  // A long argument is cut at 127 characters.
  ShowMessageBoxParen(&screen, "Could not open", std::string(300, 'x').c_str());
  EXPECT_EQ(strlen(MessagePopup.Text), 127u);
  EXPECT_EQ(std::string(MessagePopup.Text, 16), "Could not open (");
  Frame();
  Click(0.0f, 0.1f);  // OK
  Frame();
  EXPECT_EQ(screen.Child, nullptr);

  // A text field edited and escaped keeps its text; accepted, takes it.
  WithField = true;
  snprintf(Field, sizeof Field, "%s", "keep");
  Frame();
  Click(0.3f, -0.45f);
  ASSERT_EQ(screen.Child, &TextEntryPopup);
  EXPECT_STREQ(TextEntryPopup.Title, "Name");
  Text("zz");
  Key("Escape");
  EXPECT_STREQ(Field, "keep");
  Click(0.3f, -0.45f);
  Text("zz");
  Key("Return");
  EXPECT_STREQ(Field, "keepzz");
  EXPECT_TRUE(ScreenHasFocus());
}

}  // namespace

}  // namespace popups_tests
