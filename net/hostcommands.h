// The host's commands: chat lines starting with "/" typed on the host or
// sent by a guest.
#pragma once

enum HostCommandResults {
  HOST_COMMAND_NONE = 0,    // not a command: the line goes on as chat
  HOST_COMMAND_DONE = 1,    // handled, nothing to answer
  HOST_COMMAND_REPLY = 2,   // handled; the reply text answers the sender
};

// Runs a command line of a connection (0 the host); the reply is filled
// for HOST_COMMAND_REPLY.
int ExecuteHostCommand(const char* line, int connection, char* reply, int replySize);
