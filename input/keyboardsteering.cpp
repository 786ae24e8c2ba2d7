/*
 * Saves and loads a named set of keyboard steering settings. Both directions walk the Settings
 * table, so its order is the file layout and its ranges apply on loading, not on saving. Each
 * function returns 0 for a name KbsPath refuses.
 */
#include "input/keyboardsteering.h"

#include <cstdio>

#include "core/config.h"
#include "core/datafile.h"
#include "platform/files.h"

namespace {

// Ties a Config field, as a member pointer, to its allowed range.
struct SteeringSetting {
  float ConfigBlock::*field;
  float low, high;
};

// In file order.
const SteeringSetting Settings[KBS_SETTING_COUNT] = {
    {&ConfigBlock::thrBrkRate, 2.0f, 6.0f},
    {&ConfigBlock::kbSteerRate, 0.0f, 1.0f},
    {&ConfigBlock::kbReturnRate, 0.0f, 1.0f},
    {&ConfigBlock::kbFastMul, 1.0f, 3.0f},
    {&ConfigBlock::kbSlowMul, 0.0f, 1.0f},
    {&ConfigBlock::kbLimitMul, 0.4f, 1.2f},
    {&ConfigBlock::speedSteerReductionKb, 0.0f, 1.0f},
    {&ConfigBlock::halfReduceSpeedKb, 10.0f, 200.0f},
};

bool KbsPath(const char* name, char* path, size_t size) {
  if (!name || !name[0]) return false;
  int n = snprintf(path, size, "data\\misc\\%s.kbs", name);
  // snprintf returns the length it needed, so a cut path is refused; 96 bytes leave room for a
  // name of 81 characters.
  return n > 0 && (size_t)n < size;
}

}  // namespace

int SaveKeyboardSteering(const char* name) {
  char path[96], temporary[112];
  if (!KbsPath(name, path, sizeof path)) return 0;
  snprintf(temporary, sizeof temporary, "%s.tmp~", path);
  DataFile file;
  if (!file.Create(nullptr, temporary, KBS_MAGIC, 0, KBS_VERSION)) return 0;
  for (const SteeringSetting& s : Settings) file.WriteFloat(Config.*s.field);
  // The old file is replaced only once the new one has closed without error.
  if (!file.Close() || !SysReplaceFile(temporary, path)) {
    SysDeleteFile(temporary);
    return 0;
  }
  return 1;
}

int LoadKeyboardSteering(const char* name) {
  char path[96];
  if (!KbsPath(name, path, sizeof path)) return 0;
  DataFile file;
  int headerByte = 0, version = 0;
  if (!file.Open(nullptr, path, KBS_MAGIC, &headerByte, &version, KBS_VERSION)) return 0;
  float values[KBS_SETTING_COUNT];
  for (float& v : values) v = file.ReadFloat();
  // Checked before the first write to Config, so a short file cannot leave half a set applied.
  if (file.overran) return 0;
  for (int i = 0; i < KBS_SETTING_COUNT; ++i) {
    const SteeringSetting& s = Settings[i];
    float v = values[i];
    // A value that is no number at all takes the low end.
    if (!(v >= s.low)) v = s.low;
    if (v > s.high) v = s.high;
    Config.*s.field = v;
  }
  return 1;
}
