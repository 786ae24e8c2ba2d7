// zvr-datakit <folder>: writes the default data folder into <folder>/data.
// zvr-datakit --car-blocks <file.cpp>: writes the source of the built-in car
// definition blocks.
#include <cstdio>
#include <string>

#include "tools/datakit/datakit.h"
#include "tools/datakit/kitcars.h"

int main(int argc, char** argv) {
  std::string error;
  if (argc == 3 && std::string(argv[1]) == "--car-blocks") {
    if (!WriteCarDefinitionSource(argv[2], &error)) {
      fprintf(stderr, "zvr-datakit: %s\n", error.c_str());
      return 1;
    }
    return 0;
  }
  if (argc != 2) {
    fprintf(stderr, "usage: zvr-datakit <folder>\n       zvr-datakit --car-blocks <file.cpp>\n");
    return 2;
  }
  if (!WriteDefaultData(argv[1], &error)) {
    fprintf(stderr, "zvr-datakit: %s\n", error.c_str());
    return 1;
  }
  return 0;
}
