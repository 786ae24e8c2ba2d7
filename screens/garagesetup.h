// The garage's setup pages: nine tabs of slider rows over the setup being
// edited (info and strategy, colours, brakes, suspension, steering, final
// drive, tyres, downforce, passengers). The pages only lay out Buttons that
// edit the records in place; what a change means (rebuilding the car,
// refusing an edit of a built-in setup, saving) is the garage's, which
// passes its handlers in.
#pragma once
#include <cstdint>

class Car;
struct CarColours;
struct CarSetup;
struct Page;
typedef void (*ButtonCallback)(Page* owner, int a, int b);

enum SetupTabs {
  SETUP_TAB_INFO = 0, SETUP_TAB_COLOURS = 1, SETUP_TAB_BRAKES = 2, SETUP_TAB_SUSPENSION = 3,
  SETUP_TAB_STEERING = 4, SETUP_TAB_FINAL_DRIVE = 5, SETUP_TAB_TYRES = 6, SETUP_TAB_DOWNFORCE = 7,
  SETUP_TAB_PASSENGERS = 8, SETUP_TABS = 9
};

// The selected tab; kept between frames and between visits.
extern int SetupTab;
// The speed the downforce tab works its figures out for, m/s.
extern float TestSpeed;

// The garage's answers to the page's Buttons. Each is called as a Button
// callback: (page, a, b); the arrow handlers get the Button's value in b.
struct SetupPageHandlers {
  ButtonCallback slider;          // any setup value changed
  ButtonCallback bodyColour;      // a body colour changed
  ButtonCallback wheelColour;     // a wheel colour changed
  ButtonCallback tyreArrow;       // value 2 x axle (back) or 2 x axle + 1 (on)
  ButtonCallback centreDiffArrow; // value 4 (back) or 5 (on)
  ButtonCallback configArrow;     // value 0 (back) or 1 (on)
  ButtonCallback diffArrow;       // value 2 x axle (back) or 2 x axle + 1 (on)
  ButtonCallback symmetry;        // value 0 symmetric, 1 asymmetric
  ButtonCallback skinName;        // the skin name Button was pressed
  ButtonCallback strategy;        // a pit strategy value changed
  ButtonCallback passenger;       // value 4 x seat + code (0 none, 1 man, 2 woman)
};

// Lays out the tab bar and the selected tab's rows for the car and the
// records being edited. freeLimits widens no range: the garage passes 0.
void BuildSetupScreen(Page* page, const SetupPageHandlers& handlers, CarSetup* setup, CarColours* colours, Car* car,
                      int freeLimits);

// A row of a float value: the label (format with the value shown by display
// kind 0 as it is, 1 radians as degrees, 2 times 0.001), and with the slider
// flag a step back Button, a slider over lowest..highest and a step on
// Button, each moving the value by step.
void FloatSliderRow(Page* page, const char* format, float x1, float x2, float y, float* field, float step,
                    float lowest, float highest, ButtonCallback callback, int displayKind, int withSlider);
// A row of one or two 16-bit values. With the ratio flag the values are
// codes 0..65534 shown as lowest..highest; else they are shown as they are
// and moved within the rounded range. With a second field the label shows
// both; with the pair flag as well, each has its own half of the slider.
void WordSliderRow(Page* page, const char* format, float x1, float x2, float y, uint16_t* field, uint16_t* second,
                   float lowest, float highest, ButtonCallback callback, int ratio, int pair);
// A row of one or two byte values stored within storedLowest..storedHighest
// and shown scaled onto shownLowest..shownHighest.
void ByteSliderRow(Page* page, const char* format, float x1, float x2, float y, uint8_t* field, uint8_t* second,
                   float shownLowest, float shownHighest, int storedLowest, int storedHighest,
                   ButtonCallback callback, int pair);
// The shown value of a byte row (equal stored bounds show shownLowest).
float ByteRowShown(int value, float shownLowest, float shownHighest, int storedLowest, int storedHighest);
// The tab Buttons' callback: the value is the tab.
void SelectSetupTab(Page* page, int a, int value);

// The "[psi]" and "[bar]" Buttons: value 0 psi, 1 bar.
void SetPressureUnit(Page* page, int a, int value);
// The tabs the car shows: 1 when the tab exists for it.
int SetupTabShown(const Car* car, int tab);
