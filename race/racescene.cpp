#include "race/racescene.h"

#include "race/gamestate.h"
#include "race/racesession.h"
#include "race/raceview.h"
#include "vehicle/car.h"

// The cameras and the scene come with the race-scene work: until then a
// view type is only stored and nothing is drawn.
void RaceView::SetViewType(RaceView* view, int type) {
  if (!view || type < 0 || type > 4) return;
  ViewType = type;
}

void RaceView::SetViewedCar(RaceView* view, Car* car) {
  if (!view) return;
  view->ViewedCar = car;
}

void CycleViewedCar(RaceView* view, int direction) {
  RaceSession* session = CurrentRaceSession;
  if (!view || !session) return;
  int count = session->slotCount < 0 ? 0 : session->slotCount > MAX_DRIVER_SLOTS ? MAX_DRIVER_SLOTS : session->slotCount;
  if (count == 0) return;
  int current = -1;
  for (int i = 0; i < count; ++i)
    if (session->slots[i].car && session->slots[i].car == view->ViewedCar) current = i;
  int step = direction < 0 ? count - 1 : 1;
  int i = current < 0 ? (direction < 0 ? 0 : count - 1) : current;
  for (int n = 0; n < count; ++n) {
    i = (i + step) % count;
    if (session->slots[i].car) {
      RaceView::SetViewedCar(view, session->slots[i].car);
      return;
    }
  }
}

void UpdateLookAngle(RaceView* view) { (void)view; }
void UpdateRaceCamera(RaceView* view) { (void)view; }
void DrawRaceScene(RaceView* view) { (void)view; }

float TrackCameraFovTangent(float zoom, float distance, int zoomMode, float current) {
  if (zoomMode) return distance > 0.0f ? zoom / distance : current;
  float scaled = distance > 0.0f ? 10.0f * zoom / distance : 4.0f;
  return (scaled < 4.0f ? scaled : 4.0f) * 1.5f;
}
