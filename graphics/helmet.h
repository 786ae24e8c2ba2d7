// The helmet model and helmet skins.
#pragma once

void LoadHelmetModel();
void FreeHelmetModel();
// Drops the helmet meshes without freeing them (a device reset released them).
void ForgetHelmetMeshes();
void RebuildHelmetMeshes();
// Gives every loaded helmet skin the current environment texture.
void UpdateHelmetEnvironment();
