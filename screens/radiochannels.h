// The music channel editor: adds, renames and deletes the channels of
// radio.rad, adds and deletes tracks, picks a track's file and sets each
// track's weight on each channel. Edits go straight into the music player's
// tables; "save" writes radio.rad and "undo" reads it back.
#pragma once
#include <cstdint>

#include "ui/pages.h"

constexpr int RADIO_TRACKS_SHOWN = 24;
constexpr const char* RADIO_FILE_NAME = "data\\ogg\\radio.rad";

// The questions the page asks before it acts (the yes/no box's first word).
enum RadioQuestions { RADIO_ASK_LEAVE = 1, RADIO_ASK_DELETE_CHANNEL = 2 };

struct RadioChannelPage : Page {
  int32_t Unsaved;         // unsaved changes
  int32_t SelectedChannel;
  int32_t SelectedTrack;
  int32_t FirstTrack;      // first track shown, a multiple of 24
  int32_t PageUpSeen, PageDownSeen;   // the page keys' presses already acted on
};

Page* OpenRadioChannelPage(Page* owner);
Page* RadioChannelPageStep(Page* page);
int RadioChannelPageInput(Page* page, int kind, void* data);

// The page's actions (its Buttons call them).
void RadioCloseRequest(RadioChannelPage* page);
void RadioNewChannel(RadioChannelPage* page);
void RadioRenameChannel(RadioChannelPage* page);
void RadioDeleteChannel(RadioChannelPage* page);
void RadioNewTrack(RadioChannelPage* page);
void RadioChooseTrackFile(RadioChannelPage* page);
void RadioDeleteTrack(RadioChannelPage* page);
void RadioChangeWeight(RadioChannelPage* page, int step);
void RadioSave(RadioChannelPage* page);
void RadioUndo(RadioChannelPage* page);
void RadioScroll(RadioChannelPage* page, int direction);
// "yes" to a question (RadioQuestions).
void RadioAnswerYes(Page* page, intptr_t question, intptr_t);
// The name chosen for the selected track (a file name without extension).
void RadioTrackFileChosen(Page* page, const char* name, int index);
// The text of a weight: "-" for 0, else its number.
const char* RadioWeightText(int weight, char* buffer, int size);
