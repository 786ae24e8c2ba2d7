// Lessons and training. The lesson screens, files and checks come with the
// lesson work; the collision note that the simulation gives is here.
#pragma once

struct DriverSlot;

// While a lesson runs, notes that its watched car touched another car.
void LessonNoteCollision();
// A finish was announced: the slot and its 0-based place.
void LessonNoteFinish(DriverSlot* slot, int place);
