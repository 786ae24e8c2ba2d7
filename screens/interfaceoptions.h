// The "Interface" page of the display options: the eleven interface colours
// and the two button opacities, with two sample buttons drawn in them. Its
// labels are fixed English texts.
#pragma once

#include "screens/options.h"

struct InterfaceOptions : OptionPage {};

Page* OpenInterfaceOptions(Page* owner);
