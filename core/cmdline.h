// The command line and option files.
#pragma once

enum StartActions {
  START_INVALID = 0,
  START_NONE = 1,
  START_HOST = 2,
  START_JOIN = 3,
  START_KILL = 4,
};

extern int StartAction;
extern char CommandLineMessage[128];   // why the command line was refused

// Parses the command line; StartAction is 0 and CommandLineMessage says why
// when it is refused.
void ParseCommandLine(const char* commandLine);
