// The lobby ("List of Games"): fetches the list of hosts from the master
// server, asks every listed host (at most four at a time) for its name,
// version, track, options, players and ping, shows those that answered in
// order of ping through the player's filters, and joins the one clicked. It
// also opens the master server's meeting room: a chat of the users online
// with their list, where a host's "?" shows who races there.
#pragma once
#include <cstdint>

#include "screens/chatlist.h"
#include "ui/pages.h"
#include "ui/textentry.h"

struct HostListEntry;

const int LOBBY_QUERY_SLOTS = 4;
const uint32_t LOBBY_QUERY_STEP_MS = 4000;
const uint32_t LOBBY_MASTER_WAIT_MS = 20000;
const uint32_t LOBBY_CHAT_INTERVAL_MS = 1000;
const uint32_t LOBBY_KEEPALIVE_MS = 60000;
const int LOBBY_CHUNK_HOSTS = 16;
// The connection index a query slot's peer gets: the connection slot plus this.
const int LOBBY_QUERY_CONNECTION = 64;

enum LobbySlotStates { LQ_FREE = 0, LQ_CONNECTING = 1, LQ_QUERYING = 2 };

struct LobbyQuerySlot {
  uint8_t state;       // LobbySlotStates
  uint8_t connection;  // the connection slot used
  uint16_t host;       // index of the host entry
};

struct LobbyScreen : Page {
  int state;                  // 0-8
  int closeRequest;           // the page closes on its next frame
  int closeQuietly;           // ... keeping the network (a join succeeded)
  int stopRequest;            // the host check is being stopped
  int waiting;                // no free connection slot this frame
  int tornDown;
  HostListEntry* hosts;       // the master's list: hostTotal entries
  int hostTotal;
  int hostsReceived;
  int nextHost;
  LobbyQuerySlot slots[LOBBY_QUERY_SLOTS];
  int roomUsers;              // users in the meeting room, -1 unknown
  char statusText[100];       // a master text of user id 0
  char statusLine[160];
  char secondLine[64];
  uint32_t frameTime;         // TotalTimeMs of this frame
  uint32_t waitStart;         // when the current wait began
  TextEntry chat;
  uint32_t lastChatSend;
  ChatAndUserList chatList;
  int userListRequest;        // 1 asked, 2 master thread started
  int hostQueryPending;       // the host-users query goes out when the listing ends
  uint32_t queryAddress;
  uint16_t queryPort;
  int lastAskedValid;
  uint32_t lastAskedAddress;
  uint16_t lastAskedPort;
  int joinIndex;              // the shown row to join
  int requestNext;            // the next part of the list is asked for after the receive
  int resetLink;              // the master asked for the link to go
  int slotsClosed;            // the query slots were closed for the list
  int listScroll;
  // A failure met while frames were handed out, acted on after them.
  int pendingClose;
  char pendingPopup[128];
  // Texts of the Buttons of this frame.
  char texts[12288];
  int textsUsed;
};

// The screen, null while none is open.
extern LobbyScreen* CurrentLobby;
// 0 list only; 1 meeting room above the list; 3 meeting room with a shorter
// list (opened by a host's "?"). Declared with the master link, which ends it.
#include "net/masterlink.h"

// Counters of the host check are in net/hostlist.h (HostsCanJoin, ...).

Page* OpenLobbyScreen(Page* owner);
Page* LobbyFrame(Page* page);
int LobbyKey(Page* page, int kind, void* data);
void LobbyMasterPacket(int index, int length, const uint8_t* bytes);
void HostQueryReply(int slot, int length, const uint8_t* bytes);
void CheckHosts();
void JoinListedHost(int row);
void SendLobbyChat();
void AskHostUsers(int row);
void EnterMeetingRoom(int mode);
// Car filter: press 1 (left) free -> required -> excluded, 2 (right) the
// other way round.
void ToggleCarFilter(int car, int press);
// 0 "ALL", 1-6 the groups.
void ApplyCarPreset(int preset);
void FilterChanged();
void LimitFiltersToCars();
int LobbyCanChat();
void FreeLobbyHosts();
// The preset groups: label and the cars of the group.
struct CarPreset {
  const char* label;
  uint32_t cars;
};
extern const CarPreset CarPresets[6];
