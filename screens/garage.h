// The garage screen: what the game packets ask of it.
#pragma once

// 1 while the garage page is open.
int GarageOpen();
// Closes the garage page.
void CloseGarage();
// Marks the garage as closed without closing the page (its owner goes).
void GarageMarkClosed();

struct Page;
// The garage and the track selection as the owner's child; null while
// they do not exist.
Page* OpenGarageScreen(Page* owner);
Page* OpenTrackScreen(Page* owner);
