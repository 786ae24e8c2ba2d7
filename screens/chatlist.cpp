/*
 * Keeps the room's users, the chat and the host panel in one ChatAndUserList that the caller owns
 * and passes to each function. Names are copied into chat lines and host users when these are
 * stored, so a name that arrives later goes through SetChatUserName, which patches each copy.
 * SetHostUsers stores a packet, composes the panel from it and asks for a missing name.
 * DrawChatAndUsers shows the result and changes only the scroll position. A new list must go
 * through ClearChatAndUsers first, because its counts are used as array indexes.
 */
#include "screens/chatlist.h"

#include <cctype>
#include <cstdio>
#include <cstring>

#include "audio/sound.h"
#include "core/cartables.h"
#include "core/config.h"
#include "core/messages.h"
#include "core/texts.h"
#include "core/usernames.h"
#include "core/colours.h"
#include "net/masterlink.h"
#include "ui/interfacecolours.h"
#include "ui/menutoolkit.h"

namespace {

const int CHAT_SAMPLE_MEETING = 12;
const int CHAT_MAX_TEXT = 95;

// Copies at most n characters of a text that may not be terminated.
void CopyBounded(char* out, size_t outSize, const char* text, size_t n) {
  // Leaves room for the terminator whatever n is; a null text copies nothing and gives an empty
  // string.
  size_t k = 0;
  while (text && k < n && k + 1 < outSize && text[k]) ++k;
  if (k) memcpy(out, text, k);
  // Clears the whole rest, so nothing of a longer earlier name stays behind the new one.
  memset(out + k, 0, outSize - k);
}

const char* RoomName(const ChatAndUserList* list, uint32_t id) {
  for (int i = 0; i < list->userCount; ++i)
    if (list->users[i].id == id) return list->users[i].name;
  return nullptr;
}

void Append(char* out, size_t size, const char* text) {
  // Appends at the present end and cuts off what does not fit, so a panel line can never run over
  // its buffer.
  size_t at = strlen(out);
  if (at + 1 >= size) return;
  snprintf(out + at, size - at, "%s", text);
}

}  // namespace

// The bit switches the sound off, so options of zero leave it on.
int MeetingSoundOn() { return !(Config.editorOptions & MEETING_SOUND_OFF); }

void ClearChatAndUsers(ChatAndUserList* list) {
  memset(list, 0, sizeof *list);
  // 45 is 60 lines less the 15 visible without a panel, which puts the newest line at the bottom.
  list->scroll = CHAT_CLEARED_SCROLL;
}

void SetChatUser(ChatRoomUser* entry, uint32_t id, const char* name) {
  entry->id = id;
  CopyBounded(entry->name, sizeof entry->name, name, sizeof entry->name - 1);
}

// Closes the gaps in place and keeps the order, which AddChatUser relies on to find the oldest
// user at index 0. The entries freed at the end are emptied.
void RemoveChatUser(ChatAndUserList* list, uint32_t id) {
  int kept = 0;
  for (int i = 0; i < list->userCount; ++i)
    if (list->users[i].id != id) list->users[kept++] = list->users[i];
  for (int i = kept; i < list->userCount; ++i) list->users[i] = ChatRoomUser{};
  list->userCount = kept;
}

void AddChatUser(ChatAndUserList* list, uint32_t id, const char* name) {
  if (list->userCount >= CHAT_ROOM_USERS) {
    uint32_t oldest = list->users[0].id;
    // The line must be added before the user is moved out, because AddChatLine looks up the
    // sender's name in the room list.
    AddChatLine(list, oldest, CHAT_SYSTEM, Texts[TX_3B_LEFTROOM]);
    memmove(list->users, list->users + 1, sizeof(ChatRoomUser) * (CHAT_ROOM_USERS - 1));
    list->userCount = CHAT_ROOM_USERS - 1;
  }
  SetChatUser(&list->users[list->userCount++], id, name);
}

int AddChatLine(ChatAndUserList* list, uint32_t id, int kind, const char* text) {
  // Drops the oldest line and moves the others up one place; the last entry is then a stale copy,
  // which the memset below clears.
  memmove(list->lines, list->lines + 1, sizeof(ChatLine) * (CHAT_LINES - 1));
  ChatLine& line = list->lines[CHAT_LINES - 1];
  memset(&line, 0, sizeof line);
  line.id = id;
  if (!text) text = "";
  // Only said text is searched for the prefix: "/me waves" becomes an emote with the text "waves".
  // The kind must be settled before it is stored and before the message format is chosen.
  if (kind == CHAT_SAID && strncmp(text, "/me ", 4) == 0) {
    kind = CHAT_EMOTE;
    text += 4;
  }
  line.kind = (uint8_t)kind;
  CopyBounded(line.text, sizeof line.text, text, CHAT_MAX_TEXT);
  // A sender who is not in the room list gets an empty name, which SetChatUserName can fill in
  // later through the line's id.
  const char* sender = id ? RoomName(list, id) : nullptr;
  CopyBounded(line.sender, sizeof line.sender, sender, sizeof line.sender - 1);
  // System lines stop here: they stand in the chat but give neither a message nor a sound.
  if (kind != CHAT_SAID && kind != CHAT_EMOTE) return 0;
  char message[160];
  snprintf(message, sizeof message, kind == CHAT_EMOTE ? "%s %s" : "%s^8 : %s", line.sender, line.text);
  AddMessage(message, &ColourGreen, -1);
  ClearMessageLines();
  // The player's own lines make no sound.
  if (id == LocalUserId || !MeetingSoundOn()) return 0;
  PlaySample(CHAT_SAMPLE_MEETING, 0.5f, 0.5f);
  return 1;
}

void SetHostUsers(ChatAndUserList* list, const uint8_t* packet) {
  // The host's name is not in the packet: hostName is used in the panel title as it stands and
  // must be set beforehand.
  list->raceLaps = packet[1];
  list->qualifyMinutes = packet[2];
  list->hostUserCount = 0;
  memset(list->hostUsers, 0, sizeof list->hostUsers);
  for (int i = 0; i < CHAT_HOST_USERS; ++i) {
    // A 4-byte head is followed by 24 entries of 8 bytes, 196 in all, so the packet must be at
    // least that long. Entries with id 0 are skipped and the rest stored without gaps.
    const uint8_t* e = packet + 4 + 8 * i;
    uint32_t id;
    memcpy(&id, e, 4);
    if (!id) continue;
    ChatHostUser& u = list->hostUsers[list->hostUserCount++];
    u.id = id;
    u.car = e[4];
    u.laps = e[5];
    const UserNameRecord* known = FindUserName((int32_t)id);
    CopyBounded(u.name, sizeof u.name, known ? known->name : nullptr, sizeof u.name - 1);
  }
  list->panelShown = 1;
  ComposeHostPanel(list);
  RequestMissingName(list);
}

int RequestMissingName(ChatAndUserList* list) {
  // Room users come before host users. If the first id without a name has already been asked for,
  // nothing is sent and later ids wait, which keeps it to one open question at a time.
  uint32_t id = 0;
  for (int i = 0; i < list->userCount && !id; ++i)
    if (!list->users[i].name[0]) id = list->users[i].id;
  for (int i = 0; i < list->hostUserCount && !id; ++i)
    if (!list->hostUsers[i].name[0]) id = list->hostUsers[i].id;
  if (!id) return 0;
  for (int i = 0; i < list->askedCount; ++i)
    if (list->asked[i] == id) return 0;
  if (list->askedCount < CHAT_ASKED_NAMES) list->asked[list->askedCount++] = id;
  // The request is 8 bytes: a leading 1, three zeros, then the id at offset 4.
  uint8_t request[8] = {1, 0, 0, 0};
  memcpy(request + 4, &id, 4);
  return SendToMaster(request, 8);
}

void SetChatUserName(ChatAndUserList* list, uint32_t id, const char* name) {
  for (int i = 0; i < list->userCount; ++i)
    if (list->users[i].id == id) CopyBounded(list->users[i].name, 24, name, 23);
  for (ChatLine& line : list->lines)
    if (line.id == id) CopyBounded(line.sender, sizeof line.sender, name, 23);
  // The panel lines hold names as finished text, so they are composed again only if a host user
  // was renamed.
  bool panel = false;
  for (int i = 0; i < list->hostUserCount; ++i)
    if (list->hostUsers[i].id == id) {
      CopyBounded(list->hostUsers[i].name, 24, name, 23);
      panel = true;
    }
  if (panel) ComposeHostPanel(list);
}

void ComposeHostPanel(ChatAndUserList* list) {
  char session[32];
  int q = list->qualifyMinutes, laps = list->raceLaps;
  // Qualifying comes first: with minutes set the lap count is not shown. Without minutes, 0 laps
  // means practice.
  if (q > 0)
    q == 1 ? snprintf(session, sizeof session, "%s", Texts[TX_3A_QUAL1MIN])
           : snprintf(session, sizeof session, Texts[TX_3A_QUALXMIN], q);
  else if (laps == 0)
    snprintf(session, sizeof session, "%s", Texts[TX_3A_SMLPRACT]);
  else if (laps == 1)
    snprintf(session, sizeof session, "%s", Texts[TX_3A_RACE1LAP]);
  else
    snprintf(session, sizeof session, Texts[TX_3A_RACEXLAP], laps);
  snprintf(list->panelTitle, sizeof list->panelTitle, "%s^8 : %s", list->hostName, session);
  memset(list->panelLines, 0, sizeof list->panelLines);
  list->panelLineCount = 0;
  int n = list->hostUserCount;
  if (n <= 0) return;
  // Spreads the users evenly instead of filling lines to 8: 9 users give 2 lines of 5 and 4, and
  // 17 give 3 lines of 6, 6 and 5.
  int groups = (n - 1) / 8 + 1;
  if (groups > CHAT_PANEL_LINES) groups = CHAT_PANEL_LINES;
  int perLine = (n - 1) / groups + 1;
  const char* lapText = Texts[TX_3A_SMALLLAP];
  char lapLetter = lapText && lapText[0] ? (char)toupper((unsigned char)lapText[0]) : 'L';
  bool race = q == 0 && laps > 0;
  for (int i = 0; i < n; ++i) {
    int line = i / perLine;
    if (line >= CHAT_PANEL_LINES) break;
    list->panelLineCount = line + 1;
    const ChatHostUser& u = list->hostUsers[i];
    bool last = (i % perLine) == perLine - 1 || i == n - 1;
    char part[96];
    // This test also guards the CarCodes lookup below, as the car number comes from the packet.
    if (u.car >= NUM_CAR_TYPES) {
      snprintf(part, sizeof part, "%s%s", u.name, last ? "" : ", ");
    } else {
      // In a race of 5 laps a user whose lap count is 6 gets colour 6; up to 5, and outside a
      // race, it is colour 3.
      char colour = race && u.laps > laps ? '6' : '3';
      snprintf(part, sizeof part, "%s ^%c(%s-%c%d)%s", u.name, colour, CarCodes[u.car], lapLetter, u.laps,
               last ? "" : "^8 ");
    }
    Append(list->panelLines[line], CHAT_PANEL_LINE_BYTES, part);
  }
}

int ChatVisibleLines(const ChatAndUserList* list, int mode) {
  int panel = list->panelShown ? 1 + list->panelLineCount : 0;
  // A panel with a title and 3 lines leaves 11 chat lines, or 3 in mode 3. At least one line is
  // shown, so the scroll limit stays below 60.
  int visible = (mode == 3 ? 7 : 15) - panel;
  return visible < 1 ? 1 : visible;
}

void DrawChatAndUsers(Page* lobby, ChatAndUserList* list, int mode, float x1, float y1, float x2, float y2,
                      ButtonCallback userClick) {
  const float h = 0.045f;
  float usersX = x2 - 0.32f;
  float y = y1;
  if (list->panelShown) {
    AddButtonCodepage0(nullptr, x1, y, usersX - 0.06f, y + h, 0, list->panelTitle, 0, 0, BT_LABEL,
                       &InterfaceColours.TextUnselected, nullptr);
    y += h;
    for (int i = 0; i < list->panelLineCount; ++i, y += h)
      AddButtonCodepage0(nullptr, x1, y, usersX - 0.06f, y + h, 0, list->panelLines[i], 0, 0, BT_LABEL,
                         &InterfaceColours.TextUnselected, nullptr);
  }
  int visible = ChatVisibleLines(list, mode);
  // Clamped on each drawing, because the number of visible lines changes with the panel: 11
  // visible lines allow a scroll of up to 49. Past that, the loop would read beyond the 60 lines.
  int limit = CHAT_LINES - visible;
  if (list->scroll > limit) list->scroll = limit;
  if (list->scroll < 0) list->scroll = 0;
  float chatTop = y;
  float nameX2 = x1 + 0.25f;
  for (int i = 0; i < visible; ++i, y += h) {
    const ChatLine& line = list->lines[list->scroll + i];
    // A line without an id has no sender, so its text starts at the left edge and runs across the
    // name column.
    if (!line.id) {
      AddButtonInputCodepage(nullptr, x1, y, usersX - 0.06f, y + h, 0, line.text, 0, 0, BT_LABEL, &ColourOrange,
                             nullptr);
      continue;
    }
    const Colour* nameColour = line.kind == CHAT_SAID ? &ColourWhite : line.kind == CHAT_EMOTE ? &ColourYellow : &ColourOrange;
    const Colour* textColour =
        line.kind == CHAT_SAID ? &ColourGreen : line.kind == CHAT_EMOTE ? &ColourYellow : &ColourLightGrey;
    AddButtonInputCodepage(nullptr, x1, y, nameX2, y + h, 0, line.sender, 0, 0, BT_LABEL_RIGHT, nameColour, nullptr);
    AddButtonInputCodepage(nullptr, nameX2 + 0.02f, y, usersX - 0.06f, y + h, 0, line.text, 0, 0, BT_LABEL,
                           textColour, nullptr);
  }
  // The loop has moved y to the bottom of the chat, so the bar spans exactly the lines drawn.
  ScrollBar(lobby, x1, usersX - 0.05f, chatTop, usersX - 0.02f, y, &list->scroll, visible, CHAT_LINES);
  float uy = y1;
  // Users who would reach below y2 are left out. The button's value is the index in the user list,
  // not the user's id.
  for (int i = 0; i < list->userCount && uy + h <= y2; ++i, uy += h)
    AddButtonInputCodepage(lobby, usersX, uy, x2, uy + h, i, list->users[i].name, 0, 0, BT_TEXT,
                           &InterfaceColours.TextUnselected, userClick);
}
