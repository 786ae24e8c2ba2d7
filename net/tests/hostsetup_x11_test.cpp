// A host started as a user starts one: zvr on an X server of the test's own,
// "Multiplayer", "Start new host", the form's fields typed and its buttons
// clicked (xdotool), then OK. A start the form refuses opens nothing and
// changes nothing; the host it starts is up with the form's settings:
// its status file says so, and scripted guests (the program's own guest
// code, each a process of its own) are let in or refused by them.
#include <gtest/gtest.h>

#include <signal.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "graphics/font.h"
#include "graphics/text.h"
#include "tools/testing/scriptedguest.h"

// After the program's headers: Xlib's macros take some of their names.
#include "tools/testing/x11session.h"

using scriptedguest::GuestSetup;
using scriptedguest::ScriptedGuest;

namespace {

// The form shows in the program's window, not the full screen ("Window
// while connecting" is on by default): 896 x 672 at the screen's corner.
constexpr int FORM_WIDTH = 896, FORM_HEIGHT = 672;

// The form's rows (screen units of the window, each row 0.08 high from
// -0.78): the centres of the fields and of the spinners' "-" and "+".
constexpr float FIELD_X = -0.05f, MINUS_X = 0.0125f, PLUS_X = 0.1375f;
constexpr float NAME_Y = -0.66f, PASSWORD_Y = -0.58f, GUESTS_Y = -0.18f, PER_GUEST_Y = -0.02f, PER_HOST_Y = 0.06f;
// The first car toggle of the right-hand column (the car-set order's
// first car, car type 8).
constexpr float FIRST_CAR_X = 0.4725f, FIRST_CAR_Y = -0.42f;
constexpr int FIRST_CAR_TYPE = 8;
// OK, bottom right, clear of its text.
constexpr float OK_X = 0.98f, OK_Y = 0.86f;

// A pixel of the screen at a point of the form's window.
const unsigned char* FormPixel(const std::vector<unsigned char>& s, float x, float y) {
  const int px = (int)((x + 1.0f) * 0.5f * FORM_WIDTH), py = (int)((y + 1.0f) * 0.5f * FORM_HEIGHT);
  return &s[((size_t)py * SCREEN_WIDTH + px) * 3];
}
bool Green(const unsigned char* p) { return p[1] > p[0] + 60 && p[1] > p[2] + 60; }

// A message popup over the form: the light box of its text, where the form
// has a dark label, and its green OK in the middle below the text (a text
// entry's OK lies to the right).
bool PopupShown(const std::vector<unsigned char>& s) {
  if (s.empty()) return false;
  const unsigned char* box = FormPixel(s, -0.38f, -0.10f);
  const int lo = std::min({box[0], box[1], box[2]}), hi = std::max({box[0], box[1], box[2]});
  return hi - lo < 20 && lo > 140 && Green(FormPixel(s, 0.0f, 0.07f));
}
// The width in pixels of the popup's first text line (black on its grey
// panel, in the box from -0.4 to 0.4 and -0.15 to -0.05); -1 without one.
int PopupTextWidth(const std::vector<unsigned char>& s) {
  int left = FORM_WIDTH, right = -1;
  for (int y = (int)((1.0f - 0.14f) * 0.5f * FORM_HEIGHT); y < (int)((1.0f - 0.06f) * 0.5f * FORM_HEIGHT); ++y)
    for (int x = (int)(0.6f * 0.5f * FORM_WIDTH); x < (int)(1.4f * 0.5f * FORM_WIDTH); ++x) {
      const unsigned char* p = &s[((size_t)y * SCREEN_WIDTH + x) * 3];
      if (p[0] < 50 && p[1] < 50 && p[2] < 50) {
        left = std::min(left, x);
        right = std::max(right, x);
      }
    }
  return right < 0 ? -1 : right - left + 1;
}

// The width in pixels a popup's text line takes in the form's window, by
// the font's own measure: the line's box is 0.1 high, its text 0.07.
int ExpectedPopupTextWidth(const char* text) {
  if (LoadFont("data\\abc\\abc.abc") != 1) return -1;
  const float width = TextWidth(text, 0.035f, 0);
  FreeFont();
  return (int)(width * 0.5f * FORM_WIDTH + 0.5f);
}

// The form, ready for a click: its green OK.
bool FormShown(const std::vector<unsigned char>& s) { return !s.empty() && !PopupShown(s) && Green(FormPixel(s, OK_X, OK_Y)); }

// Nothing listens on the game port.
bool GamePortFree(const std::string& port) {
  if (SysSocketStartup() != 0) return false;
  const bool free = PortBindable(atoi(port.c_str()), false);
  SysSocketCleanup();
  return free;
}

// The value of key= in a status file's text, "" when absent.
std::string StatusValue(const std::string& text, const std::string& key) {
  const std::string wanted = "\n" + key + "=";
  const std::string all = "\n" + text;
  const size_t at = all.find(wanted);
  if (at == std::string::npos) return "";
  const size_t from = at + wanted.size();
  return all.substr(from, all.find('\n', from) - from);
}

class HostSetupOnX11 : public ZvrOnX11 {
 protected:
  void SetUp() override {
    XdoPauseMs = 300;   // the steps below wait for what each click changes
    ZvrOnX11::SetUp();
  }

  // Waits until the screen shows what the condition accepts; asked every
  // quarter second up to the time-out.
  bool WaitForScreen(bool (*shows)(const std::vector<unsigned char>&), int seconds) {
    return WaitUntil([&] { return shows(Screenshot(DisplayName())); }, seconds);
  }
  // A click at a point of the form's window once the screen is steady,
  // and the wait until what it changed is drawn.
  ::testing::AssertionResult ClickForm(float x, float y) {
    const std::string& d = DisplayName();
    if (!WaitForSteadyScreen(d)) return ::testing::AssertionFailure() << "the screen never settled";
    const std::vector<unsigned char> before = Screenshot(d);
    ClickAt(d, x, y, FORM_WIDTH, FORM_HEIGHT);
    if (!WaitForScreenChange(d, before)) {
      Picture("hostsetup_unchanged");
      return ::testing::AssertionFailure() << "nothing changed after a click at " << x << ", " << y;
    }
    return ::testing::AssertionSuccess();
  }
  // A field of the form clicked, its text replaced by the typed one
  // (nothing: an emptied field), and Enter; back on the form.
  ::testing::AssertionResult Retype(float y, const std::string& text) {
    ::testing::AssertionResult clicked = ClickForm(FIELD_X, y);
    if (!clicked) return clicked;
    const std::string& d = DisplayName();
    Xdo(d, "key End");
    Xdo(d, "key --repeat 36 --delay 10 BackSpace");
    if (!text.empty()) Xdo(d, "type '" + text + "'");
    Picture("hostsetup_typed");
    Xdo(d, "key Return");
    if (!WaitForScreen(FormShown, 60)) return ::testing::AssertionFailure() << "the form is not back after the entry";
    return ::testing::AssertionSuccess();
  }
  // OK, which the form refuses: its popup shows the text, and the host is
  // not started (no status file, nobody on the game port). Enter closes it.
  void RefusedStart(const std::string& port, const char* text) {
    ASSERT_TRUE(ClickForm(OK_X, OK_Y));
    const bool popup = WaitForScreen(PopupShown, 60);
    Picture("hostsetup_refused");
    ASSERT_TRUE(popup) << "no popup";
    // The text is told by its length: the refusals' texts differ by a
    // quarter and more.
    const int shown = PopupTextWidth(Screenshot(DisplayName())), expected = ExpectedPopupTextWidth(text);
    printf("popup \"%s\": %d pixels wide, %d expected\n", text, shown, expected);
    // The ink stops short of the advance of the last letter: a few
    // hundredths narrower.
    EXPECT_LE(shown, expected) << text;
    EXPECT_GE(shown, expected * 88 / 100) << text;
    EXPECT_FALSE(std::filesystem::exists(folder_.path() + "/host" + port + ".txt"));
    EXPECT_TRUE(GamePortFree(port)) << "a socket on the game port";
    Xdo(DisplayName(), "key Return");
    ASSERT_TRUE(WaitForScreen(FormShown, 60)) << "the form is not back";
  }
  void Picture(const std::string& name) { WritePpm((ownFolder_ / (name + ".ppm")).string(), Screenshot(DisplayName())); }

  // A guest of its own folder (the kit's data) joining the host on port
  // with the password, and what came of it: "joined ..." or "popup <the
  // refusal>". A host still lighting its track tells a guest to come back,
  // and the guest comes back a second later, as its user would.
  std::unique_ptr<ScriptedGuest> Guest(const std::string& name, const std::string& port, const std::string& password,
                                       std::string* outcome) {
    const std::string folder = folder_.path() + "/" + name;
    EXPECT_TRUE(MakeProgramFolder(folder, nullptr));
    GuestSetup setup;
    setup.folder = folder;
    setup.name = name;
    setup.port = port;
    setup.password = password;
    const auto end = std::chrono::steady_clock::now() + std::chrono::minutes(4);
    for (;;) {
      auto guest = std::make_unique<ScriptedGuest>(setup);
      outcome->clear();
      while (outcome->empty() && std::chrono::steady_clock::now() < end && !guest->Exited()) {
        guest->Drain(250);
        for (const char* prefix : {"joined ", "popup "})
          if (std::vector<std::string> lines = guest->Lines(prefix); !lines.empty()) *outcome = lines[0];
      }
      if (outcome->find("Host is loading track") == std::string::npos || std::chrono::steady_clock::now() > end)
        return guest;
      guest->Quit();
      std::this_thread::sleep_for(std::chrono::seconds(1));
    }
  }
};

TEST_F(HostSetupOnX11, TheFormsSettingsStartTheHostAndItsRefusalsStartNothing) {
  const int freePort = FreePort();
  ASSERT_GT(freePort, 0);
  const std::string port = std::to_string(freePort);
  const std::string cfg = "First Time 0\r\nLog Messages 1\r\nConn To Master 0\r\nGame IP 127.0.0.1\r\nGame Port " +
                          port + "\r\nGame Name Old Name\r\n";
  ASSERT_TRUE(MakeProgramFolder(folder_.path(), cfg.c_str()));
  ZvrProcess zvr(folder_.path(), {}, OnScreen({"ZVR_MASTER_ADDRESS=127.0.0.1:1"}));
  ASSERT_TRUE(Started(zvr));
  ASSERT_TRUE(PassIntro(zvr));
  ASSERT_TRUE(ClickChangingScreen(0.475f, 0.146f));   // "Multiplayer"
  ASSERT_TRUE(ClickChangingScreen(0.475f, 0.086f));   // "Start new host"
  ASSERT_TRUE(WaitForScreen(FormShown, 120)) << "no host form\n" << zvr.Log();
  Picture("hostsetup_form");

  // The name emptied: refused at OK.
  ASSERT_TRUE(Retype(NAME_Y, ""));
  RefusedStart(port, "Game name must not be empty");
  if (HasFatalFailure()) return;
  // Neither guests nor the host with a car: refused at OK.
  ASSERT_TRUE(Retype(NAME_Y, "Form Host"));
  ASSERT_TRUE(ClickForm(MINUS_X, PER_GUEST_Y));   // 1 car per guest, 0
  ASSERT_TRUE(ClickForm(MINUS_X, PER_HOST_Y));    // 1 host car, 0
  RefusedStart(port, "Host or guest players must be allowed");
  if (HasFatalFailure()) return;

  // The settings of the host: a password, one guest (of four), a car fewer,
  // a car per guest and on the host again; OK starts it and its setup
  // screen follows, with the host's driver on the grid.
  ASSERT_TRUE(ClickForm(PLUS_X, PER_GUEST_Y));
  ASSERT_TRUE(ClickForm(PLUS_X, PER_HOST_Y));
  ASSERT_TRUE(Retype(PASSWORD_Y, "Secret7"));
  for (int i = 0; i < 3; ++i) ASSERT_TRUE(ClickForm(MINUS_X, GUESTS_Y));
  ASSERT_TRUE(ClickForm(FIRST_CAR_X, FIRST_CAR_Y));
  Picture("hostsetup_filled");
  ASSERT_TRUE(ClickForm(OK_X, OK_Y));
  const std::string statusFile = folder_.path() + "/host" + port + ".txt";
  ASSERT_TRUE(WaitForText(statusFile, "status=online", 120)) << zvr.Log();
  const bool setupScreen = WaitUntil([&] { return GoShown(); }, 120);
  Picture("hostsetup_hosting");
  EXPECT_TRUE(setupScreen) << "no setup screen\n" << zvr.Log();
  const std::string status = ReadTextFile(statusFile);
  EXPECT_EQ(StatusValue(status, "host"), "Form Host") << status;
  EXPECT_EQ(StatusValue(status, "pass"), "Secret7") << status;
  EXPECT_EQ(StatusValue(status, "maxguests"), "1") << status;
  EXPECT_EQ(StatusValue(status, "usemaster"), "no") << status;
  std::string cars(18, '1');
  cars[FIRST_CAR_TYPE] = '0';
  EXPECT_EQ(StatusValue(status, "cars"), cars) << status;
  EXPECT_FALSE(GamePortFree(port)) << "nobody on the game port";

  // The password and the guest limit let one guest in and no more.
  std::string outcome;
  auto wrong = Guest("Wrong", port, "Secret8", &outcome);
  EXPECT_EQ(outcome, "popup Wrong password") << wrong->Transcript();
  EXPECT_EQ(wrong->Quit(), 0);
  auto anna = Guest("Anna", port, "Secret7", &outcome);
  ASSERT_EQ(outcome.rfind("joined ", 0), 0u) << outcome << "\n" << anna->Transcript() << zvr.Log();
  EXPECT_TRUE(WaitForText(statusFile, "conn=Anna\n", 60)) << ReadTextFile(statusFile);
  auto bert = Guest("Bert", port, "Secret7", &outcome);
  EXPECT_EQ(outcome, "popup Host is full") << bert->Transcript();
  EXPECT_EQ(bert->Quit(), 0);
  EXPECT_EQ(anna->Quit(), 0);

  // The program ends; the form's settings are kept for the next host.
  zvr.Signal(SIGTERM);
  EXPECT_EQ(zvr.Wait(), 0) << zvr.Stderr();
  EXPECT_FALSE(std::filesystem::exists(statusFile));
  const std::string saved = "\n" + ReadTextFile(folder_.path() + "/cfg.txt");
  for (const char* line : {"\nGame Name Form Host\n", "\nGame Pass Secret7\n", "\nMax Conns 2\n", "\nCars Per Guest 1\n"})
    EXPECT_NE(saved.find(line), std::string::npos) << line + 1 << "\n" << saved;
}

}  // namespace
