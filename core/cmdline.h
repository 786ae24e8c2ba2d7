// The command line and option files. Options are written "/name=value"; one
// start option (cfg, host, join or kill) comes first, the information options
// follow and override the settings read from cfg.txt. An option file holds
// the same text and is read in place of the rest of the command line.
#pragma once
#include <cstdint>

enum StartActions {
  START_INVALID = 0,
  START_NONE = 1,
  START_HOST = 2,
  START_JOIN = 3,
  START_KILL = 4,
};

extern int StartAction;
// Why the command line was refused (StartAction 0).
extern char CommandLineMessage[128];

// Parses the command line; an empty one changes nothing. On a refusal
// StartAction is 0 and CommandLineMessage says why.
void ParseCommandLine(const char* commandLine);
// "Parameter %d is invalid" for the option of that number (counted from 0).
void CommandLineError(int item);
// The index of the word in the table, compared without case; -1 when absent.
int FindWordInTable(const char* word, const char* const* table, int count);
// A car list: car codes and group names joined by "+" (add) and "-"
// (remove), ending at a blank or the end. 1 and the mask, or 0 when the list
// is invalid (an unknown or short name, or no car left).
int ParseCarsOption(const char* text, uint32_t* mask);
