// What tests follow of a running session, without hooks in the program: the
// test programs are linked with the program's own functions wrapped
// (observers.cpp), and each wrapper tells the observer set here before the
// program's function runs. All null at start: the program's functions run
// untold.
#pragma once
#include <cstdint>

// Told of every type-1 packet before it is handled (packet, length,
// sender), as HandleReceivedPacket is given it.
typedef void (*ReceivedPacketHook)(const uint8_t* packet, int length, int sender);
extern ReceivedPacketHook ReceivedPacketObserver;

// Told of every entry with packets that a frame step takes from a
// connection's ring and applies (frame, connection index, bytes), before
// its packets are applied.
typedef void (*ExecutedEntryHook)(int frame, int index, const uint8_t* bytes, int n);
extern ExecutedEntryHook ExecutedEntryObserver;

// Told of every game packet given to SendGamePacket from another part of
// the game (bytes, length), whether or not a session takes it.
typedef void (*SentGamePacketHook)(const uint8_t* bytes, int length);
extern SentGamePacketHook SentGamePacketObserver;

// Told of every start-information record given to MprWritePacket, whether
// or not a recording keeps it.
typedef void (*WrittenRecordHook)(const uint8_t* bytes, int n);
extern WrittenRecordHook MprWrittenObserver;

// Takes the race status line's texts in place of drawing them: the upper
// (lower 0) or lower (1) message with its size, line height and colour.
// Null: the texts are drawn.
typedef void (*StatusTextDrawer)(const char* text, float size, float height, uint32_t colour, int lower);
extern StatusTextDrawer StatusLineDrawer;
