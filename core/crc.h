// CRC-32 with the polynomial 0x04C11DB7, most significant bit first, no
// reflection. Packets, replays, files, car data and the multiplayer
// synchronisation checks fold values into it, so every peer must compute
// exactly the same register: the shift-in form below (no leading inversion of
// a zero register, characters of texts sign-extended) is part of the protocol.
#pragma once
#include <cstdint>

extern uint32_t CrcTable[256];
// Fills CrcTable; start-up calls it before any CRC is taken.
void BuildCrcTable();

// The CRC of a block of at least 4 bytes: the first four bytes (big-endian)
// inverted form the register, every further byte is shifted in, the result is
// inverted. Equals CRC-32/BZIP2 of the block followed by four zero bytes.
// A block shorter than 4 bytes is taken as if padded with zero bytes.
uint32_t Crc32(const void* buffer, int n);

// Running CRC: each starts from the register the caller gives and applies no
// inversion.
uint32_t CrcAddByte(uint32_t crc, uint8_t byte);
uint32_t CrcAddWord(uint32_t crc, uint16_t value);    // low byte first
uint32_t CrcAddDword(uint32_t crc, uint32_t value);   // lowest byte first
uint32_t CrcAddBytes(uint32_t crc, const void* buffer, int n);   // n <= 0: unchanged
// Each character is sign-extended before it is ORed in, so a character of
// 128..255 sets the upper 24 bits of the OR before the table step.
uint32_t CrcAddString(uint32_t crc, const char* text);
