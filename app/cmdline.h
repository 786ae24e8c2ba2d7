// The command line and option files. Options are written "/name=value"; one
// start option (cfg, host, join or kill) comes first, the information options
// follow and override the settings read from cfg.txt. An option file holds
// the same text and is read in place of the rest of the command line.
#pragma once
#include <cstdint>

// Why the command line was refused (StartAction 0).
extern char CommandLineMessage[128];

// Parses the command line; an empty one changes nothing. On a refusal
// StartAction is 0 and CommandLineMessage says why.
void ParseCommandLine(const char* commandLine);
// "Parameter %d is invalid" for the option of that number (counted from 0).
void CommandLineError(int item);
