#include "net/hostcommands.h"

#include <cstdio>
#include <cstring>

#include "core/texts.h"

// The commands come with the host-commands work. Until then "/me" is the
// emote of a chat line and every other command is unknown.
int ExecuteHostCommand(const char* line, int connection, char* reply, int replySize) {
  (void)connection;
  if (!line || line[0] != '/') return HOST_COMMAND_NONE;
  if (strncmp(line + 1, "me", 2) == 0 && (line[3] == ' ' || line[3] == 0)) return HOST_COMMAND_NONE;
  if (reply && replySize > 0) snprintf(reply, (size_t)replySize, "%s", KnownMessageEnglish(35));
  return HOST_COMMAND_REPLY;
}
