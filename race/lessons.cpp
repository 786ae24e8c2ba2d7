#include "race/lessons.h"

#include "race/gamestate.h"

void LessonNoteCollision() {
  if (LessonState == 2) LessonCollision = 1;
}

// The lesson results come with the lesson work; until then a finish only
// ends nothing.
void LessonNoteFinish(DriverSlot* slot, int place) {
  (void)slot;
  (void)place;
}
