// The synchronisation check: now and then the host asks every machine for a
// fold of its shared state at one frame and compares each reply with its
// own. A machine that drifted is named and leaves the session.
#pragma once
#include <cstdint>

const int SYNC_RECORD_BYTES = 24;       // [47][19 component bytes][main word]
const int SYNC_COMPONENTS = 19;
const int SYNC_HARD_COMPONENTS = 14;    // the rest are results
const int SYNC_INTERVAL_FRAMES = 1200;
const int SYNC_ARM_FRAMES = 200;
const int SYNC_LATE_FRAMES = 2000;
const int SYNC_HOLD_FRAMES = 800;       // no check this long after a connection's removal
const int SYNC_BUNDLE_LIMIT = 64;       // no request into a bundle this full
const int SYNC_MAX_RESYNCS = 4;

// The names of the components, in record order (" COUNT" ... " R4").
extern const char* const SyncComponentNames[SYNC_COMPONENTS];

// This machine's last sync record, and whether it has one.
extern uint8_t SyncRecord[SYNC_RECORD_BYTES];
extern int SyncRecordValid;
// The sync timing of the host.
extern int32_t NextSyncFrame;
extern int32_t LastSyncRequestFrame;
extern int32_t NoSyncCheckBefore;

// No sync check falls into the frames right after a change.
void ArmSyncTimer();
// Host: no sync check before the frames right after the bundle being filled,
// whose packets run only at this machine's next own frame (a change the host
// has sent but not yet run).
void ArmSyncTimerForOwnBundle();
// Host: no sync check for that many frames from now.
void HoldSyncChecks(int frames);
// Host, inside CompleteSend before the bundle goes out: the late replies and
// the sync request when one is due, never while the session admits a guest
// or the track changes.
void SyncRequestStep();
// Forgets the sync record and the sync timing.
void ClearSyncRecord();

// Folds this machine's shared state into a record, the main word started
// from the request value.
void BuildSyncRecord(uint32_t value, uint8_t out[SYNC_RECORD_BYTES]);
// Packet 36 on every machine: builds the sync record and replies with
// packet 47 unless checks are held.
void SyncCheck(uint32_t value);
// Host: a connection's sync reply (packet 47's 24 bytes) at its frame.
void SyncReplyReceived(int connection, const uint8_t* reply, int length);
// The mismatch list of a reply against a record (" PLY WIND", " MAIN"...),
// and whether a hard component differs. Empty when they agree.
void SyncMismatches(const uint8_t* own, const uint8_t* reply, char* out, int size, int* hard);
