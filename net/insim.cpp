#include "net/insim.h"

#include "core/messages.h"

char InSimPort[8];
int InSimEnabled = 0;
int InSimClientState = 0;

// The socket comes with the InSim work; until then it never opens.
int InSim::Initialise() { return 0; }
void InSimShutdown() {}
int InSimSend(const uint8_t* bytes, int length) {
  (void)bytes;
  (void)length;
  return 0;
}
// No external controller can connect until the InSim socket exists, so the
// reports have nobody to go to.
void InSimSendLap(const DriverSlot* slot, int lapTime) {
  (void)slot;
  (void)lapTime;
}
void InSimSendSplit(const DriverSlot* slot, int split, int splitTime) {
  (void)slot;
  (void)split;
  (void)splitTime;
}

// No client can connect before the InSim work: there is nobody to tell.
void InSimMultiplayerNotice(int on) { (void)on; }
void InSimConnectionLeft(int index) { (void)index; }
// The "MSS" (a player's line) and "MSO" (any other line) packets come with
// the InSim work; until then no client is ever connected to receive them.
void InSimCopyMessage(const char* line, const char* passed, int sender) {
  (void)line;
  (void)passed;
  (void)sender;
}

void InstallInSimMessageCopy() { MessageCopy = InSimCopyMessage; }

// The car information packets come with the InSim work; until then no
// client ever asks for them.
int InSimCarInfoOn() { return 0; }
void InSimSendPlayerLeft(int playerId) { (void)playerId; }
void InSimSendResult(const RaceResult* result, int place) {
  (void)result;
  (void)place;
}

// No client connects until the InSim work lands: nothing is sent.
void InSimSendRaceStart() {
  if (!InSimCarInfoOn()) return;
}
void InSimSendRaceEnd() {
  if (!InSimCarInfoOn()) return;
}

// No client connects before the InSim work: nobody to tell.
void InSimSendNewPlayer(const DriverSlot* slot) { (void)slot; }
void InSimSendPlayerPits(int playerId) { (void)playerId; }
void InSimSendNewConnection(int index) { (void)index; }
void InSimSendRename(int index) { (void)index; }
void InSimSendClear() {}
void InSimSendVoteNotify(int connection, int kind) {
  (void)connection;
  (void)kind;
}
void InSimSendVoteAction(int kind) { (void)kind; }
void InSimSendVoteCancel() {}
void InSimSendReorder(int count, const uint8_t* playerIds) {
  (void)count;
  (void)playerIds;
}

// The InSim requests come with the InSim work: nothing to poll until then.
void InSimUpdate() {}

ExternalCameraRecord ExternalCameraRequest = {};
