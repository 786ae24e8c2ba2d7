// Deterministic elementary functions. The simulation must give the same bits
// on every machine, and the C library picks its code by processor and release,
// so everything the simulation needs beyond + - * / and sqrt comes from here.
// Each uses only IEEE double arithmetic in a fixed order.
#pragma once

double DetSin(double x);
double DetCos(double x);
// The sine and the cosine of one angle, each as DetSin and DetCos give it,
// from one reduction of the angle.
void DetSinCos(double x, double* sine, double* cosine);
// DetSinCos of two angles at once, each bit for bit as DetSinCos gives it.
void DetSinCosPair(double x0, double x1, double* sine0, double* cosine0, double* sine1, double* cosine1);
// The tangent, as sine over cosine.
double DetTan(double x);
// The angle of (x, y) from the x axis, -pi..pi, as the C library's atan2
// (a zero vector gives 0, or pi for a negative-zero x).
double DetAtan2(double y, double x);
// Two DetAtan2 at once, each bit for bit as DetAtan2 gives it: a0 of
// (y0, x0) and a1 of (y1, x1).
void DetAtan2Pair(double y0, double x0, double y1, double x1, double* a0, double* a1);
// The arc sine, -pi/2..pi/2; arguments beyond -1..1 are taken as -1 or 1.
double DetAsin(double x);
// The real cube root.
double DetCbrt(double x);
// e to the x.
double DetExp(double x);
// The natural logarithm: -inf for 0, NaN below 0.
double DetLog(double x);
// x to the y for x >= 0 as e^(y ln x); 0^y is 0 for y > 0 and 1 for y = 0.
// A negative x gives NaN unless y is a whole number.
double DetPow(double x, double y);
