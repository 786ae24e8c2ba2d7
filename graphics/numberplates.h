// Number-plate slots: each distinct plate text shown by a car takes one slot
// (slot / 4 the plate texture page, slot modulo 4 the row in it), shared by
// reference. The plate textures themselves come with the special textures.
#pragma once

constexpr int NUMBER_PLATE_SLOTS = 32;

// The slot that holds the 8-character text, or a free one taken for it; a
// reference is added. With every slot taken: "GetPlateHandle failed" is
// logged and slot 0 is shared.
int GetPlateHandle(const char* plate);
// Drops one reference; "ReleasePlateHandle failed" when there is none.
void ReleasePlateHandle(int slot);
// Every slot free (tests).
void ResetPlateHandles();
