// The lock-step multiplayer frame. Every machine of a session files each
// connection's bundles into that connection's ring buffer at the frames the
// bundle's stamp names, and executes frame n only once every connection has
// an entry for it, connection by connection in index order: so every
// machine applies every game packet at the same frame. Offline the same
// machinery runs with one connection.
#pragma once
#include <cstdint>

// Clock and frame globals; one frame is one 0.01 s physics step.
extern int32_t MultiplayerTime;   // hundredths since InitTime; see UpdateMultiplayerTime
extern int32_t InitTime;          // TotalTimeMs at which the session clock was 0
extern int32_t MultiplayerFrame;  // the next frame to execute
extern int32_t FrameDelay;        // frames a bundle's stamp promises beyond itself (50 in a session)
extern int32_t StepLag;           // 0-100 frames executed behind MultiplayerTime
extern int32_t OwnFramesSent;     // entries filed for this machine's own connection
extern int32_t LastBundleStamp;
extern int32_t RaceStartFrame;    // race times are MultiplayerFrame - RaceStartFrame
extern int32_t StallCount;        // display frames whose step loop stopped short
extern int32_t SessionEndCode;    // 0 running; 1 host lost; 2 restart or host command; others by screens
extern int32_t RejoinRequest;     // the multiplayer menu should join again
extern int32_t RejoinCount;       // automatic rejoins of this join (at most 2)

const int CONNECTION_TIMEOUT_FRAMES = 1600;
const int FASTEST_LAP_DELAY_FRAMES = 400;

// Fatal reasons the host announces with the leave packet.
enum LeaveReasons { LEAVE_KICKED = 0, LEAVE_TIMED_OUT = 1, LEAVE_LOST = 2 };

// The handler of every whole stream frame of a peer; c is the peer's
// connection index.
void FrameReceived(int c, int length, const uint8_t* frame);
// True when every connection that is not leaving has an entry for
// MultiplayerFrame.
bool AllConnectionsPastFrame();
// Executes one frame.
void MultiplayerFrameStep();
// Announces finishes once FrameDelay frames passed the last result frame.
void AnnounceFinishesWhenDue();
// Arms the fastest-lap announcement for a player id.
void ArmFastestLap(int playerId);
void UpdateMultiplayerTime();
// After each completed bundle: time-outs, kicks and failed peers; on the
// host they go from every machine at one frame, on a guest a lost host ends
// the session.
void ConnectionUpkeep();
// Tests (tools/testing/seams): one machine's multiplayer work of a display
// frame without a page, in order: clock, poll, the due bundle, master link,
// positions, the frames due, and the checks. The lobby and the race view do
// this in their own frames.
void MultiplayerLobbyFrame();
// Tests: runs the frames that are due (each with the simulation step, when
// one is given) and counts a stall when it stops short.
void RunDueFrames(void (*simulationStep)());
