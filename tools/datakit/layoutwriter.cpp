/*
 * Creates the file, streams the records through the layout codec and returns Close's result, or 0
 * if creation fails.
 */
#include "tools/datakit/layoutwriter.h"

#include "core/datafile.h"

int WriteLayoutFile(const std::string& path, const std::vector<LayoutObjectRecord>& records, int raceLength) {
  DataFile file;
  if (!file.Create(nullptr, path.c_str(), LAYOUT_MAGIC, 0, LAYOUT_FILE_VERSION)) return 0;
  WriteLayoutRecords(&file, records.data(), (int)records.size(), raceLength);
  return file.Close();
}
