// zvr-datakit [--reset] <folder>: writes the default data folder into
// <folder>/data. Files that are there already are the user's and stay as they
// are; --reset writes every file anew.
#include <cstdio>
#include <cstring>
#include <string>

#include "tools/datakit/datakit.h"

int main(int argc, char** argv) {
  DataKitMode mode = KIT_WRITE_MISSING;
  const char* folder = nullptr;
  bool usage = false;
  for (int i = 1; i < argc; ++i) {
    if (strcmp(argv[i], "--reset") == 0) mode = KIT_REWRITE_ALL;
    else if (!folder && argv[i][0] != '-') folder = argv[i];
    else usage = true;
  }
  if (usage || !folder) {
    fprintf(stderr, "usage: zvr-datakit [--reset] <folder>\n"
                    "  writes the missing files of <folder>/data; --reset rewrites every file\n");
    return 2;
  }
  std::string error;
  if (!WriteDefaultData(folder, &error, mode)) {
    fprintf(stderr, "zvr-datakit: %s\n", error.c_str());
    return 1;
  }
  return 0;
}
