// The music channel editor over the music player's tables.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>

#include "audio/music.h"
#include "core/app.h"
#include "core/config.h"
#include "core/messagebox.h"
#include "core/texts.h"
#include "core/window.h"
#include "graphics/frameclear.h"
#include "platform/files.h"
#include "screens/radiochannels.h"
#include "ui/buttons.h"
#include "ui/fileselector.h"
#include "ui/menutoolkit.h"
#include "ui/popups.h"
#include "tools/testing/testutil.h"

namespace {

// Runs the editor's page against the global channel and track tables, which hold the data that the
// page's handlers change. Each test fills these tables, sets the page's selection, calls handlers
// such as RadioDeleteTrack directly or sends keys, and then checks the tables, the Unsaved mark
// and any popup or message. Buttons appear only when RadioChannelPageStep runs, and that step also
// drops closed popups and ends a closed page. The tables, focus, button list and background mode
// outlive a test, so SetUp resets what it needs before the page opens and TearDown checks that the
// mode is back.
class RadioChannelsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    SetConfigDefaults();
    ResetTranslations();
    ResetButtonList();
    ResetMusicGlobals();
    Config.musicPath[0] = 0;
    SysCreateFolder("data");
    SysCreateFolder("data\\ogg");
    memset(&PendingMessageBox, 0, sizeof PendingMessageBox);
    owner.Init(nullptr, nullptr, Page::DefaultKey, "owner", 0);
    // Read before the page opens, because opening puts mode 1 on top; TearDown compares with this
    // value.
    mode = TopBackgroundMode();
    page = static_cast<RadioChannelPage*>(OpenRadioChannelPage(&owner));
  }
  void TearDown() override {
    // Clearing IsOpen and stepping once ends a page the test left open. Leaves has already done
    // that for a null page.
    if (page) {
      page->IsOpen = 0;
      RadioChannelPageStep(page);
    }
    EXPECT_EQ(TopBackgroundMode(), mode);
    SetInputFocus(nullptr);
  }
  // Channels "Setup", "B", "C"...; track t weighs t % 4 on channel c + 1... .
  void Fill(int channels, int tracks) {
    // Writes only the tables: the page's selection, FirstTrack and Unsaved stay as they were.
    RadioChannelCount = channels;
    for (int c = 0; c < channels; ++c) snprintf(RadioChannelNames[c], MUSIC_CHANNEL_NAME, "Ch%d", c);
    RadioTrackCount = tracks;
    for (int t = 0; t < tracks; ++t) {
      snprintf(RadioTracks[t].name, MUSIC_TRACK_NAME, "t%d", t);
      // Fills every column, also those past the channel count. Track 2 gets (2 + 1) % 4 = 3 in
      // column 1.
      for (int c = 0; c < MUSIC_MAX_CHANNELS; ++c) RadioTracks[t].weights[c] = (uint8_t)((t + c) % 4);
    }
  }
  int Key(int code) { return RadioChannelPageInput(page, PAGE_EVENT_KEY, &code); }
  // Answers the yes/no box with a key, and the page drops the closed popup.
  void Answer(int code) {
    ASSERT_EQ(page->Child, &YesNoPopup);
    // The key goes straight to the popup, so the page learns of the answer only in the step that
    // follows.
    YesNoPopupInput(&YesNoPopup, PAGE_EVENT_KEY, &code);
    RadioChannelPageStep(page);
    EXPECT_EQ(page->Child, nullptr);
  }
  // False while the page is open. Otherwise the step ends the page, and the pointer is cleared so
  // that TearDown does not step it again.
  bool Leaves() {
    if (page->IsOpen) return false;
    EXPECT_EQ(RadioChannelPageStep(page), nullptr);
    page = nullptr;
    return true;
  }

  TempFolder folder;
  Page owner{};
  RadioChannelPage* page = nullptr;
  int mode = 0;
};

TEST_F(RadioChannelsTest, OpensOverBackgroundModeOne) {
  EXPECT_EQ(TopBackgroundMode(), 1);
  EXPECT_EQ(InputFocus, page);
  // Emptied first, so that the loop finds only the buttons of this one step.
  ClearButtons();
  RadioChannelPageStep(page);
  const Button *title = nullptr, *tracks = nullptr, *back = nullptr;
  for (int i = 0; i < ButtonList.Count; ++i) {
    const Button& b = ButtonList.Buttons[i];
    if (b.Type == BT_TITLE) title = &b;
    if (b.Type == BT_BIG) back = &b;
    if (b.Text.Text() && !strcmp(b.Text.Text(), "Tracks")) tracks = &b;
  }
  ASSERT_TRUE(title && tracks && back);
  // The title ends before the track table's header; the standard back button closes.
  EXPECT_STREQ(title->Text.Text(), "Channels");
  EXPECT_EQ(CurrentRowLayout, &RowLayouts[0]);
  EXPECT_LT(title->X2, tracks->X1);
  EXPECT_EQ(ButtonList.BackButtonShown, 1);
  // Runs the button's callback with its own stored arguments; it must clear IsOpen, or Leaves
  // returns false.
  back->Callback(back->Owner, back->Arg1.Int(), back->Value.Int());
  EXPECT_TRUE(Leaves());
}

// Both "del" buttons take their word from the text table.
TEST_F(RadioChannelsTest, TheDeleteButtonsShowTheLanguageFilesWord) {
  Fill(3, 4);
  SysCreateFolder("data\\language");
  {
    FILE* f = fopen("data/language/Deutsch.txt", "wb");
    ASSERT_NE(f, nullptr);
    fputs("3a_sml_delt weg\r\n", f);
    fclose(f);
  }
  auto count = [](const char* text) {
    int n = 0;
    // A button may have no text, so the pointer is tested before strcmp reads it.
    for (int i = 0; i < ButtonList.Count; ++i)
      n += ButtonList.Buttons[i].Text.Text() && !strcmp(ButtonList.Buttons[i].Text.Text(), text);
    return n;
  };
  ClearButtons();
  RadioChannelPageStep(page);
  EXPECT_EQ(count("del"), 2);
  ResetTranslations();
  LoadLanguageFile("Deutsch");
  // The buttons are built again after the language file is loaded, since the list still holds
  // those of the earlier step.
  ClearButtons();
  RadioChannelPageStep(page);
  EXPECT_EQ(count("weg"), 2);
  EXPECT_EQ(count("del"), 0);
  ResetTranslations();
}

TEST_F(RadioChannelsTest, DeletingAChannelMovesTheLastIntoItsPlace) {
  Fill(3, 4);
  page->SelectedChannel = 1;
  RadioDeleteChannel(page);
  EXPECT_STREQ(YesNoPopup.Question, "Delete channel?");
  EXPECT_STREQ(YesNoPopup.SecondText, "Ch1");
  Answer('y');
  EXPECT_EQ(RadioChannelCount, 2);
  EXPECT_STREQ(RadioChannelNames[1], "Ch2");
  // Column 2 has moved into column 1 along with the name: track 0 now has 2 there, where Fill had
  // put 1.
  for (int t = 0; t < 4; ++t) EXPECT_EQ(RadioTracks[t].weights[1], (t + 2) % 4);
  // The selection falls back to channel 0, the setup channel, which the two refusals below depend
  // on.
  EXPECT_EQ(page->SelectedChannel, 0);
  EXPECT_EQ(page->Unsaved, 1);

  // The setup channel refuses both.
  RadioDeleteChannel(page);
  EXPECT_STREQ(PendingMessageBox.text, "Can't delete the setup channel");
  RadioRenameChannel(page);
  EXPECT_STREQ(PendingMessageBox.text, "Can't rename the setup channel");
  // The refusal comes before any question: no channel is lost and no popup opens.
  EXPECT_EQ(RadioChannelCount, 2);
  EXPECT_EQ(page->Child, nullptr);
}

TEST_F(RadioChannelsTest, RenameAndNewChannels) {
  // Seven channels leave room for one more, so the second RadioNewChannel below must change
  // nothing.
  Fill(7, 1);
  page->SelectedChannel = 2;
  RadioRenameChannel(page);
  ASSERT_EQ(page->Child, &TextEntryPopup);
  EXPECT_STREQ(TextEntryPopup.Title, "New name of channel");
  // Calling the callback directly does not close the popup, so the test drops it by hand.
  TextEntryPopup.Callback(page, "Rock", TextEntryPopup.Tag);
  page->DropChild();
  EXPECT_STREQ(RadioChannelNames[2], "Rock");
  EXPECT_EQ(page->Unsaved, 1);

  // Column 7 has no channel yet and holds 3 from Fill; a 2 shows whether the new channel leaves it
  // alone.
  RadioTracks[0].weights[7] = 2;
  RadioNewChannel(page);
  EXPECT_EQ(RadioChannelCount, 8);
  EXPECT_EQ(page->SelectedChannel, 7);
  EXPECT_STREQ(RadioChannelNames[7], "Channel 8");
  EXPECT_EQ(RadioTracks[0].weights[7], 2);   // the column keeps its bytes
  RadioNewChannel(page);
  EXPECT_EQ(RadioChannelCount, 8);
}

TEST_F(RadioChannelsTest, TracksAddDeleteAndPage) {
  Fill(2, 10);
  page->SelectedTrack = 5;
  RadioDeleteTrack(page);
  EXPECT_EQ(RadioTrackCount, 9);
  // The last track, t9, fills the gap and the neighbours keep their places, so deleting does not
  // keep the list's order.
  EXPECT_STREQ(RadioTracks[5].name, "t9");
  EXPECT_STREQ(RadioTracks[4].name, "t4");
  EXPECT_STREQ(RadioTracks[6].name, "t6");
  EXPECT_EQ(page->SelectedTrack, 0);

  // The playing track deleted, or the moved last one: the player forgets it.
  MusicCurrentTrack = 3;
  page->SelectedTrack = 3;
  RadioDeleteTrack(page);
  EXPECT_EQ(MusicCurrentTrack, -1);
  // Eight tracks are left, so 7 is the last. Deleting track 1 moves it there, and index 7 no
  // longer names a track.
  MusicCurrentTrack = 7;
  page->SelectedTrack = 1;
  RadioDeleteTrack(page);
  EXPECT_EQ(MusicCurrentTrack, -1);

  // 24 tracks fill the first page exactly, so the new one, index 24, begins the second page and is
  // named by its number counted from one.
  Fill(2, 24);
  RadioNewTrack(page);
  EXPECT_EQ(RadioTrackCount, 25);
  EXPECT_EQ(page->SelectedTrack, 24);
  EXPECT_EQ(page->FirstTrack, 24);
  EXPECT_STREQ(RadioTracks[24].name, "Track 25");
  EXPECT_EQ(RadioTracks[24].weights[1], 0);

  // Page Up and Page Down page once a press, and only while there is a page.
  PageUpPressed = 1;
  RadioChannelPageStep(page);
  RadioChannelPageStep(page);
  EXPECT_EQ(page->FirstTrack, 0);
  PageUpPressed = 0;
  PageDownPressed = 1;
  RadioChannelPageStep(page);
  RadioChannelPageStep(page);
  EXPECT_EQ(page->FirstTrack, 24);
  PageDownPressed = 0;
  // A step with the key up ends the press. Without it the next Page Down would be ignored as still
  // held, and would not test the last page's limit.
  RadioChannelPageStep(page);
  PageDownPressed = 1;
  RadioChannelPageStep(page);
  EXPECT_EQ(page->FirstTrack, 24);
  PageDownPressed = 0;
  // Typed "!" and '"' are no page keys.
  EXPECT_EQ(Key(33), 1);
  EXPECT_EQ(page->FirstTrack, 24);

  // A full table ignores a new track, and below an empty one ignores a delete, so the count never
  // reaches 65 or -1.
  Fill(2, 64);
  RadioNewTrack(page);
  EXPECT_EQ(RadioTrackCount, 64);
  Fill(1, 0);
  RadioDeleteTrack(page);
  EXPECT_EQ(RadioTrackCount, 0);
}

TEST_F(RadioChannelsTest, WeightsStayInRangeButMarkChanged) {
  Fill(2, 4);
  page->SelectedChannel = 1;
  page->SelectedTrack = 2;   // weight (2 + 1) % 4 = 3
  // The weight is already at its top of 3, yet the attempt alone sets Unsaved.
  RadioChangeWeight(page, 1);
  EXPECT_EQ(RadioTracks[2].weights[1], 3);
  EXPECT_EQ(page->Unsaved, 1);
  page->Unsaved = 0;
  page->SelectedTrack = 3;   // weight 0
  // Weights are unsigned bytes, so lowering 0 without a limit would wrap to 255.
  RadioChangeWeight(page, -1);
  EXPECT_EQ(RadioTracks[3].weights[1], 0);
  EXPECT_EQ(page->Unsaved, 1);
  // A weight above 3 from a file shows its number; lowering takes 1 off.
  RadioTracks[3].weights[1] = 7;
  char b[8];
  EXPECT_STREQ(RadioWeightText(7, b, sizeof b), "7");
  EXPECT_STREQ(RadioWeightText(0, b, sizeof b), "-");
  // Raising neither adds to the 7 nor pulls it down to 3.
  RadioChangeWeight(page, 1);
  EXPECT_EQ(RadioTracks[3].weights[1], 7);
  RadioChangeWeight(page, -1);
  EXPECT_EQ(RadioTracks[3].weights[1], 6);
}

TEST_F(RadioChannelsTest, SaveUndoAndLeaving) {
  Fill(3, 5);
  // Without changes the page leaves at once.
  Key('x');
  EXPECT_FALSE(page->IsOpen);
  // The key only cleared IsOpen and no step has run, so the same page can be opened again for the
  // rest of the test.
  page->IsOpen = 1;

  RadioNewTrack(page);
  RadioSave(page);
  EXPECT_STREQ(PendingMessageBox.text, "Saved radio.rad");
  EXPECT_EQ(page->Unsaved, 0);
  char names[MUSIC_MAX_CHANNELS][MUSIC_CHANNEL_NAME];
  RadioTrack tracks[MUSIC_MAX_TRACKS];
  // Copied after the save, so these are the tables that undo must bring back: 3 channels and 5 + 1
  // tracks.
  memcpy(names, RadioChannelNames, sizeof names);
  memcpy(tracks, RadioTracks, sizeof tracks);

  // Changes, then leaving asks; "no" stays.
  RadioNewChannel(page);
  page->SelectedTrack = 0;
  RadioDeleteTrack(page);
  Key(27);
  EXPECT_STREQ(YesNoPopup.Question, "Exit without saving?");
  EXPECT_STREQ(YesNoPopup.SecondText, "Changes may be lost");
  Answer('n');
  EXPECT_TRUE(page->IsOpen);

  // Undo reads the file back: the same tables, and leaving no longer asks.
  RadioUndo(page);
  EXPECT_EQ(RadioChannelCount, 3);
  EXPECT_EQ(RadioTrackCount, 6);
  // Only the entries in use are compared; those past the counts may differ after the undo.
  EXPECT_EQ(memcmp(names, RadioChannelNames, sizeof names[0] * 3), 0);
  EXPECT_EQ(memcmp(tracks, RadioTracks, sizeof tracks[0] * 6), 0);
  Key('Q');
  EXPECT_TRUE(Leaves());
}

TEST_F(RadioChannelsTest, ASaveThatFailsKeepsTheChanges) {
  Fill(2, 2);
  RadioNewTrack(page);
  // The music folder lies under a plain file: nothing can be written there.
  WriteWholeFile("blocker", {1});
  snprintf(Config.musicPath, sizeof Config.musicPath, "blocker/");
  RadioSave(page);
  EXPECT_EQ(page->Unsaved, 1);
  EXPECT_STRNE(PendingMessageBox.text, "Saved radio.rad");
}

TEST_F(RadioChannelsTest, ChosenFileNamesTheTrack) {
  Fill(1, 2);
  page->SelectedTrack = 1;
  WriteWholeFile("data/ogg/song.ogg", {1});
  RadioChooseTrackFile(page);
  ASSERT_NE(page->Child, nullptr);
  auto* selector = static_cast<FileSelector*>(page->Child);
  EXPECT_STREQ(selector->Title1, "Select");
  // The limit of 40 counts the closing zero: the 52 characters passed below are cut to 39.
  EXPECT_EQ(selector->MaxNameLength, 40);
  EXPECT_STREQ(selector->Preselect, "t1");
  selector->Close();
  RadioChannelPageStep(page);   // the closed selector frees itself
  EXPECT_EQ(page->Child, nullptr);
  RadioTrackFileChosen(page, "a_very_long_file_name_of_more_than_thirty_nine_chars", 0);
  EXPECT_EQ(strlen(RadioTracks[1].name), 39u);
  EXPECT_EQ(page->Unsaved, 1);
}

// A damaged radio.rad changes nothing on "undo": the edits stay, and leaving
// still asks.
TEST_F(RadioChannelsTest, UndoFromADamagedFileKeepsTheChanges) {
  Fill(2, 3);
  RadioSave(page);
  WriteWholeFile("data/ogg/radio.rad", {'Q', 'Z'});
  RadioNewTrack(page);
  // Not 0, so that an undo which reset the selection would be noticed.
  page->SelectedChannel = 1;
  RadioUndo(page);
  EXPECT_EQ(RadioTrackCount, 4);
  EXPECT_EQ(page->Unsaved, 1);
  EXPECT_EQ(page->SelectedChannel, 1);
  Key(27);
  EXPECT_EQ(page->Child, &YesNoPopup);
  // "no" drops the popup and leaves the page open for TearDown.
  Answer('n');
}

// Fewer tracks than the page shown begins with: the last page that has tracks shows.
TEST_F(RadioChannelsTest, TheTableNeverShowsAPageBeyondTheTracks) {
  Fill(2, 25);
  page->FirstTrack = 24;
  page->SelectedTrack = 24;
  RadioDeleteTrack(page);
  // With 24 tracks left, a page beginning at 24 would be empty, so the table goes back to the
  // first.
  EXPECT_EQ(page->FirstTrack, 0);
  ClearButtons();
  RadioChannelPageStep(page);
  bool shown = false;
  for (int i = 0; i < ButtonList.Count; ++i)
    if (ButtonList.Buttons[i].Text.Text() && !strcmp(ButtonList.Buttons[i].Text.Text(), "t23")) shown = true;
  EXPECT_TRUE(shown);
  RadioSave(page);
  Fill(2, 50);
  // The third page of 50 tracks. The file holds 24, so undo must go back two pages, not one.
  page->FirstTrack = 48;
  RadioUndo(page);
  EXPECT_EQ(RadioTrackCount, 24);
  EXPECT_EQ(page->FirstTrack, 0);
}

}  // namespace
