// The join screen: takes a guest from the choice of a host (by address on
// the local network, or by name or user through the master server) to the
// first synchronised frame of the host's session, one step a frame, each
// step with its progress text and its time limit.
#pragma once
#include <cstdint>

#include "ui/pages.h"

enum JoinKinds { JOIN_SPECIFIC = 0, JOIN_USER_SEARCH = 1, JOIN_RECONNECT = 2 };

// Time limits (ms of TotalTimeMs).
const uint32_t JOIN_MASTER_WAIT_MS = 20000;
const uint32_t JOIN_HOST_STEP_MS = 8000;
const uint32_t JOIN_FIRST_MESSAGES_MS = 20000;
const uint32_t JOIN_ALIVE_PERIOD_MS = 6000;
const uint32_t JOIN_UDP_HELLO_PERIOD_MS = 250;
const uint32_t JOIN_RECONNECT_DELAY_MS = 2000;

struct JoinScreen : Page {
  int state;               // 0 the form .. 21 waiting for the first messages
  int kind;                // JoinKinds
  uint32_t frameTime;      // NowMs of this frame
  uint32_t waitStart;      // when the current wait began
  int waitFromNextFrame;   // the wait begins at the next frame: this one's work may run long
  int slot;                // the connection slot of the connect, -1 none
  int closeRequest;        // the session is torn down on the next frame
  int udpAnswered;         // the host's scrutineering frame came
  uint32_t lastHello;      // the last UDP hello; when reconnecting, the start time
  uint32_t lastAlive;      // the last alive handshake while the track loads
  int announcedPlayers;    // guests announced by the host, plus 1
  int trackConfig, trackReversed, trackWeather;
  char trackName[32];
  char progress[64];
  int pendingFailure;      // 1 back to the form, 2 the session is torn down
  char failureText[128];   // its popup ("" none)
  int tornDown;
};

// The screen, null while none is open.
extern JoinScreen* CurrentJoinScreen;

// The join target: the host's dotted address, its name, the port, and
// whether a host was chosen (from the host list or a user search).
extern char JoinTargetAddress[16];
extern char JoinTargetName[32];
extern char JoinTargetPort[8];
extern int JoinHostChosen;

// Creates the screen for the owner to make its child: with an address the
// target is that host; kind 1 starts the user search at once, kind 2 the
// join 2000 ms later; a join asked for on the command line starts at once.
Page* OpenJoinScreen(Page* owner, const char* address, const char* hostName, const char* port, int kind);
Page* JoinScreenStep(Page* page);
// Escape, Q and X cancel in the form; H toggles the message history.
int JoinKey(Page* page, int kind, void* data);
// 1 joins, 0 cancels.
void JoinButton(Page* page, int a, int code);
// The OK action.
void StartJoin(JoinScreen* screen);
// The yes answer of "Join %s^8 at this host?".
void ConfirmUserHost(Page* page, intptr_t, intptr_t);
// Replies of the master server (index -1) and of the host during the join.
void JoinReply(int index, int length, const uint8_t* bytes);
// The host's start information.
void JoinStartPacket(int connection, int length, const uint8_t* bytes);
// [24, id, 0, 0, own name and plate]: the request to become connection id;
// then position records over TCP unless UDP works.
void SendNameToHost(int connectionId);
// [22, 0, 0, 0]: the next piece of start information, please. 0 when the
// send failed (the popup is shown and the screen closes).
int SendJoinProgress();
