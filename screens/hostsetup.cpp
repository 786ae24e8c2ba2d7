/*
 * Runs the screen that sets up a multiplayer host and brings it online. HostScreenFrame drives it
 * by state: 0 shows the form, 1 opens the network, and 2 waits for the master server's answer.
 * StartHost checks the settings and moves to 1; GoOnline marks multiplayer as active and closes
 * the page, after which the next frame runs CloseHostScreen and deletes it. The form edits Config
 * in place, and its row functions take an inSession flag with which car, flag and packet rate
 * changes are also sent out.
 */
#include "screens/hostsetup.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/app.h"
#include "core/cartables.h"
#include "core/config.h"
#include "core/messages.h"
#include "net/statusfile.h"
#include "core/texts.h"
#include "core/window.h"
#include "net/dispatch.h"
#include "net/hostrules.h"
#include "net/masterlink.h"
#include "net/masterreport.h"
#include "net/mpframe.h"
#include "net/packetbundle.h"
#include "net/packets.h"
#include "net/positions.h"
#include "net/session.h"
#include "net/sessionhelpers.h"
#include "net/skindownload.h"
#include "net/transport.h"
#include "platform/files.h"
#include "state/racesettings.h"
#include "screens/setupscreen.h"
#include "ui/buttons.h"
#include "ui/interfacecolours.h"
#include "ui/menutoolkit.h"
#include "ui/popups.h"

HostScreen* CurrentHostScreen = nullptr;

namespace {

// The code travels in a Button value as code x 2, plus 1 for the "+" Button, so it must fit that
// packing.
enum HostSpinners {
  SPIN_MODEM = 0,
  SPIN_GUESTS = 1,
  SPIN_CARS = 2,
  SPIN_PER_GUEST = 3,
  SPIN_PER_HOST = 4,
  SPIN_PACKETS = 5,
};

// The car toggles in the car-set order, rows of 3, 4, 4, 4 and 3.
const int CAR_DISPLAY_ORDER[18] = {8, 0, 1, 2, 3, 4, 5, 6, 9, 10, 7, 12, 13, 11, 14, 15, 16, 17};
// The sizes must add up to the 18 entries of CAR_DISPLAY_ORDER, since one running index walks that
// table across the rows.
const int CAR_ROW_SIZES[5] = {3, 4, 4, 4, 3};

const char* const* const VisibilityTexts[3] = {&Texts[TX_3A_VIS_LOCL], &Texts[TX_3A_VIS_INET],
                                               &Texts[TX_3A_VID_HIDN]};
const char* const* const ModemTexts[4] = {&Texts[TX_3A_MODEM56K], &Texts[TX_3A_M512_128], &Texts[TX_3A_MDM1_256],
                                          &Texts[TX_3A_MDM_CUST]};
const char* const* const NoYesTexts[2] = {&Texts[TX_3A_SMALL_NO], &Texts[TX_3A_SMALLYES]};

// True for the form's dedicated option and equally for a run mode other than the normal one,
// whatever the option says.
bool DedicatedHostRun() { return Config.dedicatedHost || RunMode != RUN_NORMAL; }

int Clamp(int v, int lo, int hi) { return v < lo ? lo : v > hi ? hi : v; }

int GuestLimit(int inSession) { return inSession ? SlotLimit : MaxPlayerCount; }


// Unpacks the value made by SpinnerRow: 5 is code 2 with a step of 1, and 4 is code 2 with a step
// of -1.
void SpinnerPressed(Page* page, int, int value) { HostSpinner(page, value >> 1, (value & 1) ? 1 : -1, 0); }
void SessionSpinnerPressed(Page* page, int, int value) { HostSpinner(page, value >> 1, (value & 1) ? 1 : -1, 1); }

// A row: label, the value, "-" and "+".
void SpinnerRow(Page* page, const char* label, float y, const char* valueText, int code, int inSession,
                const char* helpKey) {
  // The value takes half of the control column, and "-" and "+" a quarter each. The callback
  // itself carries the in-session choice, as the Button value has room only for code and
  // direction.
  const RowLayout& l = *CurrentRowLayout;
  LabelRow(page, label, y, 0, nullptr);
  float w = (l.ControlX2 - l.ControlX1) / 4.0f;
  AddButton(nullptr, l.ControlX1, y, l.ControlX1 + 2 * w, y + l.RowHeight, 0, valueText, 0, 0, BT_LABEL,
            &InterfaceColours.TextUnselected, nullptr);
  ButtonCallback callback = inSession ? SessionSpinnerPressed : SpinnerPressed;
  AddButton(page, l.ControlX1 + 2 * w, y, l.ControlX1 + 3 * w, y + l.RowHeight, code * 2, "-", 0, 0, BT_TEXT,
            &InterfaceColours.TextUnselected, callback);
  AddButton(page, l.ControlX1 + 3 * w, y, l.ControlX2, y + l.RowHeight, code * 2 + 1, "+", 0, 0, BT_TEXT,
            &InterfaceColours.TextUnselected, callback);
  HelpButton(page, label, y, helpKey);
}

// Flips one bit of the allowed cars: car 3 toggles the value 8. The range check also keeps the
// shift count valid.
void CarTogglePressed(Page* page, int, int car) {
  if (car < 0 || car >= AvailableCarCount) return;
  Config.mpRules ^= 1 << car;
}
void SessionCarTogglePressed(Page* page, int a, int car) {
  CarTogglePressed(page, a, car);
  SendAllowedCars();
}
void SessionFlagChanged(Page*, int, int) { SendHostFlags(); }

// Closing: hands the session to the setup screen, or undoes the start.
void CloseHostScreen(HostScreen* s) {
  // MultiplayerActive, set by GoOnline, tells a started host from one backed out of. The allowed
  // cars are set before IsSelectedCarAllowed is asked, and a dedicated host passes 0 for both race
  // object arguments.
  if (MultiplayerActive) {
    SetAllowedCars((uint32_t)Config.mpRules, (uint32_t)Config.mpFlags);
    int notDedicated = !DedicatedHostRun();
    NewRaceObject(IsSelectedCarAllowed() && notDedicated, notDedicated);
    PacketsPerSecond = Config.packsPerSec;
    FrameDelay = 50;
  } else if (RunMode == RUN_HOST_GRAPHICS) {
    RunMode = RUN_NORMAL;
  }
  MasterReportOnly = 0;
  if (CurrentHostScreen == s) CurrentHostScreen = nullptr;
}

// The active flag has to be set before the page closes, because CloseHostScreen uses it to decide
// between handing over and undoing.
void GoOnline(HostScreen* s, int visibility) {
  SysDeleteFile(RACE_CONFIG_PATH);
  SetMultiplayerActive(1);
  SessionOnline = visibility;
  s->Close();
}

// Gives up a start but keeps the screen: link and network go down, and state 0 brings the form
// back.
void ShutAndReturn(HostScreen* s) {
  ResetMasterLink();
  ShutdownNetwork();
  s->state = 0;
}

// Popups only where a screen is shown.
Page* PopupScreen(HostScreen* s) { return RunMode < RUN_HOST_WINDOW ? s : nullptr; }

// The report failed on the way to the server, not by its answer.
bool MasterUnreachable() {
  const int result = MasterReportResult;
  // A master server that was reached and answered nothing in time is a
  // refusal like any other answer.
  return MasterLinkError != ME_NONE || result == MRR_LINK_FAILED;
}

// Sends the confirmed start through code 1, the same path as pressing OK when the bandwidth
// suffices.
void ProceedAnswered(Page* page, intptr_t, intptr_t) { HostScreenButton(page, 0, 1); }

float FlagAndCarRows(Page* page, float y, float h, int inSession);

// The port field writes its buffer when the entry is accepted: a port no
// socket can take (beyond 65535, or not a number) is refused there, not at
// GO by the socket, and the last good one put back.
void RefuseBadPort(HostScreen* s) {
  // A negative number marks an unusable port. Each good one is copied, so keptPort must be no
  // larger than Config.gamePort.
  if (GamePortNumber() >= 0) {
    memcpy(s->keptPort, Config.gamePort, sizeof s->keptPort);
    return;
  }
  static char refused[64];   // the popup keeps a pointer to its second line
  snprintf(refused, sizeof refused, "%s %.8s", Texts[TX_3A_SRVPORTC], Config.gamePort);
  // Restoring the text here also keeps the next frame from refusing the same entry again. The
  // fixed port serves when no good one has been kept yet.
  snprintf(Config.gamePort, sizeof Config.gamePort, "%s", s->keptPort[0] ? s->keptPort : "63392");
  ShowMessageBoxWith(s, KnownMessageText(44), refused);
}

// The port check comes first so that the rows below show the restored text. The flags and cars
// start from the same top as the form, in their own column.
void DrawForm(HostScreen* s) {
  RefuseBadPort(s);
  ScreenTitle(Texts[TX_3A_TIT_STRT], 5, 1.0f, 0);
  float h = CurrentRowLayout->RowHeight;
  const float top = -0.78f;
  float y = top;
  CycleRow(s, Texts[TX_3A_VISIBILC], y, &Config.connToMaster, 3, VisibilityTexts, nullptr, "use_master", 0);
  y = HostNameRows(s, y + h, h);
  TextEditRow(s, Texts[TX_3B_SRV_IP_C], y, Config.gameIp, sizeof Config.gameIp, "game_ip");
  y += h;
  TextEditRow(s, Texts[TX_3A_SRVPORTC], y, Config.gamePort, sizeof Config.gamePort, "game_port");
  y += h;
  int ok = 0;
  y = HostOptionRows(s, y, &ok, 0);
  ToggleRow(s, Texts[TX_3A_DEDI_OPT], y, &Config.dedicatedHost, 1, NoYesTexts, nullptr, "ded_host");
  HostFlagAndCarRows(s, top, h, 0);
  // Code 2 asks for confirmation first. It is used when the estimate exceeds the upload and also
  // when the custom upload is out of range.
  OkButton(s, ok ? 1 : 2, HostScreenButton, nullptr);
  BackButton(s, 0, HostScreenButton, nullptr);
}

}  // namespace

// Estimates the upload needed to pass every car on to the guests who need it. Callers must look at
// uploadRange first: when it isn't 0, the function returns early with the figures and ok still
// zero.
void EstimateHostBandwidth(HostEstimate* e) {
  memset(e, 0, sizeof *e);
  int modem = Clamp(Config.modemType, 0, 3);
  if (modem < 3) {
    e->available = (float)HOST_UPLOAD_BYTES[modem];
  } else {
    // One byte longer than the field and zeroed, so strtol finds an end even if the field is
    // completely filled.
    char text[sizeof Config.uploadBandwidth + 1] = {};
    memcpy(text, Config.uploadBandwidth, sizeof Config.uploadBandwidth);
    long kbits = strtol(text, nullptr, 10);
    if (kbits < HOST_CUSTOM_MIN_KBITS) e->uploadRange = -1;
    if (kbits > HOST_CUSTOM_MAX_KBITS) e->uploadRange = 1;
    if (e->uploadRange) return;
    // A kilobit counts as 1024 bits, or 128 bytes: 512 gives 65536.
    e->available = (float)(kbits * 128);
  }
  float p = (float)Config.packsPerSec;
  float g = (float)Config.maxConns;
  float x = (float)Config.carsInRace;
  float hostCars = DedicatedHostRun() ? 0.0f : (float)Config.carsPerHost;
  float c = (float)Config.carsPerGuest;
  e->perCar = HOST_BYTES_PER_CAR_PACKET * p;
  // All cars wanted, with one connection being the host's own, limited to the cars allowed in a
  // race.
  float y = hostCars + (g - 1) * c;
  if (y > x) y = x;
  float m = x < hostCars ? x : hostCars;
  // Host cars go to each of the g - 1 guests, but a guest's car goes only to the other g - 2. With
  // 12 connections, 20 cars at most, 1 host car and 2 per guest, 23 is cut to 20, giving 1 x 11 +
  // 19 x 10 = 201.
  e->cars = m * (g - 1) + (y - m) * (g - 2);
  e->required = e->cars * e->perCar;
  e->ok = e->available >= e->required;
}

float HostNameRows(Page* page, float y, float h) {
  TextEditRow(page, Texts[TX_3A_GMNAME_C], y, Config.gameName, sizeof Config.gameName, "game_nm");
  y += h;
  PasswordRow(page, Texts[TX_3A_GMPASS_C], y, Config.gamePass, sizeof Config.gamePass, "game_pw");
  y += h;
  PasswordRow(page, Texts[TX_3B_ADMINP_C], y, Config.gameAdmin, sizeof Config.gameAdmin, "admin_pass");
  return y + h;
}

// Returns the y below its last line, which varies with the custom upload row and the range error.
// ok may be null.
float HostOptionRows(Page* page, float y, int* ok, int inSession) {
  float h = CurrentRowLayout->RowHeight;
  // Static, so the texts outlive the call for Buttons that keep the pointer.
  static char values[6][16];
  // Clamped before it serves as an index into ModemTexts.
  Config.modemType = Clamp(Config.modemType, 0, 3);
  snprintf(values[0], sizeof values[0], "%s", *ModemTexts[Config.modemType]);
  SpinnerRow(page, Texts[TX_3A_INETCONC], y, values[0], SPIN_MODEM, inSession, "modem_type");
  y += h;
  if (Config.modemType == 3) {
    TextEditRow(page, Texts[TX_3A_MAXUPL_C], y, Config.uploadBandwidth, sizeof Config.uploadBandwidth, "upload_bw");
    y += h;
  }
  // The host takes one connection itself, so 12 connections show as 11 guests.
  snprintf(values[1], sizeof values[1], "%d", Config.maxConns - 1);
  SpinnerRow(page, Texts[TX_3A_MAXGST_C], y, values[1], SPIN_GUESTS, inSession, "max_guests");
  y += h;
  snprintf(values[2], sizeof values[2], "%d", Config.carsInRace);
  SpinnerRow(page, Texts[TX_3A_MAXRARAC], y, values[2], SPIN_CARS, inSession, "max_cars");
  y += h;
  snprintf(values[3], sizeof values[3], "%d", Config.carsPerGuest);
  SpinnerRow(page, Texts[TX_3A_MAXRAGST], y, values[3], SPIN_PER_GUEST, inSession, "guest_cars");
  y += h;
  // The label takes the spinner's row, so the rows below don't move when the dedicated option
  // changes.
  if (DedicatedHostRun()) {
    LabelRow(page, Texts[TX_3A_DEDINOHC], y, 0, nullptr);
  } else {
    snprintf(values[4], sizeof values[4], "%d", Config.carsPerHost);
    SpinnerRow(page, Texts[TX_3A_MAXRAHST], y, values[4], SPIN_PER_HOST, inSession, "host_cars");
  }
  y += h;
  snprintf(values[5], sizeof values[5], "%d", Config.packsPerSec);
  SpinnerRow(page, Texts[TX_3A_SMOTHPPS], y, values[5], SPIN_PACKETS, inSession, "max_packs");
  y += h;

  HostEstimate e;
  EstimateHostBandwidth(&e);
  static char lines[4][48];
  const RowLayout& l = *CurrentRowLayout;
  // Captures y by reference: each call also moves down a row.
  auto line = [&](const char* text, const Colour* colour) {
    AddButton(nullptr, l.LabelX1, y, l.ControlX2, y + h, 0, text, 0, 0, BT_LABEL, colour, nullptr);
    y += h;
  };
  // Without a valid upload there are no figures to show, so a single red line replaces them and ok
  // becomes 0.
  if (e.uploadRange) {
    line(e.uploadRange < 0 ? Texts[TX_3A_UPLMIN16] : Texts[TX_3A_UMAX2048], &InterfaceColours.ButtonRed);
    if (ok) *ok = 0;
    return y;
  }
  // Available and required are divided by 1024 for display, while the figure per car stays in
  // bytes.
  snprintf(lines[0], sizeof lines[0], Texts[TX_3A_UPLAVAIL], e.available / 1024.0f);
  snprintf(lines[1], sizeof lines[1], Texts[TX_3A_UPLPRCAR], e.perCar);
  snprintf(lines[2], sizeof lines[2], Texts[TX_3A_UPLCARNM], e.cars);
  snprintf(lines[3], sizeof lines[3], Texts[TX_3A_REQUPLOD], e.required / 1024.0f);
  for (const char* text : lines) line(text, &InterfaceColours.TextUnselected);
  line(e.ok ? Texts[TX_3A_CAPITLOK] : Texts[TX_3A_AVAILEXC],
       e.ok ? &InterfaceColours.ButtonGreen : &InterfaceColours.ButtonRed);
  if (ok) *ok = e.ok;
  return y;
}

float HostFlagAndCarRows(Page* page, float y, float h, int inSession) {
  // A column of their own at the right: below the other rows they would run
  // over the back button and off the bottom of the screen.
  const RowLayout* rows = CurrentRowLayout;
  const RowLayout right = {0.4f, 0.75f, 0.77f, 0.98f, 0.98f, 0.98f, h};
  // The row helpers read this global, so it is switched for the column only. It must be put back
  // before returning, as it points at a local.
  CurrentRowLayout = &right;
  y = FlagAndCarRows(page, y, h, inSession);
  CurrentRowLayout = rows;
  return y;
}

namespace {

// Four flag rows, each toggling its own bit of Config.mpFlags, then five rows of car Buttons. A
// Button's value is the car's index, not its place in the grid. Cells are a quarter of the width,
// so rows of three leave the last cell empty.
float FlagAndCarRows(Page* page, float y, float h, int inSession) {
  ButtonCallback flagChanged = inSession ? SessionFlagChanged : nullptr;
  ToggleRow(page, Texts[TX_3A_GUESTVOT], y, &Config.mpFlags, 0x1, NoYesTexts, flagChanged, nullptr);
  y += h;
  ToggleRow(page, Texts[TX_3A_GUESTSEL], y, &Config.mpFlags, 0x2, NoYesTexts, flagChanged, nullptr);
  y += h;
  ToggleRow(page, Texts[TX_3G_MIDRACEJ], y, &Config.mpFlags, 0x20, NoYesTexts, flagChanged, nullptr);
  y += h;
  ToggleRow(page, Texts[TX_3G_PITSTOPR], y, &Config.mpFlags, 0x40, NoYesTexts, flagChanged, nullptr);
  y += h;
  const RowLayout& l = *CurrentRowLayout;
  float width = (l.ControlX2 - l.LabelX1) / 4.0f;
  int at = 0;
  for (int row = 0; row < 5; ++row) {
    for (int k = 0; k < CAR_ROW_SIZES[row]; ++k, ++at) {
      int car = CAR_DISPLAY_ORDER[at];
      float x1 = l.LabelX1 + width * (float)k;
      const Colour* colour =
          (Config.mpRules >> car) & 1 ? &InterfaceColours.ButtonGreen : &InterfaceColours.TextUnselected;
      AddButton(page, x1, y, x1 + width, y + h, car, CarCodes[car], 0, 0, BT_TEXT, colour,
                inSession ? SessionCarTogglePressed : CarTogglePressed);
    }
    y += h;
  }
  return y;
}

}  // namespace

// Moves one setting by step and holds it within its range, so a press at either end changes
// nothing. The guest and packet cases compare with the old value and act outside Config only on a
// real change.
void HostSpinner(Page*, int code, int step, int inSession) {
  int limit = GuestLimit(inSession);
  switch (code) {
    case SPIN_MODEM: Config.modemType = Clamp(Config.modemType + step, 0, 3); break;
    case SPIN_GUESTS: {
      int before = Config.maxConns;
      // The lower end of 2 leaves room for the host and one guest.
      Config.maxConns = Clamp(Config.maxConns + step, 2, limit);
      if (Config.maxConns != before) WriteHostStatusFile();
      break;
    }
    // The tighter limit wins: 12 slots allow 12 cars, while 30 slots still allow only 20.
    case SPIN_CARS: Config.carsInRace = Clamp(Config.carsInRace + step, 1, limit < 20 ? limit : 20); break;
    case SPIN_PER_GUEST: Config.carsPerGuest = Clamp(Config.carsPerGuest + step, 0, 3); break;
    case SPIN_PER_HOST: Config.carsPerHost = Clamp(Config.carsPerHost + step, 0, 3); break;
    case SPIN_PACKETS: {
      int before = Config.packsPerSec;
      Config.packsPerSec = Clamp(Config.packsPerSec + step, 3, 6);
      // Only a running session sends the new rate; before that, CloseHostScreen takes it from
      // Config.
      if (inSession && Config.packsPerSec != before) {
        const uint8_t packet[4] = {42, (uint8_t)Config.packsPerSec, 0, 0};
        SendGamePacket(packet, 4);
      }
      break;
    }
    default: break;
  }
}

Page* OpenHostScreen(Page* owner) {
  HostScreen* s = new HostScreen();
  s->Init(owner, HostScreenFrame, HostScreenKey, "multi", 1);
  CurrentHostScreen = s;
  SlotLimit = 12;
  // 0x3FFFF has 18 bits set, one for each car toggle, so every car is allowed until the host's own
  // choice is applied on closing.
  SetAllowedCars(0x3FFFF, 0);
  SetInputFocus(s);
  MasterReportOnly = 1;
  // A start asked for in advance skips the OK Button. The request is cleared first so that opening
  // the screen again doesn't repeat it.
  if (StartAction == START_HOST) {
    StartAction = START_NONE;
    StartHost(s);
  }
  return s;
}

// Checks the settings and only sets state 1; the next frame's step opens the network. A refusal
// shows its message and returns 0 with the state unchanged.
int StartHost(HostScreen* s) {
  if (!Config.gameName[0]) {
    ShowMessageBoxWith(s, Texts[TX_3A_GNNOEMTY], nullptr);
    return 0;
  }
  // Bits outside the known cars are dropped before the test, so stray bits alone don't count as an
  // allowed car.
  uint32_t cars = (uint32_t)Config.mpRules & ALL_CARS_MASK;
  if (!cars) {
    ShowMessageBoxWith(s, Texts[TX_3A_ONECARRQ], nullptr);
    return 0;
  }
  Config.mpRules = (int)cars;
  SessionCarsUnion |= cars;
  int32_t value = 0;
  const char* code = nullptr;
  // An unknown track name falls back to the first track in configuration 1, forward, with weather
  // 0.
  if (FindTrackIndex(RaceTrackName, &value, &code) < 0) {
    snprintf(RaceTrackName, sizeof RaceTrackName, "%s", TrackNames[0]);
    RaceTrackConfig = 1;
    RaceReversed = 0;
    RaceWeather = 0;
  }
  // Someone must be able to drive: if neither host nor guests may bring a car, the start is
  // refused. A dedicated host counts as having none.
  int hostCars = DedicatedHostRun() ? 0 : Config.carsPerHost;
  if (hostCars == 0 && Config.carsPerGuest == 0) {
    ShowMessageBoxWith(s, Texts[TX_3A_HSTGSTRQ], nullptr);
    return 0;
  }
  // Replaces the 12 set when the screen opened, so that in-session guest limits follow
  // MaxPlayerCount.
  SlotLimit = MaxPlayerCount;
  Config.maxConns = Clamp(Config.maxConns, 2, MaxPlayerCount);
  Config.carsInRace = Clamp(Config.carsInRace, 1, 20);
  s->state = 1;
  return 1;
}

// Code 0 closes, 1 starts and 2 asks first. The state test keeps a start already under way from
// being started again.
void HostScreenButton(Page* page, int, int code) {
  HostScreen* s = (HostScreen*)page;
  switch (code) {
    case 0: s->Close(); break;
    case 1:
      if (s->state == 0) StartHost(s);
      break;
    case 2:
      ShowYesNoBox(s, ProceedAnswered, Texts[TX_3A_RUSUREPR], Texts[TX_3A_MAXBWMEX], 0, 0);
      break;
    default: break;
  }
}

int HostScreenKey(Page* page, int kind, void* data) {
  if (kind == 1 && data) {
    int code = *(const int32_t*)data;
    // Folds lower case to upper, so q and x close the screen just as Q, X and Esc (27) do.
    if (code >= 'a' && code <= 'z') code -= 'a' - 'A';
    if (code == 27 || code == 'Q' || code == 'X') {
      HostScreenButton(page, 0, 0);
      return 1;
    }
    // Enter is swallowed: it neither starts the host nor reaches the default handling.
    if (code == 13) return 1;
  }
  return Page::DefaultKey(page, kind, data);
}

Page* HostScreenFrame(Page* page) {
  HostScreen* s = (HostScreen*)page;
  // The closing work waits for this frame. The page is deleted here, so after a null return the
  // caller must not use it again.
  if (!s->IsOpen) {
    CloseHostScreen(s);
    delete s;
    return nullptr;
  }
  // A dedicated host's own "/exit" (or restart) while it is still starting:
  // the menus under this screen end the program. A report worker still at
  // work holds the link, so it ends first.
  if (SessionEndCode && !PopupScreen(s) && !MultiplayerActive) {
    EndMasterReportThread();
    ShutAndReturn(s);
    s->Close();
    return s;
  }
  s->StepChild();
  // An open popup holds everything: neither the start sequence nor the form goes on until it is
  // gone.
  if (s->Child) return s;
  switch (s->state) {
    case 1:
      // A failed opening returns to the form in this same frame, unless a popup is now open.
      if (!Init(1, PopupScreen(s))) {
        s->state = 0;
        break;
      }
      if (RunMode == RUN_NORMAL && Config.dedicatedHost) RunMode = RUN_HOST_GRAPHICS;
      // Local visibility needs no master server, so the host goes online at once and skips state
      // 2.
      if (Config.connToMaster == 0) {
        GoOnline(s, 0);
        return s;
      }
      if (!StartMasterReportThread()) {
        ShutAndReturn(s);
        if (PopupScreen(s))
          ShowMessageBoxWith(s, Texts[TX_3A_ERRMTHRD], nullptr);
        else
          AddMessage(Texts[TX_3A_ERRMTHRD], &ColourPaleRed, -1);
        break;
      }
      s->state = 2;
      break;
    case 2:
      // Acceptance is enough to go on, even if the worker is still busy.
      if (MasterReportBusy() && !MasterReportAccepted) break;
      if (MasterReportAccepted) {
        GoOnline(s, Config.connToMaster);
        return s;
      }
      if (MasterLinkError != ME_NONE) {
        ReportMasterError(PopupScreen(s));
      } else {
        ShowMasterReportState(PopupScreen(s));
      }
      // A dedicated host has nobody to answer a popup: it hosts without the
      // master server, which the link's own schedule tries again.
      if (!PopupScreen(s) && MasterUnreachable()) {
        // Only the link is reset on this path; the network opened in state 1 stays up for hosting.
        // The reset comes before the new attempt is scheduled.
        ResetMasterLink();
        ScheduleMasterReconnection();
        GoOnline(s, Config.connToMaster);
        return s;
      }
      ShutAndReturn(s);
      break;
    default: break;
  }
  // Child is tested again because the steps above may have opened a popup. While a start is under
  // way only the title and a progress line are drawn, so the settings can't be edited.
  if (s->Child || SkipDrawing || s->state != 0) {
    if (s->state != 0 && !SkipDrawing && !s->Child) {
      ScreenTitle(Texts[TX_3A_TIT_STRT], 5, 1.0f, 0);
      AddButton(nullptr, -0.65f, -0.1f, 0.65f, 0.0f, 0,
                s->state == 1 ? Texts[TX_3A_OPENSERV] : Texts[TX_3A_CONNMAST], 0, 0, BT_LABEL,
                &InterfaceColours.TitleGrey, nullptr);
    }
    return s;
  }
  DrawForm(s);
  return s;
}
