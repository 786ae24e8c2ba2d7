/*
 * Streams one view record into a new data file, with version tests that each add their fields at
 * their own place in the order.
 */
#include "tools/datakit/customviewwriter.h"

#include "core/datafile.h"

int WriteCustomViewFile(const std::string& path, const CustomViewRecord& view, int version) {
  DataFile file;
  if (!file.Create(nullptr, path.c_str(), CUSTOM_VIEW_MAGIC, 0, version)) return 0;
  file.WriteInt(view.style);
  // In version 1, x follows style directly; from version 2, clocks lies between them.
  if (version >= 2) file.WriteInt(view.clocks);
  file.WriteFloat(view.x);
  file.WriteFloat(view.y);
  file.WriteFloat(view.z);
  file.WriteFloat(view.pitch);
  file.WriteFloat(view.rotate);
  if (version >= 1) {
    file.WriteFloat(view.rotateView);
    file.WriteFloat(view.pitchView);
  }
  if (version >= 3) {
    file.WriteFloat(view.mirrorLateral);
    file.WriteFloat(view.mirrorVertical);
  }
  return file.Close();
}
