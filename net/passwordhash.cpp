/*
 * Mixes a seed with a password in one SHA-256 pass and keeps 32 bits; seedBytes, held to 0 to 4,
 * says how many low seed bytes count.
 */
#include "net/passwordhash.h"

#include <nettle/sha2.h>

#include <cstring>

uint32_t PasswordHash(uint32_t seed, int seedBytes, const char* password) {
  if (!password || !password[0]) return 0;
  if (seedBytes < 0) seedBytes = 0;
  if (seedBytes > 4) seedBytes = 4;
  // Shifts fix the byte order: seed 0x0102 with two bytes feeds 02, 01.
  uint8_t seedBytesLe[4] = {(uint8_t)seed, (uint8_t)(seed >> 8), (uint8_t)(seed >> 16), (uint8_t)(seed >> 24)};
  sha256_ctx context;
  sha256_init(&context);
  sha256_update(&context, (size_t)seedBytes, seedBytesLe);
  sha256_update(&context, strlen(password), (const uint8_t*)password);
  uint8_t digest[SHA256_DIGEST_SIZE];
  sha256_digest(&context, sizeof digest, digest);
  return (uint32_t)digest[0] | (uint32_t)digest[1] << 8 | (uint32_t)digest[2] << 16 | (uint32_t)digest[3] << 24;
}
