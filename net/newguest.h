// A guest joining a running session: the host moves the admitted guest into
// the peer table, tells every machine, answers the guest's requests and ends
// the admission at one frame everywhere (packet 20) or drops the guest
// (packet 33).
#pragma once
#include <cstdint>

#include "net/startinfo.h"

// Moves the admitted joiner into the peer table as the new guest and puts
// packet 32 into the bundle.
void AdmitJoiner(int joinerIndex);
// A frame of the new guest: its peer exists but it is no connection yet.
void NewGuestFrame(int length, const uint8_t* frame);
// Refuses the new guest with known message k (packet 43 to it) and marks
// its peer failed.
void RefuseJoiner(int k);
// Drops the new guest (host): packet 33 into the bundle, its peer closed.
void KillJoiner();
// The peer of the new guest (ConnIndex equal to ConnectionCount), or -1.
int NewGuestPeer();

// Packet 20's own-machine work once the new connection is in the list: the
// host sends the new guest the start time and an empty bundle; a guest sends
// the new connection an empty bundle of its last stamp through the host.
void WelcomeNewConnection(int index);
// Packet 32 on the host in joiner state JS_CONNECTING: the guest list goes
// to the guest being admitted.
void SendGuestList();
