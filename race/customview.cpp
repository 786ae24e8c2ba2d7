/*
 * Keeps one global in-car view record for the current body model and moves it between memory and
 * that model's small file. Loading sets the body code first, and both the file path and the right
 * to save depend on that code. A load starts from the defaults and replaces them in a single
 * assignment once the whole file has passed its checks.
 */
#include "race/customview.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "core/datafile.h"
#include "platform/files.h"

CustomViewRecord CustomView = {"", CUSTOM_VIEW_WHEELS, CUSTOM_CLOCKS_VIRTUAL, 0, 0, 0, 0, 0, 0, 0, 0, 0};
const char CUSTOM_VIEW_MAGIC[7] = "ZVRCVW";

// The body code is carried across the reset, so the record still belongs to the same file and can
// be saved.
void SetCustomViewDefaults() {
  char code[3];
  memcpy(code, CustomView.bodyCode, sizeof code);
  CustomView = CustomViewRecord{};
  memcpy(CustomView.bodyCode, code, sizeof code);
  CustomView.style = CUSTOM_VIEW_WHEELS;
  CustomView.clocks = CUSTOM_CLOCKS_VIRTUAL;
}

int HasCustomView() { return CustomView.bodyCode[0] != 0; }

// The precision takes at most two characters, so the code needs no terminator: XF gives
// data\misc\XF.cvw.
void CustomViewPath(const char code[3], char* out, int size) {
  snprintf(out, (size_t)size, "data\\misc\\%.2s.cvw", code);
}

void LoadCustomView(const char* bodyCode) {
  if (!bodyCode || !bodyCode[0] || !bodyCode[1]) return;
  CustomView.bodyCode[0] = bodyCode[0];
  CustomView.bodyCode[1] = bodyCode[1];
  CustomView.bodyCode[2] = 0;
  SetCustomViewDefaults();

  char path[64];
  CustomViewPath(CustomView.bodyCode, path, sizeof path);
  if (!FileExists(path)) return;
  DataFile file;
  int headerByte = 0, version = 0;
  if (!file.Open(nullptr, path, CUSTOM_VIEW_MAGIC, &headerByte, &version, CUSTOM_VIEW_VERSION)) return;

  // Read into a copy: only a whole, sound record replaces the defaults.
  CustomViewRecord read = CustomView;
  read.style = file.ReadInt();
  // Clocks sit second in the file but exist only from version 2; an older file keeps the default
  // already in the copy.
  if (version >= 2) read.clocks = file.ReadInt();
  read.x = file.ReadFloat();
  read.y = file.ReadFloat();
  read.z = file.ReadFloat();
  read.pitch = file.ReadFloat();
  read.rotate = file.ReadFloat();
  if (version >= 1) {
    read.rotateView = file.ReadFloat();
    read.pitchView = file.ReadFloat();
  }
  if (version >= 3) {
    read.mirrorLateral = file.ReadFloat();
    read.mirrorVertical = file.ReadFloat();
  }
  // One test after the last read covers them all.
  if (file.overran) return;
  // The style and the clocks mode index the options page's labels.
  if (read.style < CUSTOM_VIEW_NO_DRAW || read.style > CUSTOM_VIEW_EXTERNAL_2) return;
  if (read.clocks < CUSTOM_CLOCKS_OFF || read.clocks > CUSTOM_CLOCKS_VIRTUAL) return;
  const float values[] = {read.x,     read.y,          read.z,         read.pitch,         read.rotate,
                          read.rotateView, read.pitchView, read.mirrorLateral, read.mirrorVertical};
  for (float v : values)
    if (!std::isfinite(v)) return;
  CustomView = read;
}

int SaveCustomView() {
  if (!HasCustomView()) return 0;
  char path[64], temporary[72];
  CustomViewPath(CustomView.bodyCode, path, sizeof path);
  snprintf(temporary, sizeof temporary, "%s.tmp~", path);
  DataFile file;
  if (!file.Create(nullptr, temporary, CUSTOM_VIEW_MAGIC, 0, CUSTOM_VIEW_VERSION)) return 0;
  // The order must match the version 3 reading order in LoadCustomView.
  file.WriteInt(CustomView.style);
  file.WriteInt(CustomView.clocks);
  file.WriteFloat(CustomView.x);
  file.WriteFloat(CustomView.y);
  file.WriteFloat(CustomView.z);
  file.WriteFloat(CustomView.pitch);
  file.WriteFloat(CustomView.rotate);
  file.WriteFloat(CustomView.rotateView);
  file.WriteFloat(CustomView.pitchView);
  file.WriteFloat(CustomView.mirrorLateral);
  file.WriteFloat(CustomView.mirrorVertical);
  // The old file is replaced only after a successful close; if either step fails, it is the
  // temporary that goes.
  if (!file.Close() || !SysReplaceFile(temporary, path)) {
    SysDeleteFile(temporary);
    return 0;
  }
  return 1;
}
