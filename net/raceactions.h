// A player's actions in a multiplayer session, as the screens and keys call
// them: they send packets that every machine applies at one frame, or
// requests the host decides; and the refusals shown while the session
// cannot take them.
#pragma once
#include <cstdint>

struct Page;
struct PlayerInfo;

// The sample every refusal plays.
const int REFUSAL_SAMPLE = 13;

// Set by a restart vote in a layout race: the driver restarts by spectating
// and joining again.
extern int LayoutRestartFlag;

// Refusals: one information line and the refusal sample each. Those with a
// connection only speak for this machine's own connection or -1 (the caller
// itself).
void ShowWaitConnecting();
void RefuseWhileConnecting(const char* action, int connection);
void RefuseWhileTrackChanging(const char* action, int connection);
void RefuseWhileCarOut(const char* action, int connection);
// A player connecting or a track change refuses the action: 1 when refused.
int RefuseIfBusy(const char* action);
void RefuseQualify(const char* reason);

// Asks the host for a driver slot for the local player.
void JoinRace();
void SendJoinRequest();
// The same for an AI driver of this machine (its name field of 32 bytes:
// name and plate, and its figure's skeleton).
void SendAiJoinRequest(const char* nameField, int skeleton);
// Leaves the session: the host is told, and the coming disconnection shows
// no message.
void LeaveRace();
void SendLeavePacket();
// This machine's drivers join the spectators.
void Spectate();
// Race votes: race-control packets 17 with sub-codes 0, 1 and 2.
void VoteEndRace();
void VoteRestart();
void VoteQualify();
// The player options screen changed the local player (old: the player as
// it was before, from PlayerInfo::MakeLocal): sends what changed. 0 when
// the session refused the change (a player connecting, a name in use).
int ApplyPlayerChange(Page* screen, const PlayerInfo& old);
// Host: the starting order of the next race (packet 15).
void SendGridOrder();
// A slot's control-method tag on its connection ("X", "M", "Kn", "Ks", "W").
void SetConnectionControlTag(int slotIndex);
// The short code of a track-change packet's track, as TrackConfigCode makes
// it for the chosen track (at least 16 bytes).
void TrackConfigCodeOf(const uint8_t* trackPacket, char* out);
