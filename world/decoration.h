// Decoration figures: one standing human figure (type 6) and a row of them,
// a crowd (type 13), one slot every 0.8 m, each slot filled with the
// world's decoration density as its chance. The world places the figures
// with WorldRandom when the human system is loaded, so the same track gets
// the same crowd every time; they take no part in physics.
#pragma once
#include <cstdint>

#include "world/trackobject.h"

struct FigureAnim;

// A row longer than this many slots (3.2 km) is cut to it.
constexpr int DECORATION_ROW_MAX_SLOTS = 4096;
constexpr float DECORATION_SLOT_LENGTH = 0.8f;   // metres
constexpr Fixed DECORATION_FIGURE_RADIUS = 2 * 65536;

class DecorationObject : public TrackObject {
 public:
  DecorationObject(Fixed placeX, Fixed placeY);
  ~DecorationObject() override;
  void Draw() override;
  int Read(DataFile* stream, int version) override;
  void GetPosition(FixedVector* position, float* heading) override;
  void SetPosition(Fixed x, Fixed y, float heading) override;
  int TypeId() override { return 6; }
  void Setup() override;

  // A figure that may stand alone, in a pose of kind bit 0; none when the
  // human system has no such figure.
  void PlaceFigure();
  void ReleaseFigure();

  int32_t spareValue = 0;
  float heading = 0.0f;        // radians
  float height = 0.0f;         // metres: z of the figure's feet
  FigureAnim* figure = nullptr;   // owned
};

class DecorationRow : public TrackObject {
 public:
  DecorationRow(Fixed placeX, Fixed placeY);
  ~DecorationRow() override;
  void Draw() override;
  int Read(DataFile* stream, int version) override;
  void GetPosition(FixedVector* position, float* heading) override;
  void SetPosition(Fixed x, Fixed y, float heading) override;
  int TypeId() override { return 13; }
  void Setup() override;

  // Fills the row's slots, each with the chance density (0..1); every slot
  // advances WorldRandom exactly once.
  void PlaceRow(float density);
  void ReleaseRow();

  int32_t spareValue = 0;
  int32_t poseKind = 0;        // the kind bit (0..31) the chosen poses must have
  float heading = 0.0f;        // radians: the row runs along the heading's direction
  float length = 5.0f;         // metres
  float startHeight = 0.0f, endHeight = 0.0f;   // metres: z of the row at its ends
  float startLevel = 0.5f, endLevel = 0.5f;     // the pose parameter wanted at the ends
  int32_t figureCount = 0;
  FigureAnim* figures = nullptr;   // owned, figureCount of them
};
