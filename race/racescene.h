// The race cameras and the scene: the view types, the viewed car, the look
// angle and the drawing of the world and the cars.
#pragma once

struct RaceView;

// The next (direction 1) or previous (-1) car of the slots to view.
void CycleViewedCar(RaceView* view, int direction);
// The look-around angle of one 0.01 s step.
void UpdateLookAngle(RaceView* view);
// Places the camera of the view type for this frame.
void UpdateRaceCamera(RaceView* view);
void DrawRaceScene(RaceView* view);
// The field-of-view tangent of a track camera: with the zoom mode the zoom
// over the distance, else min(4, 10 x zoom / distance) x 1.5 (4 at distance
// 0); the current tangent when the zoom gives none.
float TrackCameraFovTangent(float zoom, float distance, int zoomMode, float current);
