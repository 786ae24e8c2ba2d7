// Custom views: each body model's own in-car view settings (what is drawn of
// the own car from the seat, how the dashboard clocks show, the eye's offset
// from the default driver view, the view's turn, and where the mirror view is
// taken from). One global record, loaded from and saved to a small file per
// body model, data\misc\<body code>.cvw.
#pragma once

// Styles: what of the own car the custom in-car view draws.
enum CustomViewStyles {
  CUSTOM_VIEW_NO_DRAW = 0,
  CUSTOM_VIEW_WHEELS = 1,
  CUSTOM_VIEW_EXTERNAL = 2,
  CUSTOM_VIEW_EXTERNAL_2 = 3,
};
// Clocks modes: 0 off, 1 in the cockpit's clock texture, 2 on the screen.
enum CustomViewClocks { CUSTOM_CLOCKS_OFF = 0, CUSTOM_CLOCKS_REAL = 1, CUSTOM_CLOCKS_VIRTUAL = 2 };

struct CustomViewRecord {
  char bodyCode[3];        // empty: no file loaded
  int style;               // CUSTOM_VIEW_...
  int clocks;              // CUSTOM_CLOCKS_...
  float x, y, z;           // eye offsets, metres
  float pitch, rotate;     // radians
  float rotateView, pitchView;   // radians
  float mirrorLateral, mirrorVertical;   // metres
};
extern CustomViewRecord CustomView;

constexpr int CUSTOM_VIEW_VERSION = 3;
extern const char CUSTOM_VIEW_MAGIC[7];   // "ZVRCVW"

// Takes the first two characters as the body code (a shorter text does
// nothing), resets to the defaults and reads the body model's file when there
// is one. A file cut short, a style or clocks mode out of range or a value
// that is not a finite number leaves the whole record at its defaults.
void LoadCustomView(const char* bodyCode);
// Writes the current body code's file (nothing without one), through a
// temporary file that replaces the old one; 1 when written.
int SaveCustomView();
// A body code is set.
int HasCustomView();
// Style 1, clocks on the screen, all offsets and angles 0; the body code stays.
void SetCustomViewDefaults();
// The file of a body code: data\misc\<code>.cvw.
void CustomViewPath(const char code[3], char* out, int size);
