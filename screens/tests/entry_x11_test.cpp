// The way out, as a user takes it: zvr on an X server of the test's own,
// keys typed with xdotool. Space passes the intro once its track loaded; Escape asks whether to
// exit; "n" keeps the menu; "y" shows the credits, a key the final page, a
// key ends the program. A replay typed on the entry screen that names a skin
// the data folder lacks asks for it first, then plays, and every step of the
// way Escape leads back to a menu that works.
#include <gtest/gtest.h>

#include <csignal>
#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "net/tests/insimclient.h"
#include "race/mpreplay.h"
#include "tools/testing/x11session.h"

namespace {

class EntryOnX11 : public ZvrOnX11 {
 protected:
  void SetUp() override {
    ZvrOnX11::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    // Not the first run: the intro gives the entry screen, not the wizard.
    ASSERT_TRUE(MakeProgramFolder(folder_.path(), "First Time 0\r\n"));
  }

  std::unique_ptr<ZvrProcess> Start() {
    auto zvr = std::make_unique<ZvrProcess>(folder_.path(), std::vector<std::string>{}, OnScreen());
    EXPECT_TRUE(Started(*zvr));
    // The keys go to the window under the pointer.
    Xdo(DisplayName(), "mousemove 512 384");
    return zvr;
  }

  static bool EndsWithExit(const std::string& log) {
    const std::string tail = "EXIT\r\n";
    return log.size() >= tail.size() && log.compare(log.size() - tail.size(), tail.size(), tail) == 0;
  }

  // Sends the key once the screen is steady and waits until what it
  // changed is drawn: a key sent before its page shows would go to the page
  // before, however busy the machine.
  ::testing::AssertionResult KeyChangingScreen(const char* key) {
    const std::string& d = DisplayName();
    if (!WaitForSteadyScreen(d)) return ::testing::AssertionFailure() << "the screen never settled before " << key;
    const std::vector<unsigned char> before = Screenshot(d);
    Xdo(d, std::string("key ") + key);
    if (!WaitForScreenChange(d, before)) return ::testing::AssertionFailure() << "nothing changed after " << key;
    return ::testing::AssertionSuccess();
  }
};

TEST_F(EntryOnX11, ExitAskedAnsweredNoThenYesEndsThroughCreditsAndFinalPage) {
  auto zvr = Start();
  const std::string& d = DisplayName();
  Xdo(d, "key space");
  // The intro still loads its track before it gives way.
  ASSERT_TRUE(zvr->WaitForLog("end of intro", 180000)) << zvr->Log();
  ASSERT_TRUE(KeyChangingScreen("Escape"));   // the question
  ASSERT_TRUE(KeyChangingScreen("n"));        // the menu again
  EXPECT_TRUE(zvr->Running()) << zvr->Log();
  ASSERT_TRUE(KeyChangingScreen("Escape"));
  ASSERT_TRUE(KeyChangingScreen("y"));
  EXPECT_TRUE(zvr->Running()) << "the credits show";
  ASSERT_TRUE(KeyChangingScreen("a"));
  EXPECT_TRUE(zvr->Running()) << "the final page shows";
  ASSERT_TRUE(WaitForSteadyScreen(d));
  Xdo(d, "key b");
  EXPECT_EQ(zvr->Wait(180000), 0) << zvr->Stderr();
  EXPECT_TRUE(EndsWithExit(zvr->Log())) << zvr->Log();
}

TEST_F(EntryOnX11, WithTheExitPagesSkippedOneKeyAfterYesEnds) {
  const std::string cfg = "First Time 0\r\nEditor Options 37\r\n";
  WriteWholeFile(folder_.path() + "/cfg.txt", std::vector<unsigned char>(cfg.begin(), cfg.end()));
  auto zvr = Start();
  const std::string& d = DisplayName();
  ASSERT_TRUE(zvr->WaitForLog("end of intro", 180000)) << zvr->Log();
  // Q asks as Escape does; its character does not answer the question.
  ASSERT_TRUE(KeyChangingScreen("q"));
  ASSERT_TRUE(KeyChangingScreen("y"));
  EXPECT_TRUE(zvr->Running()) << "the credits show";
  ASSERT_TRUE(WaitForSteadyScreen(d));
  Xdo(d, "key a");
  EXPECT_EQ(zvr->Wait(180000), 0) << zvr->Stderr();
  EXPECT_TRUE(EndsWithExit(zvr->Log())) << zvr->Log();
}

// A colour of the screen.
struct Rgb {
  int r, g, b;
};

// Pixels near the colour in the box (x1, y1)-(x2, y2) of the program's
// -1..1 coordinates.
int PixelsNear(const std::vector<unsigned char>& shot, Rgb colour, float x1, float y1, float x2, float y2) {
  if (shot.empty()) return 0;
  int n = 0;
  for (int py = (int)((y1 + 1.0f) * 0.5f * SCREEN_HEIGHT); py < (int)((y2 + 1.0f) * 0.5f * SCREEN_HEIGHT); ++py)
    for (int px = (int)((x1 + 1.0f) * 0.5f * SCREEN_WIDTH); px < (int)((x2 + 1.0f) * 0.5f * SCREEN_WIDTH); ++px) {
      const unsigned char* p = &shot[((size_t)py * SCREEN_WIDTH + (size_t)px) * 3];
      n += std::abs(p[0] - colour.r) < 40 && std::abs(p[1] - colour.g) < 40 && std::abs(p[2] - colour.b) < 40;
    }
  return n;
}

// The skin window's question: the words of its "no" in the interface's red
// and of its "yes" in its green, side by side.
bool SkinWindowShown(const std::string& displayName) {
  const std::vector<unsigned char> shot = Screenshot(displayName);
  return PixelsNear(shot, {210, 98, 32}, -0.3f, 0.1f, -0.05f, 0.2f) >= 5 &&
         PixelsNear(shot, {117, 179, 77}, 0.05f, 0.1f, 0.3f, 0.2f) >= 5;
}

class EntryReplayOnX11 : public EntryOnX11 {
 protected:
  void SetUp() override {
    EntryOnX11::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    // A fresh data folder as the kit writes it, its recorded replay with it,
    // and the message lines in deb.log.
    ASSERT_TRUE(MakeProgramFolder(folder_.path(), "First Time 0\r\nLog Messages 1\r\n"));
    std::string error;
    ASSERT_EQ(WriteKitReplay(folder_.path(), &error), 1) << error;
    // The replay's cars wear the kit's second schemes: without those skins
    // on disk, playing it asks for them first.
    std::vector<std::filesystem::path> club;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder_.path())) {
      std::string name = entry.path().filename().string();
      for (char& c : name) c = (char)toupper((unsigned char)c);
      if (name.size() > 9 && name.compare(name.size() - 9, 9, "_CLUB.JPG") == 0) club.push_back(entry.path());
    }
    ASSERT_FALSE(club.empty());
    for (const auto& path : club) std::filesystem::remove(path);
    ASSERT_EQ(SysSocketStartup(), 0);
    socketsStarted_ = true;
    insim_ = std::make_unique<InSimTestClient>();
    insimPort_ = FreePort(true);
  }
  void TearDown() override {
    insim_.reset();
    if (socketsStarted_) SysSocketCleanup();
    EntryOnX11::TearDown();
  }

  std::unique_ptr<ZvrProcess> StartWithInSim() {
    auto zvr = std::make_unique<ZvrProcess>(folder_.path(), std::vector<std::string>{"/insim=" + std::to_string(insimPort_)},
                                            OnScreen());
    EXPECT_TRUE(Started(*zvr));
    Xdo(DisplayName(), "mousemove 512 384");
    return zvr;
  }

  // The program's state flags through InSim (-1 without an answer), the
  // link made first when it is not.
  int StateFlags() {
    for (int attempt = 0; attempt < 3; ++attempt) {
      insim_->Send(insimPort_, Tiny("SST"));
      for (Bytes b = insim_->Receive(1000); !b.empty(); b = insim_->Receive(200))
        if (TagOf(b) == "STA" && b.size() == 28) return (int)GetLe(b, 8, 2);
      insim_->Send(insimPort_, Isi(0, 0, 0));
    }
    return -1;
  }
  // The race clock in hundredths, 0 without a race.
  int RaceClock() {
    insim_->Send(insimPort_, Tiny("GTH"));
    for (Bytes b = insim_->Receive(1000); !b.empty(); b = insim_->Receive(200))
      if (TagOf(b) == "RTP") return (int)GetLe(b, 4, 4);
    return -1;
  }
  bool Replaying() {
    const int flags = StateFlags();
    return flags >= 0 && (flags & 0x2) != 0;
  }
  bool AtTheMenu() {
    const int flags = StateFlags();
    return flags >= 0 && (flags & 0x100) != 0 && (flags & 0x2) == 0;
  }

  void TypeLine(const char* line) {
    const std::string& d = DisplayName();
    Xdo(d, "key t");
    Xdo(d, std::string("type --delay 60 '") + line + "'");
    Xdo(d, "key Return");
  }

  // The menu works: Escape asks whether to exit, "n" keeps the program.
  void MenuWorks(ZvrProcess& zvr) {
    ASSERT_TRUE(KeyChangingScreen("Escape")) << zvr.Log();
    ASSERT_TRUE(KeyChangingScreen("n")) << zvr.Log();
    EXPECT_TRUE(zvr.Running());
    EXPECT_TRUE(WaitUntil([&] { return AtTheMenu(); }, 60)) << zvr.Log();
  }

  int insimPort_ = 0;
  bool socketsStarted_ = false;
  std::unique_ptr<InSimTestClient> insim_;
};

TEST_F(EntryReplayOnX11, TheSkinWindowShowsThenTheReplayPlaysToItsEndAndEscapeAlwaysLeadsToTheMenu) {
  auto zvr = StartWithInSim();
  const std::string& d = DisplayName();
  Xdo(d, "key space");
  ASSERT_TRUE(zvr->WaitForLog("end of intro", 180000)) << zvr->Log();
  ASSERT_TRUE(WaitUntil([&] { return AtTheMenu(); }, 120)) << zvr->Log();
  ASSERT_TRUE(WaitForSteadyScreen(d));

  // The kit's replay lists a skin the kit does not ship: the skin window
  // asks first; Escape there closes it and the replay plays, to its end (an
  // InSim link ends a menu replay at its end), and the menu is back.
  TypeLine("/spr AS1");
  const bool shown = WaitUntil([&] { return SkinWindowShown(d); }, 180);
  if (!shown) WritePpm((ownFolder_ / "entry_x11_no_skin_window.ppm").string(), Screenshot(d));
  ASSERT_TRUE(shown) << "no skin window\n" << zvr->Log();
  EXPECT_FALSE(Replaying());
  ASSERT_TRUE(KeyChangingScreen("Escape")) << zvr->Log();
  ASSERT_TRUE(WaitUntil([&] { return Replaying(); }, 120)) << "the replay did not start\n" << zvr->Log();
  int lastClock = 0;
  ASSERT_TRUE(WaitUntil(
      [&] {
        if (AtTheMenu()) return true;
        const int clock = RaceClock();
        if (clock > lastClock) lastClock = clock;
        return false;
      },
      600))
      << "the replay never ended\n" << zvr->Log();
  EXPECT_GE(lastClock, KIT_REPLAY_TICKS - 300) << "the replay ended early";
  MenuWorks(*zvr);

  // Again, and Escape at each step: the skin window gives the replay, the
  // replay its escape menu, whose "end" gives the menu back.
  TypeLine("/spr AS1");
  ASSERT_TRUE(WaitUntil([&] { return SkinWindowShown(d); }, 180)) << "no skin window\n" << zvr->Log();
  ASSERT_TRUE(KeyChangingScreen("Escape")) << zvr->Log();
  ASSERT_TRUE(WaitUntil([&] { return Replaying(); }, 120)) << zvr->Log();
  Xdo(d, "key Escape");   // the escape menu over the playing replay, its back button in red
  ASSERT_TRUE(WaitUntil(
      [&] {
        return PixelsNear(Screenshot(d), {210, 98, 32}, -1.0f, 0.83f, -0.75f, 1.0f) >= 5;
      },
      120))
      << "no escape menu\n" << zvr->Log();
  ClickAt(d, -0.875f, 0.915f);
  ASSERT_TRUE(WaitUntil([&] { return AtTheMenu(); }, 120)) << zvr->Log();
  MenuWorks(*zvr);

  zvr->Signal(SIGTERM);
  EXPECT_EQ(zvr->Wait(180000), 0) << zvr->Stderr();
}

// The kit's multiplayer replay with flipped bytes in its records, typed on
// the entry screen as "/mpr <name>": each copy ends with "Corrupted file"
// naming it (never with a car off the world, "Follower could not find
// position", nor with a replay that waits for ever), the menu comes back and
// works, and the file is left as it was.
TEST_F(EntryReplayOnX11, AMultiplayerReplayWithFlippedBytesIsNamedAsDamaged) {
  std::string error;
  ASSERT_EQ(WriteKitMpReplay(folder_.path(), &error), 1) << error;
  const std::string mpr = folder_.path() + "/data/mpr/";
  const std::vector<unsigned char> good = ReadWholeFile(mpr + KIT_MP_REPLAY_NAME + ".mpr");
  // The first position record after the start information and the clock.
  size_t at = MPR_START_INFO_AT;
  for (int type = 0; type != 19; at += 1 + (size_t)good[at]) {
    ASSERT_LT(at + 1, good.size());
    type = good[at] > 0 ? good[at + 1] : 0;
  }
  at += 4;
  size_t pos = 0;
  for (size_t r = at; r + 4 <= good.size() && good[r + 2] != MPR_END && !pos;
       r += 4 + (good[r + 2] == MPR_POSITION ? MPR_POS_BYTES : 2 + (size_t)(good[r + 4] | good[r + 5] << 8)))
    if (good[r + 2] == MPR_POSITION) pos = r;
  ASSERT_GT(pos, 0u);
  struct Case {
    const char* name;
    size_t at;
    unsigned char flip;
  };
  const Case cases[] = {
      {"FarPlace", pos + 4 + 15, 0x40},   // the car 16 km off
      {"FarSpeed", pos + 4 + 39, 0x40},   // 10^19 m/s
      {"LateFrame", pos + 1, 0x01},       // a record 256 frames on
  };
  for (const Case& c : cases) {
    std::vector<unsigned char> bad = good;
    bad[c.at] ^= c.flip;
    WriteWholeFile(mpr + c.name + ".mpr", bad);
  }

  auto zvr = StartWithInSim();
  const std::string& d = DisplayName();
  Xdo(d, "key space");
  ASSERT_TRUE(zvr->WaitForLog("end of intro", 180000)) << zvr->Log();
  ASSERT_TRUE(WaitUntil([&] { return AtTheMenu(); }, 120)) << zvr->Log();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(WaitForSteadyScreen(d));
    TypeLine((std::string("/mpr ") + c.name).c_str());
    const std::string named = std::string("Corrupted file data\\mpr\\") + c.name + ".mpr";
    // The skin window may ask first; Escape declines it, once.
    bool declined = false;
    const bool ended = WaitUntil(
        [&] {
          if (zvr->Log().find(named) != std::string::npos) return true;
          if (!declined && SkinWindowShown(d)) {
            Xdo(d, "key Escape");
            declined = true;
          }
          return false;
        },
        600);   // a bound for a hang: a loaded machine's sanitizer build takes minutes to load the replay's track
    if (!ended) {
      const std::string picture = (TestStartFolder / (std::string("mpr_damaged_") + c.name + ".ppm")).string();
      WritePpm(picture, Screenshot(d));
      FAIL() << "no \"" << named << "\" (the screen: " << picture << "; skin window declined: " << declined << ")\n"
             << zvr->Log();
    }
    ASSERT_TRUE(WaitUntil([&] { return AtTheMenu(); }, 600)) << "the replay never ended\n" << zvr->Log();
  }
  const std::string log = zvr->Log();
  EXPECT_EQ(log.find("Follower could not find position"), std::string::npos) << log;
  MenuWorks(*zvr);
  for (const Case& c : cases) {
    std::vector<unsigned char> bad = good;
    bad[c.at] ^= c.flip;
    EXPECT_EQ(ReadWholeFile(mpr + c.name + ".mpr"), bad) << c.name;
  }
  zvr->Signal(SIGTERM);
  EXPECT_EQ(zvr->Wait(180000), 0) << zvr->Stderr();
}

}  // namespace
