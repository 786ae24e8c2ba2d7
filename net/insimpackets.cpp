/*
 * Splits a race time in hundredths into minutes, seconds, hundredths and zero: 6543 becomes 1, 5,
 * 43, 0.
 */
#include "net/insimpackets.h"

void InSimPacket::PutRaceTime(uint8_t out[4], int32_t hundredths) {
  if (hundredths < 0) hundredths = 0;
  int32_t minutes = hundredths / 6000;
  out[0] = (uint8_t)(minutes > 255 ? 255 : minutes);
  out[1] = (uint8_t)(hundredths / 100 % 60);
  out[2] = (uint8_t)(hundredths % 100);
  out[3] = 0;
}
