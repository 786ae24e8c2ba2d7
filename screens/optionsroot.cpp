#include "screens/optionsroot.h"

// The options screen comes with the options work: until then it is never open.
int OptionsTabOpen = 0;
