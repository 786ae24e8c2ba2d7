/*
 * Opens the driver data file and keeps only a flag of its success; while that is set Load returns
 * 0, and Free clears it.
 */
#include "graphics/humans.h"

#include "core/datafile.h"

HumanSystem Humans;

int HumanSystem::Load(HumanSystem* system, int argument) {
  (void)argument;
  if (system->loaded) return 0;
  DataFile file;
  int headerByte = 0, version = 0;
  if (!file.Open(nullptr, "data\\hmn\\hmn.hmn", "QZHSYS", &headerByte, &version, 250)) return 0;
  system->loaded = 1;
  return 1;
}

void HumanSystem::Free(HumanSystem* system) { system->loaded = 0; }

void HumanSystem::Rebuild(HumanSystem* system) { (void)system; }
