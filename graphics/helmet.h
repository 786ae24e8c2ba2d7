// The helmet model and helmet skins.
#pragma once

void LoadHelmetModel();
void FreeHelmetModel();
