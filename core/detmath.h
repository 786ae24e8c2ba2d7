// Deterministic elementary functions. The simulation must give the same bits
// on every machine, and the C library picks its code by processor and release,
// so everything the simulation needs beyond + - * / and sqrt comes from here.
// Each uses only IEEE double arithmetic in a fixed order.
#pragma once

double DetSin(double x);
double DetCos(double x);
