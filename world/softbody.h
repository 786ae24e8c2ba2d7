// A soft body (type 14): a flag, a rectangle of cloth hanging from a pole,
// simulated as point masses joined by springs, blown by the world's wind and
// pulled by gravity, and drawn as a two-sided textured sheet. The cloth
// moves only inside its own draw, so only while it is seen and only when
// the race has wind: it is drawing, and nothing the physics reads depends
// on it.
#pragma once
#include <cstdint>

#include "world/trackobject.h"

constexpr int CLOTH_ROWS = 4, CLOTH_COLUMNS = 5;         // grid points; column 0 at the pole
constexpr int CLOTH_GRID_POINTS = CLOTH_ROWS * CLOTH_COLUMNS;
constexpr int CLOTH_POINTS = CLOTH_GRID_POINTS + 12;     // then one point in the middle of each cell

struct ClothPoint {
  uint8_t free;          // 0: pinned to the pole
  FixedVector position;
  float normal[3];       // of the sheet around the point, metres
  float velocity[3];     // m/s
  float force[3];        // N
};

class SoftBodyObject : public TrackObject {
 public:
  SoftBodyObject(Fixed placeX, Fixed placeY);
  void Draw() override;
  int Read(DataFile* stream, int version) override;
  int TypeId() override { return 14; }
  void Setup() override;

  // The cloth at rest, hanging flat from the pole along +x.
  void ResetCloth();
  // One 0.01 s step of the cloth: springs and normals, then every free
  // point moved by its force.
  void StepCloth();
  // Pushes a and b apart or together by the spring between them.
  void Spring(ClothPoint* a, ClothPoint* b, float restLength) const;
  // out's normal = ((b - a) x (d - c)) x scale, positions in metres.
  static void SetNormal(ClothPoint* out, const ClothPoint& a, const ClothPoint& b, const ClothPoint& c,
                        const ClothPoint& d, float scale);

  // Grid point (row, column) and the point in the middle of cell (row,
  // column), both rows and columns of the cell counted from 1.
  ClothPoint& Grid(int row, int column) { return points[row * CLOTH_COLUMNS + column]; }
  ClothPoint& Centre(int row, int column) { return points[CLOTH_GRID_POINTS + (row - 1) * 4 + (column - 1)]; }

  int32_t options = 0;       // bit 0: the back shows the texture unmirrored
  float top = 2.0f;          // metres: z of the upper edge
  float width = 2.0f;        // metres, at least 1.2 when read
  float height = 1.5f;       // metres, at least 0.6 when read
  uint16_t texture = 0;      // entry of the world's texture list
  uint8_t lastStep = 0;      // low byte of the race clock at the last step
  ClothPoint points[CLOTH_POINTS] = {};
};

// The race's step clock and wind setting; no race reads as clock 0 and no
// wind.
uint32_t RaceStepClock();
int RaceWindSetting();
