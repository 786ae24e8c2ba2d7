// Popups: the shared message box, yes/no box and text entry. Message-box
// requests come from core/messagebox.h.
#pragma once

#include "core/messagebox.h"

struct Page;

// A modal popup is open.
extern int PopupOpen;
