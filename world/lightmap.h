// The world light map: the light-map textures of the current path's light
// map for the selected scheme, or a flat one. Cars and the track surfaces
// draw with it.
#pragma once

class LightMapSet;

// The light map in use, or null.
extern LightMapSet* WorldLightMap;

// An 8 x 8 light map of the view's sun colour halved.
void CreateFlatLightMap();
// Frees the light map's textures and the map.
void DestroyWorldLightMap();
// Drops the light map whose textures a device reset already released.
void ForgetWorldLightMap();
