#include "ui/popups.h"

int PopupOpen = 0;
