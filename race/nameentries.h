// The race view's name entries: the answers of "Name of SPR replay to SAVE",
// "Name of MPR replay to SAVE" and "Name of next lap data file". Each does
// nothing once the race view is gone (the race may end while the entry is
// open).
#pragma once

struct Page;

void SprNameEntered(Page* page, const char* name, int tag);
void MprNameEntered(Page* page, const char* name, int tag);
void LapDataNameEntered(Page* page, const char* name, int tag);
