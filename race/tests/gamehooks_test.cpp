// Start-up points every hook the floors below ask through at the game's or
// the simulation's answer: one call does it all, whatever the program links.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "audio/music.h"
#include "graphics/madetextures.h"
#include "graphics/objectmodel.h"
#include "graphics/renderengine.h"
#include "graphics/texture.h"
#include "graphics/view.h"
#include "race/gamehooks.h"
#include "ui/buttons.h"
#include "ui/popups.h"
#include "ui/textentry.h"
#include "world/worldrefusal.h"

namespace {

struct Hook {
  const char* name;
  std::function<void()> clear;
  std::function<bool()> set;
};

#define HOOK(h) Hook{#h, [] { h = nullptr; }, [] { return h != nullptr; }}

TEST(GameHooks, OneCallAtStartUpSetsEveryHookTheEnginesAsk) {
  std::vector<Hook> hooks = {
      HOOK(LockDownloadedSkins),      HOOK(UnlockDownloadedSkins),    HOOK(AfterWorldRefused),
      HOOK(ButtonTimeText),           HOOK(RaceViewMusicStateFunction), HOOK(TypedLineRunner),
      HOOK(QuickMessageText),         HOOK(AfterEnvironmentTexturesChange), HOOK(ModelTextureLookup),
      HOOK(CurrentEnvironmentMap),    HOOK(AfterDisplayModeChange),   HOOK(SceneFarPlane),
      HOOK(MenuPicturesAllowed),      HOOK(LessonStage),
  };
  for (const Hook& h : hooks) h.clear();
  InstallGameHooks();
  for (const Hook& h : hooks) EXPECT_TRUE(h.set()) << h.name;
}

}  // namespace
