#include "race/typedcommands.h"

#include "core/messages.h"

// Commands and chat come with the front-end work; until then a typed line is
// shown as the local player's message line.
void RunTextCommand(const char* line) {
  if (line && line[0]) AddMessage(line, &ColourLightGrey, -2);
}
