// The way out of the program: the credits page that takes the entry
// screen's place, then the final page of pictures. Any key or a mouse press
// closes each; with "Editor Options" 0x4 the credits close straight to the
// end. Once the final page closes no page is left and the main loop ends.
#pragma once
#include <cstdint>

struct Material;
struct Page;

constexpr int FINAL_PICTURES = 4;
constexpr int SMALL_PICTURE_NAMES = 14;
// "Editor Options": skip the intro and the exit pages.
constexpr int EDITOR_SKIP_INTRO_EXIT = 0x4;

struct FinalPage;

// The pages; each returns itself.
Page* OpenCreditsScreen(Page* owner);
Page* OpenFinalScreen(Page* owner);
// Frees a final page with its pictures.
void FreeFinalScreen(Page* page);

// Four different picture numbers (0 to 13) from RollingRandom, stepping it.
void ChooseFinalPictures(int picture[FINAL_PICTURES]);
// The half-height of the final page's pictures at the render size.
float FinalPictureHalfHeight(int renderWidth, int renderHeight, int wideView);
// The final page's picture materials (tests).
Material* const* FinalPictureMaterials(Page* page);
