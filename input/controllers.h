// Game controllers: every attached controller becomes a run of axis slots
// and button slots that the rest of the program addresses by number; axis
// ranges calibrate themselves while the calibration is unlocked; up to two
// force-feedback devices carry a constant-force effect each (steering and a
// force-feedback stick used as a shifter).
#pragma once
#include <cstdint>

struct InputDevice;
struct InputEffect;

constexpr int MAX_CONTROLLER_DEVICES = 8;
constexpr int AXIS_SLOT_COUNT = 64;
constexpr int BUTTON_SLOT_COUNT = 384;
constexpr int DEVICE_BUTTON_COUNT = 32;
constexpr int MAX_DEVICE_HATS = 4;

// Axis slot numbers of the mouse, and none.
enum MouseAxes { AXIS_MOUSE_X = -3, AXIS_MOUSE_Y = -2, AXIS_NONE = -1 };

// Axis kinds, in the order of the device state's axis fields.
enum AxisKinds {
  AXIS_KIND_X, AXIS_KIND_Y, AXIS_KIND_Z, AXIS_KIND_RX, AXIS_KIND_RY, AXIS_KIND_RZ,
  AXIS_KIND_SLIDER0, AXIS_KIND_SLIDER1, AXIS_KIND_COUNT
};

struct ControllerDevice {
  InputDevice* device;
  int firstAxisSlot;
  uint8_t axisPresent[AXIS_KIND_COUNT];
  int hatCount;          // 0-4
  int firstButtonSlot;
};

struct Axis {
  int16_t kind;      // AxisKinds
  int16_t value;     // the last reading, -1000..1000
  int16_t minimum;   // the calibrated range
  int16_t maximum;
  // Stores one reading: clamped to the range while the calibration is
  // locked, widening the range otherwise.
  void SetValue(int raw);
};

extern ControllerDevice ControllerDevices[MAX_CONTROLLER_DEVICES];
extern int ControllerDeviceCount;
extern Axis AxisSlots[AXIS_SLOT_COUNT];
extern int AxisSlotCount;
extern uint8_t ButtonSlots[BUTTON_SLOT_COUNT];   // non-zero while down
extern int ButtonSlotCount;
extern int32_t CalibrationLock;                  // 1: readings clamped to the stored ranges
extern int ForceFeedbackDeviceCount;             // force-feedback devices found

// 0, or the negative error of the step that failed.
int InitControllers();
int PollControllers();
void ReleaseControllers();
void ClearControllers();
// 1 between InitControllers and ReleaseControllers.
int ControllersSetUp();
void ResetAxisRanges();
// The user asked for a fresh calibration (lock off, ranges reset): from now
// on the ranges in memory are this run's calibration and SaveCalibration
// writes them, over a file that could not be read too.
void StartRecalibration();
// 1 when cfg.clb was read. A damaged file, or one of a later version, is
// refused and then kept as it is for the rest of the run.
int LoadCalibration();
// Writes cfg.clb: 1 when written. Only a calibration that was loaded or made
// by this run's readings is written; 0 and nothing written otherwise.
int SaveCalibration();
// Forgets whether a calibration was loaded, made or refused (a new run).
void ForgetCalibration();
float AxisValueSigned(int slot);   // -1..1
float AxisValueUnit(int slot);     // 0..1
int SetSteerForce(float force);
int SetShiftForce(float x, float y);
void StartForceEffects();
