// Lessons and training. The lesson screens, files and checks come with the
// lesson work; the collision note that the simulation gives is here.
#pragma once

// While a lesson runs, notes that its watched car touched another car.
void LessonNoteCollision();
