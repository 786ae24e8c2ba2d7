// The frame clear: exactly one clear of the back buffer a frame, of the kind
// the top background mode asks for (black with the menu picture, the view's
// sky colour, or nothing where the page paints its own sky), after an
// optional wait for the card to finish the previous frame ("Lag Prevent").
#pragma once
#include <cstdint>

struct Material;

enum {
  BACKGROUND_MENU = 0,        // black and the menu picture
  BACKGROUND_MENU_PICTURE = 1,
  BACKGROUND_SKY_COLOUR = 4,  // clear to the current view's sky colour
  BACKGROUND_MODE_LIMIT = 15,
};

struct BackgroundModeStackRecord {
  int modes[BACKGROUND_MODE_LIMIT];
  int depth;
};
extern BackgroundModeStackRecord BackgroundModeStack;

// Pushes beyond 15 are ignored; popping an empty stack does nothing; an
// empty stack reads mode 0.
void PushBackgroundMode(int mode);
void PopBackgroundMode();
int TopBackgroundMode();
// Below a top of 1, so the menu picture stays on top; otherwise a plain push or pop.
void PushBackgroundModeBelowTop(int mode);
void PopBackgroundModeBelowTop();

// Set by the car selection screen: the menu picture is not drawn.
extern int MenuPictureHidden;
// The index of the BlockSurf the next sync draws into.
extern int BlockSurfIndex;

// What the sky is drawn from.
struct SkyDescription {
  Material* material;   // the dome's picture, null: untextured in the view's sky colour
  float heading;        // radians
  float radius, height; // metres
  uint32_t clearColour; // packed
};

// What lies behind a screen rectangle while the menus show: the darkest and
// the lightest relative luminance of the menu picture there (black where it
// is not drawn); 0 when that is not known (another background, or the
// picture's shades could not be read). What a page draws over the picture
// is not counted.
int MenuBackdropShades(float x1, float y1, float x2, float y2, float* darkest, float* lightest);

// Marks the frame cleared and, with "Lag Prevent", waits for the card.
void SyncWithGpu();
// The current view's sky colour as a clear colour (black without a view).
uint32_t ViewSkyColour();
void DrawSkyBackground(const SkyDescription& sky);
