// A world written by the data kit into the test's own data folder and
// loaded back by the loader in run mode 3.
#pragma once
#include <filesystem>
#include <string>

#include "core/app.h"
#include "core/messages.h"
#include "core/texts.h"
#include "platform/clock.h"
#include "tools/datakit/worldwriter.h"
#include "tools/testing/testutil.h"
#include "world/world.h"

class WorldFolder {
 public:
  WorldFolder() {
    std::filesystem::create_directories(folder_.path() + "/data/wld");
    RunMode = RUN_HOST_INVISIBLE;
    ResetTranslations();
    InitNamedColours();
    SysUseFakeClock(true, 1000);
    ResetMessageLines();   // the messages the test's loading gives, none from before
  }
  ~WorldFolder() {
    SysUseFakeClock(false);
    // A preload's clear without a device stops the frame's drawing; the
    // program's next frame starts drawing again, and so does the next test.
    SkipDrawing = 0;
    RunMode = RUN_NORMAL;
    CurrentWorld = nullptr;
  }
  std::string data() const { return folder_.path() + "/data"; }
  std::string path(const std::string& name) const { return data() + "/wld/" + name; }

 private:
  TempFolder folder_;
};

// Runs the loader until it reports done; the number of calls, or -1 when it
// never ends.
inline int LoadAll(World* world, int limit = 100000) {
  for (int calls = 1; calls <= limit; ++calls)
    if (world->LoadStep()) return calls;
  return -1;
}

// The last message line, or "".
inline std::string LastMessage() {
  std::string last;
  for (const MessageLine& line : CurrentLines)
    if (line.text[0]) last = line.text;
  return last;
}
