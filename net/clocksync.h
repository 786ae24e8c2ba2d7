// Clock adjustment, lag and synchronisation checks between the machines of a
// session.
#pragma once
#include <cstdint>

struct GameConnection;

// Host, before each bundle goes out: the sync request when one is due.
void SyncRequestStep();
// Guest: a bundle of the host arrived; its lateness corrects the clock.
void ClockCorrectionSample(const GameConnection* host);
// No sync check falls into the frames right after a change.
void ArmSyncTimer();
// Host: no sync check for that many frames.
void HoldSyncChecks(int frames);
// After each executed frame: the average lag every 800 frames.
void SendAverageLag();
// Once a display frame: restarts a session whose clocks ran apart.
void EmergencyRestartCheck();
// Forgets the sync record and the clock-correction samples.
void ClearSyncRecord();

// Packet 36 on every machine: build the sync record from the request value
// and reply with packet 47.
void SyncCheck(uint32_t value);
// The host compares a connection's sync reply (packet 47's 24 bytes).
void SyncReplyReceived(int connection, const uint8_t* reply, int length);
