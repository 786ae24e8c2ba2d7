// The screens' names: what each screen lets the game open, ask and run by
// name through the page framework.
#pragma once

// Registers every screen's names; start-up calls it before the first page
// opens. Calling it again changes nothing.
void RegisterScreens();
