#include "race/lessons.h"

#include "race/gamestate.h"

void LessonNoteCollision() {
  if (LessonState == 2) LessonCollision = 1;
}
