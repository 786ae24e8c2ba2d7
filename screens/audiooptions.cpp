/*
 * Builds the sound page from sliders, yes/no rows and buttons that are bound straight to fields of
 * Config, so a changed row needs no copying back. OpenAudioOptions passes Build to
 * CreateOptionPage, and the buttons Build adds come back through AudioOptionClicked, which tells
 * them apart by value. Songs picked in the file selector return through MusicChosen.
 */
#include "screens/audiooptions.h"

#include <cstdio>

#include "vehicle/carsound.h"
#include "audio/music.h"
#include "core/config.h"
#include "core/texts.h"
#include "screens/radiochannels.h"
#include "ui/buttons.h"
#include "ui/fileselector.h"
#include "ui/interfacecolours.h"

namespace {

// Channel n has the value 100 + n, so the base must stay above the fixed button values or a
// channel would be taken for one of them.
constexpr int AUDIO_SKIP = 1, AUDIO_SELECT = 2, AUDIO_CHANNELS = 3, AUDIO_CHANNEL_BASE = 100;
constexpr int MUSIC_NAME_LIMIT = 32;

const TextReference NoYes[2] = {&Texts[TX_3A_SMLNOBRK], &Texts[TX_3A_SMLYSBRK]};

// Both volume sliders share this callback; it sets both volumes, so it need not know which slider
// moved.
void ApplyVolumes(Page*, int, int) {
  SetMusicVolume(Config.volMusic);
  SetCarVolume(Config.volCar);
}

// A null or empty name leaves the music as it is.
void MusicChosen(Page*, const char* name, int) {
  if (name && name[0]) PlayMusicFile(name);
}

void Build(OptionPage* page) {
  const RowLayout& l = *CurrentRowLayout;
  SliderRow(page, Texts[TX_3A_CARSNDVL], OptionRowTop(0), &Config.volCar, 0.0f, 20.0f, nullptr, ApplyVolumes);
  SliderRow(page, Texts[TX_3A_SKIDVBOO], OptionRowTop(1), &Config.skidBoost, 1.0f, 3.0f, nullptr, nullptr);
  SliderRow(page, Texts[TX_3G_WINDVBOO], OptionRowTop(2), &Config.windBoost, 1.0f, 3.0f, nullptr, nullptr);
  SliderRow(page, Texts[TX_3G_ECHOVBOO], OptionRowTop(3), &Config.echoBoost, 1.0f, 3.0f, nullptr, nullptr);
  SliderRow(page, Texts[TX_3A_MSCVOLUM], OptionRowTop(4), &Config.volMusic, 0.0f, 20.0f, nullptr, ApplyVolumes);

  CycleRow(page, Texts[TX_3A_MSCSETUP], OptionRowTop(6), &Config.musicSetup, 2, NoYes, nullptr, nullptr, 0);
  CycleRow(page, Texts[TX_3A_MSCRACIN], OptionRowTop(7), &Config.musicGame, 2, NoYes, nullptr, nullptr, 0);
  CycleRow(page, Texts[TX_3A_MSCRPLAY], OptionRowTop(8), &Config.musicReplay, 2, NoYes, nullptr, nullptr, 0);

  const float playing = OptionRowTop(10);
  AddButtonCodepage0(nullptr, l.LabelX1, playing, l.LabelX2, playing + OPTION_ROW, 0, NowPlayingText(), 0, 0,
                     BT_LABEL, &ColourAmber, nullptr);
  AddButton(page, l.ControlX1, playing, l.ControlX2 - 0.25f, playing + OPTION_ROW, AUDIO_SKIP,
            Texts[TX_3A_MSC_SKIP], 0, 0, BT_TEXT, &InterfaceColours.TextUnselected, AudioOptionClicked);
  AddButton(page, l.ControlX2 - 0.25f, playing, l.ControlX2, playing + OPTION_ROW, AUDIO_SELECT,
            Texts[TX_3A_MSC_SELE], 0, 0, BT_TEXT, &InterfaceColours.TextUnselected, AudioOptionClicked);

  OptionLabel(l.LabelX1, OptionRowTop(12), l.LabelX2, OptionRowTop(12) + OPTION_ROW, Texts[TX_3A_INGMMUSC],
              &InterfaceColours.BigText);
  const int channels = RadioChannelCount < MUSIC_MAX_CHANNELS ? RadioChannelCount : MUSIC_MAX_CHANNELS;
  // Channel 0 gets no button: the loop starts at 1, which puts channel 1 in row 13, just below the
  // heading in row 12.
  for (int c = 1; c < channels; ++c) {
    const float y = OptionRowTop((float)(12 + c));
    const Colour* colour =
        c == Config.musicChannel ? &InterfaceColours.TextSelected : &InterfaceColours.TextUnselected;
    AddButtonCodepage0(page, l.ControlX1, y, l.ControlX2, y + OPTION_ROW, AUDIO_CHANNEL_BASE + c,
                       RadioChannelNames[c], 0, 0, BT_TEXT, colour, AudioOptionClicked);
  }
  OptionSubPageButton(page, AUDIO_CHANNELS, AudioOptionClicked, Texts[TX_3A_CHANNELS]);
}

}  // namespace

// The order of the tests matters: without an open file the track number is not looked at, and
// music started elsewhere has no entry in RadioTracks. A track number outside either limit gives
// the "none playing" text.
const char* NowPlayingText() {
  if (!MusicData.file) return Texts[TX_3A_NOPLYBRK];
  if (MusicStartedElsewhere) return Texts[TX_3A_SELECBRK];
  if (MusicCurrentTrack >= 0 && MusicCurrentTrack < RadioTrackCount && MusicCurrentTrack < MUSIC_MAX_TRACKS)
    return RadioTracks[MusicCurrentTrack].name;
  return Texts[TX_3A_NOPLYBRK];
}

void AudioOptionClicked(Page* page, int, int value) {
  switch (value) {
    case AUDIO_SKIP: StopMusic(); break;
    case AUDIO_SELECT: {
      char pattern[64];
      // The path is joined without a separator, so Config.musicPath must be empty or end in one.
      snprintf(pattern, sizeof pattern, "%sdata\\ogg\\*.ogg", Config.musicPath);
      page->SetChild(OpenFileSelector(page, MusicChosen, pattern, Texts[TX_3A_MSC_SELE], MUSIC_NAME_LIMIT, nullptr,
                                      nullptr, nullptr, nullptr, 0, nullptr, 0));
      break;
    }
    case AUDIO_CHANNELS: page->SetChild(OpenRadioChannelPage(page)); break;
    default: {
      const int channel = value - AUDIO_CHANNEL_BASE;
      // Value 103 gives channel 3. Values below 101 or past the last channel are ignored, and the
      // channel already set is not set again.
      if (channel >= 1 && channel < RadioChannelCount && channel != Config.musicChannel) SetMusicChannel(channel);
      break;
    }
  }
}

Page* OpenAudioOptions(Page* owner) {
  return CreateOptionPage<AudioOptions>(owner, &Texts[TX_3A_TIT_AUDI], Build, nullptr);
}
