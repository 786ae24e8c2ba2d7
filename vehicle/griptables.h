// The tables of the tyre model: the tyre types, the surface grip of each
// tyre type on each surface kind, and what each surface kind does to a tyre.
// A track texture gives the surface kind; contact with no surface record
// (another body, the flat ground plane) is kind 13.
#pragma once
#include <cstddef>
#include <cstdint>

#include "world/tracktexture.h"   // SURFACE_KIND_COUNT

constexpr int TYRE_TYPE_COUNT = 8;
constexpr int SURFACE_NONE = 13;   // contact without a surface record

struct TyreType {
  int nameText;             // text number of its translated name
  float stiffnessFactor;    // scales the stiffness per unit pressure
  float optimumTemperature; // degrees C, the centre of the thermal grip curve
  float heatConstant;       // scales rolling, sidewall and sliding heat
  float wearRate;           // tread depth (m) lost per joule of sliding energy
};
extern const TyreType TyreTypeTable[TYRE_TYPE_COUNT];

// Surface grip factor by tyre type (row) and surface kind (column).
extern float GripTable[TYRE_TYPE_COUNT][SURFACE_KIND_COUNT];
// Fills GripTable (start-up; the values are constant).
void InitGripTable();

// 12 bytes a kind; the multiplayer synchronisation check hashes the table
// as it lies in memory.
struct SurfaceKind {
  float valueA;          // kept with the table, not read by the tyre model
  float groundDrag;      // soft-ground drag factor
  uint8_t soft;          // curve 1, dirt pickup, static factor 1.0
  uint8_t byteB;         // kept with the table, not read by the tyre model
  uint8_t road;          // takes tyre marks, counts as road
  uint8_t dirtDeposit;   // percent of dirt a soft surface leaves on the tread
};
static_assert(sizeof(SurfaceKind) == 12);
static_assert(offsetof(SurfaceKind, soft) == 8 && offsetof(SurfaceKind, dirtDeposit) == 11);
extern const SurfaceKind SurfaceKindTable[SURFACE_KIND_COUNT];
static_assert(sizeof(SurfaceKindTable) == 204);
