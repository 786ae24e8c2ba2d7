// The Tiny Encryption Algorithm on one 8-byte block: 32 rounds, delta
// 0x9E3779B9, the block read as two little-endian words. The keys are made by
// the code that enciphers; nothing here keeps one.
#pragma once
#include <cstdint>

// Input and output may be the same block: the whole input is read first.
void TeaEncrypt(const uint8_t in[8], uint8_t out[8], const uint32_t key[4]);
void TeaDecrypt(const uint8_t in[8], uint8_t out[8], const uint32_t key[4]);
