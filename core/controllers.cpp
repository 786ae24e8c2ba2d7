/*
 * Defines the device, axis and button tables and their counts, which start at zero. The functions
 * return constants or do nothing and leave that state alone, except SetValue, which stores a raw
 * reading in its own axis.
 */
#include "core/controllers.h"

ControllerDevice ControllerDevices[MAX_CONTROLLER_DEVICES];
int ControllerDeviceCount = 0;
Axis AxisSlots[AXIS_SLOT_COUNT];
int AxisSlotCount = 0;
uint8_t ButtonSlots[BUTTON_SLOT_COUNT];
int ButtonSlotCount = 0;
int32_t CalibrationLock = 0;
int ForceFeedbackDeviceCount = 0;

void Axis::SetValue(int raw) { value = (int16_t)raw; }
int InitControllers() { return 0; }
int PollControllers() { return 0; }
void ReleaseControllers() {}
void ClearControllers() {}
int ControllersSetUp() { return 0; }
void ResetAxisRanges() {}
int LoadCalibration() { return 0; }
int SaveCalibration() { return 1; }
float AxisValueSigned(int) { return 0; }
float AxisValueUnit(int) { return 0; }
int SetSteerForce(float) { return 0; }
int SetShiftForce(float, float) { return 0; }
void StartForceEffects() {}
