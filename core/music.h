// The music stream and music channels.
#pragma once

extern float MusicVolume;
void SetMusicVolume(float volume);
