// The connection list: one entry per player machine of the session, entry 0
// the host. Every machine keeps the same list in the same order; each entry
// holds the ring buffer of the bundles received from that machine.
#pragma once
#include <cstdint>

const int MAX_CONNECTIONS = 24;
const int RING_BUFFER_BYTES = 8192;

struct GameConnection {
  uint8_t id;             // connection id (UCID), 1-255
  uint8_t kick;           // set to make the connection go
  uint8_t leaving;        // nothing more is sent to it or taken from it
  uint8_t NumToFoward;    // how many peers, in table order, the host forwards its bundles to
  int32_t voteKind;       // 0 none, 1 end race, 2 restart, 3 qualify
  int32_t voteTime;       // when its vote is shown
  int32_t lag;
  uint8_t reportedLag;    // packet 13
  uint8_t syncReplyPending;
  uint8_t remove;         // set by packet 63: the frame step removes it
  uint8_t kickBanVoteCast;
  uint8_t setupSent;
  uint8_t lobbyReady;
  uint8_t trackLoaded;
  uint8_t voteProtected;  // admitted with the administrator password
  int32_t frameCount;     // frame number of the next entry written into the ring
  int32_t readPosition;   // 0..RING_BUFFER_BYTES-1
  int32_t writePosition;
  char name[24];          // player name, then the number plate: copied as 32 bytes
  char plate[8];
  char lastCarSkin[20];   // the last skins queried from the master server for it
  char lastHelmetSkin[20];
  const char* controlTag;
  int16_t lateness;       // this machine's MultiplayerTime minus the stamp of its last bundle
  int16_t peerLateness;   // the timing word of its last bundle
  int16_t firstStamp;
  uint8_t synchronised;
  uint8_t resyncCount;
  uint32_t userId;
  uint32_t nextStatsTime;
  uint32_t lastSkinReportTime;
  char userName[24];
  uint8_t ring[RING_BUFFER_BYTES];  // entries [length][bytes]; length 0 is an empty frame

  // A race vote of this connection, shown for 2000 frames.
  void SetVote(int kind);
};

extern GameConnection GameConnections[MAX_CONNECTIONS];

// Index 1 or higher of the guest connection with that id; 0 when none.
int ConnectionIndexById(int id);
// The guest connection with that id, or null.
GameConnection* GuestConnectionById(int id);
// Any connection with that id, the host's included, or null.
GameConnection* ConnectionById(int id);
// The index of a connection record of the table, or -1.
int ConnectionIndexOf(const GameConnection* connection);
