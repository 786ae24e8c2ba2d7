/*
 * Runs the screen on which a player picks the track, its configuration and its weather.
 * OpenTrackScreen creates the page, and TrackScreenStep rebuilds its buttons on each call from the
 * race settings and CurrentWorld. A click changes no setting here: the button handlers pass
 * through the Request functions to SendTrackChange, which sends the whole choice to the host.
 * While a track change is under way, the loaded world's choices give way to its status text.
 */
#include "screens/trackselect.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <strings.h>

#include "core/app.h"
#include "core/config.h"
#include "core/texts.h"
#include "net/packetbundle.h"
#include "net/session.h"
#include "net/sessionhelpers.h"
#include "state/gamestate.h"
#include "state/racesettings.h"
#include "ui/buttons.h"
#include "ui/interfacecolours.h"
#include "ui/menutoolkit.h"
#include "world/path.h"
#include "world/world.h"

// Set by OpenTrackScreen and cleared by TrackScreenStep just before that page is deleted.
TrackPage* TrackScreen = nullptr;

namespace {

// Each packet carries all four choices, so a caller changing one must pass the current values of
// the rest.
void SendTrackChange(const char* track, int config, int reversed, int weather) {
  uint8_t packet[36] = {};
  packet[0] = 10;
  packet[1] = (uint8_t)config;
  packet[2] = (uint8_t)(reversed ? 1 : 0);
  packet[3] = (uint8_t)weather;
  // The name starts at byte 4 and at most 31 characters are copied, so byte 35 stays zero and ends
  // even a longer, cut name.
  strncpy(reinterpret_cast<char*>(packet + 4), track, 31);
  SendToHost(packet, 36);
}

void TrackButton(Page*, int, int index) {
  if (index < 0 || index >= AvailableTrackCount) return;
  // Clicking the track already set, compared without regard to case, sends nothing; a request
  // would reset its configuration and weather.
  if (strcasecmp(RaceTrackName, TrackNames[index]) == 0) return;
  RequestTrackChange(TrackNames[index]);
}
void ConfigButton(Page*, int, int value) { RequestConfigChange(value); }
void WeatherButton(Page*, int, int scheme) { RequestWeatherChange(scheme); }
void Back(Page* page, int, int) { page->Close(); }

const Colour* Text() { return &InterfaceColours.TextUnselected; }
const Colour* Selected() { return &InterfaceColours.TextSelected; }
const Colour* Title() { return &InterfaceColours.TitleGrey; }

}  // namespace

void RequestTrackChange(const char* track) {
  if (!track) return;
  // A new track starts from configuration 1, forwards, weather 0, as the old choices belong to the
  // old track's lists.
  SendTrackChange(track, 1, 0, 0);
  if (CurrentWorld) CurrentWorld->SetStatusText(Texts[TX_3A_CHGTRACK]);
}

// The value packs configuration and direction as 2 * config + reversed: 5 gives configuration 2
// reversed, 4 the same one forwards.
void RequestConfigChange(int value) { SendTrackChange(RaceTrackName, value / 2, value % 2, RaceWeather); }

void RequestWeatherChange(int scheme) { SendTrackChange(RaceTrackName, RaceTrackConfig, RaceReversed, scheme); }

const char* TrackConfigKind(const TrackPath* path, int* dimmed) {
  *dimmed = 0;
  if (!path || path->nodeCount <= 0) {
    *dimmed = 1;
    return Texts[TX_3A_UNDEFIND];
  }
  // Closed or open matters just for a path with timing; one without it is an arena either way.
  if (path->flags & PATH_TIMING) return Texts[(path->flags & PATH_CLOSED) ? TX_3A_STANDARD : TX_3A_SINGLSTG];
  return Texts[TX_3A_ARENATXT];
}

void TrackLengthText(char* out, int size, const TrackPath* path) {
  out[0] = 0;
  if (!path || path->nodeCount <= 0 || !path->nodes) return;
  const int closed = (path->flags & PATH_CLOSED) != 0;
  int node = path->nodeCount - 1;
  // A loop is measured to its first timing node if that index is valid, otherwise to its last node
  // like an open path.
  if (closed && path->timingNodes[0] >= 0 && path->timingNodes[0] < path->nodeCount) node = path->timingNodes[0];
  float distance = path->nodes[node].distance;
  // A finish at the first node of a loop lies a whole lap on.
  if (closed && distance <= 0.0f) distance = path->nodes[path->nodeCount - 1].distance;
  const char* kind = closed ? "circuit" : "total";
  // Distances are in metres: 5000 on a loop reads "5.0 km circuit" or "3.1 mile circuit".
  if (Config.milesKm) snprintf(out, (size_t)size, "%.1f km %s", (double)(distance * 0.001f), kind);
  else snprintf(out, (size_t)size, "%.1f mile %s", (double)(distance * 0.00062138814f), kind);
}

Page* OpenTrackScreen(Page* owner) {
  TrackPage* t = new TrackPage();
  t->Init(owner, TrackScreenStep, Page::DefaultKey, "track", 0);
  TrackScreen = t;
  return t;
}

Page* TrackScreenStep(Page* page) {
  TrackPage* t = static_cast<TrackPage*>(page);
  if (GameState == GAME_RACING && !t->Child) t->Close();
  if (!t->IsOpen) {
    // The global may already point to a newer page, which must keep its pointer.
    if (TrackScreen == t) TrackScreen = nullptr;
    delete t;
    return nullptr;
  }
  t->StepChild();
  if (t->Child) return t;
  ScreenTitle(Config.mapName[0] ? Config.mapName : Texts[TX_3A_TIT_TRAK], 0, 1.0f, 0);
  const int changing = IsTrackChanging();
  World* world = CurrentWorld;
  if (changing) {
    snprintf(t->status, sizeof t->status, "%s", world ? world->statusText : "");
    AddButton(nullptr, -0.95f, -0.6f, 0.3f, -0.54f, 0, t->status, 0, 0, BT_LABEL, Text(), nullptr);
  } else if (world) {
    // Runs down the left column. The length line below starts at -0.28 or here, whichever is
    // lower: five schemes end at -0.33 and leave it there, six end at -0.27 and push it down.
    float y = -0.72f;
    if (world->lightSchemeCount > 1 && world->lightSchemes) {
      AddButton(nullptr, -0.95f, y, -0.45f, y + 0.06f, 0, Texts[TX_3A_WETH_HDR], 0, 0, BT_LABEL, Title(), nullptr);
      y += 0.06f;
      for (int i = 0; i < world->lightSchemeCount; ++i) {
        AddButton(t, -0.95f, y, -0.45f, y + 0.06f, i, world->lightSchemes[i].name, 0, 0, BT_TEXT,
                  i == world->lightScheme ? Selected() : Text(), WeatherButton);
        y += 0.06f;
      }
      y += 0.03f;
    }
    AddButton(nullptr, -0.4f, -0.72f, 0.3f, -0.66f, 0, Texts[TX_3A_CNFG_HDR], 0, 0, BT_LABEL, Title(), nullptr);
    float cy = -0.66f;
    int used = 0;
    const int current = 2 * world->config + world->reversed;
    for (int i = 0; i < world->configCount && used < TRACK_CONFIG_BUTTONS; ++i) {
      const TrackPath* path = &world->configs[i].path;
      int dimmed;
      const char* kind = TrackConfigKind(path, &dimmed);
      char name[17] = {};
      // The stored name may fill all 16 bytes without a terminator; the 17th byte here supplies
      // it.
      memcpy(name, world->configs[i].name, 16);
      // Configurations count from 1 in the packed value but from 0 in the array, so index 0 gives
      // 2 forwards and 3 reversed, matching current.
      const int value = 2 * i + 2;
      snprintf(t->configTexts[used], 64, "%s [%s]", name, kind);
      AddButton(t, -0.4f, cy, 0.3f, cy + 0.06f, value, t->configTexts[used++], 0, 0, BT_TEXT,
                value == current ? Selected() : dimmed ? &InterfaceColours.TextUnavailable : Text(), ConfigButton);
      cy += 0.06f;
      // The forwards row may have taken the last text slot, so the limit is tested again.
      if ((path->flags & PATH_REVERSIBLE) && used < TRACK_CONFIG_BUTTONS) {
        snprintf(t->configTexts[used], 64, "%s [%s]", name, Texts[TX_3A_REVERSED]);
        AddButton(t, -0.4f, cy, 0.3f, cy + 0.06f, value + 1, t->configTexts[used++], 0, 0, BT_TEXT,
                  value + 1 == current ? Selected() : Text(), ConfigButton);
        cy += 0.06f;
      }
    }
    TrackLengthText(t->lengthText, sizeof t->lengthText, world->currentPath);
    // The lap length stands over the map, under the weather choices.
    const float lengthY = y > -0.28f ? y : -0.28f;
    if (t->lengthText[0])
      AddButton(nullptr, -0.95f, lengthY, -0.45f, lengthY + 0.06f, 0, t->lengthText, 0, 0, BT_LABEL, Text(), nullptr);
    // Turned by the track's own start, not a layout's.
    if (world->currentPath && !SkipDrawing) {
      FixedVector start;
      float heading = 0.0f;
      world->GetStartPosition(&start, &heading, 0, 0, 1, nullptr);
      const float c = std::cos(heading), s = std::sin(heading);
      const float m[9] = {c, -s, 0.0f, s, c, 0.0f, 0.0f, 0.0f, 1.0f};
      DrawTrackMap(world->currentPath, m, -0.9f, -0.2f, 0.3f, 0x80FFFFFFu, 2, nullptr, 0);
    }
  }
  AddButton(nullptr, 0.45f, -0.72f, 0.95f, -0.66f, 0, Texts[TX_3A_TRACKBTN], 0, 0, BT_LABEL, Title(), nullptr);
  float y = -0.66f;
  for (int i = 0; i < AvailableTrackCount; ++i) {
    const int chosen = strcasecmp(RaceTrackName, TrackNames[i]) == 0;
    // During a change the rows still show but carry no handler, so a second track can't be
    // requested from them.
    AddButton(changing ? nullptr : t, 0.45f, y, 0.95f, y + 0.06f, i, TrackNames[i], 0, 0, BT_TEXT,
              chosen ? Selected() : Text(), changing ? nullptr : TrackButton);
    y += 0.06f;
  }
  BackButtonOk(t, 0, Back);
  return t;
}
