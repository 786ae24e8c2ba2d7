/*
 * Moves a car's colour set between memory and a data file, as a bare 48-byte block or as a whole
 * .col file. The file functions wrap the block functions: writing goes through a temporary file
 * that then replaces the old one, and reading fills a local copy that is handed over only if the
 * data was complete. The block has no header of its own, so name, body and wheels must be read in
 * the order they were written.
 */
#include "graphics/carcolours.h"

#include <cstring>
#include <string>

#include "core/datafile.h"
#include "platform/files.h"

namespace {

// 5 becomes 10, 200 becomes 160 and 90 stays.
uint8_t Within(uint8_t v) {
  if (v < CAR_COLOUR_LOWEST) return CAR_COLOUR_LOWEST;
  if (v > CAR_COLOUR_HIGHEST) return CAR_COLOUR_HIGHEST;
  return v;
}

void ReadGroup(Colour* colours, DataFile* file) {
  for (int i = 0; i < 4; ++i) {
    ReadColour(&colours[i], file);
    colours[i].r = Within(colours[i].r);
    colours[i].g = Within(colours[i].g);
    colours[i].b = Within(colours[i].b);
  }
}

}  // namespace

// Flags and the bytes after a terminator in the name count too.
int CompareCarColours(const CarColours* a, const CarColours* b) { return memcmp(a, b, sizeof *a) == 0 ? 0 : 1; }

void WriteCarColours(const CarColours* colours, DataFile* file) {
  file->WriteText(colours->name, sizeof colours->name);
  for (const Colour& c : colours->body) WriteColour(&c, file);
  for (const Colour& c : colours->wheels) WriteColour(&c, file);
}

void ReadCarColours(CarColours* colours, DataFile* file) {
  file->ReadText(colours->name, sizeof colours->name);
  // A dot cannot be part of a name that becomes part of a file name.
  for (char& c : colours->name)
    if (c == '.') c = 0;
  ReadGroup(colours->body, file);
  ReadGroup(colours->wheels, file);
}

int WriteCarColoursFile(const CarColours* colours, const char* path) {
  std::string temporary = std::string(path) + ".tmp~";
  DataFile file;
  if (!file.Create(nullptr, temporary.c_str(), "ZVRCFG", 0, CAR_COLOURS_FILE_VERSION)) return 0;
  WriteCarColours(colours, &file);
  // Close has to succeed before the replacement, or an incomplete file could take the old one's
  // place.
  if (!file.Close() || !SysReplaceFile(temporary.c_str(), path)) {
    SysDeleteFile(temporary.c_str());
    return 0;
  }
  return 1;
}

int ReadCarColoursFile(CarColours* colours, const char* path) {
  DataFile file;
  int headerByte = 0, version = 0;
  if (!file.Open(nullptr, path, "ZVRCFG", &headerByte, &version, CAR_COLOURS_FILE_VERSION)) return 0;
  CarColours read;
  ReadCarColours(&read, &file);
  // The reads report no errors themselves; a short file shows only in this flag, so it is tested
  // after the last one.
  if (file.overran) return 0;
  *colours = read;
  return 1;
}
