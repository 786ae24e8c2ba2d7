// Track choice: the loaded world is made to match the race settings'
// track, configuration, direction and lighting.
#pragma once

// Loads the track named by RaceTrackName as a new CurrentWorld (nothing
// while a race view exists). Without a world afterwards the track could not
// be opened.
void StartRace();
