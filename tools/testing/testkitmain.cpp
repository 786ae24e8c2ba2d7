// zvr-testkit <folder>: writes the default data folder into <folder>/data,
// as a test would (WriteTestKit copies it from there).
#include <cstdio>
#include <string>

#include "tools/datakit/datakit.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    fprintf(stderr, "usage: zvr-testkit <folder>\n");
    return 2;
  }
  std::string error;
  if (WriteDefaultData(argv[1], &error, KIT_REWRITE_ALL) != 1) {
    fprintf(stderr, "zvr-testkit: %s\n", error.c_str());
    return 1;
  }
  return 0;
}
