// The password hash that host, guest and master server share: the first four
// bytes, little-endian, of SHA-256 over the seed's bytes (little-endian) and
// the password as typed. An empty password hashes to 0.
#pragma once
#include <cstdint>

uint32_t PasswordHash(uint32_t seed, int seedBytes, const char* password);
