/*
 * Keeps the graphics card settings in the one CardConfig block, between card_cfg.txt and the
 * engine. LoadCardConfig fills it with defaults and then scans the file through a sliding window,
 * where MatchCardKey tells which value follows. Once the engine has resolved its choices,
 * TakeResolvedCardSettings stores them and SaveCardConfig writes the block back. Loading has to
 * come first, because it would wipe what was stored.
 */
#include "core/cardconfig.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "core/app.h"
#include "core/config.h"
#include "platform/files.h"

CardConfigBlock CardConfig;

namespace {

const char* const CardKeys[NUM_CARD_KEYS] = {"Adapter Select ", "Adapter Name ", "Use HVS ",
                                             "ZBD Select ",     "Simple Track ", "Use Haze "};

}  // namespace

int MatchCardKey(const char* window, int length) {
  for (int i = 0; i < NUM_CARD_KEYS; ++i) {
    int n = (int)strlen(CardKeys[i]);
    // The window has no terminator, so its last n characters are compared by length; a key longer
    // than the window so far is passed over.
    if (n <= length && memcmp(window + length - n, CardKeys[i], (size_t)n) == 0) return i;
  }
  return NUM_CARD_KEYS;
}

void LoadCardConfig() {
  CardConfig.adapterSelect = 0;
  CardConfig.useHvs = 1;
  CardConfig.zbdSelect = -1;
  CardConfig.simpleTrack = 0;
  CardConfig.useHaze = -1;
  memset(CardConfig.adapterName, 0, sizeof CardConfig.adapterName);

  FILE* f = SysOpenFile("card_cfg.txt", "rb");
  if (!f) return;
  char window[64];
  int length = 0;
  int c;
  while ((c = getc(f)) != EOF) {
    // When all 64 places are taken the oldest character drops out. The longest key has 15
    // characters, so a key still fits whole.
    if (length == (int)sizeof window) {
      memmove(window, window + 1, sizeof window - 1);
      --length;
    }
    window[length++] = (char)c;
    switch (MatchCardKey(window, length)) {
      case 0: ReadConfigInt(f, &CardConfig.adapterSelect, 0, 7); break;
      case 1: {
        char name[512];  // read and dropped: the adapter is chosen by number
        ReadConfigLine(f, name, sizeof name);
        break;
      }
      case 2: ReadConfigInt(f, &CardConfig.useHvs, 0, 1); break;
      case 3: ReadConfigInt(f, &CardConfig.zbdSelect, -1, 3); break;
      case 4: ReadConfigInt(f, &CardConfig.simpleTrack, 0, 2); break;
      case 5:
        // -1 (undecided) is what a run that never started the graphics
        // writes back; it reads as itself so that the engine still decides.
        ReadConfigInt(f, &CardConfig.useHaze, -1, 1);
        break;
      default: break;
    }
  }
  fclose(f);
}

int SaveCardConfig() {
  char text[768];
  // The keys take 69 characters, the name at most 511, five numbers at most 55 and the line ends
  // 6: 641 in all, which 768 hold.
  snprintf(text, sizeof text, "%s%d\n%s%.511s\n%s%d\n%s%d\n%s%d\n%s%d\n", CardKeys[0], CardConfig.adapterSelect,
           CardKeys[1], CardConfig.adapterName, CardKeys[2], CardConfig.useHvs, CardKeys[3], CardConfig.zbdSelect,
           CardKeys[4], CardConfig.simpleTrack, CardKeys[5], CardConfig.useHaze);
  return SysWriteFileAtomic("card_cfg.txt", text, strlen(text));
}

void TakeResolvedCardSettings(int useHvs, int zbdSelect, int useHaze, const char* adapterDescription) {
  CardConfig.useHvs = useHvs;
  CardConfig.zbdSelect = zbdSelect;
  CardConfig.useHaze = useHaze;
  // The adapter's name ends at its line: card_cfg.txt holds one value a line.
  const char* name = adapterDescription ? adapterDescription : "";
  size_t n = 0;
  while (n < sizeof CardConfig.adapterName - 1 && name[n] && name[n] != '\r' && name[n] != '\n') ++n;
  // The description must not lie inside adapterName, which is cleared here before the copy. n is
  // at most 511, so a zero always ends the name.
  memset(CardConfig.adapterName, 0, sizeof CardConfig.adapterName);
  memcpy(CardConfig.adapterName, name, n);
}
