// The track selection: a page over the race setup screen to choose the
// track, its configuration (some also driven in reverse) and the weather.
// Every choice goes to the host as a track change request (game packet 10),
// so single player, a host and a guest share one path.
#pragma once

#include "ui/pages.h"

constexpr int TRACK_CONFIG_BUTTONS = 32;

struct TrackPage : Page {
  char status[64];
  char lengthText[64];
  char configTexts[TRACK_CONFIG_BUTTONS][64];
};

// The page while it exists.
extern TrackPage* TrackScreen;

Page* OpenTrackScreen(Page* owner);
Page* TrackScreenStep(Page* page);

// Packet 10 for another track: configuration 1, not reversed, lighting 0;
// the world's status reads "Changing track".
void RequestTrackChange(const char* track);
// Packet 10 for the configuration Button's value: configuration value / 2,
// reversed value mod 2, the current track and lighting.
void RequestConfigChange(int value);
// Packet 10 for the light scheme with the current track and configuration.
void RequestWeatherChange(int scheme);
// The lap length line of a configuration's path; empty without nodes.
void TrackLengthText(char* out, int size, const struct TrackPath* path);
// The kind of a configuration for its button ("standard", ...); *dimmed is
// set for an undefined one.
const char* TrackConfigKind(const struct TrackPath* path, int* dimmed);
