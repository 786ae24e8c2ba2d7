/*
 * Holds constant data of the tyre model. The tyre types and surface kinds are filled in by their
 * initialisers, while InitGripTable expands six grip values per tyre type into one per surface
 * kind. Until it has run, each grip reads as zero, because the array has static storage.
 */
#include "vehicle/griptables.h"

#include <cstring>

#include "core/texts.h"

const TyreType TyreTypeTable[TYRE_TYPE_COUNT] = {
    {TX_3G_TT_SL_R1, 1.0f, 70.0f, 900.0f, 3.5e-8f}, {TX_3G_TT_SL_R2, 1.0f, 80.0f, 840.0f, 3.0e-8f},
    {TX_3G_TT_SL_R3, 1.0f, 90.0f, 780.0f, 2.5e-8f}, {TX_3G_TT_SL_R4, 1.0f, 100.0f, 720.0f, 2.0e-8f},
    {TX_3A_TT_ROADS, 0.6f, 60.0f, 450.0f, 1.5e-8f}, {TX_3A_TT_ROADN, 0.5f, 50.0f, 300.0f, 1.0e-8f},
    {TX_3A_TT_HYBRI, 0.6f, 50.0f, 450.0f, 2.0e-8f}, {TX_3A_TT_KNOBB, 0.5f, 40.0f, 300.0f, 1.0e-8f},
};

float GripTable[TYRE_TYPE_COUNT][SURFACE_KIND_COUNT];

namespace {

// Per tyre type: the grip on tarmac (kinds 0, 12, 14-16), on kind 1, on the
// kinds 6, 7, 9 and 10, on 2, 8 and 11, on 3, and on 4 and 5.
struct GripRow {
  float tarmac, kind1, kind6, kind2, kind3, kind4;
};
const GripRow GRIP_ROWS[TYRE_TYPE_COUNT] = {
    {1.40f, 1.36f, 1.24f, 0.60f, 0.50f, 0.55f}, {1.36f, 1.32f, 1.20f, 0.60f, 0.50f, 0.55f},
    {1.32f, 1.28f, 1.16f, 0.60f, 0.50f, 0.55f}, {1.28f, 1.24f, 1.12f, 0.60f, 0.50f, 0.55f},
    {1.15f, 1.10f, 1.05f, 0.70f, 0.60f, 0.65f}, {1.05f, 1.00f, 0.95f, 0.70f, 0.60f, 0.65f},
    {1.05f, 1.00f, 0.95f, 0.85f, 0.75f, 0.80f}, {0.90f, 0.90f, 0.80f, 0.95f, 0.85f, 0.90f},
};

}  // namespace

void InitGripTable() {
  for (int t = 0; t < TYRE_TYPE_COUNT; ++t) {
    const GripRow& g = GRIP_ROWS[t];
    // The position in this list is the surface kind, so its order is fixed. Kind 13 has no column
    // in GRIP_ROWS and gets 0.10 with every tyre type. For tyre type 0, kind 8 gives 0.60 and kind
    // 9 gives 1.24.
    const float row[SURFACE_KIND_COUNT] = {g.tarmac, g.kind1, g.kind2, g.kind3, g.kind4, g.kind4,
                                           g.kind6,  g.kind6, g.kind2, g.kind6, g.kind6, g.kind2,
                                           g.tarmac, 0.10f,   g.tarmac, g.tarmac, g.tarmac};
    memcpy(GripTable[t], row, sizeof row);
  }
}

// The row number is the surface kind. Kinds 2 to 5, 8 and 11 are the soft ones, and only these
// have ground drag and a dirt deposit.
const SurfaceKind SurfaceKindTable[SURFACE_KIND_COUNT] = {
    {0.12f, 0.0f, 0, 240, 1, 0},   {0.12f, 0.0f, 0, 240, 1, 0},    {0.24f, 0.05f, 1, 200, 0, 12},
    {0.18f, 0.03f, 1, 160, 0, 12}, {0.24f, 0.3f, 1, 180, 0, 24},   {0.20f, 0.02f, 1, 180, 0, 24},
    {0.12f, 0.0f, 0, 220, 1, 0},   {0.12f, 0.0f, 0, 220, 1, 0},    {0.24f, 0.5f, 1, 140, 0, 12},
    {0.12f, 0.0f, 0, 220, 0, 0},   {0.12f, 0.0f, 0, 220, 0, 0},    {0.24f, 0.05f, 1, 200, 0, 12},
    {0.12f, 0.0f, 0, 240, 1, 0},   {0.01f, 0.0f, 0, 100, 0, 0},    {0.12f, 0.0f, 0, 240, 1, 0},
    {0.12f, 0.0f, 0, 240, 1, 0},   {0.12f, 0.0f, 0, 240, 1, 0},
};
