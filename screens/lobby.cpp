/*
 * Fetches the list of hosts from the master server, queries each host for its name, ping, track
 * and cars, and shows the result beside a chat room. LobbyFrame drives it: Advance moves the state
 * from the master connection (0, 1) through the list chunks (2, 3) and the host queries (5) to the
 * finished list (7), while room traffic runs beside it. Packet handlers find the page through
 * CurrentLobby and do not close it themselves. They change the state or leave a failure, which
 * ApplyFailure acts on between the stages of a frame.
 */
#include "screens/lobby.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "audio/sound.h"
#include "core/app.h"
#include "core/profile.h"
#include "core/cartables.h"
#include "core/config.h"
#include "core/messages.h"
#include "core/packetio.h"
#include "core/texts.h"
#include "core/usernames.h"
#include "core/window.h"
#include "core/colours.h"
#include "graphics/text.h"
#include "net/connectionslots.h"
#include "net/dispatch.h"
#include "net/hostlist.h"
#include "net/masterlink.h"
#include "net/session.h"
#include "net/transport.h"
#include "platform/threads.h"
#include "state/gamestate.h"
#include "screens/joinscreen.h"
#include "ui/buttons.h"
#include "ui/interfacecolours.h"
#include "ui/menutoolkit.h"
#include "ui/popups.h"
#include "world/humans.h"

LobbyScreen* CurrentLobby = nullptr;

// Three-letter groups, none of them a car's code.
const CarPreset CarPresets[6] = {
    {"TCS", 28},                                  // standard touring
    {"TCT", 1600},                                // turbo touring
    {"GTX", 229376},                              // GT racers
    {"SAL", (1u << 1) | (1u << 8)},               // saloons
    {"FRM", (1u << 7) | (1u << 11) | (1u << 14)}, // formula cars
    {"RDC", 1919},                                // road cars
};

namespace {

const int LEAVE_SAMPLE = 11;
const int ENTER_SAMPLE = 13;
// The order of the car columns from left to right. It must hold each car number once. The buttons
// carry the car number, not the column, so reordering this table does not affect the filters.
const int CAR_ORDER[NUM_CAR_TYPES] = {8, 0, 1, 2, 3, 4, 5, 6, 9, 10, 7, 12, 13, 11, 14, 15, 16, 17};

void Debug(const char* text) {
  if (DebugMessages) AddMessage(text, &ColourLightGrey, -1);
}

// A received text field: at most the field, always terminated.
void FieldText(char* out, size_t outSize, const uint8_t* field, size_t fieldSize) {
  // The copy stops at the first zero, at the field's end or where the terminator needs the last
  // byte of out. A full 24-byte field copied into 24 bytes keeps 23 characters.
  size_t n = 0;
  while (n < fieldSize && n + 1 < outSize && field[n]) ++n;
  memcpy(out, field, n);
  out[n] = 0;
}

// A failure met while frames are handed out: its popup, then the page
// closes. Acted on once the frame's network work is done.
void Fail(LobbyScreen* s, const char* text) {
  // The first failure wins; later ones in the same frame are dropped. A null text closes the page
  // without a popup from here, for callers that have just called ReportMasterError.
  if (s->pendingClose) return;
  s->pendingClose = 1;
  snprintf(s->pendingPopup, sizeof s->pendingPopup, "%s", text ? text : "");
}

// A popup that leaves the page open.
void Popup(LobbyScreen* s, const char* text) {
  // Gives way to a failure or a popup that is already waiting.
  if (!s->pendingClose && !s->pendingPopup[0]) snprintf(s->pendingPopup, sizeof s->pendingPopup, "%s", text);
}

// Turns what the handlers left into a popup and a close request. LobbyFrame delays the actual
// closing until the child page is gone, so the message can still be read.
void ApplyFailure(LobbyScreen* s) {
  if (s->pendingPopup[0]) ShowMessageBoxWith(s, s->pendingPopup, nullptr);
  s->pendingPopup[0] = 0;
  if (s->pendingClose) s->closeRequest = 1;
  s->pendingClose = 0;
}

void Wait(LobbyScreen* s, int state) {
  s->state = state;
  s->waitStart = s->frameTime;
}

const char* Keep(LobbyScreen* s, const char* format, ...) __attribute__((format(printf, 2, 3)));
// Formats into the page's own buffer, so that a label's text is still there after the drawing
// function returns. It lasts until DrawScreen starts the buffer again. With 10 bytes left, a text
// of 15 characters is cut to 9 and its terminator, and the next call gets an empty string.
const char* Keep(LobbyScreen* s, const char* format, ...) {
  int room = (int)sizeof s->texts - s->textsUsed;
  if (room < 2) return "";
  char* at = s->texts + s->textsUsed;
  va_list args;
  va_start(args, format);
  int n = vsnprintf(at, (size_t)room, format, args);
  va_end(args);
  if (n < 0) n = 0;
  if (n >= room) n = room - 1;
  s->textsUsed += n + 1;
  return at;
}

bool InRoom() { return MeetingRoomMode != 0; }

void PlayRoomSample(int sample) {
  if (MeetingSoundOn()) PlaySample(sample, 0.5f, 0.5f);
}

const char* CachedName(uint32_t id) {
  const UserNameRecord* r = FindUserName((int32_t)id);
  return r ? r->name : nullptr;
}

// A query's peer has the connection index of its query slot (a connection
// slot is free again once its peer is registered, so another query may be
// using it by then).
int QueryConnection(const LobbyQuerySlot& q) {
  // The index comes from the slot's position in the array, so q must refer to an element of
  // CurrentLobby->slots; a copy would give nonsense.
  return LOBBY_QUERY_CONNECTION + (int)(&q - CurrentLobby->slots);
}

// The query's peer, -1 when gone.
int QueryPeer(const LobbyQuerySlot& q) {
  // The peer is looked up by its connection index each time, because the query slot does not store
  // its place in the client table.
  int connection = QueryConnection(q);
  for (int i = 0; i < IPClientCount; ++i)
    if (IPClientTable[i].connIndex == connection) return i;
  return -1;
}

void ReleaseQuery(LobbyQuerySlot* q) {
  // The connection slot is abandoned only while this query is still connecting and the slot is
  // busy. After that the slot may already belong to another query.
  if (q->state == LQ_CONNECTING && ConnectionSlots[q->connection].state == SLOT_BUSY) AbandonSlot(q->connection);
  RemovePeerOfConnection(QueryConnection(*q));
  *q = LobbyQuerySlot{};
}

void CloseQuerySlots(LobbyScreen* s) {
  for (LobbyQuerySlot& q : s->slots)
    if (q.state != LQ_FREE) ReleaseQuery(&q);
}

// Starts the master link for the list (the room variant in a room mode).
bool StartListThread() {
  // The room mode is kept aside and written back after the thread start, so the caller's mode
  // survives. The lowest bit of the filter byte tells the master whether the room comes with the
  // list.
  int mode = MeetingRoomMode;
  LobbyFilterWords[0] = (uint32_t)Config.carsY;
  LobbyFilterWords[1] = (uint32_t)Config.carsN;
  LobbyFilterByte = (uint8_t)((Config.searchFlags & HOST_FILTER_FLAGS) | (mode ? 1 : 0));
  int started = StartMasterThread(MR_HOST_LIST, 0);
  MeetingRoomMode = mode;
  return started;
}

void CountNoReply(HostListEntry* h) {
  h->state = HQ_NONE;
  ++HostsNoReply;
}

// ---- master packets

void ListChunk(LobbyScreen* s, const uint8_t* b) {
  // Chunks are expected in states 2 and 3. One that arrives after the list is complete is dropped
  // quietly; in any other state it ends the screen.
  if (s->state == 4 && s->hosts && s->hostsReceived >= s->hostTotal) return;  // beyond the total
  if (s->state != 2 && s->state != 3) {
    Fail(s, Texts[TX_3A_UNEXREPL]);
    return;
  }
  int total = ReadU16At(b, 116, 0);
  s->roomUsers = b[2];
  // The time limit starts again with every chunk, so a long list does not run out of time as long
  // as chunks keep coming.
  s->waitStart = s->frameTime;
  // The first chunk fixes the total and allocates the array. A total of 0 goes to state 6, which
  // shows an empty list.
  if (!s->hosts) {
    if (total == 0) {
      s->state = 6;
      return;
    }
    s->hosts = new HostListEntry[(size_t)total]();
    s->hostTotal = total;
    s->hostsReceived = 0;
  }
  // Later chunks fill only what the first announced.
  for (int k = 0; k < LOBBY_CHUNK_HOSTS && s->hostsReceived < s->hostTotal; ++k) {
    HostListEntry& h = s->hosts[s->hostsReceived++];
    // The 116 bytes hold the flags of 16 hosts from byte 4, their addresses from byte 20 and their
    // ports from byte 84. A list of 40 hosts therefore takes three chunks, filled 16, 16 and 8.
    h = HostListEntry{};
    h.masterFlags = b[4 + k];
    memcpy(&h.address, b + 20 + 4 * k, 4);
    h.port = ReadU16At(b, 116, 84 + 2 * k);
  }
  if (s->hostsReceived >= s->hostTotal) {
    s->state = 4;
    return;
  }
  s->state = 3;
  // The next chunk is asked for by Advance once receiving is over, not from inside this handler.
  s->requestNext = 1;
}

// The list replaces the users known so far. An id of 0 is an empty place. Names come from the
// cache where possible, and RequestMissingName starts asking for the others.
void UserList(LobbyScreen* s, const uint8_t* b) {
  ChatAndUserList* list = &s->chatList;
  list->userCount = 0;
  memset(list->users, 0, sizeof list->users);
  for (int i = 0; i < CHAT_ROOM_USERS; ++i) {
    uint32_t id;
    memcpy(&id, b + 4 * i, 4);
    if (id) AddChatUser(list, id, CachedName(id));
  }
  if (InRoom()) {
    char line[80];
    if (list->userCount < 2)
      snprintf(line, sizeof line, "%s", Texts[TX_3B_WLCMU1ST]);
    else
      snprintf(line, sizeof line, Texts[TX_3B_WLCMXINR], list->userCount);
    AddChatLine(list, 0, CHAT_SYSTEM, line);
  }
  // The reply ends whichever wait it belongs to: a user list asked for beside the shown list, or
  // the list states themselves, which then go to 7.
  if (s->userListRequest)
    s->userListRequest = 0;
  else if (s->state == 2 || s->state == 3)
    s->state = 7;
  RequestMissingName(list);
}

// Layout: 8, 0, the port in two bytes, the address in four. The host is remembered as the last one
// asked, so AskHostUsers does not send the same question twice in a row.
void SendHostUsersQuery(LobbyScreen* s) {
  uint8_t q[8] = {8, 0};
  WriteU16At(q, 8, 2, s->queryPort);
  memcpy(q + 4, &s->queryAddress, 4);
  s->hostQueryPending = 0;
  s->lastAskedValid = 1;
  s->lastAskedAddress = s->queryAddress;
  s->lastAskedPort = s->queryPort;
  SendToMaster(q, 8);
}

// The name of the listed host at that address and port, or "a host".
const char* ListedHostName(uint32_t address, uint16_t port) {
  for (int i = 0; i < AllHostCount; ++i)
    if (AllHosts[i].state == HQ_ANSWERED && AllHosts[i].address == address && AllHosts[i].port == port)
      return AllHosts[i].name;
  return Texts[TX_3B_SOMEHOST];
}

// Layout: the type 6, a flag that picks the wording, the port at byte 2, the address at byte 4 and
// the user's id at byte 8. A host that has not answered a query is called by the general text.
void MakingWay(LobbyScreen* s, const uint8_t* b) {
  uint16_t port = ReadU16At(b, 12, 2);
  uint32_t address, id;
  memcpy(&address, b + 4, 4);
  memcpy(&id, b + 8, 4);
  char host[32];
  snprintf(host, sizeof host, "%s", ListedHostName(address, port));
  char line[96];
  snprintf(line, sizeof line, b[1] ? "is making her way to %s" : "is making his way to %s", host);
  AddChatLine(&s->chatList, id, CHAT_SYSTEM, line);
  PlayRoomSample(LEAVE_SAMPLE);
}

// Called for lengths 28, 68 and 100, so the text field has 24, 64 or 96 bytes. Id 0 marks a text
// from the server itself. Outside a room such a text becomes the status text, and a user's line is
// dropped.
void MeetingText(LobbyScreen* s, int length, const uint8_t* b) {
  uint32_t id;
  memcpy(&id, b, 4);
  char text[CHAT_TEXT_BYTES + 1];
  FieldText(text, sizeof text, b + 4, (size_t)length - 4);
  if (InRoom()) {
    if (id)
      AddChatLine(&s->chatList, id, CHAT_SAID, text);
    else
      AddChatLine(&s->chatList, 0, CHAT_SYSTEM, TranslateReceivedText(text));
  } else if (!id) {
    snprintf(s->statusText, sizeof s->statusText, "%s", TranslateReceivedText(text));
  }
}

void NameOrText(LobbyScreen* s, const uint8_t* b) {
  // Two packets share the length of 32 bytes. A first byte of 7, a control character that does not
  // begin readable text, marks the answer to a name request. Anything else is a message that ends
  // the screen.
  if (b[0] == 7) {
    uint32_t id;
    memcpy(&id, b + 4, 4);
    char name[24];
    FieldText(name, sizeof name, b + 8, 24);
    if (!name[0]) return;
    if (!FindUserName((int32_t)id)) AddUserName((int32_t)id, name);
    SetChatUserName(&s->chatList, id, name);
    // Each name received leads to the request for the next one still missing.
    RequestMissingName(&s->chatList);
    return;
  }
  char text[33];
  FieldText(text, sizeof text, b, 32);
  Fail(s, TranslateReceivedText(text));
}

}  // namespace

// Packets are told apart by length first and by their first byte second. Once a close is pending
// the rest are ignored, so a single failure is reported.
void LobbyMasterPacket(int, int length, const uint8_t* b) {
  LobbyScreen* s = CurrentLobby;
  if (!s || !b || s->closeRequest || s->pendingClose) return;
  switch (length) {
    case 4:
      if (b[0] == 4) {
        // The reset waits for the next LobbyFrame, because this handler runs inside
        // ReceiveFromMaster, which is still using the link.
        s->resetLink = 1;
      } else if (b[0] == 10) {
        if (s->userListRequest)
          s->userListRequest = 0;
        else if (s->state == 2 || s->state == 3)
          s->state = 7;
        // A question about a host's users, held back while the room was being entered, can go out
        // now.
        if (s->hostQueryPending && InRoom()) SendHostUsersQuery(s);
      }
      return;
    case 8: {
      uint32_t id;
      memcpy(&id, b + 4, 4);
      if (b[0] != 2 && b[0] != 3) {
        Fail(s, Texts[TX_3A_UNEXREPL]);
        return;
      }
      if (!InRoom()) {
        Fail(s, "Unexpected meeting packet");
        return;
      }
      // The chat line is added while the user is in the list: before the removal when someone
      // leaves, after the adding when someone enters.
      if (b[0] == 2) {
        AddChatLine(&s->chatList, id, CHAT_SYSTEM, Texts[TX_3B_LEFTROOM]);
        PlayRoomSample(LEAVE_SAMPLE);
        RemoveChatUser(&s->chatList, id);
      } else {
        AddChatUser(&s->chatList, id, CachedName(id));
        AddChatLine(&s->chatList, id, CHAT_SYSTEM, Texts[TX_3B_ENTRROOM]);
        PlayRoomSample(ENTER_SAMPLE);
        RequestMissingName(&s->chatList);
      }
      return;
    }
    case 12:
      if (b[0] == 6) MakingWay(s, b);
      return;
    case 28:
    case 68:
    case 100:
      MeetingText(s, length, b);
      return;
    case 32:
      NameOrText(s, b);
      return;
    case 116:
      ListChunk(s, b);
      return;
    case 132:
      UserList(s, b);
      return;
    case 196:
      if (InRoom()) SetHostUsers(&s->chatList, b);
      return;
    default:
      // An unknown length gets a popup but leaves the page open, unlike an unexpected type in a
      // packet of 8 bytes.
      Popup(s, "Unexpected size packet");
      return;
  }
}

// Takes the answers of hosts being queried and finds the query by its connection index. It writes
// to the host's entry and leaves the slot alone; CheckHosts sees the new state right afterwards
// and releases the slot.
void HostQueryReply(int connection, int length, const uint8_t* b) {
  LobbyScreen* s = CurrentLobby;
  if (!s || !b || !s->hosts) return;
  LobbyQuerySlot* q = nullptr;
  for (LobbyQuerySlot& slot : s->slots)
    if (slot.state == LQ_QUERYING && QueryConnection(slot) == connection) q = &slot;
  if (!q || q->host >= s->hostTotal) return;
  HostListEntry& h = s->hosts[q->host];
  uint32_t now = TotalTimeMs;
  if (length == 36) {
    if (h.state != HQ_NAME_ASKED) {
      AddMessage("Unexpected NameReply", &ColourPaleRed, -1);
      h.state = HQ_FAILED;
      return;
    }
    // Refuses more than 24 players, a maximum outside 1 to 24 and a name without a zero in its
    // last byte.
    if (b[0] > 24 || b[1] < 1 || b[1] > 24 || b[4 + 31] != 0) {
      AddMessage("Corrupted NameReply", &ColourPaleRed, -1);
      h.state = HQ_FAILED;
      return;
    }
    h.ping = (uint16_t)(now - h.stepTime);
    h.players = b[0];
    h.maximum = b[1];
    h.options = ReadU16At(b, 36, 2);
    FieldText(h.name, sizeof h.name, b + 4, 32);
    h.state = HQ_PING_ASKED;
    h.stepTime = now;
    if (DebugMessages) AddMessageInt("Got first ping %d", h.ping, &ColourLightGrey);
    // The ping query follows at once on the same peer. If it cannot be sent, the host is marked as
    // failed and CheckHosts counts it under no reply.
    int peer = QueryPeer(*q);
    if (peer < 0 || !SendPingQuery(peer)) h.state = HQ_FAILED;
    return;
  }
  if (length == 12) {
    if (h.state != HQ_PING_ASKED) {
      AddMessage("Unexpected PingReply", &ColourPaleRed, -1);
      h.state = HQ_FAILED;
      return;
    }
    int second = (int)(now - h.stepTime);
    if (DebugMessages) AddMessageInt("Got second ping %d", second, &ColourLightGrey);
    // The number is limited to 99 and left out when 0: 'B' with 12 gives "B12", with 0 "B", with
    // 200 "B99". An unprintable letter becomes '?'.
    int number = b[5] > 99 ? 99 : b[5];
    char letter = b[4] >= 32 && b[4] < 127 ? (char)b[4] : '?';
    if (number)
      snprintf(h.version, sizeof h.version, "%c%d", letter, number);
    else
      snprintf(h.version, sizeof h.version, "%c", letter);
    char code[3];
    for (int k = 0; k < 3; ++k) code[k] = b[k] >= 32 && b[k] < 127 ? (char)b[k] : 0;
    HostTrackText(code, b[3] == 'R', h.track);
    h.cars = ReadU32At(b, 12, 8);
    // The lower of the two round trips is kept: 80 ms and then 60 ms gives 60.
    if (second < h.ping) h.ping = (uint16_t)second;
    h.state = HQ_ANSWERED;
    h.stepTime = now;
    return;
  }
  if (length == 32) {
    // A host that answers with 32 bytes sends a plain text instead of its data. CheckHosts files
    // it under the wrong versions.
    FieldText(h.name, sizeof h.name, b, 32);
    h.state = HQ_VERSION_TEXT;
    h.stepTime = now;
    return;
  }
  Popup(s, "Unexpected size packet");
}

// One round of the host checks, run each frame in state 5. The order matters: connections are
// looked at first, then the end is tested, then replies are read, and last the slots are refilled
// or released according to those replies.
void CheckHosts() {
  LobbyScreen* s = CurrentLobby;
  if (!s || !s->hosts) return;
  uint32_t now = s->frameTime;
  // 1. Connecting and querying slots.
  for (LobbyQuerySlot& q : s->slots) {
    if (q.state == LQ_FREE) continue;
    HostListEntry& h = s->hosts[q.host];
    if (q.state == LQ_CONNECTING) {
      ConnectionSlot& c = ConnectionSlots[q.connection];
      // Progress, state and error are copied together under the lock, so that they belong to the
      // same moment of the connecting thread.
      if (NetworkLock) SysEnterCriticalSection(NetworkLock);
      int progress = c.progress, state = c.state, error = c.error;
      if (NetworkLock) SysLeaveCriticalSection(NetworkLock);
      // Tested before the slot's state, because a slot whose peer has been registered is free
      // again and would otherwise look finished.
      if (progress == SLOT_PEER_REGISTERED) {
        int peer = QueryPeer(q);
        h.stepTime = now;
        if (peer < 0 || !SendNameQuery(peer)) {
          AddMessageText("Could not find host", " (2)", &ColourPaleRed);
          h.state = HQ_FAILED;
        } else {
          h.state = HQ_NAME_ASKED;
        }
        // The query moves on even when the name query could not be sent. The host is then
        // HQ_FAILED, and the last step below releases it and counts it once.
        q.state = LQ_QUERYING;
      } else if (state == SLOT_FREE && error != SLOT_ERROR_NONE) {
        CountNoReply(&h);
        // The connection has ended by itself, so clearing the query is enough; a timeout, below,
        // has to release a slot that is still busy.
        q = LobbyQuerySlot{};
      } else if (now - h.stepTime > LOBBY_QUERY_STEP_MS) {
        Debug(Texts[TX_3A_CONNECTO]);
        ReleaseQuery(&q);
        CountNoReply(&h);
      }
      continue;
    }
    // Kept for the timeout below: a host whose state is still the same after the replies, and
    // whose step has run past its limit, counts as no reply.
    h.previousState = h.state;
  }
  // 2. Done.
  bool busy = false;
  for (const LobbyQuerySlot& q : s->slots) busy |= q.state != LQ_FREE;
  // After a stop request no new host is begun, but the queries already running are allowed to
  // finish.
  if (!busy && (s->nextHost >= s->hostTotal || s->stopRequest)) {
    s->state = 7;
    return;
  }
  // 3. Replies.
  TransportPoll(HostQueryReply, [](int, int, const uint8_t*) {});
  // 4. New queries and finished ones.
  s->waiting = 0;
  for (LobbyQuerySlot& q : s->slots) {
    if (q.state == LQ_FREE) {
      if (s->nextHost >= s->hostTotal || s->stopRequest) continue;
      // A free connection slot that no connecting query still watches.
      int c = -1;
      for (int k = 0; k < CONNECTION_SLOTS && c < 0; ++k) {
        if (ConnectionSlots[k].state != SLOT_FREE) continue;
        bool watched = false;
        for (const LobbyQuerySlot& other : s->slots)
          watched |= other.state == LQ_CONNECTING && other.connection == k;
        if (!watched) c = k;
      }
      if (c < 0) {
        // Hosts are left but no connection slot is, which the status line shows as waiting.
        s->waiting = 1;
        continue;
      }
      // The host is taken off the queue before the thread starts. If the start fails, the host
      // counts as no reply and is not tried again, and the query slot stays free for the next
      // frame.
      int index = s->nextHost++;
      HostListEntry& h = s->hosts[index];
      char address[16], port[8];
      HostAddressText(h, address);
      snprintf(port, sizeof port, "%d", h.port);
      h.state = HQ_CONNECTING;
      h.stepTime = now;
      if (!StartSlotThread(c, address, port, HK_HOST_NAME, 0, QueryConnection(q), 0)) {
        CountNoReply(&h);
        continue;
      }
      q.state = LQ_CONNECTING;
      q.connection = (uint8_t)c;
      q.host = (uint16_t)index;
      continue;
    }
    if (q.state != LQ_QUERYING) continue;
    HostListEntry& h = s->hosts[q.host];
    int peer = QueryPeer(q);
    bool gone = peer < 0 || IPClientTable[peer].socket == SYS_NO_SOCKET || IPClientTable[peer].fatalError;
    // Tested before a lost peer, so a host that answered and then closed the connection still
    // counts as answered. h lies in the host array, so it stays valid after the query is released.
    if (h.state == HQ_ANSWERED) {
      ReleaseQuery(&q);
      ++HostsCanJoin;
      InsertHostByPing(h);
      FilterHostList();
    } else if (h.state == HQ_VERSION_TEXT) {
      ReleaseQuery(&q);
      ++HostsWrongVersion;
      AddVersionTextHost(h);
      FilterHostList();
    } else if (h.state == HQ_FAILED || gone ||
               (h.state == h.previousState && now - h.stepTime > LOBBY_QUERY_STEP_MS)) {
      ReleaseQuery(&q);
      CountNoReply(&h);
    }
  }
}

// Query slots refer to hosts by index, so no query may be running when the array goes. TearDown
// closes the slots first, and the refresh button works only in state 7, when none is in use.
void FreeLobbyHosts() {
  LobbyScreen* s = CurrentLobby;
  if (!s) return;
  delete[] s->hosts;
  s->hosts = nullptr;
  s->hostTotal = s->hostsReceived = s->nextHost = 0;
}

int LobbyCanChat() {
  LobbyScreen* s = CurrentLobby;
  return s && MasterConnected && MeetingRoomMode && !s->userListRequest && s->state != 2 && s->state != 3;
}

void SendLobbyChat() {
  LobbyScreen* s = CurrentLobby;
  if (!s) return;
  // Too soon after the last line, the text stays in the entry and Enter can be pressed again. Past
  // this point the entry is emptied, even if nothing was sent.
  if (TotalTimeMs - s->lastChatSend < LOBBY_CHAT_INTERVAL_MS) return;
  s->chat.Trim();
  int n = (int)strlen(s->chat.Text);
  if (n > 0 && LobbyCanChat()) {
    uint8_t packet[100] = {};
    // The smallest packet that leaves a zero after the text: 23 characters go in 28 bytes, 24 need
    // 68 and 64 need 100. In the largest, the text is cut to 95. The first four bytes stay 0.
    int size = n < 24 ? 28 : n < 64 ? 68 : 100;
    memcpy(packet + 4, s->chat.Text, (size_t)(n < size - 4 ? n : size - 5));
    SendToMaster(packet, size);
    s->lastChatSend = TotalTimeMs;
  }
  s->chat.Reset(TEXT_ENTRY_BYTES, nullptr, 0, TEXT_ENTRY_PLAIN);
}

// Does nothing while a master link is open. The mode is set before the link exists, so that
// StartListThread asks for the room as well.
void EnterMeetingRoom(int mode) {
  LobbyScreen* s = CurrentLobby;
  if (!s || MasterConnected) return;
  MeetingRoomMode = mode;
  MessageHistoryShown = 0;
  ClearChatAndUsers(&s->chatList);
  // The room's listing: the user list, asked for on a link of its own; a
  // list being fetched brings the room with it.
  if (mode && s->state != 2 && s->state != 3) s->userListRequest = 1;
}

// Inside a room the question goes out on the open link. Outside, room mode 3 is entered first and
// the question waits for the master's answer. If another row is clicked meanwhile, its address
// replaces the waiting one.
void AskHostUsers(int row) {
  LobbyScreen* s = CurrentLobby;
  if (!s || row < 0 || row >= ShownHostCount || s->userListRequest) return;
  if (TotalTimeMs - s->lastChatSend < LOBBY_CHAT_INTERVAL_MS) return;
  const HostListEntry& h = ShownHosts[row];
  if (InRoom() && !MasterConnected) return;
  if (InRoom() && s->lastAskedValid && s->lastAskedAddress == h.address && s->lastAskedPort == h.port) return;
  if (!InRoom()) {
    EnterMeetingRoom(3);
    s->hostQueryPending = 1;
  }
  s->queryAddress = h.address;
  s->queryPort = h.port;
  snprintf(s->chatList.hostName, sizeof s->chatList.hostName, "%s", h.name);
  if (!s->hostQueryPending) SendHostUsersQuery(s);
}

// With a master link open this takes two passes: the first tells the master where the player is
// going and sets state 8, and in a later frame Advance closes the link and calls this again, which
// then opens the join screen.
void JoinListedHost(int row) {
  LobbyScreen* s = CurrentLobby;
  if (!s || row < 0 || row >= ShownHostCount) return;
  const HostListEntry& h = ShownHosts[row];
  if (h.state != HQ_ANSWERED) return;
  if (MasterConnected) {
    if (!InRoom()) {
      AddMessage(Texts[TX_3B_MASTERCL], &ColourPaleRed, -1);
      return;
    }
    int figure = Humans.loaded ? HumanSystem::SkeletonOfFigure(&Humans, PlayerProfile.driverFigure) : 0;
    uint8_t packet[8] = {5, (uint8_t)(figure < 0 ? 0 : figure)};
    WriteU16At(packet, 8, 2, h.port);
    memcpy(packet + 4, &h.address, 4);
    SendToMaster(packet, 8);
    s->joinIndex = row;
    s->state = 8;
    return;
  }
  // The host's data are copied out before the multiplayer state is reset, so the join screen gets
  // its own texts and not the list's.
  char address[16], port[8], name[32];
  HostAddressText(h, address);
  snprintf(port, sizeof port, "%d", h.port);
  snprintf(name, sizeof name, "%s", h.name);
  ResetMultiplayerState(1, 0);
  JoinHostChosen = 1;
  s->SetChild(OpenJoinScreen(s, address, name, port, JOIN_SPECIFIC));
}

// ---- filters

void LimitFiltersToCars() {
  uint32_t available = ALL_CARS_MASK;
  Config.carsY &= (int)available;
  Config.carsN &= (int)available;
  // Excluding every car would leave no host to show, so such a filter is cleared altogether.
  if (((uint32_t)Config.carsN & available) == available) Config.carsY = Config.carsN = 0;
}

void FilterChanged() {
  LimitFiltersToCars();
  FilterHostList();
}

void ToggleCarFilter(int car, int press) {
  LobbyScreen* s = CurrentLobby;
  if (!s || s->state != 7 || car < 0 || car >= NUM_CAR_TYPES) return;
  uint32_t bit = 1u << car;
  uint32_t y = (uint32_t)Config.carsY, n = (uint32_t)Config.carsN;
  // A press steps from free to required to excluded and back to free. Press 2 goes the other way:
  // from free, (0 + 2) % 3 = 2 gives excluded. Both bits are cleared before one is set, so a car
  // is never required and excluded at once.
  int now = (y & bit) ? 1 : (n & bit) ? 2 : 0;  // free, required, excluded
  int next = press == 2 ? (now + 2) % 3 : (now + 1) % 3;
  y &= ~bit;
  n &= ~bit;
  if (next == 1) y |= bit;
  if (next == 2) n |= bit;
  Config.carsY = (int)y;
  Config.carsN = (int)n;
  FilterChanged();
}

void ApplyCarPreset(int preset) {
  // Preset 0, the ALL button, clears the filter, as does a number out of range. The others require
  // nothing and exclude each car outside the group: SAL leaves cars 1 and 8 allowed.
  if (preset <= 0 || preset > 6) {
    Config.carsY = Config.carsN = 0;
  } else {
    Config.carsY = 0;
    Config.carsN = (int)(ALL_CARS_MASK & ~CarPresets[preset - 1].cars);
  }
  FilterChanged();
}

namespace {

// ---- buttons

void CarFilterButton(Page* page, int press, int car) {
  (void)page;
  ToggleCarFilter(car, press);
}
void PresetButton(Page*, int, int preset) { ApplyCarPreset(preset); }
void JoinButton(Page*, int, int row) { JoinListedHost(row); }
void AskButton(Page*, int, int row) { AskHostUsers(row); }
void RoomButton(Page*, int, int) { EnterMeetingRoom(1); }
void SearchFlagButton(Page*, int, int) { FilterChanged(); }

void RefreshButton(Page* page, int, int) {
  LobbyScreen* s = (LobbyScreen*)page;
  if (s->state != 7) return;
  FreeLobbyHosts();
  // In a room the open link is used again, so the chat goes on. Otherwise state 0 starts a new
  // connection. The old hosts are freed first, because ListChunk takes an existing array as a sign
  // of a list already begun.
  if (MasterConnected && InRoom()) {
    if (SendMasterRequest(MR_HOST_LIST)) Wait(s, 2);
    return;
  }
  s->state = 0;
}

void LeaveButton(Page*, int, int) { ResetMasterLink(); }

void FindButton(Page* page, int, int) {
  LobbyScreen* s = (LobbyScreen*)page;
  s->chat.Reset(TEXT_ENTRY_BYTES, "/find ", 0, TEXT_ENTRY_PLAIN);
}

void SoundButton(Page* page, int, int) {
  LobbyScreen* s = (LobbyScreen*)page;
  Config.editorOptions ^= MEETING_SOUND_OFF;
  char line[48];
  snprintf(line, sizeof line, "%s : %s", Texts[TX_3B_MR_SOUND],
           MeetingSoundOn() ? Texts[TX_3A_SMALLYES] : Texts[TX_3A_SMALL_NO]);
  AddChatLine(&s->chatList, 0, CHAT_SYSTEM, line);
}

void UserButton(Page* page, int, int index) {
  LobbyScreen* s = (LobbyScreen*)page;
  // The index dates from when the button was drawn, and the user list may have become shorter
  // since.
  if (index < 0 || index >= s->chatList.userCount) return;
  char line[TEXT_ENTRY_BYTES];
  snprintf(line, sizeof line, "^3%s^7 - ^8", s->chatList.users[index].name);
  s->chat.Reset(TEXT_ENTRY_BYTES, line, 0, TEXT_ENTRY_PLAIN);
}

void CloseButton(Page* page, int, int) { ((LobbyScreen*)page)->closeRequest = 1; }

// ---- drawing

const Colour* FilterColour(int car) {
  uint32_t bit = 1u << car;
  if ((uint32_t)Config.carsY & bit) return &ColourGreen;
  if ((uint32_t)Config.carsN & bit) return &ColourRed;
  return &InterfaceColours.TextUnselected;
}

// The room above the list takes space from it. With rows of 0.045, mode 1 ends at 0.15 + 0.045 +
// 10 * 0.045 = 0.645 and mode 3 at -0.15 + 0.045 + 16 * 0.045 = 0.615.
int ListRows() { return MeetingRoomMode == 1 ? 10 : MeetingRoomMode == 3 ? 16 : 20; }

// Columns of the list.
const float X_NUMBER = -0.99f, X_VERSION = -0.93f, X_NAME = -0.86f, X_TAG = -0.50f, X_PING = -0.40f,
            X_TRACK = -0.30f, X_INFO = 0.02f, X_ASK = 0.14f, X_CONNS = 0.18f, X_CARS = 0.28f, X_END = 0.94f;

void Label(Page* owner, float x1, float y, float x2, float h, const char* text, const Colour* colour) {
  AddButton(owner, x1, y, x2, y + h, 0, text, 0, 0, BT_LABEL, colour ? colour : &InterfaceColours.TextUnselected,
            nullptr);
}

void DrawList(LobbyScreen* s, float top) {
  const float h = 0.045f;
  const Colour* grey = &InterfaceColours.TextUnselected;
  float y = top;
  Label(nullptr, X_VERSION, y, X_NAME, h, "V", grey);
  Label(nullptr, X_NAME, y, X_TAG, h, Texts[TX_3A_GLC_NAME], grey);
  Label(nullptr, X_PING, y, X_TRACK, h, Texts[TX_3A_GLC_PING], grey);
  Label(nullptr, X_TRACK, y, X_INFO, h, Texts[TX_3A_GLC_TRAK], grey);
  Label(nullptr, X_INFO, y, X_ASK, h, Texts[TX_3A_GLC_INFO], grey);
  Label(nullptr, X_ASK, y, X_CONNS, h, "?", grey);
  Label(nullptr, X_CONNS, y, X_CARS, h, Texts[TX_3A_GLC_CONS], grey);
  float w = (X_END - X_CARS) / NUM_CAR_TYPES;
  for (int i = 0; i < NUM_CAR_TYPES; ++i) {
    int car = CAR_ORDER[i];
    AddButton(s, X_CARS + w * (float)i, y - 2 * h, X_CARS + w * (float)(i + 1), y + h, car, CarCodes[car], 0, 0,
              BT_VERTICAL_CODE, FilterColour(car), CarFilterButton);
  }
  // The presets above the car filters.
  float py = y - 3 * h;
  Label(nullptr, X_CONNS, py, X_CARS, h, Texts[TX_3A_GLC_CARS], grey);
  float pw = (X_END - X_CARS) / 7;
  AddButton(s, X_CARS, py, X_CARS + pw, py + h, 0, "ALL", 0, 0, BT_TEXT, grey, PresetButton);
  for (int p = 0; p < 6; ++p)
    AddButton(s, X_CARS + pw * (float)(p + 1), py, X_CARS + pw * (float)(p + 2), py + h, p + 1, CarPresets[p].label,
              0, 0, BT_TEXT, grey, PresetButton);
  y += h;
  int rows = ListRows();
  int total = ShownHostCount;
  // The upper limit comes first and zero second. With 5 hosts and 20 rows the first gives -15, and
  // the second brings it back to 0.
  if (s->listScroll > total - rows) s->listScroll = total - rows;
  if (s->listScroll < 0) s->listScroll = 0;
  float listTop = y;
  for (int r = 0; r < rows && s->listScroll + r < total; ++r, y += h) {
    int index = s->listScroll + r;
    const HostListEntry& e = ShownHosts[index];
    Label(nullptr, X_NUMBER, y, X_VERSION, h, Keep(s, "%d", index + 1), grey);
    if (e.state != HQ_ANSWERED) {
      // A group of hosts of another version.
      AddButtonInputCodepage(nullptr, X_VERSION, y, X_TAG, y + h, 0, Keep(s, "%.31s", e.name), 0, 0, BT_LABEL,
                             grey, nullptr);
      Label(nullptr, X_TAG, y, X_INFO, h, Texts[TX_3A_WRONGVER], &ColourPaleRed);
      Label(nullptr, X_INFO, y, X_ASK, h, Keep(s, "[%d]", e.port), grey);
      continue;
    }
    Label(nullptr, X_VERSION, y, X_NAME, h, Keep(s, "%.3s", e.version), grey);
    // A name can be clicked once the check is over. Until then answered hosts are still being
    // inserted by ping, and a row could change its host under the pointer.
    AddButtonInputCodepage(s->state == 7 ? s : nullptr, X_NAME, y, X_TAG, y + h, index, Keep(s, "%.31s", e.name), 0,
                           0, s->state == 7 ? BT_TEXT : BT_LABEL, &InterfaceColours.TextString,
                           s->state == 7 ? JoinButton : nullptr);
    if (e.masterFlags & HOST_PRIVATE)
      Label(nullptr, X_TAG, y, X_PING, h, "private", &ColourPaleOrange);
    else if (e.masterFlags & HOST_MODIFIED)
      Label(nullptr, X_TAG, y, X_PING, h, "modified", &ColourPaleOrange);
    Label(nullptr, X_PING, y, X_TRACK, h, Keep(s, "%d ms", e.ping), grey);
    Label(nullptr, X_TRACK, y, X_INFO, h, Keep(s, "%.23s", e.track), grey);
    // Five letters at most, so the terminator from the initialisation remains: options 0x1 and 0x4
    // together show "VQ".
    char letters[8] = {};
    int n = 0;
    const struct {
      int bit;
      char letter;
    } options[] = {{0x1, 'V'}, {0x2, 'S'}, {0x4, 'Q'}, {0x20, 'M'}, {0x40, 'P'}};
    for (const auto& o : options)
      if (e.options & o.bit) letters[n++] = o.letter;
    Label(nullptr, X_INFO, y, X_ASK, h, Keep(s, "%s", letters), grey);
    AddButton(s, X_ASK, y, X_CONNS, y + h, index, "?", 0, 0, BT_TEXT, grey, AskButton);
    Label(nullptr, X_CONNS, y, X_CARS, h, Keep(s, "%d/%d", e.players, e.maximum), grey);
    AddButton(nullptr, X_CARS, y, X_END, y + h, 0, (unsigned)e.cars, 0, 2, BT_CAR_SET, grey, nullptr);
  }
  if (total > rows) ScrollBar(s, X_NUMBER, X_END + 0.01f, listTop, X_END + 0.04f, listTop + h * (float)rows,
                              &s->listScroll, rows, total);
}

void DrawRoom(LobbyScreen* s, float top, float bottom) {
  const float h = 0.045f;
  DrawChatAndUsers(s, &s->chatList, MeetingRoomMode, -0.99f, top, 0.98f, bottom - h * 1.5f, UserButton);
  float y = bottom - h * 1.4f;
  // The caret and the bright colour appear only while a line could be sent.
  AddButtonInputCodepage(nullptr, -0.99f, y, 0.40f, y + h, 0, s->chat.Text, LobbyCanChat() ? s->chat.Cursor : CARET_NONE, 0, BT_LABEL_CARET,
                         LobbyCanChat() ? &InterfaceColours.TextString : &InterfaceColours.TextUnavailable, nullptr);
  const Colour* unselected = &InterfaceColours.TextUnselected;
  AddButton(s, 0.44f, y, 0.60f, y + h, 0, Texts[TX_3B_MR_LEAVE], 0, 0, BT_TEXT, unselected, LeaveButton);
  AddButton(s, 0.62f, y, 0.78f, y + h, 0, Texts[TX_3B_MR_FINDB], 0, 0, BT_TEXT, unselected, FindButton);
  AddButton(s, 0.80f, y, 0.98f, y + h, 0, Texts[TX_3B_MR_SOUND], 0, 0, BT_TEXT, unselected, SoundButton);
}

void DrawScreen(LobbyScreen* s) {
  // Gives back the texts kept for the previous frame; pointers returned by Keep before this are no
  // longer good.
  s->textsUsed = 0;
  const float h = 0.045f;
  const Colour* grey = &InterfaceColours.TextUnselected;
  float listTop = -0.62f;
  if (InRoom()) {
    float bottom = MeetingRoomMode == 3 ? -0.35f : -0.05f;
    DrawRoom(s, -0.95f, bottom);
    listTop = bottom + 0.2f;
  } else {
    ScreenTitle(Texts[TX_3A_TIT_LIST], 0, 1.0f, 0);
    // From state 4 on the master has answered. The user count starts at -1, and the button leaves
    // it out until a number has arrived.
    if (s->state >= 4) {
      const char* room =
          s->roomUsers >= 0 ? Keep(s, "%s (%d)", Texts[TX_3B_MEETROOM], s->roomUsers) : Texts[TX_3B_MEETROOM];
      AddButton(s, 0.50f, -0.90f, 0.85f, -0.90f + h, 0, room, 0, 0, BT_TEXT, grey, RoomButton);
      AddButton(s, 0.86f, -0.90f, 0.92f, -0.90f + h, room, 0, "meet_room", 0, BT_HELP, grey, HelpButtonCallback);
    }
  }
  float statusY = listTop - 0.22f;
  Label(nullptr, -0.99f, statusY, 0.26f, h, s->statusLine, &InterfaceColours.TitleGrey);
  if (s->secondLine[0]) Label(nullptr, -0.99f, statusY + h, 0.26f, h, s->secondLine, grey);
  // The refresh button and the filters take the place of the second status line, which StatusLines
  // leaves empty in this state.
  if (s->state == 7) {
    // Lit when the filter has been loosened: the master was given the stricter filter, so hosts
    // may be missing until the list is fetched again.
    const Colour* lit = HostFilterLoosened() ? &ColourYellow : grey;
    float fy = statusY + h;
    AddButton(s, -0.99f, fy, -0.80f, fy + h, 0, "refresh", 0, 0, BT_TEXT, lit, RefreshButton);
    // Toggles show their name either way (lit when set): both texts the same.
    static const char* const* const texts[4][2] = {{&Texts[TX_3B_SR_PRIVT], &Texts[TX_3B_SR_PRIVT]},
                                                   {&Texts[TX_3B_MR_PUBLC], &Texts[TX_3B_MR_PUBLC]},
                                                   {&Texts[TX_3B_MR_EMPTY], &Texts[TX_3B_MR_EMPTY]},
                                                   {&Texts[TX_3B_MR_FULLH], &Texts[TX_3B_MR_FULLH]}};
    for (int k = 0; k < 4; ++k) {
      // The four hide flags are consecutive bits starting at HIDE_PRIVATE, so the rows of texts
      // must stay in bit order.
      int bit = HIDE_PRIVATE << k;
      AddButton(s, -0.78f + 0.16f * (float)k, fy, -0.63f + 0.16f * (float)k, fy + h, &Config.searchFlags, texts[k],
                bit, (void*)SearchFlagButton, BT_TOGGLE,
                (Config.searchFlags & bit) ? &ColourRed : grey, ToggleBitCallback);
    }
  }
  if (s->state >= 5) DrawList(s, listTop);
  BackButton(s, 0, CloseButton, nullptr);
}

// States without a case keep the line of the state before.
void StatusLines(LobbyScreen* s) {
  s->secondLine[0] = 0;
  switch (s->state) {
    case 0:
    case 1:
      snprintf(s->statusLine, sizeof s->statusLine, "%s", Texts[TX_3A_CONNMAST]);
      break;
    case 2:
    case 3:
      snprintf(s->statusLine, sizeof s->statusLine, "%s",
               InRoom() ? Texts[TX_3A_WAITMREP] : Texts[TX_3A_WAITLIST]);
      break;
    case 5:
      snprintf(s->statusLine, sizeof s->statusLine, Texts[TX_3A_LISTSTAT],
               s->waiting ? Texts[TX_3A_WAITINGW] : Texts[TX_3A_CHECKING],
               s->nextHost < s->hostTotal ? s->nextHost + 1 : s->hostTotal,
               s->hostTotal, HostsCanJoin, HostsNoReply, HostsWrongVersion);
      snprintf(s->secondLine, sizeof s->secondLine, "%s",
               s->stopRequest ? Texts[TX_3A_SPCTOSTP] : Texts[TX_3A_STOPHOST]);
      break;
    case 7:
      snprintf(s->statusLine, sizeof s->statusLine, Texts[TX_3A_END_STAT],
               HostsCanJoin, HostsNoReply, HostsWrongVersion, HostsCanJoin > 0 ? Texts[TX_3A_CLIKJOIN] : "");
      break;
    default:
      break;
  }
}

// ---- states

void EnterList(LobbyScreen* s) {
  s->state = 7;
  // Runs once for each list fetched through state 0, which clears the flag. A list that already
  // existed when the page opened starts with it set.
  if (!s->slotsClosed) {
    CloseQuerySlots(s);
    s->slotsClosed = 1;
    FilterHostList();
  }
}

// Does one step of the current state and returns, so the menu keeps running while the network
// works. Failures go through Fail and are acted on by the caller.
void Advance(LobbyScreen* s) {
  switch (s->state) {
    case 0: {
      // The room mode is carried across Init, because the request that follows depends on it.
      int mode = MeetingRoomMode;
      if (!Init(0, s)) {
        s->closeRequest = 1;
        return;
      }
      MeetingRoomMode = mode;
      s->slotsClosed = 0;
      if (!StartListThread()) {
        Fail(s, Texts[TX_3A_ERRMTHRD]);
        return;
      }
      s->state = 1;
      return;
    }
    case 1:
      // The connecting thread is polled, never waited for.
      if (!MasterThreadDone) return;
      EndMasterThread();
      if (!MasterConnected) {
        ReportMasterError(s);
        Fail(s, nullptr);
        return;
      }
      Wait(s, 2);
      return;
    case 2:
    case 3: {
      int before = s->state;
      if (!ReceiveFromMaster(LobbyMasterPacket)) {
        // A failed receive is an error of its own only if no packet in the same call moved the
        // state or reported a failure.
        if (!s->pendingClose && s->state == before) Fail(s, "Error while waiting for reply");
        return;
      }
      if (s->pendingClose) return;
      if (s->requestNext) {
        s->requestNext = 0;
        if (!SendMasterRequest(MR_HOST_LIST)) {
          ReportMasterError(s);
          Fail(s, nullptr);
          return;
        }
      }
      if (s->state != before) s->waitStart = s->frameTime;
      if (s->state == before && s->frameTime - s->waitStart >= LOBBY_MASTER_WAIT_MS)
        Fail(s, Texts[TX_3A_MNOREPLY]);
      return;
    }
    case 4:
      // Outside a room the master is no longer needed once the list is complete. In a room the
      // link stays open for the chat while the hosts are checked.
      if (!InRoom()) ResetMasterLink();
      MakeHostList(s->hostTotal);
      s->nextHost = 0;
      s->stopRequest = 0;
      for (LobbyQuerySlot& q : s->slots) q = LobbyQuerySlot{};
      Wait(s, 5);
      return;
    case 5:
      CheckHosts();
      if (s->state == 7) EnterList(s);
      return;
    case 6:
      if (!InRoom()) ResetMasterLink();
      MakeHostList(0);
      EnterList(s);
      return;
    case 7:
      if (!s->slotsClosed) EnterList(s);
      return;
    case 8: {
      // The state goes back to 7 before the join, so the page is usable again if the player
      // returns from the join screen.
      s->state = 7;
      int row = s->joinIndex;
      ResetMasterLink();
      JoinListedHost(row);
      return;
    }
    default:
      return;
  }
}

// The room's listing asked for while the list is shown.
void ServeUserListRequest(LobbyScreen* s) {
  // The request counts up: 1 asks for a link, 2 waits for the connecting thread, 3 waits for the
  // user list, and the reply sets it back to 0. LobbyKey swallows the keys meanwhile.
  if (s->userListRequest == 1) {
    int mode = MeetingRoomMode;
    if (!Init(0, s)) {
      s->closeRequest = 1;
      return;
    }
    MeetingRoomMode = mode;
    if (!StartListThread()) {
      Fail(s, Texts[TX_3A_ERRMTHRD]);
      return;
    }
    s->userListRequest = 2;
    return;
  }
  if (s->userListRequest == 2 && MasterThreadDone) {
    int mode = MeetingRoomMode;
    EndMasterThread();
    if (!MasterConnected) {
      ReportMasterError(s);
      Fail(s, nullptr);
      return;
    }
    MeetingRoomMode = mode;
    s->userListRequest = 3;
    s->waitStart = s->frameTime;
  }
}

// Master traffic outside the list states: the room's chat and lists.
void ReceiveRoom(LobbyScreen* s) {
  // States 2 and 3 read the link in Advance, and requests 1 and 2 have no finished link yet, so
  // the link has one reader in a frame.
  if (s->state == 2 || s->state == 3 || !MasterConnected) return;
  if (s->userListRequest != 0 && s->userListRequest != 3) return;
  if (!ReceiveFromMaster(LobbyMasterPacket)) {
    // Without a request waiting, a failed receive here does not close the page: the list can still
    // be used without the room.
    if (!s->pendingClose && s->userListRequest) Fail(s, "Error while waiting for reply");
    return;
  }
  if (s->userListRequest == 3 && s->frameTime - s->waitStart >= LOBBY_MASTER_WAIT_MS)
    Fail(s, Texts[TX_3A_MNOREPLY]);
}

void TearDown(LobbyScreen* s) {
  // Queries and the master thread end first, and the host array goes after them. After a
  // successful join closeQuietly is set, and the network and the multiplayer state are left to the
  // session now using them.
  CloseQuerySlots(s);
  EndMasterThread();
  if (!s->closeQuietly) {
    ShutdownNetwork();
    MeetingRoomMode = 0;
    ResetMultiplayerState(1, 0);
  }
  FreeLobbyHosts();
  PopupOpen = 0;
  SaveUserNames();
  s->tornDown = 1;
}

}  // namespace

Page* OpenLobbyScreen(Page* owner) {
  LobbyScreen* s = new LobbyScreen();
  // The chat line takes typed characters. The multiplayer screens' picture
  // stands behind it: the list's labels are drawn without boxes.
  s->Init(owner, LobbyFrame, LobbyKey, "multi", 0);
  CurrentLobby = s;
  s->frameTime = s->waitStart = TotalTimeMs;
  s->roomUsers = -1;
  // Set back by one interval so that the first chat line can go at once. The unsigned difference
  // comes out right even when the clock is smaller than the interval.
  s->lastChatSend = TotalTimeMs - LOBBY_CHAT_INTERVAL_MS;
  s->chat.Reset(TEXT_ENTRY_BYTES, nullptr, 0, TEXT_ENTRY_PLAIN);
  ClearChatAndUsers(&s->chatList);
  // A list from an earlier visit is shown again without asking the master.
  s->state = HostListExists() ? 7 : 0;
  s->slotsClosed = 1;
  if (s->state == 7) FilterHostList();
  LoadUserNames();
  SetInputFocus(s);
  return s;
}

Page* LobbyFrame(Page* page) {
  LobbyScreen* s = (LobbyScreen*)page;
  // The page is deleted here, one frame or more after Close, and CurrentLobby is cleared with it
  // so that late packets find no page.
  if (!s->IsOpen) {
    if (!s->tornDown) TearDown(s);
    if (CurrentLobby == s) CurrentLobby = nullptr;
    delete s;
    return nullptr;
  }
  s->frameTime = TotalTimeMs;
  if (s->closeRequest) {
    if (!s->tornDown) TearDown(s);
    s->StepChild();
    // The page stays until its child, which may be the popup with the reason, has been closed.
    if (!s->Child) s->Close();
    return s;
  }
  s->StepChild();
  if (MultiplayerActive && !s->Child) {
    // A join through the child page succeeded: the session goes on.
    s->closeQuietly = 1;
    s->closeRequest = 1;
    TearDown(s);
    s->Close();
    return s;
  }
  if (s->Child) return s;
  PopupOpen = 1;
  if (s->resetLink) {
    s->resetLink = 0;
    ResetMasterLink();
  }
  ServeUserListRequest(s);
  // Repeated after each stage: a popup becomes the child, or a close is requested, and the later
  // stages must not run after either.
  ApplyFailure(s);
  if (s->closeRequest || s->Child) return s;
  Advance(s);
  ApplyFailure(s);
  if (s->closeRequest || s->Child) return s;
  ReceiveRoom(s);
  ApplyFailure(s);
  if (s->closeRequest || s->Child) return s;
  if (InRoom() && MasterConnected && s->frameTime - s->lastChatSend >= LOBBY_KEEPALIVE_MS) {
    const uint8_t keepAlive[4] = {11, 0, 0, 0};
    SendToMaster(keepAlive, 4);
    // Set back by the chat interval, so a keep-alive does not hold up the player's next line.
    s->lastChatSend = s->frameTime - LOBBY_CHAT_INTERVAL_MS;
  }
  // Shorter frames while hosts are checked: replies are read once a frame, so the frame's length
  // adds to the measured ping.
  MenuFrameTime = s->state == 5 ? 10 : 25;
  StatusLines(s);
  if (!SkipDrawing) DrawScreen(s);
  return s;
}

// Kind 1 carries a key code, and each such key counts as used, even when it does nothing.
int LobbyKey(Page* page, int kind, void* data) {
  LobbyScreen* s = (LobbyScreen*)page;
  if (kind != 1 || !data) return Page::DefaultKey(page, kind, data);
  if (s->userListRequest) return 1;
  int code = *(const int32_t*)data;
  bool chatting = LobbyCanChat();
  switch (code) {
    case 13:
      if (chatting) SendLobbyChat();
      return 1;
    case 27:
      // Escape undoes one thing at a time: it empties the chat line, else stops a running check,
      // else closes the finished list. In the other states it has no effect.
      if (s->chat.Text[0]) {
        s->chat.Reset(TEXT_ENTRY_BYTES, nullptr, 0, TEXT_ENTRY_PLAIN);
      } else if (s->state == 5) {
        s->stopRequest = 1;
      } else if (s->state == 7) {
        s->closeRequest = 1;
      }
      return 1;
    case ' ':
      // A space belongs to the chat once a text has been begun. On an empty line it stops the
      // check instead, so a line cannot start with a space.
      if (s->chat.Text[0] && chatting) {
        s->chat.Key(' ');
      } else if (s->state == 5) {
        s->stopRequest = 1;
      }
      return 1;
    default:
      break;
  }
  // H is a letter while chatting, so it toggles the history only when no chat is possible.
  if ((code == 'h' || code == 'H') && !chatting) {
    MessageHistoryShown = !MessageHistoryShown;
    return 1;
  }
  if (chatting) {
    s->chat.Key(code);
    return 1;
  }
  return 1;
}
