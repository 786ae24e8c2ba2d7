// Libraries loaded at run time, and where the head tracker's client library
// is installed.
#pragma once

struct SysLibrary;

// Null when the library cannot be loaded.
SysLibrary* SysLoadLibrary(const char* path);
void* SysLibrarySymbol(SysLibrary* library, const char* name);
void SysFreeLibrary(SysLibrary* library);

// The folder of the head tracker's client library from the environment
// variable ZVR_HEADTRACKER_PATH (the file name is appended to it as it
// stands, so it ends with a slash). 0 when it is not set or longer than
// size - 1 bytes; 1 with the folder copied.
int SysHeadTrackerFolder(char* folder, int size);
// The client library's file name.
extern const char* const HEAD_TRACKER_LIBRARY_NAME;
