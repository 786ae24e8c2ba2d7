// The position packets of the locally driven cars, sent once a frame after
// the race steps.
#pragma once

struct RaceSession;

void SendPositionPackets(RaceSession* session);
