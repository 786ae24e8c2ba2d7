// The program's entry on Linux: the arguments are joined with blanks into the
// one command line the program parses.
#include <string>

#include "core/app.h"

int main(int argc, char** argv) {
  std::string commandLine;
  for (int i = 1; i < argc; ++i) {
    if (i > 1) commandLine += ' ';
    commandLine += argv[i];
  }
  return WinMain(commandLine.c_str(), 1);
}
