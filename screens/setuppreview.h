// The setup screen's preview car: a complete car loaded outside the world,
// run by itself and turned on a turntable. It shows the car of the
// session's local slot, or the player's own choice while no slot exists.
#pragma once
#include <cstdint>

class Car;
struct CarColours;
struct CarSetup;
struct SetupScreenPage;

// The preview car, null when none.
extern Car* SetupPreviewCar;

// Rebuilds the preview when its source changed; called every frame the
// setup screen is shown.
void UpdatePreviewCar(SetupScreenPage* screen);
// Builds the preview car of that car type; only a known car type's name or
// code becomes a car file path, any other name leaves no preview.
void BuildPreviewCar(SetupScreenPage* screen, const char* carName, uint32_t playerFlags, const CarSetup* setup,
                     const CarColours* colours, int32_t skinExists, int figure, const char* nameField,
                     const char* helmetName, int32_t helmetExists);
// Frees the preview car; the local slot is chosen afresh and the preview
// rebuilt at the next update.
void DropPreviewCar();
// Frees the preview car alone (the screen closes).
void FreePreviewCar();
// Runs the preview car to the clock outside the world.
void StepPreviewCar();
// The turntable and the preview car's drawing.
void DrawSetupPreview(SetupScreenPage* screen);
