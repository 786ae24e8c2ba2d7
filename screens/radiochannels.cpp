/*
 * Edits the music channels, the tracks and the weight each track has per channel, working directly
 * on the global RadioChannelNames and RadioTracks tables. RadioChannelPageStep rebuilds the
 * buttons while no child page is open, so an edit shows at the next build. A click reaches Clicked
 * as one packed number and goes on to a Radio function that changes the tables and sets Unsaved.
 * Renaming, choosing a file and deleting a channel finish later in callbacks, which check the
 * selection again. RadioSave writes the tables to disk, RadioUndo reloads them, and closing with
 * Unsaved set asks first.
 */
#include "screens/radiochannels.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "audio/music.h"
#include "core/app.h"
#include "core/colourtext.h"
#include "core/config.h"
#include "core/datafile.h"
#include "core/messagebox.h"
#include "core/texts.h"
#include "core/window.h"
#include "graphics/frameclear.h"
#include "graphics/text.h"
#include "ui/buttons.h"
#include "ui/fileselector.h"
#include "ui/interfacecolours.h"
#include "ui/menutoolkit.h"
#include "ui/popups.h"

namespace {

constexpr float ROW = 0.06f;
const char LEFT_ARROW[] = "\x8B";
const char RIGHT_ARROW[] = "\x9B";

enum Actions {
  ACT_CLOSE = 1, ACT_SELECT_CHANNEL, ACT_SELECT_TRACK, ACT_NEW_CHANNEL, ACT_RENAME_CHANNEL, ACT_DELETE_CHANNEL,
  ACT_NEW_TRACK, ACT_TRACK_FILE, ACT_DELETE_TRACK, ACT_LOWER, ACT_RAISE, ACT_SCROLL_BACK, ACT_SCROLL_FORWARD,
  ACT_UNDO, ACT_SAVE,
};
// Packs action and argument into the one value a button carries; Clicked splits them again. Track
// 12 with ACT_SELECT_TRACK (3) gives 3012, then 3012 / 1000 = 3 and 3012 % 1000 = 12. The argument
// must stay within 0 to 999 or it spills into the action.
int Code(int action, int argument) { return action * 1000 + argument; }

const Colour* Lit(bool on) { return on ? &InterfaceColours.TextSelected : &InterfaceColours.TextUnselected; }

void Clicked(Page* page, int, int value) {
  auto* s = static_cast<RadioChannelPage*>(page);
  const int action = value / 1000, arg = value % 1000;
  switch (action) {
    case ACT_CLOSE: RadioCloseRequest(s); break;
    case ACT_SELECT_CHANNEL: s->SelectedChannel = arg; break;
    case ACT_SELECT_TRACK: s->SelectedTrack = arg; break;
    case ACT_NEW_CHANNEL: RadioNewChannel(s); break;
    case ACT_RENAME_CHANNEL: RadioRenameChannel(s); break;
    case ACT_DELETE_CHANNEL: RadioDeleteChannel(s); break;
    case ACT_NEW_TRACK: RadioNewTrack(s); break;
    case ACT_TRACK_FILE: RadioChooseTrackFile(s); break;
    case ACT_DELETE_TRACK: RadioDeleteTrack(s); break;
    case ACT_LOWER:
      // The arrows stand in a track's row and carry that track, while RadioChangeWeight works on
      // the selected one, so the selection has to move first.
      s->SelectedTrack = arg;
      RadioChangeWeight(s, -1);
      break;
    case ACT_RAISE:
      s->SelectedTrack = arg;
      RadioChangeWeight(s, 1);
      break;
    case ACT_SCROLL_BACK: RadioScroll(s, -1); break;
    case ACT_SCROLL_FORWARD: RadioScroll(s, 1); break;
    case ACT_UNDO: RadioUndo(s); break;
    case ACT_SAVE: RadioSave(s); break;
    default: break;
  }
}

void Text(Page* page, float x1, float y1, float x2, float y2, int action, const char* text, bool lit) {
  AddButton(page, x1, y1, x2, y2, action, text, 0, 0, BT_TEXT, Lit(lit), Clicked);
}
// Names carry their own code-page escapes.
void NameText(Page* page, float x1, float y1, float x2, float y2, int action, const char* text, bool lit) {
  AddButtonCodepage0(page, x1, y1, x2, y2, action, text, 0, 0, BT_TEXT, Lit(lit), Clicked);
}
// Has neither a page nor a callback, so a label does nothing when clicked.
void Label(float x1, float y1, float x2, float y2, const char* text, const Colour* colour) {
  AddButton(nullptr, x1, y1, x2, y2, 0, text, 0, 0, BT_LABEL, colour, nullptr);
}

void RenameEntered(Page* page, const char* text, int) {
  auto* s = static_cast<RadioChannelPage*>(page);
  // Channel 0 keeps its name here too, and the selection is checked anew because the text arrives
  // after the entry box was opened.
  if (s->SelectedChannel <= 0 || s->SelectedChannel >= RadioChannelCount) return;
  snprintf(RadioChannelNames[s->SelectedChannel], MUSIC_CHANNEL_NAME, "%s", text);
  s->Unsaved = 1;
}

// After the table shrank, the last page that still has tracks.
void KeepFirstTrackOnATrack(RadioChannelPage* s) {
  if (s->FirstTrack < RadioTrackCount) return;
  // The integer division rounds down to the start of a page. With N rows shown and 2N tracks left,
  // a FirstTrack of 2N becomes (2N - 1) / N * N = N. An empty table gives 0.
  s->FirstTrack = RadioTrackCount > 0 ? (RadioTrackCount - 1) / RADIO_TRACKS_SHOWN * RADIO_TRACKS_SHOWN : 0;
}

void BuildPage(RadioChannelPage* s) {
  KeepFirstTrackOnATrack(s);
  // The loops below index the tables with these counts, so they are held within the table limits
  // whatever the globals say.
  const int channels = std::clamp(RadioChannelCount, 0, MUSIC_MAX_CHANNELS);
  const int tracks = std::clamp(RadioTrackCount, 0, MUSIC_MAX_TRACKS);
  // The track table's header stands at the top right: the title ends before it.
  const float r = 0.9f - (float)(channels + 1) * 0.08f;
  ScreenTitle(Texts[TX_3A_CHANNELS], 0, r - 0.55f, 0);

  // The channels on the left.
  Label(-0.65f, -0.72f, -0.35f, -0.66f, Texts[TX_3A_CHANNELS], &InterfaceColours.BigText);
  // The buttons below start at -0.12, so nine rows fit: channel 8 ends at -0.6 + 8 * 0.06 = -0.12.
  for (int c = 0; c < channels; ++c)
    NameText(s, -0.65f, -0.66f + ROW * (float)c, -0.35f, -0.6f + ROW * (float)c, Code(ACT_SELECT_CHANNEL, c),
             RadioChannelNames[c], c == s->SelectedChannel);
  Text(s, -0.65f, -0.12f, -0.55f, -0.06f, Code(ACT_NEW_CHANNEL, 0), Texts[TX_3A_SML_NEWT], false);
  Text(s, -0.55f, -0.12f, -0.45f, -0.06f, Code(ACT_RENAME_CHANNEL, 0), Texts[TX_3A_SML_NAME], false);
  Text(s, -0.45f, -0.12f, -0.35f, -0.06f, Code(ACT_DELETE_CHANNEL, 0), Texts[TX_3A_SML_DELT], false);

  // The track table on the right.
  Label(r - 0.5f, -0.95f, 0.9f, -0.89f, Texts[TX_3A_MSCTRCKS], &InterfaceColours.BigText);
  // Static, so the weight texts still exist after this function returns; each cell has its own
  // buffer, so one text can't overwrite another.
  static char weights[RADIO_TRACKS_SHOWN][MUSIC_MAX_CHANNELS][8];
  for (int row = 0; row < RADIO_TRACKS_SHOWN; ++row) {
    const int t = s->FirstTrack + row;
    if (t < 0 || t >= tracks) break;
    // The buttons below start at 0.57. From -0.89, 24 rows of 0.06 end at 0.55, and a 25th would
    // run into them.
    const float y = -0.89f + ROW * (float)row;
    NameText(s, r - 0.5f, y, r, y + ROW, Code(ACT_SELECT_TRACK, t), RadioTracks[t].name, t == s->SelectedTrack);
    // Each weight takes 0.08, and the arrow pair after the selected channel another 0.08, which is
    // the extra column in r. Four channels give r = 0.9 - 5 * 0.08 = 0.5, and the row ends at 0.5
    // + 0.4 = 0.9.
    float x = r;
    for (int k = 0; k < channels; ++k) {
      RadioWeightText(RadioTracks[t].weights[k], weights[row][k], sizeof weights[row][k]);
      // A click on a weight selects its channel, not the track; that moves the arrows to this
      // column.
      Text(s, x, y, x + 0.08f, y + ROW, Code(ACT_SELECT_CHANNEL, k), weights[row][k], k == s->SelectedChannel);
      x += 0.08f;
      if (k != s->SelectedChannel) continue;
      Text(s, x, y, x + 0.04f, y + ROW, Code(ACT_LOWER, t), LEFT_ARROW, false);
      Text(s, x + 0.04f, y, x + 0.08f, y + ROW, Code(ACT_RAISE, t), RIGHT_ARROW, false);
      x += 0.08f;
    }
  }
  const float left = r - 0.5f, third = (0.9f - left) / 3.0f, under = 0.57f;
  Text(s, left, under, left + third, under + ROW, Code(ACT_NEW_TRACK, 0), Texts[TX_3A_SML_NEWT], false);
  Text(s, left + third, under, left + 2 * third, under + ROW, Code(ACT_TRACK_FILE, 0), Texts[TX_3A_SML_NAME], false);
  Text(s, left + 2 * third, under, 0.9f, under + ROW, Code(ACT_DELETE_TRACK, 0), Texts[TX_3A_SML_DELT], false);
  const float middle = (left + 0.9f) * 0.5f;
  Text(s, middle - 0.15f, 0.83f, middle, 0.95f, Code(ACT_SCROLL_BACK, 0), LEFT_ARROW, false);
  Text(s, middle, 0.83f, middle + 0.15f, 0.95f, Code(ACT_SCROLL_FORWARD, 0), RIGHT_ARROW, false);

  BackButton(s, Code(ACT_CLOSE, 0), Clicked, nullptr);
  Text(s, -0.7f, 0.83f, -0.45f, 0.95f, Code(ACT_UNDO, 0), Texts[TX_3A_SML_UNDO], false);
  Text(s, -0.4f, 0.83f, -0.15f, 0.95f, Code(ACT_SAVE, 0), Texts[TX_3A_SML_SAVE], false);
}

// False for an empty table as well, since the selection 0 is then not below the count.
bool SelectedTrackValid(const RadioChannelPage* s) {
  return s->SelectedTrack >= 0 && s->SelectedTrack < RadioTrackCount && s->SelectedTrack < MUSIC_MAX_TRACKS;
}

}  // namespace

const char* RadioWeightText(int weight, char* buffer, int size) {
  if (weight == 0)
    snprintf(buffer, (size_t)size, "-");
  else
    snprintf(buffer, (size_t)size, "%d", weight);
  return buffer;
}

// Yes to the question comes back through RadioAnswerYes, which closes the page; any other outcome
// leaves the edits as they are.
void RadioCloseRequest(RadioChannelPage* s) {
  if (s->Unsaved)
    ShowYesNoBox(s, RadioAnswerYes, Texts[TX_3A_EXITNOSV], Texts[TX_3A_CHMBLOST], RADIO_ASK_LEAVE, 0);
  else
    s->Close();
}

void RadioNewChannel(RadioChannelPage* s) {
  if (RadioChannelCount >= MUSIC_MAX_CHANNELS) return;
  // The new channel goes behind the last one: with three channels it gets index 3, and the name is
  // formatted with the raised count, 4.
  const int c = std::max(RadioChannelCount, 0);
  s->SelectedChannel = c;
  RadioChannelCount = c + 1;
  snprintf(RadioChannelNames[c], MUSIC_CHANNEL_NAME, Texts[TX_3A_CHANLNUM], RadioChannelCount);
  ApplyCodePagePrefix(RadioChannelNames[c], MUSIC_CHANNEL_NAME, TextCodepage);
  s->Unsaved = 1;
}

void RadioRenameChannel(RadioChannelPage* s) {
  if (s->SelectedChannel == 0) {
    ShowMessageBox(s, Texts[TX_3A_NORENSTP]);
    return;
  }
  if (s->SelectedChannel < 0 || s->SelectedChannel >= RadioChannelCount) return;
  ShowTextEntryBox(s, RenameEntered, Texts[TX_3A_NEWNMCHN], MUSIC_CHANNEL_NAME - 1, 0,
                   RadioChannelNames[s->SelectedChannel], 0, 0);
}

void RadioDeleteChannel(RadioChannelPage* s) {
  if (s->SelectedChannel == 0) {
    ShowMessageBox(s, Texts[TX_3A_NODELSTP]);
    return;
  }
  // A stale selection is dropped silently; only channel 0 earns a message, which is why it is
  // tested first.
  if (s->SelectedChannel < 0 || s->SelectedChannel >= RadioChannelCount) return;
  ShowYesNoBox(s, RadioAnswerYes, Texts[TX_3A_DELCHNLQ], RadioChannelNames[s->SelectedChannel],
               RADIO_ASK_DELETE_CHANNEL, 0);
}

void RadioNewTrack(RadioChannelPage* s) {
  if (RadioTrackCount >= MUSIC_MAX_TRACKS) return;
  const int t = std::max(RadioTrackCount, 0);
  // The slot may still hold a track that was deleted or moved, so its name and weights are cleared
  // before use.
  memset(&RadioTracks[t], 0, sizeof RadioTracks[t]);
  snprintf(RadioTracks[t].name, MUSIC_TRACK_NAME, Texts[TX_3A_MSCTRNUM], t + 1);
  s->SelectedTrack = t;
  // Turns to the page that holds the new track, so that it is in view.
  s->FirstTrack = t / RADIO_TRACKS_SHOWN * RADIO_TRACKS_SHOWN;
  RadioTrackCount = t + 1;
  s->Unsaved = 1;
}

void RadioChooseTrackFile(RadioChannelPage* s) {
  if (!SelectedTrackValid(s)) return;
  char pattern[64];
  snprintf(pattern, sizeof pattern, "%sdata\\ogg\\*.ogg", Config.musicPath);
  s->SetChild(OpenFileSelector(s, RadioTrackFileChosen, pattern, Texts[TX_3A_MSC_SELE], MUSIC_TRACK_NAME,
                               RadioTracks[s->SelectedTrack].name, nullptr, nullptr, nullptr, 0, nullptr, 0));
}

void RadioTrackFileChosen(Page* page, const char* name, int) {
  auto* s = static_cast<RadioChannelPage*>(page);
  if (!SelectedTrackValid(s) || !name) return;
  char* target = RadioTracks[s->SelectedTrack].name;
  // Clears the whole field first, so no tail of a longer old name remains behind the new one.
  memset(target, 0, MUSIC_TRACK_NAME);
  snprintf(target, MUSIC_TRACK_NAME, "%.39s", name);
  s->Unsaved = 1;
}

void RadioDeleteTrack(RadioChannelPage* s) {
  if (RadioTrackCount <= 0 || !SelectedTrackValid(s)) return;
  const int deleted = s->SelectedTrack;
  RadioTrackCount -= 1;
  // The last track fills the gap, so the order changes: deleting track 1 of 5 puts track 4 in its
  // place and leaves four.
  RadioTracks[deleted] = RadioTracks[RadioTrackCount];
  s->SelectedTrack = 0;
  s->Unsaved = 1;
  KeepFirstTrackOnATrack(s);
  // The player's track was deleted, or was the last one and has moved.
  if (MusicCurrentTrack == deleted || MusicCurrentTrack == RadioTrackCount) MusicCurrentTrack = -1;
}

void RadioChangeWeight(RadioChannelPage* s, int step) {
  const int c = s->SelectedChannel;
  if (SelectedTrackValid(s) && c >= 0 && c < MUSIC_MAX_CHANNELS) {
    // A weight stays within 0 to 3; a step past either end leaves it unchanged.
    uint8_t& w = RadioTracks[s->SelectedTrack].weights[c];
    if (step < 0 && w > 0) w -= 1;
    if (step > 0 && w < 3) w += 1;
  }
  s->Unsaved = 1;
}

void RadioSave(RadioChannelPage* s) {
  // SaveRadioChannels can report trouble through a message box even when it returns nonzero.
  // Comparing the child and the pending box with their state before the call finds a new complaint
  // and ignores a box that was already waiting. After a complaint no success message appears and
  // Unsaved stays set.
  MessageBoxRequest before = PendingMessageBox;
  Page* child = s->Child;
  const int written = SaveRadioChannels(RADIO_FILE_NAME, s);
  const bool complained = s->Child != child || (PendingMessageBox.text[0] && PendingMessageBox.page == s &&
                                                 memcmp(&before, &PendingMessageBox, sizeof before) != 0);
  if (!written || complained) return;
  ShowMessageBox(s, Texts[TX_3A_SAVEDRAD]);
  s->Unsaved = 0;
}

void RadioUndo(RadioChannelPage* s) {
  char path[256];
  snprintf(path, sizeof path, "%s%s", Config.musicPath, RADIO_FILE_NAME);
  // Separates the two failures of the load: with a file present the function stops, with none it
  // goes on and resets the selection and Unsaved.
  const bool present = FileExists(path);
  // A damaged file changed nothing (the player said so): the edits stay unsaved.
  if (!LoadRadioChannels(RADIO_FILE_NAME) && present) return;
  s->Unsaved = 0;
  s->SelectedTrack = 0;
  s->SelectedChannel = 0;
  KeepFirstTrackOnATrack(s);
}

void RadioScroll(RadioChannelPage* s, int direction) {
  if (direction < 0)
    s->FirstTrack = std::max(s->FirstTrack - RADIO_TRACKS_SHOWN, 0);
  else if (s->FirstTrack + RADIO_TRACKS_SHOWN < RadioTrackCount)
    s->FirstTrack += RADIO_TRACKS_SHOWN;
}

void RadioAnswerYes(Page* page, intptr_t question, intptr_t) {
  auto* s = static_cast<RadioChannelPage*>(page);
  if (question == RADIO_ASK_LEAVE) {
    s->Close();
  } else if (question == RADIO_ASK_DELETE_CHANNEL) {
    // The last channel takes the deleted one's place, name and weights together: deleting channel
    // 1 of 4 moves channel 3 to index 1. The weights are moved in all track slots, used or not.
    // Channel 0 can't be deleted.
    const int c = s->SelectedChannel;
    if (c <= 0 || c >= RadioChannelCount) return;
    RadioChannelCount -= 1;
    const int last = RadioChannelCount;
    memcpy(RadioChannelNames[c], RadioChannelNames[last], MUSIC_CHANNEL_NAME);
    for (int t = 0; t < MUSIC_MAX_TRACKS; ++t) RadioTracks[t].weights[c] = RadioTracks[t].weights[last];
    s->SelectedChannel = 0;
    s->Unsaved = 1;
  }
}

Page* OpenRadioChannelPage(Page* owner) {
  auto* s = new RadioChannelPage();
  s->Init(owner, RadioChannelPageStep, RadioChannelPageInput, "options", 0);
  s->FullScreen = 1;
  // Paired with PopBackgroundMode in RadioChannelPageStep, which runs once the page is no longer
  // open.
  PushBackgroundMode(1);
  SetInputFocus(s);
  return s;
}

Page* RadioChannelPageStep(Page* page) {
  auto* s = static_cast<RadioChannelPage*>(page);
  // The page frees itself here, so the caller must go on with the returned null and not touch the
  // old pointer.
  if (!s->IsOpen) {
    PopBackgroundMode();
    delete s;
    return nullptr;
  }
  s->StepChild();
  // Page Up and Page Down page once a press (they come as held keys, not events).
  const bool up = PageUpPressed && !s->PageUpSeen, down = PageDownPressed && !s->PageDownSeen;
  // Stored before the early return below, so a key held down while a child page is open does not
  // count as a fresh press when the child closes.
  s->PageUpSeen = PageUpPressed;
  s->PageDownSeen = PageDownPressed;
  if (s->Child || SkipDrawing) return s;
  // Scrolling comes before the build, so the buttons already show the new page.
  if (up) RadioScroll(s, -1);
  if (down) RadioScroll(s, 1);
  BuildPage(s);
  return s;
}

int RadioChannelPageInput(Page* page, int kind, void* data) {
  auto* s = static_cast<RadioChannelPage*>(page);
  if (kind == PAGE_EVENT_KEY) {
    const int code = *static_cast<int32_t*>(data);
    switch (code) {
      // Enter, Escape, Q and X take the same way out as the back button, including the question
      // about unsaved edits.
      case 13: case 27: case 'q': case 'Q': case 'x': case 'X':
        RadioCloseRequest(s);
        return 1;
      case 33: case 34:   // typed "!" and '"': the page keys come as flags
        return 1;
      default:
        return Page::DefaultKey(page, kind, data);
    }
  }
  if (kind == PAGE_EVENT_MOUSE) {
    auto* mouse = static_cast<MouseStateRecord*>(data);
    // Only a press or release is passed to the controls; other mouse events are reported as
    // handled without any effect.
    if (mouse->press || mouse->release) return HandleControlEvent(page, mouse);
    return 1;
  }
  return 0;
}
