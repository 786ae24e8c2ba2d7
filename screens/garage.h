// The garage: the page where the player looks at the selected car, chooses
// and edits its setup and colours (built-in ones, or the player's own files
// data\settings\<car>_<name>.set and .col), picks a skin and goes on to the
// car selection. Built-in setups and schemes cannot be changed: editing needs
// a personal copy. A changed personal file is saved when the player switches
// to another or leaves; in a session, leaving sends the car and setup.
#pragma once
#include <cstdint>

#include "core/filelist.h"
#include "graphics/carcolours.h"
#include "ui/pages.h"
#include "vehicle/carsetup.h"

class Car;

// At most this many personal setups or colour files of a car.
constexpr int GARAGE_FILE_LIMIT = 256;
// Rows of the setups column before it scrolls.
constexpr int GARAGE_SETUP_ROWS = 16;
constexpr int GARAGE_SCHEME_SWATCHES = 48;

struct GaragePage : Page {
  uint16_t heading, pitch;    // the preview's, 65536 a turn
  char loadedCar[32];         // the car the preview was loaded for
  int rotation;               // 0 stopped, 1 and 2 the two ways
  int setupChanged, setupReload, coloursChanged, coloursReload;
  int pitSettingsChanged;
  int readOnly;
  int driverShown;            // 0 out, 1 in
  int fuelShown;
  int suspensionView;
  int skinCountdown, partsCountdown;   // frames; 0 idle
  int leaving;                // the car went to the host; closes when the slot has none
  FileList setups, colourFiles;        // the car's personal files, newest first
  int setupFirst, colourFirst;         // first visible row of each column
  CarSetup setup;             // being edited
  CarColours colours;
  Car* car;                   // the preview; null when it did not load
  uint8_t pitSnapshot[4];     // the strategy bytes when the page opened
  char setupNames[GARAGE_FILE_LIMIT][17];   // the list's names without the car prefix
  char colourNames[GARAGE_FILE_LIMIT][17];
  char title[40];
  // What the built-in schemes' swatches show: copies, so that a colour
  // pasted onto a swatch never reaches a scheme.
  Colour schemeSwatches[GARAGE_SCHEME_SWATCHES][2];
};

// The garage while it exists.
extern GaragePage* Garage;

// The page as the owner's child; read-only shows the car without changing it.
Page* OpenGarageScreen(Page* owner, int readOnly = 0);
Page* GarageStep(Page* page);
int GarageInput(Page* page, int kind, void* data);

// 1 while the garage page is open.
int GarageOpen();
// Closes the garage page.
void CloseGarage();
// Marks the garage as closed without closing the page (its owner goes).
void GarageMarkClosed();
// Selects a personal colour file by name from outside: saves changed
// colours first and records the choice; 0 when no garage exists.
int GarageSelectColourFile(const char* name);
// The car selection's choice: with the garage as the owner, saves changed
// setup and colours and selects the car.
void GarageSelectCar(Page* owner, const char* name);
// The leave and preview Buttons: 0 leave, 1 the car selection, 2-4 rotation.
void GarageLeave(Page* page, int a, int choice);
// Reloads the preview car's appearance after a display change.
void RebuildGaragePreviewGraphics();

// What the Buttons do, callable on their own.
// Setups: built-in numbers first, then the personal files in list order.
void GarageChooseSetup(GaragePage* g, int index);
void GarageNewSetup(GaragePage* g);                     // asks for the name
void GarageCreateSetup(GaragePage* g, const char* name);   // the name's answer
void GarageDeleteSetup(GaragePage* g);                  // asks first
void GarageDeleteSetupConfirmed(GaragePage* g);
void GarageUndoSetup(GaragePage* g);
// Colours: built-in schemes first, then the personal files.
void GarageChooseColours(GaragePage* g, int index);
void GarageNewColours(GaragePage* g);
void GarageCreateColours(GaragePage* g, const char* name);
void GarageDeleteColours(GaragePage* g);
void GarageDeleteColoursConfirmed(GaragePage* g);
void GarageUndoColours(GaragePage* g);
// An edit of the setup or the colours through the setup pages.
void GarageSetupEdited(Page* page, int a, int b);
void GarageColoursEdited(Page* page, int a, int b);
// Saves a changed personal setup and changed colours ("Saved settings",
// "Saved colours").
void GarageSaveChanges(GaragePage* g);
// The path of a personal file of the selected car: kind "set" or "col".
void GaragePersonalPath(char* out, int size, const char* name, const char* kind);
