// zvr-datakit [--reset] <folder>: writes the default data folder into
// <folder>/data, with the kit's recorded replays. Files that are there already
// are the user's and stay as they are; --reset writes every file anew.
// zvr-datakit --car-blocks <file.cpp>: writes the source of the built-in car
// definition blocks.
// zvr-datakit --intro-replay <file.cpp>: writes the source of the built-in
// attract replay.
// zvr-datakit --fixtures <folder>: writes small files of the kinds the
// default data lacks into <folder>/data (the readers' fuzzing starts there).
#include <cstdio>
#include <cstring>
#include <string>

#include "tools/datakit/datakit.h"
#include "tools/datakit/fixtures.h"
#include "tools/datakit/kitcars.h"

int main(int argc, char** argv) {
  std::string error;
  if (argc == 3 && strcmp(argv[1], "--car-blocks") == 0) {
    if (!WriteCarDefinitionSource(argv[2], &error)) {
      fprintf(stderr, "zvr-datakit: %s\n", error.c_str());
      return 1;
    }
    return 0;
  }
  if (argc == 3 && strcmp(argv[1], "--fixtures") == 0) {
    if (!WriteFixtures(argv[2], &error)) {
      fprintf(stderr, "zvr-datakit: %s\n", error.c_str());
      return 1;
    }
    return 0;
  }
  if (argc == 3 && strcmp(argv[1], "--intro-replay") == 0) {
    if (!WriteIntroReplaySource(argv[2], &error)) {
      fprintf(stderr, "zvr-datakit: %s\n", error.c_str());
      return 1;
    }
    return 0;
  }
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
                    "  writes the missing files of <folder>/data; --reset rewrites every file\n"
                    "       zvr-datakit --car-blocks <file.cpp>\n"
                    "       zvr-datakit --intro-replay <file.cpp>\n"
                    "       zvr-datakit --fixtures <folder>\n"
                    "  writes small files of every kind read into <folder>/data (fuzzing, tests)\n");
    return 2;
  }
  if (!WriteDefaultData(folder, &error, mode) || !WriteKitReplay(folder, &error, mode) ||
      !WriteKitMpReplay(folder, &error, mode)) {
    fprintf(stderr, "zvr-datakit: %s\n", error.c_str());
    return 1;
  }
  return 0;
}
