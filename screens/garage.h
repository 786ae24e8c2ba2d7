// The garage screen: what the game packets ask of it.
#pragma once

// 1 while the garage page is open.
int GarageOpen();
// Closes the garage page.
void CloseGarage();
// Marks the garage as closed without closing the page (its owner goes).
void GarageMarkClosed();
