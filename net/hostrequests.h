// Requests to the host and messages from the host: type-1 packets handled
// at once, outside the frame rhythm. The host decides joins, track changes
// and kick votes; guests take its messages, its start time and its vote
// state.
#pragma once
#include <cstdint>

// The end code of the last system message (packet 43) from the host: it
// chooses what a guest shows when the host is lost.
extern int LastSystemMessageCode;
// The text of the last system message that gave end code 1 (the host's
// word on why it sends this guest away: a kick or a ban), in this machine's
// language; empty when none came.
extern char LastSystemMessageText[64];
// Set when the host that sent such a text closed the session: the words the
// user must read once the session is gone, shown by the multiplayer menu
// and emptied there.
extern char SessionEndNotice[64];

// One type-1 packet; on the host the sender is the guest's connection index
// (0 for the host's own), on a guest the connection it came from. A packet
// from a sender that may not send it, or shorter than its size, is ignored.
void HandleReceivedPacket(const uint8_t* packet, int length, int sender);

// Host: a type-1 packet to every live guest (connection 1 and up, not
// leaving, no failed peer).
void SendToLivePeers(const uint8_t* packet, int n);
// Host: a type-1 packet to one connection's peer; 0 when it has none.
int SendToConnectionIndex(int connection, const uint8_t* packet, int n);
// Host: the system message (packet 43) with a text, its end code and its
// translate flag to one connection.
void SendSystemMessage(int connection, const char* text, int endCode, int translate);
// Host: a refusal or answer to a request's sender: shown here for the
// host's own request, else sent back as packet 43.
void ReplyToSender(int sender, const char* text);

// The file of track configurations the host allows guests to choose
// ("tracks.txt" in the working folder; without it every track is allowed).
extern const char* AllowedTracksPath;
// Skin-not-found reports reach one owner at most once per this many ms.
const uint32_t SKIN_REPORT_INTERVAL_MS = 6000;
