// zvr-datakit <folder>: writes the default data folder into <folder>/data.
#include <cstdio>
#include <string>

#include "tools/datakit/datakit.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    fprintf(stderr, "usage: zvr-datakit <folder>\n");
    return 2;
  }
  std::string error;
  if (!WriteDefaultData(argv[1], &error)) {
    fprintf(stderr, "zvr-datakit: %s\n", error.c_str());
    return 1;
  }
  return 0;
}
