// Race control: the race-control packet (17) of every machine, the race
// votes (end race, restart, qualify) and their countdown, the game pause and
// the end of the race's replay recordings.
//
// Every effect depends only on the packets of the frame and on state that
// every machine shares, so a vote is decided and carried out at the same
// packet frame everywhere; the host's refusals travel as packets.
#pragma once
#include <cstdint>

#include "state/gamestate.h"

struct RaceView;


// Race-control sub-codes (the packet's second byte).
enum RaceControlCodes {
  RC_VOTE_END = 0,
  RC_VOTE_RESTART = 1,
  RC_VOTE_QUALIFY = 2,
  RC_NOTHING = 3,
  RC_PAUSE = 4,
  RC_SLOWER = 5,
  RC_FASTER = 6,
  RC_SPECTATE = 7,
  RC_VOTE_CANCELLED = 8,
  RC_DID_NOT_FINISH = 9,   // a = player id, b = show the message
  RC_CLEAR_LAG = 10,       // a = player id, 0 all
};

// Known messages of a refused restart vote.
constexpr int KNOWN_TOO_EARLY = 51;          // "Too early to restart race"
constexpr int KNOWN_PEOPLE_RACING = 52;      // "Some people are still racing"

// Packet 17 ([17][sub-code][a][b]) at its frame on every machine, from
// `connection`. Sub-codes 4, 5, 6, 8, 9 and 10 are the host's alone (offline
// the only connection's, index 0 too): from any other connection they are
// skipped on every machine alike.
void HandleRaceControl(RaceView* view, int connection, const uint8_t* packet);
// A vote of `kind` (1 end, 2 restart, 3 qualify) from the connection; the
// format names the voter ("%s^8 voted to ...").
void RegisterRaceVote(int connection, int kind, const char* format);
// On the host: 0 when a guest's restart vote may stand, else the known
// message that refuses it (51 too early, 52 people still racing).
int RestartVoteRefusal(int connection);
// Cancels the votes everywhere (17, 8) and tells the guest why (packet 43
// with the known message's English text).
void RefuseRestartVote(int connection, int message);
// Packet 43 of a known message: 43, 0, 0, 0 and its 64-byte English text.
void BuildKnownMessagePacket(uint8_t packet[68], int message);
// Once a packet frame: drops expired votes, decides and carries out.
void CountRaceVotes(RaceView* view);
// A decided race vote counts down to its action.
int RaceVoteCountingDown();
// Stops the race's replay recordings, saving them when the settings ask.
void StopRaceReplays(RaceView* view);
// The replay's time factor halved (not below 0.26) or doubled (not above
// 31.9), then shown as "Time x %.3f", a factor near 1 snapped to 1 first.
void SlowerReplay();
void FasterReplay();
// Cars that still race: on the track, not finished, not in the pits and
// faster than their slow threshold.
int CarsStillRacing();
