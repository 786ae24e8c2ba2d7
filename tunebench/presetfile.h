// Preset files: one set of the twelve box texts of one class, kept as text
// lines ended by CR LF, named "<name>.ct<class>":
//   1  "Garagio K2, ZVR K2 0.5P"
//   2  the class number
//   3  the class name
//   4  empty
//   5-16  the texts of boxes 0 to 11, as they stood in the boxes
//   17 the comment, only when it is not the comment box's resting text
// Texts are kept as the bytes the caller gives (the form's 8-bit encoding).
#pragma once
#include <string>

#include "tunebench/carclass.h"

extern const char PRESET_HEADER[];      // "Garagio K2, ZVR K2 0.5P"
extern const char PRESET_NO_COMMENT[];  // "Preset Comments:"

struct Preset {
  long classNumber = -1;
  std::string boxes[FIELD_COUNT];
  bool hasComment = false;
  std::string comment;
};

// Writes a preset through a temporary file beside it and a rename, so a
// failed save leaves an existing preset whole. 1 on success, 0 with *error.
int WritePresetFile(const std::string& path, int classNumber, const std::string& className,
                    const std::string boxes[FIELD_COUNT], const std::string& comment,
                    std::string* error);

enum PresetReadResult {
  PRESET_OK,
  PRESET_CANNOT_OPEN,  // missing or unreadable
  PRESET_NO_CLASS,     // line 2 is missing or not a whole number
  PRESET_SHORT,        // the file ends before line 16 (classNumber is set)
};
// Reads a whole preset. Nothing of *out is meant to be used unless PRESET_OK,
// except classNumber after PRESET_SHORT, so the caller can first tell a
// preset of another class.
PresetReadResult ReadPresetFile(const std::string& path, Preset* out);
