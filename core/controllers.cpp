#include "core/controllers.h"

void ResetAxisRanges() {}
void InitControllers() {}
void ReleaseControllers() {}
int SaveCalibration() { return 1; }
