// The intro screen, the first page of the program.
#pragma once

struct Page;

// Creates the intro page as the root page's child and returns the root page.
Page* OpenIntroScreen();
// Frees the root page and its children (shutdown).
void FreeRootPage(Page* root);
