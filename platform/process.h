// Process-wide services: the one-copy check, quit signals, the system code page.
#pragma once

// Another copy of the program runs in this working folder. The first copy
// holds a lock on "zvr.lock" there until it ends; a second copy finds it held.
bool SysAnotherInstanceRunning();
void SysReleaseInstanceLock();

// SIGINT and SIGTERM ask the program to quit: they set a flag the main loop
// reads (the handlers are the program's own, so a windowing library's do not
// take the signals).
void SysInstallQuitSignals();
bool SysQuitSignalled();
void SysClearQuitSignal();

// The single-byte Windows code page in which typed text and the clipboard are
// handled, chosen once from the locale (LC_ALL, LC_MESSAGES, LANG: Central
// European 1250, Cyrillic 1251, Greek 1253, Turkish 1254, Baltic 1257), else 1252.
int SysAnsiCodePage();
// The user's language as a Windows primary language identifier (0 unknown),
// from LANG / LC_ALL / LC_MESSAGES.
int SysUserLanguageId();
