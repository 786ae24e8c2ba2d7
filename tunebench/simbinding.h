// Tunebench's binding to a running ZVR: it finds ZVR's main window by its
// title (trying every window of that title, as any program may use it), the
// process that owns it, and in that process the selected car's
// code and the car-class table, and reads or writes single values there.
// ZVR neither knows nor checks this.
//
// ZVR is position-independent, so the two places differ from run to run:
// every access finds them afresh from the process's memory map and the
// executable's symbols. Only what the executable says is kept between
// accesses, keyed by the process id and the executable's identity, so a
// restarted or rebuilt ZVR is read anew.
//
// Reads are harmless; before any write the binding checks that the target is
// a ZVR build whose table is where it should be, by bytes Tunebench never
// writes, and refuses otherwise.
#pragma once
#include <cstdint>
#include <stdexcept>
#include <string>

extern const char SimWindowTitle[];  // "Vorax"

// Where a value lies: one of the two places ZVR keeps what Tunebench edits,
// and the byte offset inside it.
enum SimArea { SIM_CAR_CODE, SIM_CLASS_TABLE };
struct SimAddress {
  SimArea area = SIM_CLASS_TABLE;
  uint32_t offset = 0;
};
inline constexpr SimAddress CarCodeAddress = {SIM_CAR_CODE, 0};
inline constexpr SimAddress ClassTableAddress = {SIM_CLASS_TABLE, 0};

// What the last access found.
enum SimStatus {
  SIM_OK,
  SIM_NO_DISPLAY,     // no X11 display to look for the window on
  SIM_NO_WINDOW,      // no window titled "Vorax"
  SIM_NO_PROCESS,     // the window names no process of this machine
  SIM_NO_ACCESS,      // the system forbids reading the process (the ptrace restriction)
  SIM_NOT_ZVR,        // the process's executable is not a ZVR build Tunebench knows
  SIM_TABLE_EMPTY,    // ZVR has not filled its class table yet
  SIM_TABLE_FOREIGN,  // the table holds what no ZVR build puts there
  SIM_ACCESS_FAILED,  // the access failed otherwise (the process ended meanwhile)
};
SimStatus LastSimStatus();
// The status as the form's status line shows it; empty for SIM_OK.
std::string SimStatusText(SimStatus status);
// True where the editor must not offer the values: found, but not editable.
bool SimStatusBlocks(SimStatus status);

// A value that cannot become its field's type: text that is not a number, a
// byte outside 0 to 255, a number no float holds.
struct SimValueError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// Running: a window with SimWindowTitle exists. Car present: the first byte
// of the selected car's code is not 0. Also checks the target, so that
// LastSimStatus says whether its table can be edited.
void ProbeSimulatorState(bool* running, bool* carPresent);

// Reads the selected car's code and looks it up in the editor's car list
// (from car 18 down to car 1). A known code sets the four outputs; an unknown
// code, or a failed read, leaves them as they were.
void ReadCurrentCarCode(int* carNumber, int* classNumber, std::string* code, std::string* name);

// The value of the type's width (VALUE_BYTE, VALUE_FLOAT) at the address; 0
// when there is no window or the read fails.
double ReadSimValue(SimAddress address, int type);

// One byte at the address; left unchanged when there is no window or the read
// fails.
void ReadSimByte(SimAddress address, uint8_t* byte);

// Converts the value to the type (bytes round halves to even) and writes it.
// Throws SimValueError when the value cannot be converted. Returns 1 when
// written; 0 when there is no window, the target is refused (LastSimStatus
// says why) or the write fails. Only the editable fields of the class table
// are ever written.
int WriteSimValue(SimAddress address, double value, int type);
// The same for a box text, read as ParseBoxNumber reads it.
int WriteSimValue(SimAddress address, const std::string& text, int type, const std::string& decimalSeparator,
                  const std::string& groupSeparator);

// Forgets what was learnt of executables; for tests.
void ResetSimBinding();
