/*
 * Writes a car colour file: a 16-byte name, four body colours, then four wheel colours.
 */
#include "tools/datakit/carcolourswriter.h"

#include "core/datafile.h"

int WriteCarColourFile(const std::string& path, const std::string& name, const Colour body[4], const Colour wheels[4],
                       int version) {
  DataFile file;
  if (!file.Create(nullptr, path.c_str(), "ZVRCFG", 0, version)) return 0;
  char field[16] = {};
  // copy adds no terminator, so a 16-byte name fills the field completely.
  name.copy(field, sizeof field);
  file.WriteBytes(field, sizeof field);
  for (int i = 0; i < 4; ++i) WriteColour(&body[i], &file);
  for (int i = 0; i < 4; ++i) WriteColour(&wheels[i], &file);
  return file.Close();
}
