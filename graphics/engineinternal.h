// What the render engine's own files share and nothing above them needs.
#pragma once
#include <cstdint>

struct Texture;

// State caches.
int StateCachesReady();
void MarkStateCachesUninitialised();
void ForgetVertexFormat();
uint32_t WantedRenderState(int state);
uint32_t WantedStageState(int stage, int type);
void ResetRenderStateGlobals();

// Batches.
enum { BATCH_NONE = 0, BATCH_SCREEN = 1, BATCH_WORLD = 2 };
extern int CurrentBatch;
void ResetBatchGlobals();

// Textures.
extern Texture* DefaultTexture;
void ResetTextureGlobals();
// Binds the default material's set-up (a scene opens, a material is forgotten).
void SelectMaterialStates(const struct Material* material, int worldFog);

// Parts of the frame clear that the device's life cycle calls.
void CreateBlockSurfs();
void ReleaseBlockSurfs();
