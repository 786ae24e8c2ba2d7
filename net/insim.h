// InSim: the UDP interface for one external controller.
#pragma once

namespace InSim {
int Initialise();
}
void InSimShutdown();
