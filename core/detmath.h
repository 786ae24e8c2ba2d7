// Deterministic elementary functions. The simulation must give the same bits
// on every machine, and the C library picks its code by processor and release,
// so everything the simulation needs beyond + - * / and sqrt comes from here.
// Each uses only IEEE double arithmetic in a fixed order.
#pragma once

double DetSin(double x);
double DetCos(double x);
// The angle of (x, y) from the x axis, -pi..pi, as the C library's atan2
// (a zero vector gives 0, or pi for a negative-zero x).
double DetAtan2(double y, double x);
// The real cube root.
double DetCbrt(double x);
