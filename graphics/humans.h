// Driver figures.
#pragma once

struct HumanSystem {
  int loaded;
  // Loads data\hmn\hmn.hmn once; 1 on success, 0 when already loaded or on failure.
  static int Load(HumanSystem* system, int argument);
  static void Free(HumanSystem* system);
  // Rebuilds the figures' graphics after a device reset, when loaded.
  static void Rebuild(HumanSystem* system);
};
extern HumanSystem Humans;
