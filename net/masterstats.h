// The race statistics a linked host reports to the master server, one
// "ZTQ" packet each, for the connection whose driver did it. Nothing is sent
// while the link is closed.
#pragma once
#include <cstdint>

// A lap: the driver's user id (0 for an AI driver), the track, its
// configuration (from 1), reversed, the car and the lap time in hundredths.
void ReportLapToMaster(int connIndex, uint32_t userId, int track, int config, int reversed, int car,
                       int hundredths);
// Car travel: the distance (values above 0x800 other than 0xFFFE and 0xFFFF
// become 0xFFFD) and one byte.
void ReportTravelToMaster(int connIndex, int distance, int value);
// A split: the split packet's split byte (type = byte + 10, kept to 13-15).
void ReportSplitToMaster(int connIndex, int split, int hundredths);
void ReportPitEntryToMaster(int connIndex);
void ReportPitExitToMaster(int connIndex, int car);
// A take-over: the new driver's connection and the old one's.
void ReportTakeOverToMaster(int newConnIndex, int oldConnIndex);
// The host asks the master server whether a skin is on the skin server
// ("QKV": the car code or "HEL", "_" and the skin name).
void QuerySkinOnMaster(int connIndex, const char* code, const char* skin);
