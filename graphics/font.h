// The vector font, its code-page tables and text drawing.
#pragma once

extern int TextCodepage;     // index of the default code-page table
extern int SystemCodepage;   // index of the system's code-page table

// Loads the font (magic "QZCHAR"); 0 when it cannot be opened or is older.
int LoadFont(const char* path);
void FreeFont();
void InitDiscSinCos();
void SelectTranslationCodepage();
// Makes the table of that code-page number the system table (the last match wins).
void SelectSystemCodepage(int codepage);
