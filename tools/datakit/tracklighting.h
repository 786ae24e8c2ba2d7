// The tracks' light schemes, sky dome and start-light colours.
//
// How to use: SetTrackLighting(world, count) gives a world the first count
// schemes of TrackLightSchemes ("Day", then "Overcast", then "Evening"),
// the sky dome's size and the start lights' lit colours and timing; the
// track builder then bakes each path one light map per scheme from these
// records. MakeTrackLightScheme gives one record alone. The sky
// pictures the schemes name are written by WriteTrackPictures.
#pragma once
#include "world/world.h"

enum TrackLightSchemes {
  TRACK_LIGHT_DAY,
  TRACK_LIGHT_OVERCAST,
  TRACK_LIGHT_EVENING,
  TRACK_LIGHT_COUNT
};

// The scheme record of TRACK_LIGHT_... (the day for other numbers).
LightScheme MakeTrackLightScheme(int index);
// The world's light schemes (count clamped to 1..TRACK_LIGHT_COUNT, any
// earlier ones freed), dome and start lights.
void SetTrackLighting(World* world, int count);
