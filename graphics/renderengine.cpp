// The menu background pictures come with the frame-clear work.
#include "graphics/renderengine.h"

void SetBackgroundPicture(const char* name) { (void)name; }
