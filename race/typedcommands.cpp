#include "race/typedcommands.h"

#include "core/messages.h"
#include "core/texts.h"
#include "net/hostcommands.h"

// Chat comes with the front-end work. Until then a typed line is kept as the
// local player's (hidden) message line, and a line beginning with "/" runs as
// a host command of this machine, its reply shown here.
void RunTextCommand(const char* line) {
  if (!line || !line[0]) return;
  AddMessage(line, &ColourLightGrey, -2);
  if (line[0] != '/') return;
  if (ExecuteHostCommand(line, 0) == HOST_COMMAND_REPLY)
    AddMessage(TranslateReceivedText(HostCommandReply), &ColourPaleRed, -1);
}
