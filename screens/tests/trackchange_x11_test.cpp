// A track change as a user makes it, on the real zvr and an X server of the
// test's own: from the setup screen "Track", another track in the list, one
// of its configurations, then back, "join race", an AI driver and "GO": the
// race runs on that track and configuration, and "end race" gives the setup
// screen back for the next change.
#include <gtest/gtest.h>

#include <csignal>
#include <cstring>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "net/sessionhelpers.h"
#include "tools/testing/userflowsrig.h"

namespace {

// The track screen's rows: the track list on the right, the configurations
// in the middle (each row 0.06 high, the first centred at -0.63).
constexpr float TRACK_X = 0.6f, CONFIG_X = 0.2f, FIRST_ROW_Y = -0.63f, ROW_HEIGHT = 0.06f;
inline float RowY(int row) { return FIRST_ROW_Y + ROW_HEIGHT * (float)row; }

// The text of a row (in the configurations' column, or the tracks'):
// white when it is the chosen one, black otherwise.
int TextPixels(const std::vector<unsigned char>& s, int row, bool white, bool tracks = false) {
  int count = 0;
  const float left = tracks ? 0.5f : -0.35f, right = tracks ? 0.9f : 0.25f;
  for (int y = PixelY(RowY(row) - 0.02f); y < PixelY(RowY(row) + 0.02f); ++y)
    for (int x = PixelX(left); x < PixelX(right); ++x) {
      const unsigned char* p = &s[((size_t)y * SCREEN_WIDTH + x) * 3];
      count += white ? (p[0] > 240 && p[1] > 240 && p[2] > 240) : (p[0] < 30 && p[1] < 30 && p[2] < 30);
    }
  return count;
}
bool ChosenConfig(const std::vector<unsigned char>& s, int row) {
  return TextPixels(s, row, true) > 20 && TextPixels(s, row, false) == 0;
}
bool ChosenTrack(const std::vector<unsigned char>& s, int row) {
  return TextPixels(s, row, true, true) > 20 && TextPixels(s, row, false, true) == 0;
}

// What the race's recording names: its track and, once the race has ended,
// its configuration (1 the first) and direction (1 reversed).
std::string RecordedTrack(const std::vector<unsigned char>& spr) {
  if (spr.size() < 64) return "";
  const std::string text((const char*)spr.data() + 32, 32);
  return text.substr(0, text.find('\0'));
}
std::pair<int, int> RecordedConfig(const std::vector<unsigned char>& spr) {
  if (spr.size() < 130) return {-1, -1};
  return {spr[128], spr[129]};
}
// The race length it was started with (laps).
int RecordedLaps(const std::vector<unsigned char>& spr) { return spr.size() < 64 ? -1 : spr[12]; }

// The race length's text on the setup screen (dark pixels in its box, left
// of "GO"): "1 lap" has fewer than "3 laps".
int LengthTextPixels(const std::vector<unsigned char>& s) {
  int count = 0;
  for (int y = PixelY(0.835f); y < PixelY(0.885f); ++y)
    for (int x = PixelX(0.41f); x < PixelX(0.59f); ++x) {
      const unsigned char* p = &s[((size_t)y * SCREEN_WIDTH + x) * 3];
      count += p[0] < 30 && p[1] < 30 && p[2] < 30;
    }
  return count;
}

// Not the first start: the intro (passed with Space) gives the entry screen.
class TrackChangeOnX11 : public UserFlowsOnX11 {
 protected:
  // The program's folder is made before the program starts.
  void SetUp() override {
    UserFlowsOnX11::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    ASSERT_TRUE(MakeProgramFolder(folder_.path(), "First Time 0\r\nLog Messages 1\r\n"));
  }
  void ChangeTrackAndRace(ZvrProcess& zvr, int track, const char* name, int rows, int row, int config, int reversed,
                          int laps = -1);
  void ShortenRace(ZvrProcess& zvr, int clicks);
  void SinglePlayer(ZvrProcess& zvr);
};

// The program started, its intro passed, "Single player": the setup screen
// with the player on the grid ("GO").
void TrackChangeOnX11::SinglePlayer(ZvrProcess& zvr) {
  const std::string& d = DisplayName();
  ASSERT_TRUE(Started(zvr));
  ASSERT_TRUE(PassIntro(zvr, 120000));
  ClickAt(d, 0.475f, 0.28f);   // "Single player"
  ASSERT_TRUE(WaitForPoint(-0.7f, -0.45f, RowBox, 60, [&] { ClickAt(d, 0.475f, 0.28f); })) << zvr.Log();
  ASSERT_TRUE(WaitForPoint(GO_X, GO_Y, ButtonGreen, 120)) << "no GO: the player not on the grid\n" << zvr.Log();
}

// The race length's left arrow, clicked that many times: each click is
// given again only while the length's text has not changed (a second
// click that got through would shorten the race once more).
void TrackChangeOnX11::ShortenRace(ZvrProcess& zvr, int clicks) {
  const std::string& d = DisplayName();
  for (int i = 0; i < clicks; ++i) {
    const int before = LengthTextPixels(Screenshot(d));
    ClickAt(d, 0.35f, 0.86f);
    ASSERT_TRUE(WaitForScreen([&](const std::vector<unsigned char>& s) { return LengthTextPixels(s) != before; },
                              60, [&] {
                                if (LengthTextPixels(Screenshot(d)) == before) ClickAt(d, 0.35f, 0.86f);
                              }))
        << "the race length did not change\n" << zvr.Log();
  }
}

// On the setup screen: "Track", the track's row (of TrackNames' order),
// a row of its configurations (rows of them listed, each configuration
// one way or both): the race is to run on that configuration and
// direction. The player joins again, an AI driver is added and the race
// runs; "end race".
void TrackChangeOnX11::ChangeTrackAndRace(ZvrProcess& zvr, int track, const char* name, int rows, int row,
                                          int config, int reversed, int laps) {
  SCOPED_TRACE(name);
  const std::string& d = DisplayName();
  const std::string spr = folder_.path() + "/data/spr/temp_spr.spr";
  // "Track": the list's row. The change ends with the track chosen in the
  // list and its configurations listed (none while it runs), the first one
  // chosen. A click the busy program missed is given again (once the change
  // runs the list takes no clicks).
  ClickAt(d, 0.8f, 0.72f);
  ASSERT_TRUE(WaitForPoint(0.47f, RowY(track), RowBox, 60, [&] { ClickAt(d, 0.8f, 0.72f); })) << zvr.Log();
  ClickAt(d, TRACK_X, RowY(track));
  const bool changed = WaitForScreen(
      [&](const std::vector<unsigned char>& s) {
        return ChosenTrack(s, track) && ChosenConfig(s, 0) && RowBox(PixelAt(s, -0.38f, RowY(rows - 1))) &&
               !RowBox(PixelAt(s, -0.38f, RowY(rows)));
      },
      300, [&] {
        if (!ChosenTrack(Screenshot(d), track)) ClickAt(d, TRACK_X, RowY(track));
      });
  Picture(std::string("trackchange_x11_") + name + "_changed");
  ASSERT_TRUE(changed) << "no change to " << name << " and its configurations\n" << zvr.Log();
  // The configuration the test picks is chosen, and only it.
  ClickAt(d, CONFIG_X, RowY(row));
  const bool picked = WaitForScreen(
      [&](const std::vector<unsigned char>& s) {
        for (int i = 0; i < rows; ++i)
          if (ChosenConfig(s, i) != (i == row)) return false;
        return true;
      },
      60, [&] { ClickAt(d, CONFIG_X, RowY(row)); });
  Picture(std::string("trackchange_x11_") + name + "_trackscreen");
  ASSERT_TRUE(picked) << "configuration row " << row << " not chosen\n" << zvr.Log();
  // OK: the setup screen, whose drivers went with the old track; the
  // player joins again ("join race", below "add AI driver", its light
  // green text on a dark box).
  ClickAt(d, BACK_X, BACK_Y);
  const bool join = WaitForPoint(-0.93f, -0.39f, DarkBox, 60, [&] {
    if (RowBox(PixelAt(Screenshot(d), -0.38f, FIRST_ROW_Y))) ClickAt(d, BACK_X, BACK_Y);   // still the track screen
  });
  ASSERT_TRUE(join) << "no \"join race\" after the track change\n" << zvr.Log();
  ClickAt(d, -0.7f, -0.39f);
  std::filesystem::remove(spr);
  AddAiAndGo(zvr);
  if (HasFatalFailure()) return;
  // The race is recorded on the new track, whose road shows.
  EXPECT_TRUE(WaitUntil([&] { return RecordedTrack(ReadWholeFile(spr)) == name; }, 120))
      << "no race recorded on " << name << ": \"" << RecordedTrack(ReadWholeFile(spr)) << "\"\n" << zvr.Log();
  if (laps >= 0) {
    EXPECT_EQ(RecordedLaps(ReadWholeFile(spr)), laps) << "laps raced";
  }
  EXPECT_TRUE(WaitForTrack(120)) << "no road and grass\n" << zvr.Log();
  Picture(std::string("trackchange_x11_") + name + "_race");
  ASSERT_TRUE(EndRace()) << zvr.Log();
  // The ended recording names the configuration and direction raced.
  const std::pair<int, int> wanted(config, reversed);
  EXPECT_TRUE(WaitUntil([&] { return RecordedConfig(ReadWholeFile(spr)) == wanted; }, 30))
      << "raced configuration " << RecordedConfig(ReadWholeFile(spr)).first << " reversed "
      << RecordedConfig(ReadWholeFile(spr)).second << ", not " << config << " reversed " << reversed;
}

// Ashgrove is loaded at the start; Bramwell's second configuration ("Full",
// "Short"), then Coldbeck's only one driven the other way ("Club
// [standard]", "Club [reversed]"). One run: the program's start and intro
// are passed once.
TEST_F(TrackChangeOnX11, ATrackChangeToEachOfTwoOtherTracksReachesARace) {
  ZvrProcess zvr(folder_.path(), {}, OnScreen());
  SinglePlayer(zvr);
  if (HasFatalFailure()) return;
  ChangeTrackAndRace(zvr, 1, "Bramwell", 2, 1, 2, 0);
  if (HasFatalFailure()) return;
  ChangeTrackAndRace(zvr, 2, "Coldbeck", 2, 1, 1, 1);
  if (HasFatalFailure()) return;
  zvr.Signal(SIGTERM);
  EXPECT_EQ(zvr.Wait(), 0) << zvr.Stderr();
}

// Every track of the kit chosen on the track screen in one run, each raced
// over one lap with an AI driver. Ashgrove is loaded at the start, so
// another track comes before it; Tarnfield comes last, as leaving it sets
// the race length back to 5 laps. Its first configurations are open areas
// without a timed path (no AI there): its perimeter road is raced.
TEST_F(TrackChangeOnX11, EachOfTheSevenTracksIsChosenAndRacedOverOneLap) {
  ZvrProcess zvr(folder_.path(), {}, OnScreen());
  SinglePlayer(zvr);
  if (HasFatalFailure()) return;
  ShortenRace(zvr, 2);   // 3 laps, 2, 1
  if (HasFatalFailure()) return;
  struct Choice {
    int track, rows, row, config, reversed;
  } const choices[] = {
      {1, 2, 0, 1, 0},   // Bramwell Full
      {2, 2, 1, 1, 1},   // Coldbeck Club reversed
      {4, 1, 0, 1, 0},   // Kestrelmoor Rallycross
      {5, 1, 0, 1, 0},   // Moorend Stage
      {6, 2, 1, 2, 0},   // Harrowdale Road course
      {0, 4, 1, 1, 1},   // Ashgrove GP reversed
      {3, 4, 3, 4, 0},   // Tarnfield Perimeter
  };
  for (const Choice& c : choices) {
    ChangeTrackAndRace(zvr, c.track, TrackNames[c.track], c.rows, c.row, c.config, c.reversed, 1);
    if (HasFatalFailure()) return;
  }
  zvr.Signal(SIGTERM);
  EXPECT_EQ(zvr.Wait(), 0) << zvr.Stderr();
}

// How often the log holds the text.
int Occurrences(const std::string& log, const std::string& text) {
  int n = 0;
  for (size_t at = log.find(text); at != std::string::npos; at = log.find(text, at + 1)) ++n;
  return n;
}

// Damaged world files of each kind a broken download or another program
// leaves: cut short (Coldbeck), another magic (Tarnfield), a later version
// (Kestrelmoor), empty (Moorend). Each is chosen on the track screen at once
// after the track before it was reported loaded (it still builds its meshes
// then): the message names the file, no "Track loaded" follows, the track
// that was loaded stays chosen with its configurations, and the race runs
// on it.
TEST_F(TrackChangeOnX11, ADamagedTrackChosenLeavesTheLoadedTrackRaceable) {
  const std::string wld = folder_.path() + "/data/wld/";
  {
    std::vector<unsigned char> cut = ReadWholeFile(wld + "Coldbeck.wld");
    ASSERT_GT(cut.size(), 100000u);
    cut.resize(cut.size() * 2 / 5);
    WriteWholeFile(wld + "Coldbeck.wld", cut);
    std::vector<unsigned char> magic = ReadWholeFile(wld + "Tarnfield.wld");
    ASSERT_GT(magic.size(), 8u);
    magic[0] = 'X';
    WriteWholeFile(wld + "Tarnfield.wld", magic);
    std::vector<unsigned char> later = ReadWholeFile(wld + "Kestrelmoor.wld");
    ASSERT_GT(later.size(), 8u);
    later[7] = 251;
    WriteWholeFile(wld + "Kestrelmoor.wld", later);
    WriteWholeFile(wld + "Moorend.wld", {});
  }
  ZvrProcess zvr(folder_.path(), {}, OnScreen());
  SinglePlayer(zvr);
  if (HasFatalFailure()) return;
  const std::string& d = DisplayName();
  const std::string spr = folder_.path() + "/data/spr/temp_spr.spr";
  const auto loaded = [&] { return Occurrences(zvr.Log(), "Track loaded"); };
  // A track row clicked until the log holds the text once more (a click the
  // busy program missed, or made on the frame the list came back, is given
  // again; while a change runs the list takes no clicks).
  const auto chooseUntil = [&](int row, const std::string& text) {
    const int before = Occurrences(zvr.Log(), text);
    for (int i = 0; i < 30; ++i) {
      ClickAt(d, TRACK_X, RowY(row));
      if (WaitUntil([&] { return Occurrences(zvr.Log(), text) > before; }, 10)) return true;
    }
    return false;
  };
  // The track screen shows the track chosen, its configurations listed
  // (none while a change runs), the first one chosen.
  const auto shows = [&](int track, int rows) {
    return WaitForScreen(
        [&](const std::vector<unsigned char>& s) {
          return ChosenTrack(s, track) && ChosenConfig(s, 0) && RowBox(PixelAt(s, -0.38f, RowY(rows - 1))) &&
                 !RowBox(PixelAt(s, -0.38f, RowY(rows)));
        },
        300);
  };
  ClickAt(d, 0.8f, 0.72f);   // "Track"
  ASSERT_TRUE(WaitForPoint(0.47f, RowY(0), RowBox, 60, [&] { ClickAt(d, 0.8f, 0.72f); })) << zvr.Log();

  // Bramwell, intact; on its "Track loaded" the three files that do not
  // open, one after another.
  int shown = loaded();
  ASSERT_TRUE(chooseUntil(1, "Track loaded")) << "Bramwell never loaded\n" << zvr.Log();
  ++shown;
  const struct {
    int row;
    std::string message;
  } unopened[] = {
      {5, "Corrupted file data\\wld\\Moorend.wld"},
      {4, "File was created by a later version : data\\wld\\Kestrelmoor.wld"},
      {3, "Corrupted file data\\wld\\Tarnfield.wld"},
  };
  for (const auto& u : unopened)
    ASSERT_TRUE(chooseUntil(u.row, u.message)) << "no \"" << u.message << "\"\n" << zvr.Log();
  ASSERT_TRUE(shows(1, 2)) << "Bramwell no longer chosen\n" << zvr.Log();
  Picture("trackchange_x11_damaged_unopened");
  EXPECT_EQ(loaded(), shown) << zvr.Log();

  // Ashgrove, intact; on its "Track loaded" the file cut short, which the
  // loader refuses part of the way in: Ashgrove comes back.
  ASSERT_TRUE(chooseUntil(0, "Track loaded")) << "Ashgrove never loaded\n" << zvr.Log();
  ++shown;
  ASSERT_TRUE(chooseUntil(2, "Corrupted file data\\wld\\Coldbeck.wld")) << zvr.Log();
  ASSERT_TRUE(shows(0, 4)) << "Ashgrove not back\n" << zvr.Log();
  Picture("trackchange_x11_damaged_cut");
  EXPECT_EQ(loaded(), shown) << zvr.Log();
  EXPECT_EQ(zvr.Log().find("Track not found"), std::string::npos) << zvr.Log();

  // The race runs on Ashgrove.
  ClickAt(d, BACK_X, BACK_Y);
  ASSERT_TRUE(WaitForPoint(-0.93f, -0.39f, DarkBox, 60, [&] {
    if (RowBox(PixelAt(Screenshot(d), -0.38f, FIRST_ROW_Y))) ClickAt(d, BACK_X, BACK_Y);
  })) << "no \"join race\"\n" << zvr.Log();
  ClickAt(d, -0.7f, -0.39f);
  std::filesystem::remove(spr);
  AddAiAndGo(zvr);
  if (HasFatalFailure()) return;
  EXPECT_TRUE(WaitUntil([&] { return RecordedTrack(ReadWholeFile(spr)) == "Ashgrove"; }, 120))
      << "no race recorded on Ashgrove: \"" << RecordedTrack(ReadWholeFile(spr)) << "\"\n" << zvr.Log();
  EXPECT_TRUE(WaitForTrack(120)) << "no road and grass\n" << zvr.Log();
  Picture("trackchange_x11_damaged_race");
  EXPECT_EQ(loaded(), shown) << zvr.Log();
  zvr.Signal(SIGTERM);
  EXPECT_EQ(zvr.Wait(), 0) << zvr.Stderr();
}

}  // namespace
