#include "screens/screennames.h"

#include <cstdint>

#include "screens/entry.h"
#include "screens/escapemenu.h"
#include "screens/garage.h"
#include "screens/options.h"
#include "screens/setupactions.h"
#include "screens/setupscreen.h"
#include "ui/pages.h"

void RegisterScreens() {
  // The menu over a running race or replay; arg is its kind.
  RegisterPageOpener("escape", [](Page* owner, int kind) { return OpenEscapeMenu(owner, kind); });
  RegisterPageOpener("options", [](Page* owner, int) { return OpenOptions(owner); });

  // The entry screen: idle (no child, no race view); the single player
  // screen opened over it; a replay played from it (value the kind).
  RegisterPageRequest("entry.idle", [](intptr_t, const char*) -> intptr_t { return EntryScreenIdle(); });
  RegisterPageRequest("entry.singleplayer", [](intptr_t, const char*) -> intptr_t {
    OpenSinglePlayerFromEntry();
    return 1;
  });
  RegisterPageRequest("entry.replay", [](intptr_t kind, const char* name) -> intptr_t {
    RequestReplay(name, (int)kind);
    return 1;
  });

  // The garage: closed when open; a personal colour file chosen by name
  // (0 when no garage is open).
  RegisterPageRequest("garage.close", [](intptr_t, const char*) -> intptr_t {
    if (!GarageOpen()) return 0;
    CloseGarage();
    return 1;
  });
  RegisterPageRequest("garage.colours", [](intptr_t, const char* name) -> intptr_t {
    if (!GarageOpen()) return 0;
    GarageSelectColourFile(name);
    return 1;
  });

  // The race setup screen: active (no child, no race view) or idle (no
  // child); what its Buttons and the typed commands do there.
  RegisterPageRequest("setup.active", [](intptr_t, const char*) -> intptr_t { return SetupScreenActive(); });
  RegisterPageRequest("setup.idle", [](intptr_t, const char*) -> intptr_t { return SetupScreenIdle(); });
  RegisterPageRequest("setup.startwhenready", [](intptr_t, const char*) -> intptr_t {
    StartRaceWhenAllReady();
    return 1;
  });
  RegisterPageRequest("setup.garage", [](intptr_t, const char*) -> intptr_t {
    OpenGarageFromSetup();
    return 1;
  });
  RegisterPageRequest("setup.join", [](intptr_t, const char*) -> intptr_t {
    SetupJoin();
    return 1;
  });
  RegisterPageRequest("setup.spectate", [](intptr_t, const char*) -> intptr_t {
    SetupSpectate();
    return 1;
  });
  // 1 when CurrentAiIndex names an AI driver no slot carries.
  RegisterPageRequest("setup.freeainame", [](intptr_t, const char*) -> intptr_t { return PickFreeAiName(); });
  // Asks for the AI driver of the name table's index.
  RegisterPageRequest("setup.addai", [](intptr_t index, const char*) -> intptr_t {
    AddAiDriver((int)index);
    return 1;
  });
  // The connections list's Buttons: the host's panel, kick, ban, and a
  // message to the connection clicked.
  RegisterPageButton("setup.hostpanel", OpenHostPanel);
  RegisterPageButton("setup.kick", KickButton);
  RegisterPageButton("setup.ban", BanButton);
  RegisterPageButton("setup.message", ConnectionRowClick);
}
