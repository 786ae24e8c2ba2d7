#include "race/telemetry.h"

#include "core/messages.h"

// The telemetry file and its frames come with the telemetry work; until then
// no output can be opened, so no car ever records.
int RafOpen(Car* car) {
  (void)car;
  AddMessage("Output : Could not open file", &ColourPaleRed);
  return 0;
}

void RafWriteFrame(Car* car) { (void)car; }
void RafClose(Car* car) { (void)car; }
