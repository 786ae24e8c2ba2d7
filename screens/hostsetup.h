#pragma once
// The host's settings screen ("Start New Game"), the option rows it shares
// with the in-session multiplayer panel, and the senders of those rows.
#include <cstdint>

#include "ui/pages.h"

struct HostScreen : Page {
  int state;   // 0 the form, 1 opening the server socket, 2 listing on the master server
  char keptPort[8];   // the last port the field held that a socket can take
};

// The screen, null while none is open.
extern HostScreen* CurrentHostScreen;

// Upload capacity (bytes a second) by connection type; "custom" is the
// entered kilobits a second times 128.
const int HOST_UPLOAD_BYTES[3] = {7168, 16384, 32768};
const int HOST_CUSTOM_MIN_KBITS = 16;
const int HOST_CUSTOM_MAX_KBITS = 2048;
const int HOST_BYTES_PER_CAR_PACKET = 96;

// The bandwidth estimate of the host's settings.
struct HostEstimate {
  int uploadRange;   // 0 in range, -1 a custom upload below 16 kbits, 1 above 2048
  float available;   // bytes a second
  float perCar;      // bytes a second for one car
  float cars;        // cars uploaded
  float required;    // bytes a second
  int ok;            // the required upload fits
};
void EstimateHostBandwidth(HostEstimate* out);

// Creates the screen for the owner to make its child; a host asked for on
// the command line starts at once.
Page* OpenHostScreen(Page* owner);
Page* HostScreenFrame(Page* page);
// Escape, Q and X cancel; H toggles the message history.
int HostScreenKey(Page* page, int kind, void* data);
// 0 cancel, 1 start, 2 ask whether to start beyond the bandwidth.
void HostScreenButton(Page* page, int a, int code);
// The checks of a start; 1 when the host starts (state 1).
int StartHost(HostScreen* screen);

// The rows, from y; each returns the y below it. HostOptionRows sets ok to
// 1 when the estimate fits. In a session the spinners are capped at
// SlotLimit and changes go to the guests.
float HostNameRows(Page* page, float y, float rowHeight);
float HostOptionRows(Page* page, float y, int* ok, int inSession);
float HostFlagAndCarRows(Page* page, float y, float rowHeight, int inSession);
// The spinners' actions (code: which value, b: +1 or -1).
void HostSpinner(Page* page, int code, int step, int inSession);
