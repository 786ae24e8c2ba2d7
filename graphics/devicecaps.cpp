#include "graphics/devicecaps.h"

#include <cstring>

// The device comes with the render engine; until then there is none to ask.
int GetCardCaps(CardCaps* caps) {
  memset(caps, 0, sizeof *caps);
  return 0;
}
