// The options screen's root page.
#pragma once

// Not 0 while the options screen shows one of its tabs.
extern int OptionsTabOpen;
