// The "Audio" tab: sound volumes and boosts, when music plays, the track
// playing with skip and select, and the music channel.
#pragma once

#include "screens/options.h"

struct AudioOptions : OptionPage {};

Page* OpenAudioOptions(Page* owner);
// The now-playing text: "[Selected]", "[None playing]" or the track's name.
const char* NowPlayingText();
// The page's buttons: 1 skip, 2 select, 3 the channel editor, 100 + n
// channel n.
void AudioOptionClicked(Page* page, int press, int value);
