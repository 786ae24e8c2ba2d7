// The meeting room's chat and user list: the users in the room, the last 60
// chat lines, and the panel of the users racing on a host the player asked
// about. User ids become names through the user-name cache; names it does
// not know are asked for from the master server one at a time.
#pragma once
#include <cstdint>

#include "ui/buttons.h"

struct Page;

const int CHAT_ROOM_USERS = 32;
const int CHAT_LINES = 60;
const int CHAT_TEXT_BYTES = 96;
const int CHAT_HOST_USERS = 24;
const int CHAT_PANEL_LINES = 4;
const int CHAT_PANEL_LINE_BYTES = 336;
const int CHAT_CLEARED_SCROLL = 45;
const int CHAT_ASKED_NAMES = 64;

enum ChatLineKinds { CHAT_SYSTEM = 0, CHAT_SAID = 1, CHAT_EMOTE = 2 };

struct ChatRoomUser {
  uint32_t id;
  char name[24];
};
static_assert(sizeof(ChatRoomUser) == 28);

struct ChatLine {
  uint32_t id;            // 0: a system line
  uint8_t kind;           // ChatLineKinds
  uint8_t spare[3];
  char sender[24];
  char text[CHAT_TEXT_BYTES];
};
static_assert(sizeof(ChatLine) == 128);

struct ChatHostUser {
  uint32_t id;
  uint8_t car;            // above 17: no car
  uint8_t laps;
  uint8_t spare[2];
  char name[24];
};
static_assert(sizeof(ChatHostUser) == 32);

struct ChatAndUserList {
  int scroll;             // the first chat line shown
  int userCount;
  ChatRoomUser users[CHAT_ROOM_USERS];
  ChatLine lines[CHAT_LINES];   // the newest last
  // The host panel.
  int panelShown;
  int raceLaps;
  int qualifyMinutes;
  char hostName[32];
  int hostUserCount;
  ChatHostUser hostUsers[CHAT_HOST_USERS];
  int panelLineCount;
  char panelLines[CHAT_PANEL_LINES][CHAT_PANEL_LINE_BYTES];
  char panelTitle[CHAT_PANEL_LINE_BYTES];
  // Ids whose names were asked for, so each is asked once.
  int askedCount;
  uint32_t asked[CHAT_ASKED_NAMES];
};

// The meeting sound is off while this bit of "Editor Options " is set.
const int MEETING_SOUND_OFF = 0x80;
int MeetingSoundOn();

void ClearChatAndUsers(ChatAndUserList* list);
// Sets a room-user entry: the id and the name (none: empty).
void SetChatUser(ChatRoomUser* entry, uint32_t id, const char* name);
void RemoveChatUser(ChatAndUserList* list, uint32_t id);
// Appends a user; with the room list full the oldest leaves first (with a
// "left the room" line).
void AddChatUser(ChatAndUserList* list, uint32_t id, const char* name);
// A new line at the bottom; 1 when it played the chat sound.
int AddChatLine(ChatAndUserList* list, uint32_t id, int kind, const char* text);
// The 196-byte host-users packet of the master server.
void SetHostUsers(ChatAndUserList* list, const uint8_t* packet);
// Asks the master server for the first name not known; 1 when asked.
int RequestMissingName(ChatAndUserList* list);
void SetChatUserName(ChatAndUserList* list, uint32_t id, const char* name);
// Composes the host panel's title and lines from its users.
void ComposeHostPanel(ChatAndUserList* list);
// The chat lines shown: 15 (7 in mode 3) less the panel's lines.
int ChatVisibleLines(const ChatAndUserList* list, int mode);
// Draws the panel, the chat with its scroll bar and the room users in the
// box; a click on a user calls userClick (owner, press, index).
void DrawChatAndUsers(Page* lobby, ChatAndUserList* list, int mode, float x1, float y1, float x2, float y2,
                      ButtonCallback userClick);
