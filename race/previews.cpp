#include "race/previews.h"

// The screens come with the front-end work; none is open yet.
void RebuildGaragePreviewGraphics() {}
