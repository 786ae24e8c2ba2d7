// File service. The program names files as its data does, relative to the
// working folder with back-slashes ("data\\skins\\XYZ_DEFAULT.jpg") and
// compares names without case. Here each component of such a path is found
// in its folder without case, so data made on any system opens.
#pragma once
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

// The native path for a program path: '\' becomes '/', and every component
// that exists under another letter case takes the case found on disk. A
// component that does not exist keeps its spelling (so the path can be created).
std::string SysResolvePath(const char* path);

// fopen of the resolved path (mode as fopen's).
FILE* SysOpenFile(const char* path, const char* mode);
int SysDeleteFile(const char* path);                      // 1 removed, 0 not
// 1 done; never replaces an existing file, not even one made while it
// runs. On failure errno tells why (EEXIST when the target exists).
int SysRenameFile(const char* from, const char* to);
// Renames a file over another, replacing it in one step (a saved file's
// temporary over the old file). 1 done.
int SysReplaceFile(const char* from, const char* to);
int SysCreateFolder(const char* path);                    // 1 created or already there

// Names (without folder) of the files matching a pattern whose last component
// may hold '*' and '?' (matched without case), sorted without case so every
// machine lists the same order. Folders are listed only when withFolders is set.
std::vector<std::string> SysListFiles(const char* pattern, bool withFolders = false);

// The files (no folders) matching a pattern, as SysListFiles orders them,
// with their last-write times as file times: 100-nanosecond units since
// 1 January 1601, UTC.
struct SysFoundFile {
  std::string name;
  uint64_t writeTime;
};
std::vector<SysFoundFile> SysFindFiles(const char* pattern);

// Last-write time of the first match of a path or pattern, as whole minutes
// since 1 January 1601 (UTC); 0 when nothing matches.
uint32_t SysFileMinutes(const char* pattern);

// Whole minutes since 1601 of a Unix time in seconds.
uint32_t SysUnixToMinutes1601(int64_t unixSeconds);

// Matches name against a pattern of '*' and '?' without case.
bool SysWildcardMatch(const char* pattern, const char* name);

// Writes a whole file through a temporary file beside it and a rename, so a
// crash never leaves half a file. The file is created with the given
// permission bits (0600 for files that hold passwords: readable by nobody
// else at any moment). 1 on success.
int SysWriteFileAtomic(const char* path, const void* data, size_t size, int permissions = 0644);
