/*
 * Shares the plate slots by counting references in one static table: a text held by a slot in use
 * gets that slot again, and a slot whose count falls to 0 can be taken for another text.
 */
#include "graphics/numberplates.h"

#include <cstring>

#include "core/messages.h"

namespace {
struct PlateSlot {
  char text[8];
  int references;
};
PlateSlot Slots[NUMBER_PLATE_SLOTS];
}  // namespace

int GetPlateHandle(const char* plate) {
  // The zero padding lets memcmp compare all eight bytes; a text of eight characters leaves no
  // terminator.
  char text[8] = {};
  for (int i = 0; i < 8 && plate[i]; ++i) text[i] = plate[i];
  for (int i = 0; i < NUMBER_PLATE_SLOTS; ++i)
    if (Slots[i].references > 0 && memcmp(Slots[i].text, text, 8) == 0) {
      ++Slots[i].references;
      return i;
    }
  for (int i = 0; i < NUMBER_PLATE_SLOTS; ++i)
    if (Slots[i].references == 0) {
      memcpy(Slots[i].text, text, 8);
      Slots[i].references = 1;
      return i;
    }
  AddErrorMessage("GetPlateHandle failed");
  ++Slots[0].references;
  return 0;
}

void ReleasePlateHandle(int slot) {
  if (slot < 0 || slot >= NUMBER_PLATE_SLOTS || Slots[slot].references <= 0) {
    AddErrorMessage("ReleasePlateHandle failed");
    return;
  }
  --Slots[slot].references;
}

void ResetPlateHandles() { memset(Slots, 0, sizeof Slots); }
