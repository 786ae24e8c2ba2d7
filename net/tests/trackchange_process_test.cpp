// A track change in a session, on the real program: a host with a driver of
// its own and a scripted guest that is slow to load the new track. The
// change lasts well past the frames a change holds the sync check off; the
// guest stays in the session, and the next check after the change finds
// both machines alike.
#include <gtest/gtest.h>

#include <signal.h>

#include <string>
#include <vector>

#include "net/synccheck.h"
#include "tools/testing/raceguests.h"

// Its own namespace: the suite compiles several test files as one unit.
namespace trackchangeprocess_tests {

using namespace raceguests;

namespace {

// The frames of the entries of a connection a machine executed that hold a
// packet of that type, in order.
std::vector<int> EntryFrames(ScriptedGuest* g, int connection, int type) {
  std::vector<int> frames;
  for (const std::string& l : g->Lines("exec ")) {
    const std::vector<std::string> w = Split(l, ' ');
    if (w.size() != 4 || atoi(w[2].c_str()) != connection) continue;
    for (const std::string& t : Split(w[3], ','))
      if (atoi(t.c_str()) == type) frames.push_back(atoi(w[1].c_str()));
  }
  return frames;
}

// The first of the frames after a frame, or -1.
int FirstAfter(const std::vector<int>& frames, int after) {
  for (int f : frames)
    if (f > after) return f;
  return -1;
}

}  // namespace

TEST(TrackChange, AGuestSlowToLoadTheTrackStaysInStepThroughTheChange) {
  HostAndGuest pair;
  ASSERT_TRUE(pair.Start());
  ScriptedGuest& hal = pair.Hal();
  ScriptedGuest& gus = pair.Gus();
  auto all = [&] { return hal.Transcript() + gus.Transcript(); };

  // The guest's loader waits three times the frames a change holds the
  // check off: a check falls due while the host waits for the guest.
  gus.Send("holdload " + std::to_string(3 * SYNC_ARM_FRAMES));
  hal.Type("/track TA1");
  int changed = -1, ended = -1;
  auto outOfStep = [&] { return !hal.Lines("msg ", "OOS").empty(); };
  ASSERT_TRUE(Eventually([&] {
    const std::vector<int> changes = EntryFrames(&gus, 0, 10);
    changed = changes.empty() ? -1 : changes[0];
    ended = changed < 0 ? -1 : FirstAfter(EntryFrames(&gus, 0, 23), changed);
    return ended > 0 || outOfStep();
  })) << all();
  ASSERT_FALSE(outOfStep()) << all();
  EXPECT_GT(ended - changed, 2 * SYNC_ARM_FRAMES) << all();
  EXPECT_FALSE(gus.Lines("loadheld ").empty()) << all();

  // No check inside the change; the first one after it, answered and
  // compared on the host, finds both machines alike.
  int checked = -1, compared = -1;
  ASSERT_TRUE(Eventually([&] {
    checked = FirstAfter(EntryFrames(&gus, 0, 36), ended);
    compared = checked < 0 ? -1 : FirstAfter(EntryFrames(&hal, 1, 47), checked - 1);
    return compared > 0 || outOfStep();
  })) << all();
  for (int f : EntryFrames(&gus, 0, 36)) EXPECT_FALSE(f > changed && f <= ended) << f << "\n" << all();
  for (ScriptedGuest* g : {&hal, &gus}) {
    EXPECT_TRUE(g->Lines("msg ", "OOS").empty()) << all();
    const std::vector<std::string> status = Split(g->Status(EVENT_MS), ' ');
    ASSERT_GT(status.size(), 3u) << all();
    EXPECT_EQ(status[3], "2") << all();
  }
  for (ScriptedGuest* g : {&gus, &hal}) EXPECT_EQ(g->Quit(), 0) << g->Transcript();
}

}  // namespace trackchangeprocess_tests
