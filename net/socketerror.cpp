// Socket errors as the user sees them: a name per error code, and whether the
// peer can go on after it.
#include <cstdio>

#include "net/transport.h"
#include "core/messages.h"

namespace {

// A nonzero fatal makes ReportSocketError return 1, but only for a call that is not quiet.
struct ErrorNameEntry {
  int code;
  const char* name;
  int fatal;
};

// A code that is not listed here gets the name UNKNOWN and counts as passing, so a new code that
// must end a connection needs a row with fatal set.
const ErrorNameEntry ErrorNames[] = {
    {SOCKERR_INTR, "INTR", 0},
    {SOCKERR_ACCES, "ACCES", 1},
    {SOCKERR_FAULT, "FAULT", 1},
    {SOCKERR_INVAL, "INVAL", 1},
    {SOCKERR_WOULDBLOCK, "WOULDBLOCK", 0},
    {SOCKERR_INPROGRESS, "INPROGRESS", 0},
    {SOCKERR_NOTSOCK, "NOTSOCK", 1},
    {SOCKERR_MSGSIZE, "MSGSIZE", 1},
    {SOCKERR_OPNOTSUPP, "OPNOTSUPP", 1},
    {SOCKERR_NETDOWN, "NETDOWN", 1},
    {SOCKERR_NETRESET, "NETRESET", 1},
    {SOCKERR_CONNABORTED, "CONNABORTED", 1},
    {SOCKERR_CONNRESET, "CONNRESET", 1},
    {SOCKERR_NOBUFS, "NOBUFS", 0},
    {SOCKERR_NOTCONN, "NOTCONN", 1},
    {SOCKERR_SHUTDOWN, "SHUTDOWN", 1},
    {SOCKERR_TIMEDOUT, "TIMEDOUT", 1},
    {SOCKERR_HOSTUNREACH, "HOSTUNREACH", 0},
    {SOCKERR_NOTINITIALISED, "NOTINITIALISED", 1},
};

const ErrorNameEntry* FindName(int code) {
  for (const ErrorNameEntry& n : ErrorNames) {
    if (n.code == code) return &n;
  }
  return nullptr;
}

}  // namespace

const char* SocketErrorName(int code) {
  const ErrorNameEntry* n = FindName(code);
  return n ? n->name : "UNKNOWN";
}

int SocketErrorIsFatal(int code) {
  const ErrorNameEntry* n = FindName(code);
  return n ? n->fatal : 0;
}

// A result of 0 returns 1 without looking at an error code. For other results, 1 is returned only
// for a fatal code in a call that is not quiet; a quiet call prints every error, returns 0 and
// leaves the slot alone.
int ReportSocketError(int result, int* lastErrorSlot, int quiet) {
  if (result == 0) {
    if (quiet)
      AddMessage("NO BYTES SENT", &ColourPaleRed, -1);
    else
      AddAlertMessage("FATAL ERROR : NO BYTES SENT");
    return 1;
  }
  int code = SysSocketError();
  const char* name = SocketErrorName(code);
  if (!quiet) {
    if (SocketErrorIsFatal(code)) {
      char line[64];
      snprintf(line, sizeof line, "NETWORK FATAL : %s", name);
      AddErrorMessage(line);
      return 1;
    }
    // The same passing error again on one peer is not worth another line.
    if (lastErrorSlot && *lastErrorSlot == code) return 0;
    // With a slot, two WOULDBLOCK errors in a row give one line, while WOULDBLOCK, NOBUFS,
    // WOULDBLOCK give three. Without a slot every error is printed.
    if (lastErrorSlot) *lastErrorSlot = code;
  }
  AddMessageText("NETWORK ERROR :", name, &ColourPaleRed);
  return 0;
}
