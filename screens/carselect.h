// The car selection: a page over the garage that shows the 18 car types as
// a grid of thumbnails with their names. In a session the cars the host
// does not allow are dimmed and refused with a message.
#pragma once
#include <cstdint>

#include "core/cartables.h"
#include "core/filelist.h"
#include "ui/pages.h"

struct Material;

// The car types in the order of the grid's places.
extern const int CarGridOrder[NUM_CAR_TYPES];

struct CarSelectPage : Page {
  FileList list;                     // the 18 display names, car type order
  int first;                         // the first place's entry
  Material* pictures[NUM_CAR_TYPES]; // by car type; null when none loaded
  int places[NUM_CAR_TYPES];         // the entry each place shows
};

Page* OpenCarSelectScreen(Page* owner);
Page* CarSelectStep(Page* page);
int CarSelectInput(Page* page, int kind, void* data);
// The name Buttons: value the car type.
void ChooseCar(Page* page, int a, int type);
void RefuseCar(Page* page, int a, int type);
// The brightness a car's thumbnail is drawn in.
int CarBrightness(int type);
// Half the thumbnails' height for the render size.
float ThumbnailHalfHeight(int width, int height, int wide);
