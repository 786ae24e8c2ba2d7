// Writers of the lesson files: the list data\lesson\lessons.lll and the
// lessons data\lesson\<name>.lsn, in the versions the program reads.
#pragma once
#include <string>
#include <vector>

#include "race/lessons.h"

// The list (version 3): each entry's name and difficulty. 1 when written.
int WriteLessonList(const std::string& path, const std::vector<LessonListEntry>& entries);
// A lesson of version 0, 1 or 3 (older versions leave out what they lack).
int WriteLessonFile(const std::string& path, const LessonRecord& lesson, int version = LESSON_VERSION);
