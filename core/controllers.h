// Game controllers, calibration and force feedback.
#pragma once

void ResetAxisRanges();
void InitControllers();
void ReleaseControllers();
int SaveCalibration();
