// The world's light map.
#pragma once

void CreateFlatLightMap();
void DestroyWorldLightMap();
// Drops the light map's textures without freeing them (a device reset released them).
void ForgetWorldLightMap();
