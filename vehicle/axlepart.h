// A car's per-axle record (axle 0 the rear, 1 the front): tyre and
// suspension geometry read from the car definition. Reading it and the
// derived values come with the axle work; the values the setup ranges use
// are here.
#pragma once

struct AxlePart {
  float referenceTravel = 0.0f;   // m of suspension travel the ride height is set from
  float tyreRadius = 0.0f;        // m
};
