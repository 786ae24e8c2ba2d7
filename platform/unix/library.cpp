// Run-time libraries through dlopen.
#include "platform/library.h"

#include <dlfcn.h>

#include <cstdlib>
#include <cstring>

const char* const HEAD_TRACKER_LIBRARY_NAME = "NPClient.so";

SysLibrary* SysLoadLibrary(const char* path) {
  // Its own symbols first, so that it cannot take over the program's.
  return (SysLibrary*)dlopen(path, RTLD_NOW | RTLD_LOCAL);
}

void* SysLibrarySymbol(SysLibrary* library, const char* name) {
  return library ? dlsym((void*)library, name) : nullptr;
}

void SysFreeLibrary(SysLibrary* library) {
  if (library) dlclose((void*)library);
}

int SysHeadTrackerFolder(char* folder, int size) {
  const char* value = getenv("ZVR_HEADTRACKER_PATH");
  if (!value || !*value || size <= 0) return 0;
  size_t length = strlen(value);
  if (length > (size_t)size - 1) return 0;
  memcpy(folder, value, length + 1);
  return 1;
}
