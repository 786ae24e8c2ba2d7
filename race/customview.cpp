#include "race/customview.h"

// The custom view record comes with the custom view files; until then there
// is nothing to reset.
void SetCustomViewDefaults() {}
