// The world's light map.
#pragma once

void CreateFlatLightMap();
void DestroyWorldLightMap();
